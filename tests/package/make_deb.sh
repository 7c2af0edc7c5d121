# Sourced by the package tests: the .deb of a build folder, made with cpack in a folder of the test's.
#   sup_make_deb BUILD WORK   sets deb to the package's path; fail (the test's own) on any error
sup_make_deb() {
  local build=$1 work=$2
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
  local debs=("$work"/cpack/*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack não gerou um .deb"
  deb=${debs[0]}
}
