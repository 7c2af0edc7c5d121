#!/usr/bin/env bash
# Runs the code blocks of the README's section on scripted runs as written: the sh blocks with bash, the
# crontab lines as cron would (the five time fields dropped, \% read as %), with the host of the build
# first on PATH, in a temporary home with the demo database.
set -euo pipefail
readme=$1 bin=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/sup-readme.XXXXXX)
trap '[ -n "${SUP_KEEP:-}" ] || rm -rf "$work"' EXIT
fail() { echo "FALHOU: $*" >&2; exit 1; }

# Blocks of the section, one file each: sh-1, sh-2, ..., crontab-1, ...
awk -v out="$work" '
  /^## / { on = ($0 == "## Scripted runs without a display") }
  on && /^```(sh|crontab)$/ { kind = substr($0, 4); n[kind]++; file = out "/" kind "-" n[kind]; next }
  on && /^```$/ { file = ""; next }
  file != "" { print > file }
' "$readme"
shopt -s nullglob
sh_blocks=("$work"/sh-*) cron_blocks=("$work"/crontab-*)
[ ${#sh_blocks[@]} -ge 1 ] || fail "nenhum bloco sh na seção do README"
[ ${#cron_blocks[@]} -ge 1 ] || fail "nenhum bloco crontab na seção do README"

export HOME=$work/home PATH=$bin:$PATH LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME
mkdir -p "$HOME"
region_in() { local text; text=$(pdftotext -layout "$1" -) && grep -qF "Região: SUL" <<<"$text"; }
today=$(date +%F)

for block in "${sh_blocks[@]}"; do
  mkdir -p "$work/out"
  (cd "$work/out" && bash -e "$block") 2>"$work/err" || { cat "$work/err" >&2; fail "$(basename "$block") terminou com erro"; }
  [ -f "$work/out/coleta-$today.pdf" ] || fail "$(basename "$block") não gravou coleta-$today.pdf"
  region_in "$work/out/coleta-$today.pdf" || fail "o PDF de $(basename "$block") não tem a região SUL"
  rm -rf "$work/out"
done

# Cron reads the user's configuration: here it names the demo database that the first block made.
demo=$HOME/.local/share/SupApp/suphost/demo
[ -f "$demo/demo.sqlite" ] || fail "o banco de demonstração não está em $demo"
mkdir -p "$HOME/.config/SupApp/suphost"
cat >"$HOME/.config/SupApp/suphost/suphost.ini" <<INI
[reports]
folder=$demo/reports
[session]
branch=0001
[database]
driver=sqlite
database=$demo/demo.sqlite
INI
for block in "${cron_blocks[@]}"; do
  while IFS= read -r line; do
    case $line in '' | '#'*) continue ;; esac
    command=$(sed -E 's/^([^ ]+ +){5}//; s/\\%/%/g' <<<"$line")
    (cd "$HOME" && bash -c "$command") 2>"$work/err" || { cat "$work/err" >&2; fail "a linha do cron terminou com erro: $command"; }
    [ -f "$HOME/coleta-$today.pdf" ] || fail "a linha do cron não gravou \$HOME/coleta-$today.pdf"
    region_in "$HOME/coleta-$today.pdf" || fail "o PDF da linha do cron não tem a região SUL"
    rm -f "$HOME/coleta-$today.pdf"
  done <"$block"
done
echo "README: ${#sh_blocks[@]} bloco(s) sh e ${#cron_blocks[@]} bloco(s) crontab executados"
