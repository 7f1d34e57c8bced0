#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test, then
# the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (built while the first tests run) and each fuzzer for a few seconds (while
# the second tests run); the sanitized pass leaves out the bench's tools and
# the user's tiers (docs, package, fleet). Build directories: QUENDRIX_BUILD_DIR
# (default build), QUENDRIX_ASAN_BUILD_DIR and QUENDRIX_FUZZ_BUILD_DIR
# (default that name with -asan and -fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/need-packages.sh cmake g++ make libgtest-dev libbenchmark-dev lrzsz clang-format clang \
  libgensio-dev libssl-dev libmd-dev ser2net python3-serial socat openssl \
  libclang-rt-dev man-db groff-base dpkg-dev file lintian nlohmann-json3-dev \
  ansible-core ansible-lint openssh-server openssh-client iproute2 nftables vde-switch vde-wirefilter \
  procps pylint python3-pycodestyle \
  python3-voluptuous python3-pytest python3-pytest-xdist python3-pytest-forked

build=${QUENDRIX_BUILD_DIR:-build}
asan=${QUENDRIX_ASAN_BUILD_DIR:-$build-asan}
fuzz=${QUENDRIX_FUZZ_BUILD_DIR:-$build-fuzz}
# The tests run quendrix, which warns of QUENDRIX_ names that are none of its
# settings: the script's own stay out of their environment.
unset QUENDRIX_BUILD_DIR QUENDRIX_ASAN_BUILD_DIR QUENDRIX_FUZZ_BUILD_DIR
# The tests are on whatever an earlier configure left in the cache (the
# README's build turns them off), and a pass that finds none fails.
cmake -S . -B "$build" -DQUENDRIX_WERROR=ON -DQUENDRIX_TESTS=ON
cmake --build "$build" -j "$(nproc)"

# The formatting is part of the build's hygiene.
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || true)
if [ -n "$files" ]; then
  # shellcheck disable=SC2086
  clang-format --dry-run --Werror $files
fi

# Most pseudo-terminal and end-to-end tests wait on the line's time rather
# than compute, so they run many more at once than there are cores: eight a
# core, at least 16 and at most 64. A test without a limit of its own is
# stopped after 5 minutes.
cores=$(nproc)
jobs=$(( cores * 8 < 16 ? 16 : cores * 8 > 64 ? 64 : cores * 8 ))
run_tests() {
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs" --timeout 300
}

# Work that computes goes on at the lowest priority beside the tests, in a
# session of its own that is ended with the script, its output in a log.
background() {
  local log=$1
  shift
  setsid nice -n 19 "$@" >"$log" 2>&1 &
  background_pid=$!
}
background_pid=
trap '[ -z "$background_pid" ] || kill -- -"$background_pid" 2>/dev/null || true' EXIT
finish_background() {
  local status=0
  wait "$background_pid" || status=$?
  background_pid=
  if [ "$status" -ne 0 ]; then
    cat "$1" >&2
    exit "$status"
  fi
}

# The sanitized build compiles while the plain tests run.
asan_log=$build/sanitized-build.log
# shellcheck disable=SC2016
background "$asan_log" bash -c 'cmake -S . -B "$1" -DQUENDRIX_WERROR=ON -DQUENDRIX_SANITIZE=ON \
  -DQUENDRIX_TESTS=ON && cmake --build "$1" -j "$2"' sanitized "$asan" "$cores"
run_tests "$build"
finish_background "$asan_log"

# The fuzzers run their few seconds each while the sanitized tests run.
fuzz_log=$build/fuzz.log
if command -v clang++ >/dev/null; then
  background "$fuzz_log" env QUENDRIX_FUZZ_BUILD_DIR="$fuzz" scripts/fuzz.sh 5
fi
run_tests "$asan"
if [ -n "$background_pid" ]; then
  finish_background "$fuzz_log"
  cat "$fuzz_log"
fi
