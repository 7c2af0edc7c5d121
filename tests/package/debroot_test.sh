#!/usr/bin/env bash
# The .deb installed with apt into a fresh minimal Debian 12 root (mmdebstrap --variant=minbase), without
# its recommendations, and the installed host run there headless as a user of that root, on the demo
# database, to a PDF and to a --screenshot: the package gets nothing it does not declare.
#   debroot_test.sh BUILD             makes the .deb (as the caller), the rest as root (else sudo -n)
#   debroot_test.sh --in-root DEB OUT  (as root) installs DEB in a fresh root, writes the outputs to OUT
# It reaches the Debian mirrors the machine's apt uses. The minimal root is made once a week and kept as a
# tarball, and apt's downloads are kept too, in ${SUP_DEBROOT_CACHE:-~/.cache/suphost/debroot} (of root):
# a later run downloads the package lists and what changed.
set -euo pipefail
fail() { echo "FALHOU: $*" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)

# The machine's own Debian sources, for the new root.
host_sources() {
  local f
  for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
    [ -s "$f" ] && grep -qE '^[[:space:]]*(deb|Types:)' "$f" && { echo "$f"; return 0; }
  done
  fail "nenhuma fonte do apt em /etc/apt para criar a raiz Debian"
}

# This week's minimal root, made when missing; older weeks' are removed.
minbase_tarball() {
  local cache=$1 week tarball
  week=$(date -u +%G-W%V)
  tarball=$cache/bookworm-minbase-$week.tar.zst
  if [ ! -f "$tarball" ]; then
    command -v mmdebstrap >/dev/null || fail "mmdebstrap não está instalado (scripts/test o instala)"
    rm -f "$cache"/new-*.tar.zst
    mmdebstrap --variant=minbase --quiet bookworm "$cache/new-$week.tar.zst" "$(host_sources)" >&2 ||
      fail "mmdebstrap não criou a raiz Debian"
    find "$cache" -maxdepth 1 -name 'bookworm-minbase-*.tar.zst' -delete
    mv "$cache/new-$week.tar.zst" "$tarball"
  fi
  echo "$tarball"
}

# Runs in the new root, in a mount namespace of its own (its mounts end with it).
in_chroot() {
  local root=$1 archives=$2
  shift 2
  unshare --mount --propagation private bash -c '
    set -e
    mount -t proc proc "$1/proc"
    mount --bind "$2" "$1/var/cache/apt/archives"
    root=$1; shift 2
    exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
  ' _ "$root" "$archives" "$@"
}

if [ "${1:-}" = --in-root ]; then
  deb=$2 out=$3
  cache=${SUP_DEBROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/suphost/debroot}
  mkdir -p "$cache/archives/partial"
  # One run at a time uses the cache (two would share apt's archive folder).
  exec 9>"$cache/lock"
  flock 9
  # Roots left by runs that were killed (their mounts ended with them).
  find /var/tmp -maxdepth 1 -name 'sup-debroot.*' -mmin +120 -exec rm -rf --one-file-system {} +
  tarball=$(minbase_tarball "$cache")
  root=$(mktemp -d /var/tmp/sup-debroot.XXXXXX)
  trap 'rm -rf --one-file-system "$root"' EXIT
  tar --numeric-owner -xpf "$tarball" -C "$root"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  cp "$deb" "$root/tmp/suphost.deb"
  in_chroot "$root" "$cache/archives" sh -c 'apt-get update -qq &&
    apt-get install -y -qq --no-install-recommends /tmp/suphost.deb && apt-get autoclean -qq' >"$out/apt.log" 2>&1 || { tail -n 40 "$out/apt.log" >&2; fail "apt não instalou o pacote na raiz Debian"; }
  # Every library the installed binaries and the Qt plugins they load (the drivers, the platforms of a
  # desktop and of headless runs) need is in the root.
  plugins=/usr/lib/x86_64-linux-gnu/qt6/plugins
  in_chroot "$root" "$cache/archives" sh -c "ldd /usr/bin/suphost /usr/lib/suphost/*.so /usr/lib/suphost/packages/*.so \
    $plugins/sqldrivers/*.so $plugins/platforms/libqoffscreen.so $plugins/platforms/libqxcb.so" \
    >"$out/ldd.log" 2>&1 || { cat "$out/ldd.log" >&2; fail "ldd na raiz Debian"; }
  ! grep -q "not found" "$out/ldd.log" ||
    { grep "not found" "$out/ldd.log" >&2; fail "bibliotecas não encontradas na raiz Debian"; }
  for driver in qsqlite qsqlpsql qsqlibase; do
    [ -f "$root$plugins/sqldrivers/lib$driver.so" ] || fail "sem o driver $driver na raiz Debian"
  done
  [ -f "$root/usr/share/qt6/translations/qtbase_pt_BR.qm" ] || fail "sem as traduções do Qt na raiz Debian"
  # A user of that root, as a buyer would run it: the demo database is made in their home.
  in_chroot "$root" "$cache/archives" useradd -m comprador
  user_run() {
    in_chroot "$root" "$cache/archives" runuser -u comprador -- env HOME=/home/comprador suphost "$@"
  }
  user_run --headless --demo --open SUP00300 --set depDataIni=02/12/2024 --set depDataFin=08/12/2024 \
    --set rbtListaRegi=true --pick sbtRegiao=SUL --command print --output /home/comprador/coleta.pdf \
    2>"$out/print.err" || { cat "$out/print.err" >&2; fail "a impressão em PDF na raiz Debian"; }
  user_run -platform offscreen --demo --open SUP00300 --screenshot /home/comprador/tela.png \
    2>"$out/screenshot.err" || { cat "$out/screenshot.err" >&2; fail "a imagem da tela na raiz Debian"; }
  cp "$root/home/comprador/coleta.pdf" "$root/home/comprador/tela.png" "$out/"
  exit 0
fi

build=$1
work=$(mktemp -d /tmp/sup-debroot-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$here/make_deb.sh"
sup_make_deb "$build" "$work"
mkdir "$work/out"
if [ "$(id -u)" = 0 ]; then
  bash "$here/debroot_test.sh" --in-root "$deb" "$work/out"
elif sudo -n true 2>/dev/null; then
  sudo -n -H bash "$here/debroot_test.sh" --in-root "$deb" "$work/out"
else
  echo "Sem root nem sudo sem senha: a raiz Debian não pode ser criada; teste pulado." >&2
  exit 77
fi
text=$(pdftotext -layout "$work/out/coleta.pdf" -) || fail "o PDF da raiz Debian não abre"
grep -qF "Região: SUL" <<<"$text" || fail "o PDF da raiz Debian não tem a região SUL"
# The picture is the window's (a PNG of the window's size) and the run said nothing: no font, plugin or
# translation was missing.
size=$(python3 -c '
import struct, sys
head = open(sys.argv[1], "rb").read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n"
print("%dx%d" % struct.unpack(">II", head[16:24]))' "$work/out/tela.png") || fail "a imagem da raiz Debian não é um PNG"
[ ! -s "$work/out/screenshot.err" ] || { cat "$work/out/screenshot.err" >&2; fail "a imagem da tela deixou mensagens"; }
echo "pacote $(basename "$deb") instalado com apt numa raiz Debian 12 mínima:" \
  "PDF e imagem da tela ($size) conferidos em ${SECONDS} s"
