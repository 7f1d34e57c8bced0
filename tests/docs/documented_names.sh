#!/usr/bin/env bash
# Every name a user can give is in the manual that documents it: each option
# and fault of qxemu, each command and option of qxinfo, each setting the
# program reads (in its manual and in the README).
set -euo pipefail
qxemu=$1
qxinfo=$2
source=$3

missing=0
# man writes plain ASCII text when its output is not a terminal.
rendered() { LC_ALL=C MANWIDTH=1000 man -l "$1" 2>/dev/null; }
# A term of a tagged paragraph, alone or in a list of terms, at the start of
# its line; a setting may be shown with its value (NAME=VALUE).
check_term() {
  if ! grep -qE -- "^ +([^ ]+, )*$2([ ,=]|$)" <<<"$3"; then
    echo "$1 does not document $2" >&2
    missing=1
  fi
}
check_word() {
  if ! grep -qwF -- "$2" <<<"$3"; then
    echo "$1 does not mention $2" >&2
    missing=1
  fi
}

page=$(rendered "$source/doc/qxemu.1")
help=$("$qxemu" --help)
for option in $(grep -oE '^  --[a-z-]+' <<<"$help"); do
  check_term qxemu.1 "$option" "$page"
done
for fault in $(sed -n '/^faults/,$p' <<<"$help" | tail -n +2); do
  check_term qxemu.1 "$fault" "$page"
done

page=$(rendered "$source/doc/qxinfo.1")
help=$("$qxinfo" --help)
for word in $(grep -oE -- '--[a-z-]+|qxinfo [a-z]+' <<<"$help" | sed 's/^qxinfo //' | sort -u); do
  check_word qxinfo.1 "$word" "$page"
done

page=$(rendered "$source/doc/quendrix.1")
readme=$(cat "$source/README.md")
settings=$(grep -rhoE '"QUENDRIX_[A-Z0-9_]+"' "$source/src" "$source/platform" | tr -d '"' | sort -u)
[ -n "$settings" ] || { echo "no settings found in the sources" >&2; exit 1; }
for setting in $settings; do
  check_term quendrix.1 "$setting" "$page"
  check_word README.md "$setting" "$readme"
done
exit $missing
