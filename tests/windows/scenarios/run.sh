#!/usr/bin/env bash
# The shared scenarios (tests/scenarios) against the real DLLs, with the
# simulated camera and wheel behind their imported system calls
# (scenario_host.cpp), built by support/standin_host.sh.
set -euo pipefail
src="$CV_SOURCE_DIR"
camera="$CV_WIN_BUILD/camera_plugin/Corvane KT Plug In.dll"
wheel="$CV_WIN_BUILD/filter_wheel_plugin/Cv Filter Wheel Plug In.dll"
source "$CV_SOURCE_DIR/tests/windows/support/run_support.sh"
require_built "$camera" "$wheel"

source "$src/tests/windows/support/standin_host.sh"
standin_host_build scenario_host \
  "$src/tests/scenarios/scenarios.cpp" "$CV_TEST_DIR/scenario_host.cpp" \
  "$src/platform/windows/standin_imports.cpp" "$src/host/camera_object.cpp" \
  -- -I "$src/tests/scenarios" -I "$CV_TEST_DIR" -I "$src/host" -I "$src/camera_plugin/dialogs"

cp "$camera" "$wheel" .
"$WINE" ./scenario_host.exe
