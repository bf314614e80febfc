#!/usr/bin/env bash
# Runs each effect benchmark and its sox counterpart on the same 60 s of stereo noise, interleaved and
# pinned to one core, and prints the median real-time factors and their ratio (ours / sox).
#   tools/pair-with-sox.sh <build-dir> [rounds] [core]
# sox (Debian's) is needed for this script only: apt-get install -y sox
set -euo pipefail

build="${1:?usage: pair-with-sox.sh <build-dir> [rounds] [core]}"
rounds="${2:-5}"
core="${3:-15}"
bench="$build/benchmarks/rivetta_bench"
[ -x "$bench" ] || { echo "no $bench: build rivetta_bench first" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is not installed (apt-get install -y sox)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
noise="$work/noise.wav"
seconds=60
sox -n -r 44100 -c 2 -b 32 -e floating-point "$noise" synth "$seconds" whitenoise vol 0.5

# the ISO third-octave centres, alternating +3 and -3 dB as BM_GraphicEQ sets its bands
eq31=()
gain=3
for f in 20 25 31.5 40 50 63 80 100 125 160 200 250 315 400 500 630 800 1000 1250 1600 2000 2500 3150 \
         4000 5000 6300 8000 10000 12500 16000 20000; do
    eq31+=(equalizer "$f" 4.32q "$gain")
    gain=$((-gain))
done

names=(BM_Overdrive BM_Delay BM_Vocoder BM_GraphicEQ)
declare -A sox_args=(
    [BM_Overdrive]="overdrive 20 20"
    [BM_Delay]="echo 0.8 0.9 250 0.5 500 0.5"
    [BM_Vocoder]="pitch 700"
    [BM_GraphicEQ]="${eq31[*]}"
)

declare -A ours theirs

sox_factor() {
    local start end
    start=$(date +%s.%N)
    # shellcheck disable=SC2086
    taskset -c "$core" sox -q "$noise" -n $1 2>/dev/null
    end=$(date +%s.%N)
    echo "$seconds / ($end - $start)" | bc -l
}

bench_factor() {
    RIVETTA_BENCH_INPUT="$noise" taskset -c "$core" "$bench" --benchmark_filter="^$1\$" \
        --benchmark_min_time=2 --benchmark_format=json 2>/dev/null |
        python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["realtime_factor"])'
}

for ((r = 1; r <= rounds; ++r)); do
    for name in "${names[@]}"; do
        ours[$name]+="$(bench_factor "$name") "
        theirs[$name]+="$(sox_factor "${sox_args[$name]}") "
    done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-14s %-40s %10s %10s %7s\n' benchmark "sox effect" "sox x RT" "ours x RT" ratio
for name in "${names[@]}"; do
    a=$(echo "${ours[$name]}" | median)
    b=$(echo "${theirs[$name]}" | median)
    args="${sox_args[$name]}"
    [ "$name" = BM_GraphicEQ ] && args="31 x equalizer"
    printf '%-14s %-40s %10.1f %10.1f %7.2f\n' "$name" "$args" "$b" "$a" "$(echo "$a / $b" | bc -l)"
done
echo "($rounds interleaved rounds on core $core, medians; $seconds s of stereo noise at 44.1 kHz)"
