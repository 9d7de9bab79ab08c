#!/usr/bin/env bash
# Peak memory of Quistra on very large requests: a small image beside a member that holds
# the bulk ("padding"), a small image followed by a long tail of zero bytes inside the
# base64 text ("tail"), and a small image beside an array of tiny values ("values", the
# JSON reader's worst case: a document tree entry for every two bytes). All must be read
# whole and answered as the image alone is; peak memory (the summed PSS of Quistra and its
# engine helper) should stay a multiple of the request.
#
#   bench/hostile/quistra_large_request.sh [BUILD_DIR] [SIZES_IN_MB...]   (default: build 64 256 512)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(64 256 512)
quistra=$build/bin/Quistra
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

image=$top/samples/screenshot.png
if [ ! -f "$image" ]; then
  image=$work/image.png
  ffmpeg -loglevel error -f lavfi -i color=c=white:s=320x200 -frames:v 1 "$image"
fi

measure() {  # measure REQUEST: prints "peak_kb wall_s", the answer in $work/answer
  # The peak of the summed PSS of Quistra and its engine helper, sampled.
  python3 "$top/bench/process_tree.py" "$quistra" "$1" "$work/answer"
}

printf '{"image":"%s"}' "$(base64 -w0 "$image")" >"$work/plain.json"
read -r base_kb base_wall < <(measure "$work/plain.json")
cp "$work/answer" "$work/plain.answer"
printf '%-8s %-8s %12s %12s %10s %8s  %s\n' kind MB request_MB peak_MB wall ratio "same answer"
printf '%-8s %-8s %12.1f %12.1f %10s %8s  %s\n' plain - "$(stat -c %s "$work/plain.json" | awk '{print $1/1048576}')" \
  "$(echo "$base_kb" | awk '{print $1/1024}')" "$base_wall" - yes

for mb in "${sizes[@]}"; do
  for kind in padding tail values; do
    request=$work/$kind-$mb.json
    if [ "$kind" = padding ]; then
      { printf '{"padding":"'; head -c "$((mb * 1048576))" /dev/zero | tr '\0' x
        printf '","image":"%s"}' "$(base64 -w0 "$image")"; } >"$request"
    elif [ "$kind" = tail ]; then
      { printf '{"image":"'; { cat "$image"; head -c "$((mb * 1048576 * 3 / 4))" /dev/zero; } | base64 -w0
        printf '"}'; } >"$request"
    else
      { printf '{"image":"%s","values":[' "$(base64 -w0 "$image")"
        perl -e '$c = "0," x 524288; print $c for 1 .. $ARGV[0]' "$mb"; printf '0]}'; } >"$request"
    fi
    read -r kb wall < <(measure "$request")
    bytes=$(stat -c %s "$request")
    same=no
    cmp -s "$work/answer" "$work/plain.answer" && same=yes
    printf '%-8s %-8s %12.1f %12.1f %10s %8.2f  %s\n' "$kind" "$mb" "$(awk -v b="$bytes" 'BEGIN {print b/1048576}')" \
      "$(awk -v k="$kb" 'BEGIN {print k/1024}')" "$wall" "$(awk -v k="$kb" -v b="$bytes" 'BEGIN {print k*1024/b}')" "$same"
    rm -f "$request"
  done
done
