#!/usr/bin/env bash
# Builds the Debian package kelm-metering_<version>_<arch>.deb from this tree: a release build
# with Debian's hardening flags, CPack's DEB generator, then lintian, which must report no error
# and no warning that the package does not override. Prints the package's path last.
#
#   scripts/package.sh [BUILD_DIR]        default build/package
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/package}

"$root/scripts/install-deps.sh" >&2

# The flags a Debian build of the package would get (fortify, stack protector, full RELRO, ...).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELM_BUILD_TESTS=OFF \
  -DKELM_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$build" -j "$(nproc)" >&2
rm -f "$build"/package/*.deb
(cd "$build" && cpack -G DEB >&2)

debs=("$build"/package/*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || { echo "package.sh: no package was made" >&2; exit 1; }
# Lintian complains about running as root, which is how this project builds; the check is the same.
lintian --fail-on error,warning --info "${debs[0]}" >&2
echo "${debs[0]}"
