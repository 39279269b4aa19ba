#!/usr/bin/env bash
# The fuzz targets' seeds and the inputs that once failed, replayed through
# the real DLLs with the targets' own calls and checks:
#   - fuzz_camera_calls and fuzz_wheel by fuzz_replay.exe (replay_host.cpp),
#     built here like the scenario host (support/standin_host.sh), which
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
source "$CV_SOURCE_DIR/tests/windows/support/run_support.sh"
require_built "$camera" "$wheel" "$seeder" "$reorder"

source "$src/tests/windows/support/standin_host.sh"
standin_host_build fuzz_replay \
  "$CV_TEST_DIR/replay_host.cpp" "$CV_TEST_DIR/replay_calls.cpp" \
  "$src/platform/windows/standin_imports.cpp" \
  -- -I "$CV_TEST_DIR" -I "$src/tests/fuzz" -I "$src/tests/support" -I "$src/host" \
  -I "$src/camera_plugin/core" -I "$src/camera_plugin/dialogs"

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
