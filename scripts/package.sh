#!/usr/bin/env bash
# Builds the Windows release and writes, into dist/:
#   corvane-kt-plugins-VERSION-win32.zip        the two DLLs (stripped),
#                                               cvhost.exe, a read-me, SHA256SUMS
#   corvane-kt-plugins-VERSION-win32-debug.zip  the DLLs' debug information,
#                                               which the stripped DLLs name
#                                               (.gnu_debuglink)
# VERSION is the plug-in's version text and build number, written once in
# camera_plugin/dialogs/resource_ids.h, and the commit:
# 00.08-1160-g<commit>, with "-dirty" when the working tree has changes.
#
#   scripts/package.sh [--build-dir DIR] [--out DIR] [--commit TEXT]
#
# --build-dir  the Windows build to use (default build/windows, the
#              `windows` preset's); configured and built here as needed
# --out        where the zips go (default dist)
# --commit     the commit text, for a copy of the tree without its git
#              history (scripts/check-reproducible.sh)
#
# The files come out the same byte for byte from any folder at any time:
# the build maps its folders away and puts no link time in the PE headers
# (CMakeLists.txt), objcopy writes time 0 (SOURCE_DATE_EPOCH), and the zip
# entries are sorted, dated 1980-01-01 and carry fixed permissions.
set -euo pipefail
SOURCE_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$SOURCE_DIR"

BUILD_DIR=build/windows
OUT_DIR=dist
COMMIT=
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) BUILD_DIR="$2"; shift 2 ;;
    --out) OUT_DIR="$2"; shift 2 ;;
    --commit) COMMIT="$2"; shift 2 ;;
    -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package: unknown argument $1" >&2; exit 2 ;;
  esac
done

ids=camera_plugin/dialogs/resource_ids.h
version_text=$(sed -n 's/^#define CV_VERSION_STRING "\(.*\)"$/\1/p' "$ids")
build_number=$(sed -n 's/^#define CV_BUILD_NUMBER \([0-9]*\)$/\1/p' "$ids")
if [ -z "$version_text" ] || [ -z "$build_number" ]; then
  echo "package: no CV_VERSION_STRING or CV_BUILD_NUMBER in $ids" >&2
  exit 1
fi
if [ -z "$COMMIT" ]; then
  COMMIT=g$(git rev-parse --short=12 HEAD)
  [ -z "$(git status --porcelain --untracked-files=no)" ] || COMMIT="$COMMIT-dirty"
fi
VERSION="$version_text-$build_number-$COMMIT"
NAME="corvane-kt-plugins-$VERSION-win32"

OBJCOPY=i686-w64-mingw32-objcopy
export SOURCE_DATE_EPOCH=0

JOBS="${JOBS:-$(nproc)}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake --preset windows -B "$BUILD_DIR" >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target corvane_camera cv_filter_wheel cvhost

STAGE="$BUILD_DIR/package/$NAME"
DEBUG_STAGE="$BUILD_DIR/package/$NAME-debug"
rm -rf "$BUILD_DIR/package"
mkdir -p "$STAGE" "$DEBUG_STAGE" "$OUT_DIR"

# A DLL's debug information goes into NAME.debug, the DLL is stripped of
# everything a loader does not read, and names that file with its checksum.
strip_with_debug_file() {  # SOURCE FILE-NAME
  local name="$2"
  "$OBJCOPY" --only-keep-debug "$1" "$DEBUG_STAGE/$name.debug"
  # The link keeps the file's name only, and the checksum of its bytes.
  "$OBJCOPY" --strip-all --add-gnu-debuglink="$DEBUG_STAGE/$name.debug" "$1" "$STAGE/$name"
}
strip_with_debug_file "$BUILD_DIR/camera_plugin/Corvane KT Plug In.dll" "Corvane KT Plug In.dll"
strip_with_debug_file "$BUILD_DIR/filter_wheel_plugin/Cv Filter Wheel Plug In.dll" \
  "Cv Filter Wheel Plug In.dll"
"$OBJCOPY" --strip-all "$BUILD_DIR/host/cvhost.exe" "$STAGE/cvhost.exe"
for f in "$STAGE"/*.dll "$STAGE/cvhost.exe"; do
  if i686-w64-mingw32-objdump -h "$f" | grep -q ' \.debug_'; then
    echo "package: $f still has debug sections" >&2
    exit 1
  fi
done

# The read-me, with the version filled in and Windows line ends.
sed -e "s/@VERSION@/$VERSION/g" packaging/README-Windows.txt | sed 's/$/\r/' \
  >"$STAGE/README-Windows.txt"

(cd "$STAGE" && sha256sum -- *.dll cvhost.exe README-Windows.txt >SHA256SUMS)

# Entries sorted by name, dated 1980-01-01 00:00, read/write for the owner
# and readable for others, made on no particular system.
python3 - "$STAGE" "$OUT_DIR/$NAME.zip" "$DEBUG_STAGE" "$OUT_DIR/$NAME-debug.zip" <<'PY'
import os, sys, zipfile

def write_zip(folder, zip_path):
    top = os.path.basename(folder)
    tmp = zip_path + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name in sorted(os.listdir(folder)):
            info = zipfile.ZipInfo(top + "/" + name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0
            info.external_attr = 0o644 << 16
            with open(os.path.join(folder, name), "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, zip_path)

write_zip(sys.argv[1], sys.argv[2])
write_zip(sys.argv[3], sys.argv[4])
PY

echo "package: $OUT_DIR/$NAME.zip ($(stat -c %s "$OUT_DIR/$NAME.zip") bytes)"
echo "package: $OUT_DIR/$NAME-debug.zip ($(stat -c %s "$OUT_DIR/$NAME-debug.zip") bytes)"
