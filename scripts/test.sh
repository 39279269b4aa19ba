#!/usr/bin/env bash
# Installs what is missing, builds both configurations and runs every test:
# native (AddressSanitizer + UndefinedBehaviorSanitizer), a short run of each
# fuzz target (scripts/fuzz.sh; clang's libFuzzer), the two-thread
# tests under ThreadSanitizer, the native suite and the fuzz targets again as
# i386 programs (scripts/i386-tests.sh), the Windows package built twice and
# compared (scripts/check-reproducible.sh), and the real Windows DLLs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

JOBS="${JOBS:-$(nproc)}"

# Runs a step that exits 77 when this machine cannot run it: then it says so
# loudly and goes on; any other failure ends the test command.
run_or_skip() {  # run_or_skip WHAT WHY COMMAND...
  local what=$1 why=$2 rc=0
  shift 2
  "$@" || rc=$?
  if [ $rc -eq 77 ]; then
    echo "!! $what SKIPPED on this machine ($why)."
  elif [ $rc -ne 0 ]; then
    exit $rc
  fi
}

echo "== native build (ASan + UBSan) =="
cmake --preset native >/dev/null
cmake --build --preset native -j "$JOBS"
echo "== native tests =="
ASAN_OPTIONS=detect_leaks=1 ctest --preset native -j "$JOBS"

echo "== fuzz targets, a short fixed run each (libFuzzer, ASan + UBSan) =="
bash scripts/fuzz.sh --runs "${FUZZ_RUNS:-3000}"

echo "== ThreadSanitizer build =="
cmake --preset native-tsan >/dev/null
# Only the two-thread tests run under ThreadSanitizer: build just them.
cmake --build --preset native-tsan -j "$JOBS" --target thread_tests
echo "== ThreadSanitizer tests =="
TSAN_OPTIONS="halt_on_error=1" ctest --preset native-tsan -L threads

echo "== i386 Linux programs (the DLLs' word size): the native suite and the fuzz targets =="
run_or_skip "The i386 suite and fuzz run were" "it cannot build or run i386 programs" \
  bash scripts/i386-tests.sh

echo "== Windows build (MinGW-w64 i686) =="
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$JOBS"
echo "== Windows DLLs, checked from their files =="
bash scripts/check-dlls.sh build/windows
python3 scripts/check-vtable.py "build/windows/camera_plugin/Corvane KT Plug In.dll"
echo "== The Windows package, built twice in two folders and compared =="
bash scripts/check-reproducible.sh

echo "== Windows tests under Wine =="
run_or_skip "The Wine tests were" "it cannot run 32-bit programs" bash scripts/wine-tests.sh build/windows
