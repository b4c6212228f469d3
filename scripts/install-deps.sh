#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run its demo.
# Idempotent: when everything is present it changes nothing and touches no network.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config git
  # SOAP run time and stub generator
  gsoap libgsoap-dev
  # collector file
  libxml2-dev
  # tallyctl's JSON output, the tickets' too (header only)
  nlohmann-json3-dev
  # configuration dialog; its pictures are rendered from SVG at build time, with DejaVu Sans text;
  # the dialog is laid out in DejaVu Sans Condensed (extra), which the offscreen tests render too
  qt6-base-dev librsvg2-bin netpbm fonts-dejavu-core fonts-dejavu-extra
  # service manager link
  libsystemd-dev
  # tests and benchmarks; locales: a non-English locale for the trace time stamp test
  googletest libgtest-dev libgmock-dev libbenchmark-dev locales
  # python3's csv module reads the exported tickets back in the tickets' tests
  python3
  # fuzzing and LeakSanitizer runtime
  clang libclang-rt-14-dev
  # network namespaces, process tools
  iproute2 util-linux procps psmisc
  # a real systemd for the service tests
  systemd-container debootstrap
  # the Debian package: dpkg-shlibdeps computes its dependencies, lintian checks it
  dpkg-dev lintian
  # manual pages: scdoc turns their sources into roff, man (groff) and lexgrog check them
  scdoc man-db
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

# The trace's time stamps must stay English whatever the locale; the test sets this one.
test_locale=de_DE.UTF-8
has_test_locale() { locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; }

if ((${#missing[@]} == 0)) && has_test_locale; then
  echo "install-deps: all ${#packages[@]} packages and the locale $test_locale present"
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  ((${#missing[@]} == 0)) || echo "install-deps: missing packages (${missing[*]}); run as root" >&2
  has_test_locale || echo "install-deps: locale $test_locale missing; run as root" >&2
  exit 1
fi

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! has_test_locale; then
  # Enabled in /etc/locale.gen, so that a later locale-gen (any reconfiguration of the package)
  # keeps it.
  echo "install-deps: generating the locale $test_locale"
  if grep -q "^# *$test_locale UTF-8\$" /etc/locale.gen 2>/dev/null; then
    sed -i "s/^# *\($test_locale UTF-8\)\$/\1/" /etc/locale.gen
  elif ! grep -q "^$test_locale UTF-8\$" /etc/locale.gen 2>/dev/null; then
    echo "$test_locale UTF-8" >>/etc/locale.gen
  fi
  locale-gen >/dev/null
  has_test_locale || { echo "install-deps: locale $test_locale could not be generated" >&2; exit 1; }
fi
