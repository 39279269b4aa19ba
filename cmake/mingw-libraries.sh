#!/usr/bin/env bash
# cfitsio and libpng for the Windows cvhost.exe, cross-built with MinGW-w64
# from Debian's source packages of the releases the native build links
# (the installed libcfitsio-dev and libpng-dev), so that both builds write
# their frames with the same library code. Debian ships MinGW's zlib
# (libz-mingw-w64-dev) but neither of these.
#
#   cmake/mingw-libraries.sh OUT_DIR TOOLCHAIN_FILE
#
# Writes OUT_DIR/install/{include,lib} (static libraries) and keeps them:
# a later run with the same releases does nothing. The upstream tarballs
# come with `apt-get source --download-only` (the mirror's deb-src entries,
# which scripts/install-deps.sh adds) into OUT_DIR/downloads and are checked
# against the checksums of their .dsc; Debian's own patches are not applied
# (they concern packaging and reading, and the mirror does not always carry
# them). The libraries are built without debug information and with their
# folders mapped away, so that cvhost.exe is the same from any build folder.
set -euo pipefail
OUT="${1:?usage: $0 OUT_DIR TOOLCHAIN_FILE}"
TOOLCHAIN="${2:?usage: $0 OUT_DIR TOOLCHAIN_FILE}"
mkdir -p "$OUT/downloads"
OUT="$(cd "$OUT" && pwd)"

say() { echo "mingw-libraries: $*"; }

# "source-package upstream-version" of the installed development package.
source_of() {
  local v
  v=$(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$1" 2>/dev/null | head -n 1)
  [ -n "$v" ] || {
    say "$1 is not installed (scripts/install-deps.sh installs it)" >&2
    return 1
  }
  local pkg=${v%% *} ver=${v#* }
  ver=${ver#*:}
  echo "$pkg ${ver%-*}"
}

read -r CFITSIO_SRC CFITSIO_VERSION < <(source_of libcfitsio-dev)
read -r PNG_SRC PNG_VERSION < <(source_of libpng-dev)
[ -n "${CFITSIO_VERSION:-}" ] && [ -n "${PNG_VERSION:-}" ] || exit 1
STAMP="$OUT/install/.built-cfitsio-$CFITSIO_VERSION-libpng-$PNG_VERSION"
if [ -f "$STAMP" ]; then exit 0; fi

# Verifies DOWNLOADS/PKG_VERSION.orig.tar.* against a .dsc that lists it;
# prints its path.
verified_orig() {  # PKG UPSTREAM
  local orig dsc sum
  for orig in "$OUT/downloads/$1_$2.orig.tar."*; do
    [ -f "$orig" ] || continue
    for dsc in "$OUT/downloads/$1_$2"-*.dsc; do
      [ -f "$dsc" ] || continue
      sum=$(awk -v f="$(basename "$orig")" '/^Checksums-Sha256:/ { s = 1; next }
        /^[^ ]/ { s = 0 } s && $3 == f { print $1 }' "$dsc")
      if [ -n "$sum" ] && [ "$sum" = "$(sha256sum "$orig" | cut -d' ' -f1)" ]; then
        echo "$orig"
        return 0
      fi
    done
  done
  return 1
}

# Fetches the upstream tarball of PKG UPSTREAM from any Debian revision of
# that release the mirror has.
fetch() {  # PKG UPSTREAM
  verified_orig "$1" "$2" >/dev/null && return 0
  local v
  for v in $(apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -ru); do
    local up=${v#*:}
    [ "${up%-*}" = "$2" ] || continue
    say "fetching the source of $1 $v"
    (cd "$OUT/downloads" && apt-get source --download-only -q "$1=$v" >/dev/null 2>&1) || true
    verified_orig "$1" "$2" >/dev/null && return 0
  done
  say "cannot fetch the source of $1 $2: are the mirror's deb-src entries there" \
    "(scripts/install-deps.sh adds them)?" >&2
  return 1
}

build() {  # NAME ORIG CMAKE-OPTIONS...
  local name=$1 orig=$2
  shift 2
  rm -rf "$OUT/src/$name" "$OUT/build/$name"
  mkdir -p "$OUT/src/$name"
  tar -xf "$orig" -C "$OUT/src/$name" --strip-components=1
  # The toolchain's flags, as the rest of the Windows build has them (SSE2
  # double arithmetic), with the folders mapped away and no debug information.
  local flags="-msse2 -mfpmath=sse -g0 -ffile-prefix-map=$OUT=mingw-libraries"
  cmake -S "$OUT/src/$name" -B "$OUT/build/$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$OUT/install" \
    -DCMAKE_PREFIX_PATH="$OUT/install" "$@" >"$OUT/$name-configure.log" 2>&1 ||
    { say "configuring $name failed; see $OUT/$name-configure.log" >&2; return 1; }
  cmake --build "$OUT/build/$name" -j "${JOBS:-$(nproc)}" --target install \
    >"$OUT/$name-build.log" 2>&1 ||
    { say "building $name failed; see $OUT/$name-build.log" >&2; return 1; }
}

start=$(date +%s)
fetch "$CFITSIO_SRC" "$CFITSIO_VERSION"
fetch "$PNG_SRC" "$PNG_VERSION"
rm -rf "$OUT/install"
build cfitsio "$(verified_orig "$CFITSIO_SRC" "$CFITSIO_VERSION")" \
  -DBUILD_SHARED_LIBS=OFF -DUSE_CURL=OFF -DUSE_PTHREADS=OFF -DTESTS=OFF -DUTILS=OFF
build libpng "$(verified_orig "$PNG_SRC" "$PNG_VERSION")" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
touch "$STAMP"
say "cfitsio $CFITSIO_VERSION and libpng $PNG_VERSION built in $(($(date +%s) - start)) s"
