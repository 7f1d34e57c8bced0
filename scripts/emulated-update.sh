#!/usr/bin/env bash
# Builds everything and carries out a whole update against the adapter
# emulator on a pseudo-terminal: the program's real termios code end to end.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/need-packages.sh cmake g++ make libgtest-dev libbenchmark-dev nlohmann-json3-dev libgensio-dev libssl-dev libmd-dev

build=${QUENDRIX_BUILD_DIR:-build}
# quendrix warns of QUENDRIX_ names that are none of its settings, which the
# rehearsal would take for a failure: the script's own stay out of its
# environment.
unset QUENDRIX_BUILD_DIR
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"

scripts/rehearse.sh "$build/src/quendrix" "$build/emulator/qxemu" 65536
