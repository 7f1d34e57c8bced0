#!/usr/bin/env bash
# Fuzzes the header reader for a while (default 60 s) with libFuzzer and the
# address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${QUENDRIX_FUZZ_BUILD_DIR:-build-fuzz}
CXX=clang++ cmake -S . -B "$build" -DQUENDRIX_FUZZ=ON -DQUENDRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target parmfile_fuzz
corpus="$build/parmfile-corpus"
mkdir -p "$corpus"
printf 'METHOD: QUENDRIX YG\r\nPRODUCT: QX-ISDN TA\r\nVERSION: 3C\r\n\032\r\n' >"$corpus/header"
"$build/fuzz/parmfile_fuzz" -max_total_time="$seconds" -max_len=4096 "$corpus"
