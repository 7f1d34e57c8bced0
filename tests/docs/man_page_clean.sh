#!/usr/bin/env bash
# A manual page formats at 80 columns without a single warning from man or
# groff.
set -euo pipefail
page=$1
command -v man >/dev/null || { echo "man is missing (install man-db and groff-base)" >&2; exit 1; }
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  printf '%s: %s\n' "$page" "$warnings" >&2
  exit 1
fi
