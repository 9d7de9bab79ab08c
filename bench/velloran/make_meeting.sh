#!/usr/bin/env bash
# Builds a meeting-like recording of about SECONDS seconds (default 300) with a known
# transcript: real read speech from pocketsphinx-testdata (librivox, cards) and flite
# synthetic speech of the sentences in sentences.txt, in turn, each followed by a pause.
#   make_meeting.sh OUT.wav OUT.txt [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out_wav=$1 out_txt=$2 target=${3:-300}
data=/usr/share/pocketsphinx/test/data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The recordings with their transcripts, one "path<TAB>text" a line.
: >"$work/pieces"
while read -r line; do
  id=${line##*(}; id=${id%)}
  text=$(sed -e 's/<s>//; s/<\/s>.*//; s/^ *//; s/ *$//; s/  */ /g' <<<"$line")
  printf '%s\t%s\n' "$data/librivox/$id.wav" "$text" >>"$work/pieces"
done <"$data/librivox/transcription"
while read -r line; do
  id=${line##*(}; id=${id%)}
  text=$(sed -e 's/<s>//; s/<\/s>.*//; s/^ *//; s/ *$//; s/  */ /g' <<<"$line")
  printf '%s\t%s\n' "$data/cards/$id.wav" "$text" >>"$work/pieces"
done <"$data/cards/cards.transcription"
voices=(slt rms awb kal16)
n=0
while read -r sentence; do
  [ -n "$sentence" ] || continue
  voice=${voices[$((n % ${#voices[@]}))]}
  flite -voice "$voice" -t "$sentence" -o "$work/flite$n.raw.wav"
  sox "$work/flite$n.raw.wav" -r 16000 -c 1 -b 16 "$work/flite$n.wav"
  printf '%s\t%s\n' "$work/flite$n.wav" "$sentence" >>"$work/pieces"
  n=$((n + 1))
done <"$here/sentences.txt"

# Interleave the real and the synthetic pieces until the target length.
mapfile -t real < <(grep -v "$work/flite" "$work/pieces")
mapfile -t synthetic < <(grep "$work/flite" "$work/pieces")
: >"$out_txt"
list=()
total=0 i=0 pauses=(0.6 0.9 1.2 0.7 1.5)
while awk -v t="$total" -v g="$target" 'BEGIN { exit !(t < g) }'; do
  if ((i % 2 == 0)); then entry=${real[$(((i / 2) % ${#real[@]}))]}; else entry=${synthetic[$(((i / 2) % ${#synthetic[@]}))]}; fi
  path=${entry%%$'\t'*} text=${entry#*$'\t'}
  pause=${pauses[$((i % ${#pauses[@]}))]}
  sox "$path" -r 16000 -c 1 -b 16 "$work/part$i.wav" pad 0 "$pause"
  list+=("$work/part$i.wav")
  printf '%s\n' "$text" >>"$out_txt"
  total=$(awk -v t="$total" -v d="$(soxi -D "$work/part$i.wav")" 'BEGIN { print t + d }')
  i=$((i + 1))
done
sox "${list[@]}" "$out_wav"
