#!/usr/bin/env bash
# The engine's settings, measured on the benchmark's meeting (make_meeting.sh):
# pocketsphinx_continuous -infile with its default settings and with each setting of
# settings.py, one core a run, at most CORES (default: the last six) at once; RUNS rounds,
# medians, time against the default and WER. Not a test: run it by hand on a quiet machine.
#   bench/velloran/settings.sh [RUNS [CORES]]        e.g. settings.sh 3 9-14
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=${1:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$here/make_meeting.sh" "$work/meeting.wav" "$work/reference.txt" 300
python3 "$here/settings.py" --meeting "$work/meeting.wav" --reference "$work/reference.txt" --runs "$runs" \
  --work "$work/settings" ${2:+--cores "$2"}
