#!/usr/bin/env bash
# Builds everything and carries out a whole update against the adapter
# emulator on a pseudo-terminal: the program's real termios code end to end.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/need-packages.sh cmake g++ make libgtest-dev libbenchmark-dev libgensio-dev libssl-dev

build=${QUENDRIX_BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"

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
  head -c 65536 /dev/urandom
} >"$image"

# After its restart the emulated adapter runs the file's firmware, 3D, as the
# program's second identification checks.
"$build/emulator/qxemu" --product "QX-ISDN TA" --revision 3C --revision-after 3D \
  --restart-ms 3000 --line-speed --save "$work/received.bin" --exit-after-restart \
  >"$work/emu.out" 2>"$work/emu.err" &
emu_pid=$!
for _ in $(seq 50); do
  [ -s "$work/emu.out" ] && break
  sleep 0.1
done
device=$(head -n 1 "$work/emu.out")
echo "adapter emulator on $device"

status=0
QUENDRIX_COM2="$device" "$build/src/quendrix" /C2 "$image" </dev/null || status=$?
wait "$emu_pid" || true
emu_pid=

if [ "$status" -ne 0 ]; then
  echo "update failed with exit status $status" >&2
  exit "$status"
fi
if ! cmp -s "$image" "$work/received.bin"; then
  echo "the adapter received a file that differs from the update file" >&2
  exit 1
fi
echo "the adapter received the update file intact ($(stat -c %s "$image") bytes)"
