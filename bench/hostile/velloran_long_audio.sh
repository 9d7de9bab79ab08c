#!/usr/bin/env bash
# Peak memory of Velloran over long audio: a 5-minute and a 3-hour recording made of the
# same real speech (pocketsphinx-testdata) with pauses, transcribed by the built program.
# Memory must stay bounded: the 3-hour file's peak memory (the summed PSS of Velloran's
# whole process tree, sampled: bench/process_tree.py) at most 1.5x the 5-minute file's.
#
#   bench/hostile/velloran_long_audio.sh [BUILD_DIR] [LONG_MINUTES]   (default: build 180)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
long_minutes=${2:-180}
velloran=$build/bin/Velloran
data=/usr/share/pocketsphinx/test/data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One block of speech with pauses: the read-speech recordings, 0.6 s of silence after each.
parts=()
for f in "$data"/librivox/*.wav "$data"/cards/*.wav; do
  sox "$f" -r 16000 -c 1 -b 16 "$work/p$((${#parts[@]})).wav" pad 0 0.6
  parts+=("$work/p$((${#parts[@]})).wav")
done
sox "${parts[@]}" "$work/block.wav"
block=$(soxi -D "$work/block.wav")

make_file() {  # make_file NAME MINUTES: the block repeated to at least MINUTES, then cut
  local repeats
  repeats=$(awk -v m="$2" -v b="$block" 'BEGIN {print int(m * 60 / b)}')
  sox "$work/block.wav" "$work/$1.wav" repeat "$repeats" trim 0 "$(($2 * 60))"
}

measure() {  # measure FILE: prints "peak_kb wall segments"
  local kb wall status processes segments
  read -r kb wall status processes < <(python3 "$top/bench/process_tree.py" --out "$work/out.json" -- \
    "$velloran" transcribe --input "$1")
  [ "$status" = 0 ] || { echo "Velloran failed on $1 (exit status $status)" >&2; exit 1; }
  segments=$(grep -o '"startMs"' "$work/out.json" | wc -l)
  echo "$kb $wall $segments"
}

make_file short 5
make_file long "$long_minutes"
read -r short_kb short_wall short_n < <(measure "$work/short.wav")
rm -f "$work/short.wav"
read -r long_kb long_wall long_n < <(measure "$work/long.wav")

printf '%-10s %10s %12s %10s %14s\n' file minutes peak_MB wall "times+segments"
printf '%-10s %10s %12.1f %10s %14s\n' short 5 "$(awk -v k="$short_kb" 'BEGIN {print k/1024}')" "$short_wall" "$short_n"
printf '%-10s %10s %12.1f %10s %14s\n' long "$long_minutes" "$(awk -v k="$long_kb" 'BEGIN {print k/1024}')" "$long_wall" "$long_n"
ratio=$(awk -v a="$long_kb" -v b="$short_kb" 'BEGIN {printf "%.2f", a/b}')
echo "peak memory ratio long/short: $ratio (bound 1.5)"
awk -v r="$ratio" 'BEGIN {exit !(r <= 1.5)}'
