#!/usr/bin/env bash
# The main job: installs what is missing, builds the native configuration
# and drives the plug-ins with the host program against simulated devices.
#
#   scripts/demo.sh             the native build
#   scripts/demo.sh --windows   the same under Wine with the shipped files:
#                               the package of scripts/package.sh, unpacked,
#                               its cvhost.exe with the simulated devices
#                               behind the real DLLs' imports
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ "${1:-}" = "--windows" ]; then
  bash scripts/package.sh
  zip=$(ls -t dist/corvane-kt-plugins-*-win32.zip | head -n 1)
  OUT=demo-output-windows
  rm -rf "$OUT"
  mkdir -p "$OUT"
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$OUT"
  package=$(basename "$zip" .zip)
  echo "== the package: $zip =="
  (cd "$OUT/$package" && sha256sum -c SHA256SUMS)
  export WINEPREFIX="$PWD/build/windows/wine-demo-prefix" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
  unset DISPLAY
  if [ ! -f "$WINEPREFIX/.cv-prefix-ready" ]; then
    echo "== preparing a Wine prefix (first run only) =="
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    touch "$WINEPREFIX/.cv-prefix-ready"
  fi
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  HOST=(wine "$OUT/$package/cvhost.exe")
else
  cmake --preset native-release >/dev/null
  cmake --build --preset native-release -j "$(nproc)"
  HOST=(build/native-release/host/cvhost)
  OUT=demo-output
  mkdir -p "$OUT"
fi
echo "== cvhost info, with a T21 and an RQ2 camera attached =="
"${HOST[@]}" --sim-camera 0A30 --sim-camera 0A12 info

# One exposure in each imaging mode of an interlaced camera with a guide
# head (RQ3: 1392 x 520 per field), and one with the guide head through a
# second object. On the virtual clock the exposure and the camera-timed
# second field take no real time; the pixels are still made, field by
# field, from the simulated sky.
SIM=(--sim-camera 0A13 --sim-virtual-clock --sim-seed 2026)
step() {
  local what=$1; shift
  echo
  echo "== $what =="
  local t0 t1
  t0=$(date +%s.%N)
  "$@"
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" -v w="$what" 'BEGIN { printf "-- %s: %.2f s\n", w, b - a }'
}
for mode in automatic progressive fast interlaced; do
  step "expose 10 s, $mode mode" "${HOST[@]}" "${SIM[@]}" expose --time 10 --mode "$mode" --output "$OUT"
done
step "expose 2 s with the guide head (attached guider)" \
  "${HOST[@]}" "${SIM[@]}" expose --guider --time 2 --output "$OUT"
step "expose 0.5 s dark, 2 x 2 binned subframe" \
  "${HOST[@]}" "${SIM[@]}" expose --time 0.5 --type dark --bin 2 --subframe 100,50,500,300 \
  --name imager-dark-bin2-subframe --output "$OUT"

step "filter wheel: connect a 7-position wheel and move through every filter" \
  "${HOST[@]}" --sim-wheel 7 --sim-virtual-clock wheel --log "$OUT/wheel-debug.log" cycle
step "cooler: cool to -10 C and watch the temperature for 6 simulated minutes" \
  "${HOST[@]}" --sim-camera 0A13 --sim-virtual-clock cool --setpoint -10 --on --watch --for 360 --interval 30
step "the protocol trace of a 1 s exposure" \
  "${HOST[@]}" "${SIM[@]}" --trace "$OUT/trace.txt" expose --time 1 --output "$OUT" --name traced
echo "$(wc -l <"$OUT/trace.txt") lines in $OUT/trace.txt; the first ones:"
sed -n '1,8p' "$OUT/trace.txt" | cut -c1-120

echo
echo "== fitsverify =="
for f in "$OUT"/*.fits; do fitsverify -q "$f"; done
echo
echo "Files in $OUT/:"
ls -l "$OUT"
