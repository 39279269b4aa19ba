#!/usr/bin/env bash
# cvhost.exe end to end under Wine with the simulated devices behind the
# real DLLs' imports (--sim-...): an exposure in every imaging mode and one
# of the guide head, each FITS checked with fitsverify and against the same
# exposure made by the native cvhost (the same keywords and the same pixel
# data); a sky exposure's PNG preview that shows stars; the wheel; and the
# protocol trace of one exposure, the same as the native one but for
# handle values and times.
set -uo pipefail
dll="$CV_WIN_BUILD/camera_plugin/Corvane KT Plug In.dll"
wheel="$CV_WIN_BUILD/filter_wheel_plugin/Cv Filter Wheel Plug In.dll"
exe="$CV_WIN_BUILD/host/cvhost.exe"
native="${CV_NATIVE_CVHOST:-$CV_SOURCE_DIR/build/native/host/cvhost}"
source "$CV_SOURCE_DIR/tests/windows/support/run_support.sh"
require_built "$dll" "$wheel" "$exe" "$native"
cp "$dll" "$wheel" "$exe" .
rm -rf win native
mkdir -p win native
export LSAN_OPTIONS="suppressions=$CV_SOURCE_DIR/tests/host/lsan.supp"

# Runs cvhost.exe under Wine; its output, without carriage returns, in win/NAME.txt.
wine_host() {  # wine_host NAME ARGS...
  local name=$1
  shift
  "$WINE" ./cvhost.exe "$@" >"win/$name.raw" 2>&1
  local rc=$?
  tr -d '\r' <"win/$name.raw" >"win/$name.txt"
  sed 's/^/  > /' "win/$name.txt" | tail -n 8
  return $rc
}

# The same FITS keywords in the same order, the same values but for the
# start time and the checksums, and the same data unit.
same_fits() {
  python3 - "$1" "$2" <<'PY'
import sys
def split(path):
    data = open(path, "rb").read()
    header, end = [], 0
    while not data[end * 80:end * 80 + 8] == b"END     ":
        card = data[end * 80:end * 80 + 80].decode("ascii")
        if card.strip(): header.append(card)
        end += 1
    start = (end // 36 + 1) * 2880
    return header, data[start:]
(ha, da), (hb, db) = split(sys.argv[1]), split(sys.argv[2])
vary = ("DATE-OBS", "CHECKSUM", "DATASUM", "DATE    ")
strip = lambda h: [c[:8] if c.startswith(vary) else c for c in h]
if strip(ha) != strip(hb):
    for a, b in zip(strip(ha), strip(hb)):
        if a != b: print("   differs:", a.rstrip(), "|", b.rstrip())
    sys.exit(1)
if da != db:
    print("   the data units differ")
    sys.exit(1)
PY
}

SIM=(--sim-camera 0A13 --sim-virtual-clock --sim-test-pattern)
for mode in automatic progressive fast interlaced; do
  wine_host "expose-$mode" "${SIM[@]}" expose --time 1 --mode "$mode" --output win --name "$mode"
  check "expose --mode $mode exits 0 under Wine" test $? -eq 0
  check "$mode: fitsverify accepts the FITS" fitsverify -q "win/$mode.fits"
  "$native" "${SIM[@]}" expose --time 1 --mode "$mode" --output native --name "$mode" >/dev/null 2>&1
  check "$mode: same keywords and pixels as natively" same_fits "win/$mode.fits" "native/$mode.fits"
done
wine_host expose-guider --sim-camera 0A30 --sim-virtual-clock --sim-test-pattern \
  expose --guider --time 1 --output win --name guider
check "expose --guider exits 0 under Wine" test $? -eq 0
check "guider: fitsverify accepts the FITS" fitsverify -q win/guider.fits

# A sky: a dark background with white star cores.
wine_host expose-sky --sim-camera 0A13 --sim-virtual-clock --sim-seed 2026 \
  expose --time 10 --output win --name sky
check "a 10 s sky exposure exits 0 under Wine" test $? -eq 0
check "sky: fitsverify accepts the FITS" fitsverify -q win/sky.fits
stats=$(/usr/bin/identify -format '%[max] %[mean]' win/sky.png 2>/dev/null)
echo "  sky.png: max and mean $stats"
check "sky: the PNG shows stars (white cores on a dark sky)" \
  awk -v s="$stats" 'BEGIN { split(s, v, " "); exit !(v[1] >= 65000 && v[2] < 20000) }'

wine_host wheel --sim-wheel 7 --sim-virtual-clock wheel cycle
check "wheel cycle exits 0 under Wine" test $? -eq 0
check "the wheel reports 7 filters" grep -q '7 filters' win/wheel.txt

# The trace of one exposure, and of a wheel move, under Wine and natively.
mask() { sed -E 's/^ *[0-9]+ //; s/0x[0-9a-f]+/HANDLE/g' "$1"; }
wine_host expose-traced "${SIM[@]}" --trace win/trace.txt expose --time 1 --mode interlaced \
  --output win --name traced
check "expose --trace exits 0 under Wine" test $? -eq 0
"$native" "${SIM[@]}" --trace native/trace.txt expose --time 1 --mode interlaced \
  --output native --name traced >/dev/null 2>&1
tr -d '\r' <win/trace.txt >win/trace.clean.txt
check "the exposure's trace has opens, writes, reads and closes" \
  sh -c 'for k in open write read close; do grep -q " $k " win/trace.clean.txt || exit 1; done'
check "the exposure's trace under Wine is the native one (handles and times masked)" \
  cmp -s <(mask win/trace.clean.txt) <(mask native/trace.txt)
diff <(mask win/trace.clean.txt) <(mask native/trace.txt) | head -n 10 | sed 's/^/   /'
wine_host wheel-move-traced --sim-wheel 7 --sim-virtual-clock --trace win/wheel-trace.txt wheel move 3
"$native" --sim-wheel 7 --sim-virtual-clock --trace native/wheel-trace.txt wheel move 3 \
  >/dev/null 2>&1
tr -d '\r' <win/wheel-trace.txt >win/wheel-trace.clean.txt
check "the wheel's trace under Wine is the native one (handles and times masked)" \
  cmp -s <(mask win/wheel-trace.clean.txt) <(mask native/wheel-trace.txt)
echo "  $(wc -l <win/trace.clean.txt) lines in the exposure's trace; the first ones:"
sed -n '2,6p' win/trace.clean.txt | cut -c1-110 | sed 's/^/  | /'

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
