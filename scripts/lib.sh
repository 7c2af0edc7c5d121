# Shared by scripts/run, scripts/test and scripts/bench: install what is missing, configure, build.
set -euo pipefail
SUP_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SUP_BUILD=${SUP_BUILD:-$SUP_ROOT/build}

# Debian packages the build and the application need.
SUP_BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
  libqt6sql6-sqlite libsqlite3-dev libqt6sql6-psql libpq-dev libqt6sql6-ibase firebird-dev libgtest-dev libbenchmark-dev fonts-dejavu-core
  fonts-liberation2 python3 qt6-translations-l10n librsvg2-bin libxlsxwriter-dev libharfbuzz-dev
  libcurl4-openssl-dev
  fonts-urw-base35)
# What running without a display needs (xvfb-run -a scripts/run).
SUP_DISPLAY_PACKAGES=(xvfb xauth)

source "$SUP_ROOT/scripts/root.sh"

# Installs the named Debian packages that are not installed yet.
sup_ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  sup_as_root apt-get update -qq
  sup_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# SUP_CMAKE_ARGS: more options for the configure step, e.g. a sanitizer build in a folder of its own:
#   SUP_BUILD=$PWD/build-asan SUP_CMAKE_ARGS="-DSUP_SANITIZE=address,undefined" bash scripts/test
sup_build() {
  local werror=OFF
  [ "${CI:-}" = true ] && werror=ON
  local extra=()
  read -r -a extra <<< "${SUP_CMAKE_ARGS:-}"
  cmake -S "$SUP_ROOT" -B "$SUP_BUILD" -DCMAKE_BUILD_TYPE=${SUP_BUILD_TYPE:-RelWithDebInfo} \
    -DSUP_WERROR=$werror "${extra[@]}" "$@" >/dev/null
  cmake --build "$SUP_BUILD" -j"${SUP_JOBS:-$(nproc)}" # SUP_JOBS: fewer on a shared machine (a sanitizer build is big)
}
