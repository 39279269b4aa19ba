# Sourced by the run.sh of the Wine tests that put the simulated world
# behind a real DLL's imports (scenarios, soak, fuzz_replay). It builds the
# test's host program with MinGW's posix-thread g++ (the simulator uses
# std::mutex): the test's own sources are compiled here, into obj/ of the
# test's output folder, and linked with the world, the stand-in and the
# simulated devices that the windows preset already built for cvhost.exe
# (build/windows/host-build), compiled once for every host.
#
#   standin_host_build NAME "${sources[@]}" -- -I dir ...
#
# NAME.exe is written to the working directory. Objects are kept between
# runs and rebuilt when their source, or any header of the source tree's
# folders they may include from, is newer. On a compile or link failure it
# prints the summary line of a failed test and exits.

STANDIN_CXX=i686-w64-mingw32-g++-posix
STANDIN_LIBS="$CV_WIN_BUILD/host-build"

standin_fail() {
  echo "$1"
  echo "0 passed, 1 failed"
  exit 1
}

standin_host_build() {
  local name="$1"
  shift
  local sources=() includes=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do sources+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  includes=("$@")

  command -v "$STANDIN_CXX" >/dev/null 2>&1 ||
    standin_fail "$STANDIN_CXX not found (scripts/install-deps.sh installs g++-mingw-w64-i686)"
  local libs=("$STANDIN_LIBS/sim/libcvsim.a" "$STANDIN_LIBS/camera_facts/libcvcamera_facts.a"
    "$STANDIN_LIBS/libcvwin32.a" "$STANDIN_LIBS/libcvworld.a")
  local lib
  for lib in "${libs[@]}"; do
    [ -f "$lib" ] || standin_fail "missing $lib: build the Windows configuration first"
  done

  local src="$CV_SOURCE_DIR"
  local flags=(
    -std=c++17 -O2 -g0 -Wall -Wextra
    -DCV_WIN32_STANDIN_ON_WINDOWS -DCVWORLD_HANDLE_BASE=0x7C000000u
    "${includes[@]}"
    -I "$src/platform/windows" -I "$src/platform/include" -I "$src/platform/world"
    -I "$src/platform/native" -I "$src/sim/clock" -I "$src/sim/camera" -I "$src/sim/wheel"
    -I "$src/camera_plugin/include" -I "$src/filter_wheel_plugin/include"
    -I "$src/camera_facts/include"
  )
  local header_dirs=("$src/tests" "$src/host" "$src/platform" "$src/sim" "$src/camera_plugin"
    "$src/filter_wheel_plugin" "$src/camera_facts")
  mkdir -p obj
  local objects=() failed=0 start s o
  start=$(date +%s)
  for s in "${sources[@]}"; do
    o="obj/$(basename "$(dirname "$s")")_$(basename "$s" .cpp).o"
    objects+=("$o")
    if [ -f "$o" ] && [ "$o" -nt "$s" ] &&
      [ -z "$(find "${header_dirs[@]}" \( -name '*.h' -o -name '*.inc' \) -newer "$o" -print -quit)" ]; then
      continue
    fi
    "$STANDIN_CXX" "${flags[@]}" -c "$s" -o "$o" &
    # Two compilers at a time: the machine has two cores.
    while [ "$(jobs -rp | wc -l)" -ge 2 ]; do wait -n || failed=1; done
  done
  while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=1; done
  [ $failed -eq 0 ] || standin_fail "the $name host did not compile"
  "$STANDIN_CXX" -static -o "$name.exe" "${objects[@]}" \
    -Wl,--start-group "${libs[@]}" -Wl,--end-group ||
    standin_fail "the $name host did not link"
  echo "built $name.exe in $(($(date +%s) - start)) s"
}
