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
  [ -s "$work/pid" ] && kill "$(cat "$work/pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$*" >&2
  exit 1
}
# Each part says when it begins, so that a run stopped at its time limit shows
# where it waited.
part() {
  echo "$(date +%T.%N | cut -c1-12) $*"
}

part "held and linked"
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
# waits for the pid in the typescript, which script writes as it goes, and
# fails without it; whatever it started is killed on its way out.
cat >"$work/session" <<'SESSION'
qxemu=$1
work=$2
pid=
ended=
# Without its pid, the emulator is found by the device that it holds, which
# is its own while it runs; once it has ended, the device's number may be
# another test's.
holders() {
  local fd
  for fd in /proc/[0-9]*/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" != "$1" ] || { fd=${fd#/proc/}; echo "${fd%%/*}"; }
  done | sort -u
}
leave() {
  [ -z "$ended" ] || return 0
  [ -n "$pid" ] || { [ ! -s "$work/device" ] || pid=$(holders "$(cat "$work/device")"); }
  [ -z "$pid" ] || kill $pid 2>/dev/null
}
trap leave EXIT
"$qxemu" --background >"$work/device"
for _ in $(seq 100); do
  pid=$(sed -n 's/^qxemu: running as process \([0-9]*\);.*/\1/p' "$work/typescript")
  [ -z "$pid" ] || break
  sleep 0.1
done
[ -n "$pid" ] || { echo "no pid in the typescript"; exit 1; }
echo "$pid" >"$work/pid"
kill "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { echo "process $pid did not end on SIGTERM"; exit 1; }
ended=1
rm "$work/pid"
echo "session ends"
SESSION
part "on a terminal"
script -qfec "bash '$work/session' '$qxemu' '$work'" "$work/typescript" >/dev/null </dev/null ||
  fail "the session failed: $(cat "$work/typescript")"
grep -q "^qxemu: running as process" "$work/typescript" || fail "no pid on the terminal: $(cat "$work/typescript")"
grep -q "session ends" "$work/typescript" || fail "the session did not end: $(cat "$work/typescript")"
if grep -q "qxemu: batch" "$work/typescript"; then fail "the report went to the terminal"; fi

# Left behind by a script that was stopped, it ends by itself once no program
# has had the device open for its idle time, but not while one has.
part "idle"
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

part "rehearsal"
"$rehearse" "$quendrix" "$qxemu" 2048
