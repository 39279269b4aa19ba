#!/usr/bin/env bash
# The full fault matrix and the unplug tests (both plug-ins), in the native
# build with AddressSanitizer and UndefinedBehaviorSanitizer. The test
# command runs the short matrix (one case per readout path); this runs the
# whole table of cases and writes every run as a row:
#   bash scripts/faults.sh [TABLE_FILE]     (default build/native/fault-table.tsv)
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"
TABLE="${1:-build/native/fault-table.tsv}"

cmake --preset native >/dev/null
cmake --build --preset native --target fault_tests -j "$JOBS"
mkdir -p "$(dirname "$TABLE")"
start=$(date +%s)
CV_FAULTS_FULL=1 CV_FAULT_TABLE="$TABLE" ASAN_OPTIONS=detect_leaks=1 build/native/tests/fault_tests
echo "fault matrix: $(($(wc -l <"$TABLE") - 1)) camera runs tabled in $TABLE; $(($(date +%s) - start)) s"
