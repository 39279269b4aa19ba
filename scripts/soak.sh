#!/usr/bin/env bash
# The long night in full: the imager and its attached guider on two threads,
# under ThreadSanitizer, for CYCLES guider cycles (default 10000) on the
# virtual clock. The test command runs the same test with 1000 cycles.
#   bash scripts/soak.sh [CYCLES]
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"
CYCLES="${1:-10000}"

cmake --preset native-tsan >/dev/null
cmake --build --preset native-tsan --target thread_tests -j "$JOBS"
start=$(date +%s)
CV_SOAK_GUIDER_CYCLES="$CYCLES" TSAN_OPTIONS="halt_on_error=1" \
  build/native-tsan/tests/thread_tests --gtest_filter='LongNightTest.*'
echo "soak: $CYCLES guider cycles in $(($(date +%s) - start)) s"
