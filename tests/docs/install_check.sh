#!/usr/bin/env bash
# What cmake --install puts in place: the three programs, their manuals and
# the example udev rule, and the programs run from there.
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/quendrix-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
for file in bin/quendrix bin/qxemu bin/qxinfo share/man/man1/quendrix.1 share/man/man1/qxemu.1 \
  share/man/man1/qxinfo.1 share/doc/quendrix/70-quendrix-serial.rules share/doc/quendrix/README.md; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file" >&2; status=1; }
done
for program in quendrix qxemu qxinfo; do
  [ -x "$prefix/bin/$program" ] || { echo "not executable: bin/$program" >&2; status=1; }
done
[ "$status" -eq 0 ] || exit 1

[ "$("$prefix/bin/quendrix" --version)" = "QUENDRIX 1.3" ] || { echo "installed quendrix does not run" >&2; exit 1; }
[ "$("$prefix/bin/qxinfo" --version)" = "qxinfo 1.3" ] || { echo "installed qxinfo does not run" >&2; exit 1; }
"$prefix/bin/qxemu" --help >/dev/null
# man finds the pages where they were installed.
MANPATH="$prefix/share/man" MANWIDTH=80 man quendrix | grep -q "ENVIRONMENT"
