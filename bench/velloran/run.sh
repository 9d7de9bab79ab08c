#!/usr/bin/env bash
# Benchmarks the built Velloran against PocketSphinx's own command line on the same
# audio: a ~5-minute meeting-like file with a known transcript (make_meeting.sh) on 1, 2,
# 4, 8 and all cores, then its repetition to LONG_MINUTES for peak memory (cores.py: runs
# alternate, RUNS rounds, medians, memory as the peak summed PSS of the process tree).
# Then the levels table (levels.sh) on the same meeting; LEVELS=no skips it. Not a test:
# run it by hand on a quiet machine.
#   bench/velloran/run.sh [BUILD_DIR [RUNS [LONG_MINUTES]]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build} runs=${2:-3} long_minutes=${3:-60}
velloran=$build/bin/Velloran
[ -x "$velloran" ] || { echo "no $velloran: build first (scripts/build.sh build)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$here/make_meeting.sh" "$work/meeting.wav" "$work/reference.txt" 300
seconds=$(soxi -D "$work/meeting.wav")

# The long file: the meeting repeated to about LONG_MINUTES (0: none).
long=()
if [ "$long_minutes" != 0 ]; then
  copies=$(awk -v s="$seconds" -v m="$long_minutes" 'BEGIN { c = int(m * 60 / s + 0.5); print c < 1 ? 1 : c }')
  list=(); for ((i = 0; i < copies; i++)); do list+=("$work/meeting.wav"); done
  sox "${list[@]}" "$work/long.wav"
  long=(--long "$work/long.wav")
fi

status=0
python3 "$here/cores.py" --velloran "$velloran" --meeting "$work/meeting.wav" --reference "$work/reference.txt" \
  --runs "$runs" --work "$work/cores" ${CORES:+--cores "$CORES"} "${long[@]}" || status=$?
[ "${LEVELS:-yes}" = no ] || bash "$here/levels.sh" "$build" "$work/meeting.wav" "$work/reference.txt"
exit "$status"
