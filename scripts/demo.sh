#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds both programs and runs the main job on the
# bundled samples, printing every document each program writes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_TESTS=OFF
bin=build/bin

show() {  # show LABEL COMMAND...: runs a command, prints what it wrote and its exit status
  local label=$1; shift
  echo "== $label"
  local status=0
  "$@" || status=$?
  echo "   (exit status $status)"
}

show "Velloran status" "$bin/Velloran" status --locale en-US
show "Velloran install" "$bin/Velloran" install --locale en-US
show "Velloran transcribe samples/meeting.wav" "$bin/Velloran" transcribe --input samples/meeting.wav

request=$(mktemp)
trap 'rm -f "$request"' EXIT
printf '{"image":"%s"}' "$(base64 -w0 samples/screenshot.png)" >"$request"
show "Quistra < samples/screenshot.png" "$bin/Quistra" <"$request"
echo
