#!/usr/bin/env bash
# A whole update against the adapter emulator in the background, at the line's
# speed, as the README's rehearsal does it: the adapter must receive the file
# intact, and after its restart report the file's VERSION, which quendrix
# checks. Usage: rehearse.sh QUENDRIX QXEMU [IMAGE_BYTES]
set -euo pipefail
quendrix=$1
qxemu=$2
size=${3:-65536}

work=$(mktemp -d)
emu_pid=
cleanup() {
  [ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# An update file: its keyword header, the Ctrl-Z line, then the image. The
# transfer takes its line time, about 1 s for each 1.9 KB at 19200 baud.
image="$work/UPDATE.QX"
{
  printf 'METHOD: QUENDRIX YG\r\nPRODUCT: QX-ISDN TA\r\nBOARDID: 7\r\nCPUID: 186\r\nVERSION: 3D\r\n\032\r\n'
  head -c "$size" /dev/urandom
} >"$image"

# It returns once its device is ready, with the device's path on standard
# output and its process on standard error.
device=$("$qxemu" --product "QX-ISDN TA" --revision 3C --restart-ms 3000 --line-speed \
  --save "$work/received.bin" --exit-after-restart --background 2>"$work/emu.err")
emu_pid=$(sed -n 's/^qxemu: running as process \([0-9]*\);.*/\1/p' "$work/emu.err")
if [ -z "$emu_pid" ] || [ ! -c "$device" ]; then
  echo "qxemu --background gave no device or no process: \"$device\", $(cat "$work/emu.err")" >&2
  exit 1
fi
echo "adapter emulator on $device, process $emu_pid"

status=0
QUENDRIX_COM2="$device" "$quendrix" /C2 "$image" </dev/null 2>"$work/quendrix.err" || status=$?
cat "$work/quendrix.err" >&2
# It ends on its own, once the line has stayed quiet for 2 s after its
# restart, and saves what it received as it ends.
for _ in $(seq 100); do
  kill -0 "$emu_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$emu_pid" 2>/dev/null; then
  echo "qxemu did not end after the update" >&2
  exit 1
fi
emu_pid=

if [ "$status" -ne 0 ]; then
  echo "update failed with exit status $status" >&2
  exit "$status"
fi
if ! cmp -s "$image" "$work/received.bin"; then
  echo "the adapter received a file that differs from the update file" >&2
  exit 1
fi
if ! grep -qx 'quendrix: after its restart the adapter reports "QX-ISDN TA", revision "3D"' \
  "$work/quendrix.err" || grep -q warning "$work/quendrix.err"; then
  echo "the adapter does not report the file's VERSION after its restart" >&2
  exit 1
fi
echo "the adapter received the update file intact ($(stat -c %s "$image") bytes) and runs its VERSION"
