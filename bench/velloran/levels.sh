#!/usr/bin/env bash
# The levels table: the benchmark's meeting recorded at other levels, clipped, under pink
# noise, a mains hum and a DC offset (make_levels.sh), transcribed by the built Velloran
# (all cores) and by pocketsphinx_continuous -infile (one core each) on the same files.
# WER is deterministic, so each program runs once a file; the reference runs of the
# conditions go in parallel, one core each, and Velloran's one at a time after them.
#   bench/velloran/levels.sh [BUILD_DIR [MEETING.wav REFERENCE.txt]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build}
velloran=$build/bin/Velloran
[ -x "$velloran" ] || { echo "no $velloran: build first (scripts/build.sh build)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -ge 3 ]; then
  meeting=$2 reference=$3
else
  meeting=$work/meeting.wav reference=$work/reference.txt
  bash "$here/make_meeting.sh" "$meeting" "$reference" 300
fi
bash "$here/make_levels.sh" "$meeting" "$work/levels" >"$work/conditions"
cores=$(nproc)

# The reference on every condition, at most one run a core at a time.
i=0
while IFS=$'\t' read -r name _; do
  core=$((i % cores))
  (taskset -c "$core" pocketsphinx_continuous -infile "$work/levels/$name.wav" >"$work/$name.psc" 2>/dev/null) &
  i=$((i + 1))
  ((i % cores == 0)) && wait
done <"$work/conditions"
wait
while IFS=$'\t' read -r name _; do
  /usr/bin/time -f "%e" -o "$work/$name.time" "$velloran" transcribe --input "$work/levels/$name.wav" \
    >"$work/$name.json" 2>/dev/null
done <"$work/conditions"

wer() { python3 "$here/wer.py" "$reference" "$1"; }
count() { python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(len(d["text"].split()), len(d["segments"]))' "$1"; }
full_v=$(wer "$work/full.json") full_p=$(wer "$work/full.psc")

echo
echo "Levels: $(printf '%.1f' "$(soxi -D "$meeting")") s meeting, $(wc -w <"$reference") words; Velloran on all $cores cores, pocketsphinx_continuous on one"
echo
echo "| condition | WER Velloran % | WER pocketsphinx_continuous % | Velloran − reference | loss from full level: Velloran / reference | words Velloran wrote | segments | Velloran wall s |"
echo "|---|---|---|---|---|---|---|---|"
while IFS=$'\t' read -r name label; do
  v=$(wer "$work/$name.json") p=$(wer "$work/$name.psc")
  read -r words segments < <(count "$work/$name.json")
  awk -v l="$label" -v v="$v" -v p="$p" -v fv="$full_v" -v fp="$full_p" -v w="$words" -v s="$segments" -v t="$(cat "$work/$name.time")" \
    'BEGIN { printf "| %s | %.1f | %.1f | %+.1f%s | %+.1f / %+.1f%s | %d | %d | %.1f |\n", l, v, p, v - p, (v - p > 3 ? " (over 3)" : ""),
             v - fv, p - fp, (v - fv > p - fp + 0.05 ? " (more)" : ""), w, s, t }'
done <"$work/conditions"
echo
echo "Targets: Velloran − reference at most +3.0 points; Velloran's loss from its full level no more than the reference's own."
