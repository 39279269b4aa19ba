#!/usr/bin/env bash
# The shipped DLLs are 32-bit programs: size_t, long and pointers are 4 bytes
# there and every size product wraps at 4 GiB. This builds the whole native
# suite as i386 Linux programs under AddressSanitizer and
# UndefinedBehaviorSanitizer (preset native-i386) and runs it, then a short
# run of each fuzz target built the same way (preset fuzz-i386).
#
# Exits 77 when this machine cannot build or run i386 programs (no i386
# C library, or a kernel without 32-bit support), so that the caller can
# say loudly that they were skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'int main(void) { return sizeof(void*) == 4 ? 0 : 1; }\n' >"$probe/probe.c"
if ! gcc -m32 "$probe/probe.c" -o "$probe/probe" 2>/dev/null || ! "$probe/probe"; then
  echo "i386 programs cannot be built or run on this machine"
  exit 77
fi

echo "== i386 build (ASan + UBSan) =="
cmake --preset native-i386 >/dev/null
cmake --build --preset native-i386 -j "$JOBS"
echo "== i386 tests =="
ctest --preset native-i386 -j "$JOBS"

echo "== i386 fuzz targets, a short fixed run each =="
bash scripts/fuzz.sh --preset fuzz-i386 --runs "${FUZZ_RUNS:-3000}"
