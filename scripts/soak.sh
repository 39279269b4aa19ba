#!/usr/bin/env bash
# The long night in full: the imager and its attached guider on two threads,
# for CYCLES guider cycles (default 10000) on the virtual clock.
#   bash scripts/soak.sh [CYCLES]          the plug-in's code under ThreadSanitizer
#   bash scripts/soak.sh --wine [CYCLES]   the real camera DLL under Wine
# The test command runs the same night with 1000 cycles natively and 500
# through the DLL.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"

if [ "${1:-}" = --wine ]; then
  CYCLES="${2:-10000}"
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$JOBS"
  start=$(date +%s)
  rc=0
  CV_SOAK_GUIDER_CYCLES="$CYCLES" CV_WINE_TEST_TIMEOUT="${CV_WINE_TEST_TIMEOUT:-3600}" \
    bash scripts/wine-tests.sh build/windows soak || rc=$?
  [ $rc -eq 77 ] && exit 77
  sed -n '/^long night:/p' build/windows/wine-tests/soak/output.txt
  echo "soak (Wine): $CYCLES guider cycles in $(($(date +%s) - start)) s"
  exit $rc
fi

CYCLES="${1:-10000}"
cmake --preset native-tsan >/dev/null
cmake --build --preset native-tsan --target thread_tests -j "$JOBS"
start=$(date +%s)
CV_SOAK_GUIDER_CYCLES="$CYCLES" TSAN_OPTIONS="halt_on_error=1" \
  build/native-tsan/tests/thread_tests --gtest_filter='LongNightTest.*'
echo "soak: $CYCLES guider cycles in $(($(date +%s) - start)) s"
