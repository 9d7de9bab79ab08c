#!/usr/bin/env bash
# Benchmarks the built Velloran against PocketSphinx's own command line on the same
# audio: a ~5-minute meeting-like file with a known transcript (make_meeting.sh), then
# its repetition to LONG_MINUTES for peak memory. Runs alternate, RUNS rounds; the table
# shows medians. pocketsphinx_continuous and the 1-worker Velloran both run on core 0
# (taskset -c 0). Then the levels table (levels.sh) on the same meeting; LEVELS=no skips
# it. Not a test: run it by hand on a quiet machine.
#   bench/velloran/run.sh [BUILD_DIR [RUNS [LONG_MINUTES]]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build} runs=${2:-3} long_minutes=${3:-60}
velloran=$build/bin/Velloran
[ -x "$velloran" ] || { echo "no $velloran: build first (scripts/build.sh build)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)

bash "$here/make_meeting.sh" "$work/meeting.wav" "$work/reference.txt" 300
seconds=$(soxi -D "$work/meeting.wav")

# measure NAME COMMAND...: one timed run; appends "NAME wall cpu rss_mb wer" to results
measure() {
  local name=$1; shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >"$work/$name.out" 2>/dev/null
  read -r wall user sys rss <"$work/time"
  local wer; wer=$(python3 "$here/wer.py" "$work/reference.txt" "$work/$name.out")
  echo "$name $wall $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') $((rss / 1024)) $wer" >>"$work/results"
  if [ -e "$work/$name.first" ]; then
    cmp -s "$work/$name.first" "$work/$name.out" || echo "$name: transcript differs between runs" >>"$work/notes"
  else
    cp "$work/$name.out" "$work/$name.first"
  fi
}

for ((run = 1; run <= runs; run++)); do
  # Both single-threaded runs on the same core, so that neither gets a quieter one.
  measure pocketsphinx_continuous taskset -c 0 pocketsphinx_continuous -infile "$work/meeting.wav"
  measure velloran_1_worker taskset -c 0 "$velloran" transcribe --input "$work/meeting.wav"
  measure velloran_all_cores "$velloran" transcribe --input "$work/meeting.wav"
done
cmp -s "$work/velloran_1_worker.first" "$work/velloran_all_cores.first" &&
  echo "same transcript with 1 worker and with all $cores cores" >>"$work/notes" ||
  echo "TRANSCRIPTS DIFFER between 1 worker and $cores cores" >>"$work/notes"

# The long file: the meeting repeated; one run each way, peak memory.
copies=$(awk -v s="$seconds" -v m="$long_minutes" 'BEGIN { c = int(m * 60 / s + 0.5); print c < 1 ? 1 : c }')
list=(); for ((i = 0; i < copies; i++)); do list+=("$work/meeting.wav"); done
sox "${list[@]}" "$work/long.wav"
long_seconds=$(soxi -D "$work/long.wav")
/usr/bin/time -f "%e %U %S %M" -o "$work/long.time" "$velloran" transcribe --input "$work/long.wav" >/dev/null 2>&1
read -r long_wall long_user long_sys long_rss <"$work/long.time"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_of() { awk -v n="$1" -v c="$2" '$1 == n { print $c }' "$work/results" | median; }

echo
echo "Audio: $(printf '%.1f' "$seconds") s, $cores cores available, $runs runs each (medians)"
echo
echo "| program | wall s | CPU s | peak RSS MB | x real time | WER % |"
echo "|---|---|---|---|---|---|"
for name in pocketsphinx_continuous velloran_1_worker velloran_all_cores; do
  wall=$(column_of "$name" 2)
  printf '| %s | %.1f | %.1f | %d | %.1f | %.1f |\n' "$name" "$wall" "$(column_of "$name" 3)" \
    "$(column_of "$name" 4)" "$(awk -v s="$seconds" -v w="$wall" 'BEGIN { print s / w }')" "$(column_of "$name" 5)"
done
pc=$(column_of pocketsphinx_continuous 2)
echo
echo "1 worker / pocketsphinx_continuous wall: $(awk -v a="$(column_of velloran_1_worker 2)" -v b="$pc" 'BEGIN { printf "%.2f", a / b }') (target <= 1.00)"
echo "all cores / pocketsphinx_continuous wall: $(awk -v a="$(column_of velloran_all_cores 2)" -v b="$pc" 'BEGIN { printf "%.3f", a / b }') (target <= 1.5/$cores = $(awk -v n="$cores" 'BEGIN { printf "%.3f", 1.5 / n }'))"
echo "long file: $(printf '%.0f' "$long_seconds") s of audio, wall $long_wall s, peak RSS $((long_rss / 1024)) MB" \
  "($(awk -v a="$long_rss" -v b="$(column_of velloran_all_cores 4)" 'BEGIN { printf "%.2f", a / 1024 / b }')x the 5-minute file's)"
cat "$work/notes"
[ "${LEVELS:-yes}" = no ] || bash "$here/levels.sh" "$build" "$work/meeting.wav" "$work/reference.txt"
