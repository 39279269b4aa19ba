#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build both configurations and
# run every test: the native toolchain and libraries, the MinGW-w64 cross
# compiler with zlib for it (cfitsio and libpng come from their Debian
# source packages: see below), clang/lld for the Microsoft-ABI test host and the fuzz targets
# (libFuzzer from libclang-rt, llvm-symbolizer from llvm-14 for readable
# reports), 32-bit Wine, and the i386 libraries and runtimes the i386 builds
# of the tests need (gcc -m32; libclang-rt-14-dev has clang's i386 ones).
# (Where the kernel cannot run 32-bit programs, scripts/wine-tests.sh can use
# qemu's emulator if qemu-user-static is installed by hand: see there.)
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

PKGS=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev libcfitsio-dev libpng-dev fitsverify
  clang-14 lld-14 libclang-rt-14-dev llvm-14
  g++-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev dpkg-dev
  wine wine32:i386 xvfb x11-apps imagemagick icoutils
  libc6-dev-i386 lib32stdc++-12-dev lib32gcc-12-dev
  libgtest-dev:i386 libgmock-dev:i386 libcfitsio-dev:i386 libpng-dev:i386
  python3
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Debian ships no MinGW build of cfitsio or libpng; the Windows cvhost.exe
# is linked with the same Debian releases of them, cross-built from their
# source packages (cmake/mingw-libraries.sh fetches them with apt-get
# source). That needs the mirror's deb-src entries beside its deb ones.
have_sources() { apt-cache showsrc cfitsio 2>/dev/null | grep -q '^Package: cfitsio'; }
add_sources=0
have_sources || add_sources=1

if [ ${#missing[@]} -eq 0 ] && [ $add_sources -eq 0 ]; then
  echo "install-deps: everything is already installed"
  exit 0
fi

if [ $add_sources -eq 1 ]; then
  echo "install-deps: adding the Debian mirror's source packages (deb-src)"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $SUDO tee /etc/apt/sources.list.d/cv-debian-src.sources >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb[[:space:]]' /etc/apt/sources.list | sed 's/^deb/deb-src/' |
      $SUDO tee /etc/apt/sources.list.d/cv-debian-src.list >/dev/null
  fi
fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
