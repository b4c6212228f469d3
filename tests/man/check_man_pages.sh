#!/bin/sh
# Every manual page that docs/man has a source for is there, renders without a warning, has a NAME
# line that mandb indexes (what whatis and apropos show) and no placeholder left unfilled.
#
#   check_man_pages.sh SOURCE_DIR MAN_DIR             the build's pages (MAN_DIR/manN/NAME.N)
#   check_man_pages.sh SOURCE_DIR --deb PACKAGE_DIR   the package's (/usr/share/man/manN/NAME.N.gz)
set -eu
[ $# -ge 2 ] || { echo "usage: check_man_pages.sh SOURCE_DIR MAN_DIR | SOURCE_DIR --deb PACKAGE_DIR" >&2; exit 2; }
sources=$1
if [ "$2" = --deb ]; then
  [ $# -eq 3 ] || { echo "check_man_pages.sh: --deb needs the package's directory" >&2; exit 2; }
  set -- "$3"/*.deb
  [ $# -eq 1 ] && [ -f "$1" ] || { echo "check_man_pages.sh: not one package in $3" >&2; exit 1; }
  unpacked=$(mktemp -d)
  trap 'rm -rf "$unpacked"' EXIT
  dpkg-deb -x "$1" "$unpacked"
  man=$unpacked/usr/share/man
  suffix=.gz
else
  man=$2
  suffix=
fi

status=0
for source in "$sources"/*.scd; do
  page=$(basename "$source" .scd) # NAME.SECTION
  name=${page%.*}
  file=$man/man${page##*.}/$page$suffix
  if [ ! -f "$file" ]; then
    echo "$page: missing, no $file"
    status=1
    continue
  fi
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    printf '%s: man warns:\n%s\n' "$page" "$warnings"
    status=1
  fi
  whatis=$(lexgrog "$file" 2>&1) || true
  case $whatis in
    *": \"$name - "?*) ;;
    *) echo "$page: no NAME line that mandb reads: $whatis"; status=1 ;;
  esac
  if zcat -f "$file" | grep -q '@[A-Za-z_]*@'; then
    echo "$page: a placeholder is left: $(zcat -f "$file" | grep -o '@[A-Za-z_]*@' | head -n 1)"
    status=1
  fi
done
exit $status
