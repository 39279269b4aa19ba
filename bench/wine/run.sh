#!/usr/bin/env bash
# The camera plug-in's timed waits in the real Windows DLL under Wine, on
# Wine's own GetTickCount and Sleep (bench/wine/wine_waits.cpp). By hand,
# after the Windows configuration is built:
#   bench/wine/run.sh [BUILD_DIR]        (default build/windows)
# Builds wine_waits.exe in BUILD_DIR/wine-bench and runs it there, in the
# Wine prefix that scripts/wine-tests.sh made if there is one.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$src/build/windows}" && pwd)"
dll="$build/camera_plugin/Corvane KT Plug In.dll"
lib="$build/camera_plugin/libCorvane KT Plug In.dll.a"
[ -f "$dll" ] && [ -f "$lib" ] || { echo "build the Windows configuration first" >&2; exit 1; }
out="$build/wine-bench"
mkdir -p "$out"
cd "$out"
# The DLL's compiler, so that the object layout and member calls match.
i686-w64-mingw32-g++-win32 -std=c++17 -O2 -Wall -Wextra \
  -I "$src/camera_plugin/core" -I "$src/platform/include" -I "$src/tests/support" \
  -I "$src/platform/windows" -I "$src/camera_plugin/include" -I "$src/camera_facts/include" \
  "$src/bench/wine/wine_waits.cpp" "$lib" -static -o wine_waits.exe
cp "$dll" .
if [ -d "$build/wine-tests/prefix" ]; then export WINEPREFIX="$build/wine-tests/prefix"; fi
export WINEARCH=win32 WINEDEBUG=-all
unset DISPLAY
wine ./wine_waits.exe
