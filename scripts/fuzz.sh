#!/usr/bin/env bash
# Runs every libFuzzer target (fuzz/*_fuzz.cpp) for a while each (default
# 60 s), with the address and undefined-behaviour sanitizers, starting from
# its seeds in fuzz/corpus/<target>. What a run learns stays in the build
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

failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  # A single input that takes 10 s is a hang.
  if "$build/fuzz/$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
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
