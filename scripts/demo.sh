#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine with what the two programs need (no test tools), builds
# them in build-demo/ and runs the main job on the bundled samples, printing every document
# each program writes.
set -euo pipefail
# Under an empty environment (env -i) bash's default PATH is not exported, and the tools
# started below would find nothing: give them the standard one.
[[ $(declare -p PATH 2>/dev/null) == "declare -x"* ]] || export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh build speech-engine text-engine
bash scripts/build.sh build-demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_TESTS=OFF -DVQ_SANITIZE=OFF -DVQ_FUZZ=OFF
bin=build-demo/bin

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
