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
set +e
bash scripts/i386-tests.sh
rc=$?
set -e
if [ $rc -eq 77 ]; then
  echo "!! The i386 suite and fuzz run were SKIPPED on this machine (it cannot build or run i386 programs)."
elif [ $rc -ne 0 ]; then
  exit $rc
fi

echo "== Windows build (MinGW-w64 i686) =="
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$JOBS"
echo "== Windows DLLs, checked from their files =="
bash scripts/check-dlls.sh build/windows
python3 scripts/check-vtable.py "build/windows/camera_plugin/Corvane KT Plug In.dll"
echo "== The Windows package, built twice in two folders and compared =="
bash scripts/check-reproducible.sh

echo "== Windows tests under Wine =="
set +e
bash scripts/wine-tests.sh build/windows
rc=$?
set -e
if [ $rc -eq 77 ]; then
  echo "!! The Wine tests were SKIPPED on this machine (it cannot run 32-bit programs)."
elif [ $rc -ne 0 ]; then
  exit $rc
fi
