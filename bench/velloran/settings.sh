#!/usr/bin/env bash
# The engine's settings, measured on the benchmark's meeting (make_meeting.sh):
# pocketsphinx_continuous -infile with its default settings and with each setting of
# settings.py; and, with a built Velloran, pocketsphinx_batch on the utterances Velloran
# finds in it, each decoded whole as Velloran decodes them. One core a run, at most six
# (CORES, default: the last six) at once; RUNS rounds, medians, time against the default
# and WER. Not a test: run it by hand on a quiet machine.
#   bench/velloran/settings.sh [BUILD_DIR [RUNS [CORES]]]        e.g. settings.sh build 3 9-14
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build} runs=${2:-3} cores=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$here/make_meeting.sh" "$work/meeting.wav" "$work/reference.txt" 300
chunks=()
if [ -x "$build/bin/Velloran" ]; then
  "$build/bin/Velloran" transcribe --input "$work/meeting.wav" >"$work/velloran.json" 2>/dev/null
  chunks=(--chunks-from "$work/velloran.json")
else
  echo "no $build/bin/Velloran: the meeting only, not Velloran's utterances"
fi
python3 "$here/settings.py" --meeting "$work/meeting.wav" --reference "$work/reference.txt" --runs "$runs" \
  --work "$work/settings" ${cores:+--cores "$cores"} "${chunks[@]}"
