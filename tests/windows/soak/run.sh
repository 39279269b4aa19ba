#!/usr/bin/env bash
# The long night (tests/soak) through the real camera DLL: the imager and
# its attached guider on two threads against one simulated camera, behind
# the DLL's imported system calls (soak_host.cpp). CV_SOAK_GUIDER_CYCLES
# sets the guider's cycles (500 here; scripts/soak.sh --wine runs 10000).
# The host is built with MinGW's posix-thread g++, from the night, the
# simulator, the world and the stand-in compiled for Windows under names of
# its own.
set -euo pipefail
src="$CV_SOURCE_DIR"
camera="$CV_WIN_BUILD/camera_plugin/Corvane KT Plug In.dll"
cycles="${CV_SOAK_GUIDER_CYCLES:-500}"
if [ ! -f "$camera" ]; then
  echo "missing $camera: build the Windows configuration first"
  echo "0 passed, 1 failed"
  exit 1
fi

CXX=i686-w64-mingw32-g++-posix
if ! command -v "$CXX" >/dev/null 2>&1; then
  echo "$CXX not found (scripts/install-deps.sh installs g++-mingw-w64-i686)"
  echo "0 passed, 1 failed"
  exit 1
fi

sources=(
  "$src/tests/soak/long_night.cpp"
  "$CV_TEST_DIR/soak_host.cpp"
  "$src/platform/windows/standin_imports.cpp"
  "$src/platform/windows/standin_table.cpp"
  "$src/host/camera_object.cpp"
  "$src/platform/native/kernel.cpp"
  "$src/platform/native/setupapi.cpp"
  "$src/platform/native/hid.cpp"
  "$src/platform/native/user32.cpp"
  "$src"/platform/native/dialogs/*.cpp
  "$src/camera_plugin/dialogs/native_resources.cpp"
  "$src/platform/world/world.cpp"
  "$src/platform/world/transport_faults.cpp"
  "$src/platform/world/tick_clock.cpp"
  "$src"/sim/camera/*.cpp
  "$src"/camera_facts/*.cpp
)
flags=(
  -std=c++17 -O2 -g0 -Wall -Wextra
  -DCV_WIN32_STANDIN_ON_WINDOWS -DCVWORLD_HANDLE_BASE=0x7C000000u
  -I "$src/tests/soak" -I "$src/tests/scenarios" -I "$CV_TEST_DIR"
  -I "$src/platform/windows" -I "$src/host"
  -I "$src/platform/include" -I "$src/platform/world" -I "$src/platform/native"
  -I "$src/sim/clock" -I "$src/sim/camera"
  -I "$src/camera_plugin/dialogs" -I "$src/camera_plugin/include"
  -I "$src/camera_facts/include"
)

# Objects are kept between runs and rebuilt when their source, or any
# header of the directories they include from, is newer.
header_dirs=("$src/tests/soak" "$src/tests/scenarios" "$CV_TEST_DIR"
  "$src/host" "$src/platform" "$src/sim"
  "$src/camera_plugin/dialogs" "$src/camera_plugin/include" "$src/camera_facts")
stale() {
  [ ! -f "$2" ] || [ "$1" -nt "$2" ] ||
    [ -n "$(find "${header_dirs[@]}" \( -name '*.h' -o -name '*.inc' \) -newer "$2" -print -quit)" ]
}
mkdir -p obj
objname() { echo "obj/$(basename "$(dirname "$1")")_$(basename "$1" .cpp).o"; }
objects=()
failed=0
start=$(date +%s)
for s in "${sources[@]}"; do
  o=$(objname "$s")
  objects+=("$o")
  stale "$s" "$o" || continue
  "$CXX" "${flags[@]}" -c "$s" -o "$o" &
  # Two compilers at a time: the machine has two cores.
  while [ "$(jobs -rp | wc -l)" -ge 2 ]; do wait -n || failed=1; done
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=1; done
if [ $failed -ne 0 ]; then
  echo "the soak host did not compile"
  echo "0 passed, 1 failed"
  exit 1
fi
"$CXX" -static -o soak_host.exe "${objects[@]}"
echo "built soak_host.exe in $(($(date +%s) - start)) s"

cp "$camera" .
rc=0
"$WINE" ./soak_host.exe "$cycles" | tee soak_output.txt || rc=$?
# A deadlock ends the host from its watchdog, without a summary of its own.
if ! grep -qE '^[0-9]+ passed, [0-9]+ failed' soak_output.txt; then
  echo "the soak host ended without a result (exit code $rc)"
  echo "0 passed, 1 failed"
  [ $rc -ne 0 ] || rc=1
fi
exit $rc
