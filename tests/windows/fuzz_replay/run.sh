#!/usr/bin/env bash
# The fuzz targets' seeds and the inputs that once failed, replayed through
# the real DLLs with the targets' own calls and checks:
#   - fuzz_camera_calls and fuzz_wheel by fuzz_replay.exe (replay_host.cpp),
#     built here like the scenario host (MinGW's posix-thread g++, with the
#     simulator, the world and the stand-in compiled for Windows), which
#     loads "Corvane KT Plug In.dll" or "Cv Filter Wheel Plug In.dll" afresh
#     for every input;
#   - fuzz_reorder, whose routines the DLL does not export, by
#     fuzz_reorder_replay.exe, which the windows preset links from the
#     camera plug-in's own objects (the DLL's compiler and flags).
# The seeds come from fuzz_make_seeds.exe of the same build, run here.
set -euo pipefail
src="$CV_SOURCE_DIR"
camera="$CV_WIN_BUILD/camera_plugin/Corvane KT Plug In.dll"
wheel="$CV_WIN_BUILD/filter_wheel_plugin/Cv Filter Wheel Plug In.dll"
seeder="$CV_WIN_BUILD/tests/fuzz/fuzz_make_seeds.exe"
reorder="$CV_WIN_BUILD/tests/fuzz/fuzz_reorder_replay.exe"
for f in "$camera" "$wheel" "$seeder" "$reorder"; do
  if [ ! -f "$f" ]; then
    echo "missing $f: build the Windows configuration first"
    echo "0 passed, 1 failed"
    exit 1
  fi
done

CXX=i686-w64-mingw32-g++-posix
if ! command -v "$CXX" >/dev/null 2>&1; then
  echo "$CXX not found (scripts/install-deps.sh installs g++-mingw-w64-i686)"
  echo "0 passed, 1 failed"
  exit 1
fi

sources=(
  "$CV_TEST_DIR/replay_host.cpp"
  "$CV_TEST_DIR/replay_calls.cpp"
  "$src/platform/windows/standin_table.cpp"
  "$src/platform/windows/standin_imports.cpp"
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
  "$src"/sim/wheel/*.cpp
)
flags=(
  -std=c++17 -O2 -g0 -Wall -Wextra
  -DCV_WIN32_STANDIN_ON_WINDOWS -DCVWORLD_HANDLE_BASE=0x7C000000u
  -I "$CV_TEST_DIR" -I "$src/platform/windows"
  -I "$src/tests/fuzz" -I "$src/tests/support" -I "$src/host"
  -I "$src/platform/include" -I "$src/platform/world" -I "$src/platform/native"
  -I "$src/sim/clock" -I "$src/sim/camera" -I "$src/sim/wheel"
  -I "$src/camera_plugin/core" -I "$src/camera_plugin/dialogs"
  -I "$src/camera_plugin/include" -I "$src/filter_wheel_plugin/include"
  -I "$src/camera_facts/include"
)

# Objects are kept between runs and rebuilt when their source, or any
# header of the directories they include from, is newer.
header_dirs=("$CV_TEST_DIR" "$src/tests/fuzz"
  "$src/tests/support" "$src/host" "$src/platform" "$src/sim" "$src/camera_plugin"
  "$src/filter_wheel_plugin/include" "$src/camera_facts")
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
  echo "the replay host did not compile"
  echo "0 passed, 1 failed"
  exit 1
fi
"$CXX" -static -o fuzz_replay.exe "${objects[@]}"
echo "built fuzz_replay.exe in $(($(date +%s) - start)) s"

cp "$camera" "$wheel" "$reorder" .
rm -rf seeds
"$WINE" "$seeder" seeds
regressions="$src/tests/fuzz/regressions"
# Wine takes the Unix paths of the regression inputs through its Z: drive.
winpath() { echo "Z:${1//\//\\}"; }

start=$(date +%s%N)
args=()
for t in fuzz_camera_calls fuzz_wheel; do
  args+=("$t=seeds\\$t")
  [ -d "$regressions/$t" ] && args+=("$t=$(winpath "$regressions/$t")")
done
reorder_dirs=("seeds\\fuzz_reorder")
[ -d "$regressions/fuzz_reorder" ] && reorder_dirs+=("$(winpath "$regressions/fuzz_reorder")")
set +e
"$WINE" ./fuzz_replay.exe "${args[@]}" >calls.txt 2>&1
calls_rc=$?
"$WINE" ./fuzz_reorder_replay.exe "${reorder_dirs[@]}" >reorder.txt 2>&1
reorder_rc=$?
set -e
cat calls.txt reorder.txt
echo "replays took $((($(date +%s%N) - start) / 1000000)) ms"

# One summary line for both programs; one that stopped without its own
# counts one failure.
passed=0
failed=0
for r in "calls.txt:$calls_rc" "reorder.txt:$reorder_rc"; do
  file=${r%%:*} rc=${r##*:}
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$file" | tail -n 1 || true)
  p=0 f=0
  [ -n "$line" ] && read -r p _ f _ <<<"${line//,/}"
  [ "$rc" -ne 0 ] && [ "$f" -eq 0 ] && f=1
  passed=$((passed + p)) failed=$((failed + f))
done
echo "$passed passed, $failed failed"
[ $failed -eq 0 ] && [ $passed -gt 0 ]
