#!/usr/bin/env bash
# The man page and `mixcontrol --help` name the same long options: an option
# added to the program without a word in the page, or a page that still
# describes one the program dropped, fails here.
#
#   bash tests/package/man_page_options.sh MIXCONTROL MAN_PAGE
#
# MAN_PAGE may be the page's source (launcher/mixcontrol.1.in) or a built
# page; roff's "\-" is read as "-".
set -uo pipefail

APP=${1:?usage: man_page_options.sh MIXCONTROL MAN_PAGE}
PAGE=${2:?usage: man_page_options.sh MIXCONTROL MAN_PAGE}

long_options() { grep -oE -- '--[a-z][a-z0-9-]*' | sort -u; }

# --help needs no display; a program that opens its window instead is not
# waited for.
if ! help=$(QT_QPA_PLATFORM=offscreen timeout 10 "$APP" --help 2>&1); then
  echo "FAIL: man_page_options: $APP --help ended with an error:"
  echo "$help" | sed 's/^/   /'
  exit 1
fi
in_help=$(echo "$help" | long_options)
# Comment lines (.\") are the page's notes to its editors, not its text.
in_page=$(grep -v '^\.\\"' "$PAGE" | sed 's/\\-/-/g' | long_options)

if [ -z "$in_help" ]; then
  echo "FAIL: man_page_options: $APP --help names no long option"
  exit 1
fi
only_help=$(comm -23 <(echo "$in_help") <(echo "$in_page"))
only_page=$(comm -13 <(echo "$in_help") <(echo "$in_page"))
status=0
if [ -n "$only_help" ]; then
  echo "FAIL: man_page_options: in --help but not in the man page: $(echo $only_help)"
  status=1
fi
if [ -n "$only_page" ]; then
  echo "FAIL: man_page_options: in the man page but not in --help: $(echo $only_page)"
  status=1
fi
[ "$status" -eq 0 ] && echo "PASS: man_page_options ($(echo $in_help))"
exit "$status"
