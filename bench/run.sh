#!/usr/bin/env bash
# Builds what the bench needs (a Release build in a directory of its own),
# measures every figure five times and prints one table: the least, the median
# and the most beside each goal. The figures take the line's time at 19200
# baud; runs that do not disturb each other's figures run at once, so a whole
# run takes about fourteen minutes. It runs as root: the lossy network is two
# network namespaces of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" = 0 ] || { echo "bench: run it as root (it makes network namespaces)" >&2; exit 1; }

scripts/need-packages.sh cmake g++ make libgtest-dev libbenchmark-dev lrzsz strace libgensio-dev \
  libssl-dev ser2net iproute2 nftables vde-switch vde-wirefilter

build=${QUENDRIX_BENCH_BUILD_DIR:-build-bench}
# The bench's tools come with the tests; only the tools named here are built.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDRIX_TESTS=ON >/dev/null
cmake --build "$build" -j "${QUENDRIX_BENCH_JOBS:-6}" --target quendrix ymodem_receive \
  update_watch block_bench >/dev/null
quendrix=$(realpath "$build/src/quendrix")
tools=$build/bench

work=$(mktemp -d)
hogs=() net_pids=() net_groups=() made_netns=()
cleanup() {
  for pid in "${hogs[@]}" "${net_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for group in "${net_groups[@]}"; do kill -- "-$group" 2>/dev/null || true; done
  for ns in "${made_netns[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

runs=5
# Adapters whose line runs 0.5 % slow and fast, in percent of 19200 baud, and
# how far the drain of a jittered one wanders from its line.
slow_rate=99.5 fast_rate=100.5 jitter_ms=60
# The line: 10 bits a byte at 19200 baud, 1024 of every 1029 bytes payload.
line_limit=$(awk 'BEGIN { printf "%.2f", 1920 * 1024 / 1029 }')

# NAME=VALUE out of a line of such pairs; of each line when given several.
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }
fail() {
  echo "bench: $*" >&2
  exit 1
}
# The least, the median and the most of the numbers on standard input.
stats() {
  grep -v '^$' | sort -g |
    awk '{ v[NR] = $1 } END { printf "%s %s %s\n", v[1], v[int((NR + 1) / 2)], v[NR] }'
}
# An expression of a and b for each pair of lines of the two lists.
pairwise() { paste <(echo "$1") <(echo "$2") | awk -v f="$3" '{ a = $1; b = $2; printf f "\n", '"$4"' }'; }

# A program that runs the one under test as given, for update_watch.
wrapper() {
  local path=$work/$1
  shift
  printf '#!/bin/sh\nexec %s "$@"\n' "$*" >"$path"
  chmod +x "$path"
  echo "$path"
}

# update_watch runs of the same arguments, $runs of them at once (each on
# the cores that watcher names, all by default), each line to the file named
# first; every run must have ended well.
watcher=()
watch_runs() {
  local out=$1 program=$2 i started=()
  shift 2
  for ((i = 0; i < runs; i++)); do
    STRACE_OUT=$out.strace.$i "${watcher[@]}" "$tools/update_watch" "$program" "$@" >"$out.$i" &
    started+=($!)
  done
  for pid in "${started[@]}"; do wait "$pid"; done
  cat "$out".? >"$out"
  while read -r line; do
    [ "$(field status "$line")" = 0 ] || [ -n "$(field escape_to_cancel_seconds "$line")" ] ||
      fail "update_watch $*: $line"
  done <"$out"
}
# The total count of system calls in each strace -c summary of a set of runs.
syscalls() { for f in "$1".strace.?; do awk '$NF == "total" { print $4 }' "$f"; done; }

# The data blocks of a file as the sender cuts it: 1024 bytes while more than
# 896 are left, then 128.
blocks() { awk -v n="$1" 'BEGIN { b = 0; while (n > 0) { n -= (n > 896 ? 1024 : 128); b++ } print b }'; }

echo "bench: paced updates of 256 KiB, 64 KiB and 1 KiB, Escape at 50 % of 16 KiB, 64 KiB on" \
  "lines 0.5 % slow and fast and with a drain jittered by ${jitter_ms} ms, and sz; five of each" \
  "at once" >&2
head -c 65536 /dev/urandom >"$work/64k.bin"
head -c 262144 /dev/urandom >"$work/256k.bin"
for ((i = 0; i < runs; i++)); do
  for size in 64k 256k; do
    "$tools/ymodem_receive" "$work/$size.bin" --stdio --line-speed -- sz --ymodem "$work/$size.bin" \
      >"$work/sz-$size.$i" 2>/dev/null &
  done
done
watch_runs "$work/large" "$quendrix" 262144 --line-speed &
watch_runs "$work/paced" "$quendrix" 65536 --line-speed &
watch_runs "$work/small" "$quendrix" 1024 --line-speed &
watch_runs "$work/escaped" "$quendrix" 16384 --line-speed --escape-at 50 &
watch_runs "$work/slow" "$quendrix" 65536 --line-speed --line-rate $slow_rate &
watch_runs "$work/fast" "$quendrix" 65536 --line-speed --line-rate $fast_rate &
watch_runs "$work/jittered" "$quendrix" 65536 --line-speed --drain-jitter-ms $jitter_ms &
wait
for size in 64k 256k; do
  cat "$work"/sz-$size.? >"$work/sz-$size"
  [ "$(wc -l <"$work/sz-$size")" = "$runs" ] || fail "sz: $(cat "$work/sz-$size")"
done

echo "bench: the same updates under strace -c" >&2
# shellcheck disable=SC2016 # the wrapper expands it, once for each run
straced=$(wrapper straced strace -f -c -o '"$STRACE_OUT"' "$quendrix")
watch_runs "$work/straced-paced" "$straced" 65536 --line-speed &
watch_runs "$work/straced-small" "$straced" 1024 --line-speed &
wait

# A hog on every core the program may use: four of them, so that the rest of
# a shared machine goes on; the adapter model runs on other cores, as the
# adapter is hardware of its own.
cpus=$(nproc)
if [ "$cpus" -ge 8 ]; then
  hog_cores=(0 1 2 3)
  model_cores=4-$((cpus - 1))
else
  mapfile -t hog_cores < <(seq 0 $((cpus - 1)))
  model_cores=0-$((cpus - 1))
fi
echo "bench: paced updates of 64 KiB under a CPU hog on each of cores ${hog_cores[*]}" >&2
for core in "${hog_cores[@]}"; do
  taskset -c "$core" sh -c 'while :; do :; done' &
  hogs+=($!)
done
hogged=$(wrapper hogged taskset -c "$(IFS=,; echo "${hog_cores[*]}")" "$quendrix")
watcher=(taskset -c "$model_cores")
watch_runs "$work/hogged" "$hogged" 65536 --line-speed
watcher=()
for pid in "${hogs[@]}"; do kill "$pid"; done
hogs=()

# A lossy network between the program and the terminal server: two network
# namespaces of the bench's own, each with a tap device, joined through a vde
# switch and a wirefilter that holds every frame lossy_ms each way (the
# kernel here has no netem); nftables in the server's namespace drops
# loss_percent of the packets each way.
lossy_ms=50 loss_percent=1
netns_program=qxbench-program-$$ netns_server=qxbench-server-$$ server_ip=10.77.0.1
lossy_link_up() {
  local dir=$work/vde tap_program=qxp$$ tap_server=qxs$$ ns
  mkdir -p "$dir"
  for ns in "$netns_program" "$netns_server"; do
    ip netns add "$ns"
    made_netns+=("$ns")
    ip -n "$ns" link set lo up
  done
  ip -n "$netns_program" tuntap add dev "$tap_program" mode tap
  ip -n "$netns_server" tuntap add dev "$tap_server" mode tap
  ip -n "$netns_program" addr add 10.77.0.2/24 dev "$tap_program"
  ip -n "$netns_server" addr add "$server_ip/24" dev "$tap_server"
  ip -n "$netns_program" link set "$tap_program" up
  ip -n "$netns_server" link set "$tap_server" up
  ip netns exec "$netns_program" vde_switch --daemon --hub --tap "$tap_program" \
    --sock "$dir/switch" --pidfile "$dir/switch.pid" </dev/null >"$dir/switch.log" 2>&1
  net_pids+=("$(cat "$dir/switch.pid")")
  # shellcheck disable=SC2016 # the filter's shell expands them
  ip netns exec "$netns_server" setsid -f sh -c \
    'echo $$ >"$1"; sleep infinity | exec wirefilter -v "$2:tap://$3" -d "$4"' \
    sh "$dir/filter.pid" "$dir/switch" "$tap_server" "$lossy_ms" </dev/null >"$dir/filter.log" 2>&1
  for _ in $(seq 100); do [ -s "$dir/filter.pid" ] && break; sleep 0.05; done
  net_groups+=("$(cat "$dir/filter.pid")")
  ip netns exec "$netns_server" nft -f - <<EOF
table inet qxbench_loss {
  chain in { type filter hook input priority 0; iifname "$tap_server" numgen random mod 100 < $loss_percent drop; }
  chain out { type filter hook output priority 0; oifname "$tap_server" numgen random mod 100 < $loss_percent drop; }
}
EOF
}
lossy_link_up
over_loss=$(wrapper over-loss ip netns exec "$netns_program" "$quendrix")

# Through ser2net on this machine, plain and with 50 ms added each way; each
# run has its own adapter, server and relay; and through the lossy network.
latency_ms=50
echo "bench: a paced 64 KiB update and Escape at 50 % of a 16 KiB one through ser2net, plain" \
  "and ${latency_ms} ms each way, five of each at once" >&2
watch_runs "$work/served" "$quendrix" 65536 --line-speed --via rfc2217 &
watch_runs "$work/delayed" "$quendrix" 65536 --line-speed --via rfc2217 --delay-ms $latency_ms &
watch_runs "$work/served-escape" "$quendrix" 16384 --line-speed --escape-at 50 --via rfc2217 &
watch_runs "$work/delayed-escape" "$quendrix" 16384 --line-speed --escape-at 50 --via rfc2217 \
  --delay-ms $latency_ms &
watcher=(ip netns exec "$netns_server")
watch_runs "$work/lossy" "$over_loss" 65536 --line-speed --via rfc2217 --server-address $server_ip &
watch_runs "$work/lossy-escape" "$over_loss" 16384 --line-speed --escape-at 50 --via rfc2217 \
  --server-address $server_ip &
watcher=()
wait
# One 1024-byte block with its framing on the line, in seconds.
block_s=$(awk 'BEGIN { printf "%.4f", 1029 * 10 / 19200 }')

echo "bench: micro-benchmarks" >&2
micro=$("$tools/block_bench" --benchmark_repetitions=$runs --benchmark_format=csv 2>/dev/null)
# bytes_per_second of each repetition of a benchmark, in MB/s.
micro_rate() {
  awk -F, -v name="\"$1\"" '$1 == name { printf "%.0f\n", $6 / 1e6 }' <<<"$micro"
}

echo "bench: one update of 16 KiB alone, 32 at once and 128 at once, five times each" >&2
alone="" crowd32="" crowd128=""
for ((r = 0; r < runs; r++)); do
  alone+="$("$tools/update_watch" "$quendrix" 16384 --line-speed)"$'\n'
  crowd32+="$("$tools/update_watch" "$quendrix" 16384 --line-speed --count 32)"$'\n'
  crowd128+="$("$tools/update_watch" "$quendrix" 16384 --line-speed --count 128)"$'\n'
done
alone=${alone%$'\n'} crowd32=${crowd32%$'\n'} crowd128=${crowd128%$'\n'}
for line in $(field status "$crowd32") $(field status "$crowd128") $(field status "$alone"); do
  [ "$line" = 0 ] || fail "an update at once failed"
done

# The pauses and waits that the update procedure prescribes for a whole
# update of a 1 KiB file against the adapter model's defaults (no password
# set, a restart of 3 s), in ms:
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
#    230  the success tone
#   1000  the close: a second after AT&F
#    300  the quiet line before the second identification: what the restart
#         poll left on the line is dropped until 300 ms have passed without a
#         byte
# The second identification after the restart is no step of the procedure:
# beyond that quiet it adds only its line time. The line time, 10 bits a byte at 19200 baud, of
# what the program sends while nothing else runs: the commands before the
# start (11 + 6 + 8 + 16 bytes), the batch (header 133, one 1024-byte block
# 1029, EOT 1, end 133), four AT (16), the second identification (6) and
# AT&F (6); and of the answer to the second identification, for which the
# program waits (62 bytes; its echo goes alongside the command).
pauses_ms=$((6000 + 1000 + 250 + 1000 + 1000 + 2000 + 6500 + 230 + 1000 + 300))
line_bytes=$((11 + 6 + 8 + 16 + 133 + 1029 + 1 + 133 + 16 + 6 + 6 + 62))
prescribed_ms=$(awk -v p="$pauses_ms" -v b="$line_bytes" 'BEGIN { printf "%.1f", p + b * 10 * 1000 / 19200 }')

paced=$(cat "$work/paced") small=$(cat "$work/small") escaped=$(cat "$work/escaped")
hogged=$(cat "$work/hogged") large=$(cat "$work/large")
slow=$(cat "$work/slow") fast=$(cat "$work/fast") jittered=$(cat "$work/jittered")
served=$(cat "$work/served") delayed=$(cat "$work/delayed")
served_escape=$(cat "$work/served-escape") delayed_escape=$(cat "$work/delayed-escape")
lossy=$(cat "$work/lossy") lossy_escape=$(cat "$work/lossy-escape")
data_blocks=$(($(blocks 65536) - $(blocks 1024)))

table=$work/table
row() { printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$@" >>"$table"; }
# A row of values: name, unit, values (one per line), goal text, goal number,
# and whether the goal is a floor (ge) or a ceiling (le).
measured() {
  local name=$1 unit=$2 values=$3 goal_text=$4 goal=$5 sense=$6 min median max ratio met
  read -r min median max < <(stats <<<"$values")
  if [ "$goal" = - ]; then
    row "$name" "$unit" "$min" "$median" "$max" "$goal_text" "—" "—"
    return
  fi
  ratio=$(awk -v m="$median" -v g="$goal" 'BEGIN { printf "%.3f", m / g }')
  met=$(awk -v m="$median" -v g="$goal" -v s="$sense" \
    'BEGIN { print ((s == "ge" && m >= g) || (s == "le" && m <= g)) ? "yes" : "no" }')
  row "$name" "$unit" "$min" "$median" "$max" "$goal_text" "$ratio" "$met"
}
# CPU seconds per MiB of the transfer: the paced 256 KiB update less the
# paced 64 KiB one, and sz's 256 KiB less its 64 KiB, run by run.
marginal=$((262144 - 65536))
ours_per_mib=$(pairwise "$(field cpu_seconds "$large")" "$(field cpu_seconds "$paced")" "%.4f" \
  "(a - b) * 1048576 / $marginal")
theirs_per_mib=$(pairwise "$(field sender_cpu_seconds "$(cat "$work/sz-256k")")" \
  "$(field sender_cpu_seconds "$(cat "$work/sz-64k")")" "%.4f" "(a - b) * 1048576 / $marginal")
# Payload rates of a set of runs against the line's limit at percent of 19200 baud.
of_limit() { awk -v l="$line_limit" -v p="$2" '{ printf "%.4f\n", $1 / (l * p / 100) }' <<<"$(field payload_bytes_per_second "$1")"; }

row "Figure" "Unit" "Min" "Median" "Max" "Goal" "Median ÷ goal" "Met"
row "---" "---" "---:" "---:" "---:" "---" "---:" "---"
measured "Payload rate at 19200 baud, first data block to EOT, 64 KiB file" "B/s" \
  "$(field payload_bytes_per_second "$paced")" "—" - -
measured "The same ÷ the line's limit of $line_limit B/s" "×" \
  "$(awk -v l="$line_limit" '{ printf "%.4f\n", $1 / l }' <<<"$(field payload_bytes_per_second "$paced")")" \
  "≥ 0.995" 0.995 ge
measured "The same under a CPU hog on every core quendrix runs on, ÷ the line's limit" "×" \
  "$(awk -v l="$line_limit" '{ printf "%.4f\n", $1 / l }' <<<"$(field payload_bytes_per_second "$hogged")")" \
  "≥ 0.995" 0.995 ge
measured "The same on a line 0.5 % slow, ÷ that line's limit" "×" "$(of_limit "$slow" $slow_rate)" \
  "≥ 0.995" 0.995 ge
measured "The same on a line 0.5 % fast, ÷ that line's limit" "×" "$(of_limit "$fast" $fast_rate)" \
  "≥ 0.995" 0.995 ge
measured "The same with the adapter's drain wandering ±${jitter_ms} ms from its line, ÷ the line's limit" \
  "×" "$(of_limit "$jittered" 100)" "≥ 0.995" 0.995 ge
measured "\" 100%\" on the screen to the last data block at the adapter" "s" \
  "$(field hundred_to_last_block_seconds "$paced")" "≤ 0.65" 0.65 le
measured "Escape to the cancel at the adapter" "s" \
  "$(field escape_to_cancel_seconds "$escaped")" "≤ 0.65" 0.65 le
measured "Payload rate through ser2net (rfc2217://) ÷ the line's limit, 64 KiB file" "×" \
  "$(awk -v l="$line_limit" '{ printf "%.4f\n", $1 / l }' <<<"$(field payload_bytes_per_second "$served")")" \
  "≥ 0.995" 0.995 ge
measured "The same with ${latency_ms} ms added each way" "×" \
  "$(awk -v l="$line_limit" '{ printf "%.4f\n", $1 / l }' <<<"$(field payload_bytes_per_second "$delayed")")" \
  "≥ 0.995" 0.995 ge
goal=$(awk -v b="$block_s" 'BEGIN { printf "%.3f", b + 0.25 }')
measured "Escape to the cancel at the adapter through ser2net" "s" \
  "$(field escape_to_cancel_seconds "$served_escape")" "≤ $goal (a block + 0.25 s)" "$goal" le
goal=$(awk -v b="$block_s" -v l="$latency_ms" 'BEGIN { printf "%.3f", b + l / 1000 + 0.25 }')
measured "The same with ${latency_ms} ms added each way" "s" \
  "$(field escape_to_cancel_seconds "$delayed_escape")" \
  "≤ $goal (a block + ${latency_ms} ms + 0.25 s)" "$goal" le
measured "Payload rate through ser2net over a network of ${lossy_ms} ms each way and ${loss_percent} % loss ÷ the line's limit" \
  "×" "$(of_limit "$lossy" 100)" "≥ 0.99" 0.99 ge
measured "The same: the line idle, of the transfer's span" "%" "$(field idle_percent "$lossy")" "—" - -
goal=$(awk -v l="$lossy_ms" 'BEGIN { printf "%.3f", 1 + l / 1000 }')
measured "Escape to the cancel at the adapter over that network" "s" \
  "$(field escape_to_cancel_seconds "$lossy_escape")" "≤ $goal (1 s + ${lossy_ms} ms)" "$goal" le
measured "System calls of quendrix per data block, paced update (strace -f -c, 64 KiB less 1 KiB)" \
  "calls" "$(pairwise "$(syscalls "$work/straced-paced")" "$(syscalls "$work/straced-small")" "%.1f" \
    "(a - b) / $data_blocks")" "≤ 8" 8 le
measured "CPU of quendrix per MiB sent, paced (256 KiB update less 64 KiB update)" "s" \
  "$ours_per_mib" "≤ 0.1" 0.1 le
measured "CPU of sz --ymodem per MiB sent to a receiver at 19200 baud (256 KiB less 64 KiB)" "s" \
  "$theirs_per_mib" "—" - -
measured "quendrix ÷ sz, CPU per MiB, run by run" "×" \
  "$(pairwise "$ours_per_mib" "$theirs_per_mib" "%.3f" "a / b")" "—" - -
measured "The spinner's turns a second during the transfer, paced 64 KiB update" "1/s" \
  "$(field spinner_frames_per_second "$paced")" "about 4" - -
measured "CPU of quendrix during a paced 64 KiB update, of its wall time" "%" \
  "$(pairwise "$(field cpu_seconds "$paced")" "$(field wall_seconds "$paced")" "%.3f" "100 * a / b")" \
  "< 0.5" 0.5 le
measured "Peak resident size of quendrix, paced 64 KiB update" "MiB" \
  "$(awk '{ printf "%.2f\n", $1 / 1024 }' <<<"$(field peak_rss_kib "$paced")")" "< 3" 3 le
measured "The same, 64 KiB update ÷ 1 KiB update, run by run" "×" \
  "$(pairwise "$(field peak_rss_kib "$paced")" "$(field peak_rss_kib "$small")" "%.3f" "a / b")" \
  "≤ 1.05" 1.05 le
measured "Block check, table-driven, 1024 bytes" "MB/s" "$(micro_rate TableCrc/1024)" \
  "≥ 1000" 1000 ge
measured "Block building, a 1024-byte block with its CRC" "MB/s" \
  "$(micro_rate BuildBlock/1024/0)" "—" - -
measured "Block check bit by bit (the adapter model's), for comparison" "MB/s" \
  "$(micro_rate BitByBitCrc/1024)" "—" - -
measured "One 16 KiB update alone: the line idle, of the transfer's span" "%" \
  "$(field idle_percent "$alone")" "≤ 0.5" 0.5 le
measured "32 updates at once: the idlest line's idle time, of its transfer's span" "%" \
  "$(field idlest_line_percent "$crowd32")" "≤ 0.5" 0.5 le
measured "128 updates at once: the same" "%" "$(field idlest_line_percent "$crowd128")" \
  "≤ 0.5" 0.5 le
measured "CPU of quendrix per update, one alone" "s" "$(field cpu_seconds "$alone")" "—" - -
measured "CPU of all the quendrix processes per update, 32 at once" "s" \
  "$(field cpu_seconds_per_update "$crowd32")" "—" - -
measured "The same, 128 at once" "s" "$(field cpu_seconds_per_update "$crowd128")" "—" - -
measured "One 16 KiB update alone, wall time" "s" "$(field wall_seconds "$alone")" "—" - -
measured "32 at once to the last one's end ÷ one alone (side figure)" "×" \
  "$(pairwise "$(field wall_seconds "$crowd32")" "$(field wall_seconds "$alone")" "%.4f" "a / b")" \
  "—" - -
measured "128 at once ÷ one alone (side figure)" "×" \
  "$(pairwise "$(field wall_seconds "$crowd128")" "$(field wall_seconds "$alone")" "%.4f" "a / b")" \
  "—" - -
measured "A whole update of a 1 KiB file at 19200 baud" "s" "$(field wall_seconds "$small")" "—" - -
measured "The same ÷ its prescribed pauses and waits and its line time ($(awk -v p="$prescribed_ms" \
  'BEGIN { printf "%.3f s", p / 1000 }'))" "×" \
  "$(awk -v p="$prescribed_ms" '{ printf "%.4f\n", $1 * 1000 / p }' <<<"$(field wall_seconds "$small")")" \
  "≤ 1.005" 1.005 le

cat "$table"
echo
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) CPUs," \
  "Linux $(uname -r), $(date -u +%Y-%m-%d), load at the end$(uptime | sed 's/.*load average//')"
