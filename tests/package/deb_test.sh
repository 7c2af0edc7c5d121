#!/usr/bin/env bash
# Builds the .deb from the build folder, checks its layout against the host's defaults, unpacks it
# into a temporary root (dpkg-deb -x, no root needed) and runs the unpacked host headless on the demo
# database, first with --demo, then through the system configuration the package installs.
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/sup-deb.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FALHOU: $*" >&2; exit 1; }

source "$(dirname "$0")/make_deb.sh"
sup_make_deb "$build" "$work"

# The folders the host looks in, relative to bin/, and the files the desktop and man expect.
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/suphost ./usr/lib/suphost/packages/PKG_SUP00300.so ./usr/share/suphost/reports/SUP003.xml \
    ./usr/share/suphost/db/sqlite/schema.sql ./usr/share/suphost/db/firebird/schema.sql \
    ./usr/share/suphost/db/postgresql/schema.sql ./etc/suphost/suphost.ini \
    ./usr/share/applications/suphost.desktop ./usr/share/icons/hicolor/scalable/apps/suphost.svg \
    ./usr/share/man/man1/suphost.1.gz ./usr/share/doc/suphost/guia-do-usuario.md; do
  grep -qxF "$path" <<<"$contents" || fail "o pacote não tem $path"
done
grep -qE '^\./usr/lib/suphost/lib[^/]+\.so' <<<"$contents" || fail "o pacote não tem as bibliotecas em /usr/lib/suphost"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qxF /etc/suphost/suphost.ini ||
  fail "/etc/suphost/suphost.ini não é um arquivo de configuração (conffiles)"
# Every package it depends on is a real Debian package (the build machine has them all), and the
# libraries the binaries link are among them (computed by dpkg-shlibdeps, not listed by hand).
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g')
for dep in $depends; do
  dpkg-query -W -f='${Status}' "$dep" 2>/dev/null | grep -q "install ok installed" || fail "dependência desconhecida: $dep"
done
for dep in libsqlite3-0 libpq5 libfbclient2 libxlsxwriter4 libharfbuzz-subset0 libcurl4 libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-ibase; do
  grep -qxF "$dep" <<<"$depends" || fail "o pacote não depende de $dep: $(dpkg-deb -f "$deb" Depends)"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/suphost.desktop" || fail "suphost.desktop inválido"
gzip -t "$root/usr/share/man/man1/suphost.1.gz" || fail "página de manual corrompida"
# The libraries come from the unpacked tree (RUNPATH relative to the executable), not from the build.
libs=$(env -i ldd "$root/usr/bin/suphost")
grep -q "not found" <<<"$libs" && fail "bibliotecas não encontradas: $libs"
grep -q "=> $root/usr/bin/../lib/suphost/" <<<"$libs" || fail "a RUNPATH não aponta para lib/suphost: $libs"

# A clean environment: no display, nothing of the build tree.
run() {
  local home=$1; shift
  mkdir -p "$home"
  env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$root/usr/bin/suphost" --headless --open SUP00300 \
    --set depDataIni=02/12/2024 --set depDataFin=08/12/2024 --set rbtListaRegi=true --pick sbtRegiao=SUL \
    --command print "$@"
}
pdf_has() { local text; text=$(pdftotext -layout "$1" -) && grep -qF "$2" <<<"$text"; }

run "$work/demo" --demo --output "$work/demo.pdf" 2>"$work/demo.err" || { cat "$work/demo.err" >&2; fail "--demo"; }
pdf_has "$work/demo.pdf" "Região: SUL" || fail "o PDF do --demo não tem a região SUL"
demo_db=$work/demo/.local/share/SupApp/suphost/demo/demo.sqlite
[ -f "$demo_db" ] || fail "o banco de demonstração não está em $demo_db"

# Without --config and without a file of the user's, the host reads the unpacked etc/suphost/suphost.ini:
# with no database there it is refused; with the demo database named there it prints.
if run "$work/plain" --output "$work/plain.pdf" 2>"$work/plain.err"; then
  fail "sem banco configurado o host terminou com 0"
fi
grep -qF "'$root/etc/suphost/suphost.ini'" "$work/plain.err" && grep -qF "suphost --demo" "$work/plain.err" ||
  { cat "$work/plain.err" >&2; fail "sem banco configurado o host não disse qual arquivo configurar"; }
sed -i "s|^\[database\]|[database]\ndriver=sqlite\ndatabase=$demo_db|" "$root/etc/suphost/suphost.ini"
run "$work/system" --output "$work/system.pdf" 2>"$work/system.err" || { cat "$work/system.err" >&2; fail "configuração do sistema"; }
pdf_has "$work/system.pdf" "Região: SUL" || fail "o PDF pela configuração do sistema não tem a região SUL"
# Nothing but the window's own messages on standard error: Qt's platform notes stay out.
[ ! -s "$work/system.err" ] || { cat "$work/system.err" >&2; fail "saída de erro não vazia"; }
[ ! -e "$work/system/.config/SupApp/suphost/suphost.ini" ] || fail "uma execução sem troca de filial criou o arquivo do usuário"
echo "pacote $(basename "$deb"): layout, dependências, execução com --demo e pela configuração do sistema conferidos"
