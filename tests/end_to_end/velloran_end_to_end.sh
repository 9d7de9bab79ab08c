#!/usr/bin/env bash
# Runs the built Velloran as the host application does (arguments in; standard output,
# standard error and exit status out) over the real speech service, on recordings from
# pocketsphinx-testdata converted here with sox and ffmpeg.
#   velloran_end_to_end.sh PATH/TO/Velloran documents|formats|edges|pool|written
set -uo pipefail
velloran=$1 part=$2
here=$(cd "$(dirname "$0")" && pwd)
data=/usr/share/pocketsphinx/test/data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run ARGS...: sets out, err and status
run() {
  "$velloran" "$@" >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

# expect_document STATUS STDOUT STDERR ARGS...: byte-exact outcome of one run
expect_document() {
  local want_status=$1 want_out=$2 want_err=$3; shift 3
  run "$@"
  [ "$status" = "$want_status" ] || fail "$* exited $status, not $want_status"
  [ "$out" = "$want_out" ] || fail "$*: standard output was '$out', not '$want_out'"
  [ "$err" = "$want_err" ] || fail "$*: standard error was '$err', not '$want_err'"
}

installed='{"assetStatus":"installed","available":true,"installed":true,"locale":"en-US","supported":true}'

case $part in
documents)
  for locale in en-US en_us EN-us en EN en_US; do
    expect_document 0 "$installed" "" status --locale "$locale"
    expect_document 0 "$installed" "" install --locale "$locale"
  done
  expect_document 0 "$installed" "" status
  for locale in xx-YY fr-FR en-GB klingon; do
    expect_document 0 "{\"assetStatus\":\"unsupported\",\"available\":false,\"installed\":false,\"locale\":\"$locale\",\"reason\":\"Apple Speech does not support the selected language on this Mac.\",\"supported\":false}" "" status --locale "$locale"
    run install --locale "$locale"
    [ "$status" = 1 ] && [ -z "$out" ] && grep -q '^{"error":".*'"$locale"'.*"}$' "$work/err" ||
      fail "install --locale $locale: status $status, out '$out', err '$err'"
    run transcribe --locale "$locale" --input "$data/cards/001.wav"
    [ "$status" = 1 ] && [ -z "$out" ] && [ "$err" = "{\"error\":\"Apple Speech is unavailable for $locale on this Mac.\"}" ] ||
      fail "transcribe --locale $locale: status $status, out '$out', err '$err'"
  done
  ;;
formats)
  # About 6 s: a reading and a card call with pauses. (The reader's own tests cover
  # more formats; these are the ones meetings are recorded in.)
  list=()
  for f in librivox/sense_and_sensibility_01_austen_64kb-0880.wav cards/003.wav; do
    sox "$data/$f" "$work/part${#list[@]}.wav" pad 0 0.8
    list+=("$work/part${#list[@]}.wav")
  done
  sox "${list[@]}" "$work/meeting.wav"
  sox "$work/meeting.wav" -r 44100 -c 2 "$work/meeting.flac"
  ffmpeg -loglevel error -y -i "$work/meeting.wav" -ar 44100 -ac 2 -c:a libmp3lame "$work/meeting.mp3"
  ffmpeg -loglevel error -y -i "$work/meeting.wav" -ar 48000 -c:a aac "$work/meeting.m4a"
  ffmpeg -loglevel error -y -f lavfi -i color=c=black:s=64x64:r=5 -i "$work/meeting.wav" -shortest \
    -c:v mpeg4 -c:a aac "$work/meeting.mp4"
  for f in meeting.wav meeting.flac meeting.mp3 meeting.m4a meeting.mp4; do
    run transcribe --input "$work/$f"
    [ "$status" = 0 ] && [ -z "$err" ] || fail "$f: status $status, err '$err'"
    python3 "$here/check_transcript.py" "$work/out" "young man." "Seven of clubs." \
      || fail "$f: transcript"
  done
  ;;
edges)
  sox -n -r 16000 -c 1 -b 16 "$work/silence.wav" trim 0 4
  sox -n -r 44100 -c 2 "$work/silence.flac" trim 0 2
  sox -n -r 16000 -c 1 -b 16 "$work/empty.wav" trim 0 0
  # No speech at all, only steady sound: pink noise, a mains hum with a DC offset.
  sox -R -D -n -r 16000 -c 1 -b 16 "$work/noise.wav" synth 6 pinknoise gain -19.5
  sox -R -D -n -r 44100 -c 2 "$work/hum.flac" synth 6 sine 50 gain -26 dcshift 0.2
  for f in silence.wav silence.flac empty.wav noise.wav hum.flac; do
    expect_document 0 '{"segments":[],"text":""}' "" transcribe --input "$work/$f"
  done
  printf 'Agenda: budget, hiring.\n' >"$work/notes.txt"
  cp "$work/notes.txt" "$work/notes.wav"
  : >"$work/nothing.wav"
  mkdir "$work/folder.wav"
  for f in notes.txt notes.wav nothing.wav folder.wav missing.wav; do
    run transcribe --input "$work/$f"
    [ "$status" = 1 ] && [ -z "$out" ] && python3 -c '
import json, sys
raw = open(sys.argv[1], encoding="utf-8").read()
doc = json.loads(raw)
sys.exit(not (raw.endswith("}\n") and list(doc) == ["error"] and sys.argv[2] in doc["error"]))' "$work/err" "$work/$f" ||
      fail "$f: status $status, out '$out', err '$err'"
  done
  ;;
pool)
  # The same transcript with one decoder as with all of them.
  list=()
  for f in librivox/sense_and_sensibility_01_austen_64kb-0890.wav cards/005.wav cards/004.wav; do
    sox "$data/$f" "$work/part${#list[@]}.wav" pad 0 0.7
    list+=("$work/part${#list[@]}.wav")
  done
  sox "${list[@]}" "$work/meeting.wav"
  run transcribe --input "$work/meeting.wav"
  all=$out
  one=$(taskset -c 0 "$velloran" transcribe --input "$work/meeting.wav" 2>&1)
  [ -n "$all" ] && [ "$all" = "$one" ] || fail "one core gave '$one', all cores '$all'"
  python3 "$here/check_transcript.py" "$work/out" "selfish" "of clubs" || fail "pool transcript"
  ;;
written)
  # Sentences synthesized by flite, with pauses between them: the transcript as written,
  # sentences, a name from the system's word list, a percentage, a question. Each segment
  # opens a sentence here, and every token stays inside its segment (check_transcript.py).
  list=()
  for sentence in "Good morning everyone." "Sales grew twenty five percent in January." \
                  "Do you agree with the plan?"; do
    flite -t "$sentence" -o "$work/said.wav"
    sox "$work/said.wav" -r 16000 "$work/part${#list[@]}.wav" pad 0 0.8
    list+=("$work/part${#list[@]}.wav")
  done
  sox "${list[@]}" "$work/meeting.wav"
  run transcribe --input "$work/meeting.wav"
  [ "$status" = 0 ] && [ -z "$err" ] || fail "written: status $status, err '$err'"
  python3 "$here/check_transcript.py" "$work/out" "Good morning everyone. " "25% in January. " \
    "Do you agree with the plan?" || fail "written transcript"
  # "twenty five percent" is one token, from the start of "twenty" to the end of "percent".
  python3 -c '
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
tokens = [t for s in doc["segments"] for t in s["tokens"]]
found = [t for t in tokens if t["text"].strip() == "25%"]
sys.exit(not (len(found) == 1 and found[0]["endMs"] - found[0]["startMs"] >= 700))' "$work/out" ||
    fail "written: the 25% token does not span its three spoken words: $out"
  one=$(taskset -c 0 "$velloran" transcribe --input "$work/meeting.wav" 2>&1)
  [ "$out" = "$one" ] || fail "written: one core gave '$one', all cores '$out'"
  ;;
*)
  echo "unknown part $part"; exit 2 ;;
esac

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "ok: $part"
