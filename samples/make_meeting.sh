#!/usr/bin/env bash
# Makes samples/meeting.wav: about 22 s of real read speech from pocketsphinx-testdata
# (two speakers: a LibriVox reading and card calls), with pauses between the turns,
# 16 kHz mono 16-bit. Needs sox.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=/usr/share/pocketsphinx/test/data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
turns=(librivox/sense_and_sensibility_01_austen_64kb-0870.wav cards/005.wav
       librivox/sense_and_sensibility_01_austen_64kb-0880.wav cards/002.wav
       librivox/sense_and_sensibility_01_austen_64kb-0930.wav)
parts=()
for turn in "${turns[@]}"; do
  sox "$data/$turn" -r 16000 -c 1 -b 16 "$work/${#parts[@]}.wav" pad 0 0.9
  parts+=("$work/${#parts[@]}.wav")
done
sox "${parts[@]}" "$here/meeting.wav"
