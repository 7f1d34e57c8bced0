#!/usr/bin/env bash
# Builds what the bench needs (a Release build in a directory of its own),
# measures every figure three times (the sender against sz nine) and prints
# one table: the least and the median beside each goal. The figures at line speed take the
# line's time, so a whole run takes about twelve minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/need-packages.sh cmake g++ make libgtest-dev libbenchmark-dev lrzsz libgensio-dev libssl-dev ser2net

build=${QUENDRIX_BENCH_BUILD_DIR:-build-bench}
# The bench's tools come with the tests; only the tools named here are built.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDRIX_TESTS=ON >/dev/null
cmake --build "$build" -j "${QUENDRIX_BENCH_JOBS:-6}" --target quendrix qxemu ymodem_send ymodem_receive \
  update_watch block_bench >/dev/null
quendrix=$build/src/quendrix
qxemu=$build/emulator/qxemu
tools=$build/bench

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

runs=3
# The line: 10 bits a byte at 19200 baud, 1024 of every 1029 bytes payload.
line_limit=$(awk 'BEGIN { printf "%.2f", 1920 * 1024 / 1029 }')
# The sender and the receiver of the unpaced comparison each on a core of its own.
if [ "$(nproc)" -ge 3 ]; then
  on_receiver_core=(taskset -c 1)
  on_sender_core=(taskset -c 2)
else
  on_receiver_core=()
  on_sender_core=()
fi

# NAME=VALUE out of a line of such pairs.
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }
fail() {
  echo "bench: $*" >&2
  exit 1
}
# The least and the median of the numbers on standard input.
stats() { grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { printf "%s %s\n", v[1], v[int((NR + 1) / 2)] }'; }

# An update file of exactly the size given: the keyword header, then image bytes.
update_file() {
  local header=$'METHOD: QUENDRIX YG\r\nPRODUCT: QX-ISDN TA\r\nBOARDID: 7\r\nCPUID: 186\r\nVERSION: 3D\r\n\032\r\n'
  {
    printf '%s' "$header"
    head -c $(($2 - ${#header})) /dev/urandom
  } >"$1"
}

watch_update() {
  local line
  line=$("$tools/update_watch" "$quendrix" "$@")
  [ "$(field status "$line")" = 0 ] || [ -n "$(field escape_to_cancel_seconds "$line")" ] ||
    fail "update_watch $*: $line"
  echo "$line"
}

# N updates at once of a 64 KiB file, each against its own qxemu at line
# speed; sets elapsed to the seconds from their common start to the end of
# the last.
parallel_updates() {
  local n=$1 dir=$work/parallel.$1 i
  mkdir -p "$dir"
  update_file "$dir/UPDATE.QX" 65536
  local emus=()
  for ((i = 0; i < n; i++)); do
    "$qxemu" --line-speed --exit-after-restart >"$dir/emu.$i.out" 2>"$dir/emu.$i.err" &
    emus+=($!)
  done
  pids=("${emus[@]}")
  for ((i = 0; i < n; i++)); do
    for _ in $(seq 100); do
      [ -s "$dir/emu.$i.out" ] && break
      sleep 0.05
    done
  done
  local start=$EPOCHREALTIME updates=()
  for ((i = 0; i < n; i++)); do
    QUENDRIX_COM2=$(head -n 1 "$dir/emu.$i.out") "$quendrix" /C2 "$dir/UPDATE.QX" \
      </dev/null >"$dir/update.$i.out" 2>&1 &
    updates+=($!)
  done
  for pid in "${updates[@]}"; do
    wait "$pid" || fail "an update of $n at once failed: $(cat "$dir"/update.*.out | tail -5)"
  done
  local end=$EPOCHREALTIME
  for pid in "${emus[@]}"; do wait "$pid" || true; done
  pids=()
  elapsed=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')
}

table=$work/table
row() { printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$@" >>"$table"; }
# A row of values: name, unit, values (one per line), goal text, goal number,
# and whether the goal is a floor (ge) or a ceiling (le).
measured() {
  local name=$1 unit=$2 values=$3 goal_text=$4 goal=$5 sense=$6 min median ratio met
  read -r min median < <(stats <<<"$values")
  if [ "$goal" = - ]; then
    row "$name" "$unit" "$min" "$median" "—" "—" "—"
    return
  fi
  ratio=$(awk -v m="$median" -v g="$goal" 'BEGIN { printf "%.3f", m / g }')
  met=$(awk -v m="$median" -v g="$goal" -v s="$sense" \
    'BEGIN { print ((s == "ge" && m >= g) || (s == "le" && m <= g)) ? "yes" : "no" }')
  row "$name" "$unit" "$min" "$median" "$goal_text" "$ratio" "$met"
}
# Bytes a second, one per line, in MB/s.
megabytes() { awk '{ if ($1 != "") printf "%.1f\n", $1 / 1e6 }' <<<"$1"; }

echo "bench: a paced 64 KiB update, three times (about a minute each)" >&2
paced=""
for ((r = 0; r < runs; r++)); do paced+="$(watch_update 65536 --line-speed)"$'\n'; done
echo "bench: Escape at 50 % of a paced 16 KiB update, three times" >&2
escaped=""
for ((r = 0; r < runs; r++)); do escaped+="$(watch_update 16384 --line-speed --escape-at 50)"$'\n'; done
echo "bench: a whole update of a 1 KiB file, three times" >&2
dialogue=""
for ((r = 0; r < runs; r++)); do dialogue+="$(watch_update 1024)"$'\n'; done
paced=${paced%$'\n'} escaped=${escaped%$'\n'} dialogue=${dialogue%$'\n'}

# Through ser2net on this machine, plain and with 50 ms added each way; the
# two of a pair at once, each with its own adapter, server and relay.
latency_ms=50
echo "bench: a paced 64 KiB update and Escape at 50 % of a 16 KiB one through ser2net, plain" \
  "and ${latency_ms} ms each way, three times (about four minutes)" >&2
served="" delayed="" served_escape="" delayed_escape=""
for ((r = 0; r < runs; r++)); do
  watch_update 65536 --line-speed --via rfc2217 >"$work/served" &
  a=$!
  watch_update 65536 --line-speed --via rfc2217 --delay-ms $latency_ms >"$work/delayed" &
  b=$!
  wait $a && wait $b || fail "an update through ser2net failed"
  served+="$(cat "$work/served")"$'\n' delayed+="$(cat "$work/delayed")"$'\n'
  watch_update 16384 --line-speed --escape-at 50 --via rfc2217 >"$work/served" &
  a=$!
  watch_update 16384 --line-speed --escape-at 50 --via rfc2217 --delay-ms $latency_ms \
    >"$work/delayed" &
  b=$!
  wait $a && wait $b || fail "an update through ser2net failed"
  served_escape+="$(cat "$work/served")"$'\n' delayed_escape+="$(cat "$work/delayed")"$'\n'
done
served=${served%$'\n'} delayed=${delayed%$'\n'}
served_escape=${served_escape%$'\n'} delayed_escape=${delayed_escape%$'\n'}
# One 1024-byte block with its framing on the line, in seconds.
block_s=$(awk 'BEGIN { printf "%.4f", 1029 * 10 / 19200 }')

# A run of 16 MiB lasts a fifth of a second, and on a shared machine single
# runs scatter by a fifth either way; nine pairs, each run right after the
# other, steady the median.
pairs=9
echo "bench: the sender and sz on an unpaced pseudo-terminal, 16 MiB, $pairs times each" >&2
head -c $((16 << 20)) /dev/urandom >"$work/16m.bin"
sender="" sz="" ratios=""
for ((r = 0; r < pairs; r++)); do
  line=$("${on_receiver_core[@]}" "$tools/ymodem_receive" "$work/16m.bin" --stdio -- \
    "${on_sender_core[@]}" sz --ymodem "$work/16m.bin" 2>/dev/null) || fail "sz: $line"
  theirs=$(field bytes_per_second "$line")
  line=$("${on_receiver_core[@]}" "$tools/ymodem_receive" "$work/16m.bin" -- \
    "${on_sender_core[@]}" "$tools/ymodem_send" @TTY "$work/16m.bin") || fail "sender: $line"
  ours=$(field bytes_per_second "$line")
  sz+="$theirs"$'\n'
  sender+="$ours"$'\n'
  ratios+=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.3f", a / b }')$'\n'
done

echo "bench: the sender's peak size for 1 MiB and 64 MiB" >&2
head -c $((1 << 20)) /dev/urandom >"$work/1m.bin"
head -c $((64 << 20)) /dev/urandom >"$work/64m.bin"
small="" large="" growth=""
for ((r = 0; r < runs; r++)); do
  a=$(field sender_peak_rss_kib "$("$tools/ymodem_receive" "$work/1m.bin" -- \
    "$tools/ymodem_send" @TTY "$work/1m.bin")")
  b=$(field sender_peak_rss_kib "$("$tools/ymodem_receive" "$work/64m.bin" -- \
    "$tools/ymodem_send" @TTY "$work/64m.bin")")
  small+=$(awk -v k="$a" 'BEGIN { printf "%.2f", k / 1024 }')$'\n'
  large+=$(awk -v k="$b" 'BEGIN { printf "%.2f", k / 1024 }')$'\n'
  growth+=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }')$'\n'
done
rm -f "$work"/*.bin

echo "bench: micro-benchmarks" >&2
micro=$("$tools/block_bench" --benchmark_repetitions=$runs --benchmark_format=csv 2>/dev/null)
# bytes_per_second of each repetition of a benchmark, in MB/s.
micro_rate() {
  awk -F, -v name="\"$1\"" '$1 == name { printf "%.0f\n", $6 / 1e6 }' <<<"$micro"
}

echo "bench: one update and 32 at once against qxemu at line speed, three times (about" \
  "two minutes each)" >&2
alone="" together="" crowd=""
for ((r = 0; r < runs; r++)); do
  parallel_updates 1
  a=$elapsed
  parallel_updates 32
  b=$elapsed
  alone+="$a"$'\n'
  together+="$b"$'\n'
  crowd+=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", b / a }')$'\n'
done

# The path of a whole update of a 1 KiB file against the adapter model's
# defaults (no password set, a restart of 3 s), as the update procedure
# prescribes its pauses and waits, in ms:
#   6000  the first probe: six silent seconds of an adapter in command mode
#   1000  the prepare wait: 500 ms after the echo line and after the empty line before OK
#    250  the identification wait: 50 ms before each of its five reads
#   1000  the password query: 500 ms before each of two reads (empty line, OK)
#   1000  setting the default password: the same
#   2000  from the start command to the batch start: the adapter asks once a
#         second from its READY on; the probe's discard takes the first request,
#         the probe the second, the sender the third; the start wait's 200 ms
#         lie within
#   6500  the restart poll: 1000 ms after each of four AT, and 2500 ms of
#         silence for the first while the adapter restarts (the echo, the empty
#         line and OK answer the others)
#    300  the second identification: 50 ms before each of its six reads, the
#         restarted adapter's echo being one more
#    230  the success tone
#   1000  the close: a second after AT&F
# and the line time, 10 bits a byte at 19200 baud, of what the program sends
# while nothing else runs: the commands before the start (11 + 6 + 8 + 16
# bytes), the batch (header 133, one 1024-byte block 1029, EOT 1, end 133),
# four AT (16), the second identification (6) and AT&F (6).
pauses_ms=$((6000 + 1000 + 250 + 1000 + 1000 + 2000 + 6500 + 300 + 230 + 1000))
line_bytes=$((11 + 6 + 8 + 16 + 133 + 1029 + 1 + 133 + 16 + 6 + 6))
prescribed_ms=$(awk -v p="$pauses_ms" -v b="$line_bytes" 'BEGIN { printf "%.1f", p + b * 10 * 1000 / 19200 }')

row "Figure" "Unit" "Min" "Median" "Goal" "Median ÷ goal" "Met"
row "---" "---" "---:" "---:" "---" "---:" "---"
measured "Payload rate at 19200 baud, first data block to EOT, 64 KiB file" "B/s" \
  "$(while read -r l; do field payload_bytes_per_second "$l"; done <<<"$paced")" "—" - -
measured "The same ÷ the line's limit of $line_limit B/s" "×" \
  "$(while read -r l; do awk -v r="$(field payload_bytes_per_second "$l")" -v l="$line_limit" \
    'BEGIN { printf "%.4f\n", r / l }'; done <<<"$paced")" "≥ 0.995" 0.995 ge
measured "\" 100%\" on the screen to the last data block at the adapter" "s" \
  "$(while read -r l; do field hundred_to_last_block_seconds "$l"; done <<<"$paced")" "≤ 0.8" 0.8 le
measured "Escape to the cancel at the adapter" "s" \
  "$(while read -r l; do field escape_to_cancel_seconds "$l"; done <<<"$escaped")" "≤ 0.8" 0.8 le
ratio_to_line() {
  while read -r l; do
    awk -v r="$(field payload_bytes_per_second "$l")" -v l="$line_limit" \
      'BEGIN { printf "%.4f\n", r / l }'
  done <<<"$1"
}
escape_times() { while read -r l; do field escape_to_cancel_seconds "$l"; done <<<"$1"; }
measured "Payload rate through ser2net (rfc2217://) ÷ the line's limit, 64 KiB file" "×" \
  "$(ratio_to_line "$served")" "≥ 0.995" 0.995 ge
measured "The same with ${latency_ms} ms added each way" "×" "$(ratio_to_line "$delayed")" \
  "≥ 0.995" 0.995 ge
goal=$(awk -v b="$block_s" 'BEGIN { printf "%.3f", b + 0.25 }')
measured "Escape to the cancel at the adapter through ser2net" "s" \
  "$(escape_times "$served_escape")" "≤ $goal (a block + 0.25 s)" "$goal" le
goal=$(awk -v b="$block_s" -v l="$latency_ms" 'BEGIN { printf "%.3f", b + l / 1000 + 0.25 }')
measured "The same with ${latency_ms} ms added each way" "s" "$(escape_times "$delayed_escape")" \
  "≤ $goal (a block + ${latency_ms} ms + 0.25 s)" "$goal" le
measured "The sender, 16 MiB on an unpaced pseudo-terminal" "MB/s" \
  "$(megabytes "$sender")" "—" - -
measured "sz --ymodem, the same" "MB/s" "$(megabytes "$sz")" "—" - -
measured "The sender ÷ sz, run by run" "×" "$ratios" "≥ 1.5" 1.5 ge
measured "Block check, table-driven, 1024 bytes" "MB/s" "$(micro_rate TableCrc/1024)" \
  "≥ 1000" 1000 ge
measured "Block building, a 1024-byte block with its CRC" "MB/s" \
  "$(micro_rate BuildBlock/1024/0)" "—" - -
measured "Block check bit by bit (the adapter model's), for comparison" "MB/s" \
  "$(micro_rate BitByBitCrc/1024)" "—" - -
measured "CPU of quendrix during a paced 64 KiB update, of its wall time" "%" \
  "$(while read -r l; do awk -v c="$(field cpu_seconds "$l")" -v w="$(field wall_seconds "$l")" \
    'BEGIN { printf "%.3f\n", 100 * c / w }'; done <<<"$paced")" "< 0.5" 0.5 le
measured "Peak resident size of quendrix, paced 64 KiB update" "MiB" \
  "$(while read -r l; do awk -v k="$(field peak_rss_kib "$l")" \
    'BEGIN { printf "%.2f\n", k / 1024 }'; done <<<"$paced")" "< 3" 3 le
measured "Peak resident size of the sender tool, 1 MiB file" "MiB" "$small" "< 3" 3 le
measured "Peak resident size of the sender tool, 64 MiB file" "MiB" "$large" "< 3" 3 le
measured "The sender tool's peak, 64 MiB ÷ 1 MiB" "×" "$growth" "≤ 1.05" 1.05 le
measured "One update alone, qxemu at line speed, 64 KiB file" "s" "$alone" "—" - -
measured "32 updates at once, each with its own qxemu, to the last one's end" "s" "$together" \
  "—" - -
measured "32 at once ÷ one alone" "×" "$crowd" "≤ 1.05" 1.05 le
measured "A whole update of a 1 KiB file" "s" \
  "$(while read -r l; do field wall_seconds "$l"; done <<<"$dialogue")" "—" - -
measured "The same ÷ its prescribed pauses, waits and line time ($(awk -v p="$prescribed_ms" \
  'BEGIN { printf "%.3f s", p / 1000 }'))" "×" \
  "$(while read -r l; do awk -v w="$(field wall_seconds "$l")" -v p="$prescribed_ms" \
    'BEGIN { printf "%.4f\n", w * 1000 / p }'; done <<<"$dialogue")" "≤ 1.01" 1.01 le

cat "$table"
echo
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) CPUs," \
  "Linux $(uname -r), $(date -u +%Y-%m-%d), load at the end$(uptime | sed 's/.*load average//')"
