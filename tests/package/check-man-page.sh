#!/usr/bin/env bash
# Checks a manual page: troff has nothing to warn about, and, given its program, the page names
# exactly the options (with their value words) that `PROGRAM --help` lists, so that the two
# cannot drift apart. The page's options are the tags of its .TP items that start with a dash;
# the help text's are its indented lines that start with a dash.
# Usage: check-man-page.sh PAGE [PROGRAM]
set -euo pipefail
page="$1"

warnings="$(groff -t -man -ww -z "$page" 2>&1)"
if [ -n "$warnings" ]; then
  printf '%s: troff warns:\n%s\n' "$page" "$warnings" >&2
  exit 1
fi
[ "$#" -ge 2 ] || exit 0
program="$2"

# "-h, --name VALUE  text" -> "--name VALUE"; also CLI11's "-h,--name" and "--name VALUE=default"
# and Prometheus-style names such as "--web.listen-address HOST:PORT".
long_options() {
  grep -oE '^(-[A-Za-z], ?)?--[a-z][a-z0-9.-]*([ =][A-Z][A-Z0-9_:]*)?( |=|$)' |
    sed -E -e 's/^-[A-Za-z], ?//' -e 's/[ =]$//' | sort
}

help_options="$("$program" --help | sed -n -E 's/^[[:space:]]+(-)/\1/p' | long_options)"
page_options="$(awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$page" |
  sed -E -e 's/^\.[A-Z]+[[:space:]]+//' -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/"//g' \
         -e 's/[[:space:]]+/ /g' | long_options)"

if [ -z "$help_options" ]; then
  echo "$program --help lists no options" >&2
  exit 1
fi
if [ "$help_options" != "$page_options" ]; then
  echo "$page and $program --help list different options (< help, > page):" >&2
  diff <(echo "$help_options") <(echo "$page_options") >&2 || true
  exit 1
fi
echo "$(basename "$page"): $(echo "$help_options" | wc -l) options, as in --help"
