#!/usr/bin/env bash
# Makes the project's Debian package from a build tree for the package tests: OUT/current holds it
# as the build makes it, OUT/upgrade the same rebuilt with a higher version (Debian revision 2).
#
#   make_test_packages.sh CPACK CPACK_CONFIG OUT
set -euo pipefail
(($# == 3)) || { echo "usage: make_test_packages.sh CPACK CPACK_CONFIG OUT" >&2; exit 2; }
cpack=$1 config=$2 out=$3
# cpack brings the build tree up to date first; under the umask below, programs it relinks would
# be its owner's alone, and the tests that run them as another user would fail. Done here, before.
"$(dirname "$cpack")/cmake" --build "$(dirname "$config")"
# The strictest umask an administrator's root account has: none of it may reach the package.
umask 077
rm -rf "$out"
"$cpack" --config "$config" -G DEB -B "$out/current"
"$cpack" --config "$config" -G DEB -B "$out/upgrade" -D CPACK_DEBIAN_PACKAGE_RELEASE=2
rm -rf "$out/current/_CPack_Packages" "$out/upgrade/_CPack_Packages"
ls -l "$out"/*/*.deb
