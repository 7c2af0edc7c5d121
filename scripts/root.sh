# The one way the scripts get root: directly as root, else through sudo. Sourced by lib.sh and
# servers.sh (which is also sourced on its own, so this file sets no shell options).
sup_as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    echo "Need root (or sudo) to run: $*" >&2; return 1; fi
}
