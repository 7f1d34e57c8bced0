#!/usr/bin/env bash
# Runs every libFuzzer target (fuzz/*_fuzz.cpp) for a while each (default
# 60 s; QUENDRIX_FUZZ_JOBS at once, default one per core), with the address
# and undefined-behaviour sanitizers, starting from its seeds in
# fuzz/corpus/<target>. What a run learns stays in the build
# directory; an input that fails is kept there and named at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${QUENDRIX_FUZZ_BUILD_DIR:-build-fuzz}

targets=()
for source in fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done

CXX=clang++ cmake -S . -B "$build" -DQUENDRIX_FUZZ=ON -DQUENDRIX_TESTS=OFF -DQUENDRIX_WERROR=ON \
  >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

# One target's run; its log tells the outcome.
run_target() {
  local target=$1 corpus="$build/corpus/$1" findings="$build/findings/$1" status=0
  mkdir -p "$corpus" "$findings"
  # A single input that takes 10 s is a hang.
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$target" \
    >"$build/logs/$target.log" 2>&1 || status=$?
  echo "$status" >"$build/logs/$target.status"
}

# As many targets at once as there are cores, so an hour each takes about an
# hour on a machine with cores enough.
mkdir -p "$build/logs"
jobs=${QUENDRIX_FUZZ_JOBS:-$(nproc)}
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  if [ "$(cat "$build/logs/$target.status")" = 0 ]; then
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log")
    printf '%-24s %12s runs in %s s\n' "$target" "${runs:-?}" "$seconds"
  else
    printf '%-24s FAILED, see %s\n' "$target" "$log"
    tail -n 30 "$log" >&2
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzers that failed: ${failed[*]} (inputs in $build/findings)" >&2
  exit 1
fi
