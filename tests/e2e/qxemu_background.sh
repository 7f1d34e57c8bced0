#!/usr/bin/env bash
# qxemu --background as a script uses it: $(...) returns with the device's
# path alone, the pid on standard error names a process of its own session
# that holds the device (its link and its lock too) until it is killed, and a
# whole update against it succeeds with the file's VERSION after the restart.
# Its report stays off a terminal on standard error.
set -euo pipefail
qxemu=$1
quendrix=$2
rehearse=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/qxemu-background-XXXXXX")
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$*" >&2
  exit 1
}

device=$("$qxemu" --background --hold --link "$work/adapter" 2>"$work/err")
[ "$(wc -l <<<"$device")" -eq 1 ] && [ -c "$device" ] || fail "not one device on standard output: \"$device\""
pid=$(sed -n '1s/^qxemu: running as process \([0-9]*\); kill \1 stops it$/\1/p' "$work/err")
[ -n "$pid" ] || fail "no pid on the first line of standard error: $(cat "$work/err")"
kill -0 "$pid" || fail "process $pid is not running"
# The session is the sixth field of the process's stat line.
[ "$(cut -d ' ' -f 6 "/proc/$pid/stat")" = "$pid" ] || fail "process $pid is not in a session of its own"
[ "$(readlink "$work/adapter")" = "$device" ] || fail "the link does not name $device"
if flock -n "$device" true; then fail "$device is not locked"; fi

kill "$pid"
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "process $pid did not end on SIGTERM"
pid=
[ ! -e "$work/adapter" ] || fail "the link is left behind"
grep -qx "qxemu: batch not complete" "$work/err" || fail "no report on standard error: $(cat "$work/err")"

# With standard error on a terminal, where the caller's next program draws,
# the pid line is the last that qxemu writes there. The session's own shell
# reads the pid from the typescript, which script writes as it goes.
session='
  "$0" --background >"$1/device"
  pid=$(sed -n "s/^qxemu: running as process \([0-9]*\);.*/\1/p" "$1/typescript")
  kill "$pid"
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  echo "session ends"'
script -qfec "bash -c '$session' '$qxemu' '$work'" "$work/typescript" >/dev/null </dev/null
grep -q "^qxemu: running as process" "$work/typescript" || fail "no pid on the terminal: $(cat "$work/typescript")"
grep -q "session ends" "$work/typescript" || fail "the session did not end: $(cat "$work/typescript")"
if grep -q "qxemu: batch" "$work/typescript"; then fail "the report went to the terminal"; fi

# Left behind by a script that was stopped, it ends by itself once no program
# has had the device open for its idle time, but not while one has.
device=$("$qxemu" --background --idle-exit-ms 1000 2>"$work/err")
pid=$(sed -n 's/^qxemu: running as process \([0-9]*\);.*/\1/p' "$work/err")
[ -n "$pid" ] || fail "no pid on standard error: $(cat "$work/err")"
(
  exec 3<>"$device"
  sleep 2
)
kill -0 "$pid" 2>/dev/null || fail "process $pid ended while the device was open"
for _ in $(seq 100); do
  grep -q "^qxemu: no program had $device open for 1000 ms; exiting$" "$work/err" && break
  sleep 0.1
done
grep -q "^qxemu: no program had $device open for 1000 ms; exiting$" "$work/err" ||
  fail "process $pid did not end once idle: $(cat "$work/err")"
pid=

"$rehearse" "$quendrix" "$qxemu" 2048
