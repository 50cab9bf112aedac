#!/usr/bin/env bash
# Builds zlib, libpng and giflib for the Windows build from Debian's own source packages (with
# Debian's patches applied), static, with the MinGW-w64 toolchain, into PREFIX (default
# build-windows-deps/prefix). Needs a deb-src entry for the archive apt already uses; adds one
# when there is none. Then configure the Windows build with: cmake --preset windows
# -DTILVAREX_MINGW_PREFIX=PREFIX
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${TILVAREX_MINGW_DEPS:-$root/build-windows-deps}
prefix=${1:-$work/prefix}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
mkdir -p "$work/src" "$prefix"
cd "$work/src"

if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > /etc/apt/sources.list.d/tilvarex-src.sources
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/tilvarex-src.list
  fi
  apt-get update >/dev/null
fi

# The newest version of a source package that the mirror still serves (a security update may
# list a version whose files are gone), unpacked with its patches.
fetch() {
  local package=$1 version
  for version in $(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -Vru); do
    if apt-get source --download-only "$package=$version" >/dev/null 2>&1; then
      dpkg-source -x --skip-debianization "$(ls -t "${package}"_*.dsc | head -1)" "$package" >/dev/null
      echo "$package $version"
      return 0
    fi
  done
  echo "mingw-deps: no source of $package could be had" >&2
  return 1
}
rm -rf zlib libpng1.6 giflib ./*.dsc ./*.tar.* 
fetch zlib
fetch libpng1.6
fetch giflib

cmake -S zlib -B zlib-build -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build zlib-build --parallel 2 --target zlibstatic >/dev/null
mkdir -p "$prefix/lib" "$prefix/include"
cp zlib-build/libzlibstatic.a "$prefix/lib/libz.a"
cp zlib/zlib.h zlib-build/zconf.h "$prefix/include/"

cmake -S libpng1.6 -B png-build -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
cmake --build png-build --parallel 2 >/dev/null
cmake --install png-build >/dev/null
# giflib has no CMake build: its library is a handful of C files, compiled as its Makefile does.
(
  cd giflib
  rm -f ./*.o
  for source in dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_hash.c openbsd-reallocarray.c; do
    x86_64-w64-mingw32-gcc-posix -O2 -std=gnu99 -c "$source"
  done
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libgif.a" ./*.o
  cp gif_lib.h "$prefix/include/"
)
ls "$prefix/lib"
