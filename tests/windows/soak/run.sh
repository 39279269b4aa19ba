#!/usr/bin/env bash
# The long night (tests/soak) through the real camera DLL: the imager and
# its attached guider on two threads against one simulated camera, behind
# the DLL's imported system calls (soak_host.cpp). CV_SOAK_GUIDER_CYCLES
# sets the guider's cycles (500 here; scripts/soak.sh --wine runs 10000).
# The host is built by support/standin_host.sh.
set -euo pipefail
src="$CV_SOURCE_DIR"
camera="$CV_WIN_BUILD/camera_plugin/Corvane KT Plug In.dll"
cycles="${CV_SOAK_GUIDER_CYCLES:-500}"
source "$CV_SOURCE_DIR/tests/windows/support/run_support.sh"
require_built "$camera"

source "$src/tests/windows/support/standin_host.sh"
standin_host_build soak_host \
  "$src/tests/soak/long_night.cpp" "$CV_TEST_DIR/soak_host.cpp" \
  "$src/platform/windows/standin_imports.cpp" "$src/host/camera_object.cpp" \
  -- -I "$src/tests/soak" -I "$src/tests/scenarios" -I "$CV_TEST_DIR" -I "$src/host"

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
