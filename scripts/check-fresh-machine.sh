#!/usr/bin/env bash
# Runs the README's two commands on a truly fresh Debian 12 machine: a minimal root made
# with `debootstrap --variant=minbase bookworm`, holding nothing but that and a clone of
# this repository's committed HEAD. The commands (the first shell block of the README) run
# in order, inside the root, under an empty environment (`env -i`). Fails when a command
# fails or when a build of the test command ran no tests. Prints each step's time and how
# many packages were installed after each step.
#
#   scripts/check-fresh-machine.sh [MIRROR]     (root; takes several minutes)
#
# Environment: KEEP_ROOT=1 keeps the root and its logs (their folder is printed).
# Not part of the test suite: it needs root, the network and minutes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mirror=${1:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { echo "check-fresh-machine.sh: run as root" >&2; exit 2; }
command -v debootstrap >/dev/null || {
  apt-get update >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap >/dev/null
}

# The README's first shell block: one command a line, comments dropped.
mapfile -t commands < <(awk '/^```sh$/ { inside = 1; next } inside && /^```/ { exit } inside' "$top/README.md" |
  sed 's/[[:space:]]*#.*$//' | grep -v '^[[:space:]]*$')
[ ${#commands[@]} -eq 2 ] || { echo "expected two commands in the README's first shell block, found ${#commands[@]}" >&2; exit 1; }

work=$(mktemp -d /var/tmp/vq-fresh.XXXXXX)
root=$work/root
logs=$work/logs
mkdir -p "$root" "$logs"

mounted_below() { awk -v r="$root" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/mounts | sort -r; }
cleanup() {
  local point
  for point in $(mounted_below); do umount -l "$point" 2>/dev/null || true; done
  if [ "${KEEP_ROOT:-0}" = 1 ]; then
    echo "kept: $work"
  elif [ -z "$(mounted_below)" ]; then
    rm -rf "$work"
  else
    echo "left $work in place: something is still mounted below it" >&2
  fi
}
trap cleanup EXIT

packages() { chroot "$root" dpkg-query -W -f='${db:Status-Abbrev}\n' | grep -c '^ii'; }
timings=()
step() {  # step LABEL COMMAND...: runs and times one step, its output in $logs/N.log
  local label=$1; shift
  local log=$logs/$(( ${#timings[@]} + 1 )).log start end status=0
  echo "== $label (log: $log)"
  start=$(date +%s)
  "$@" >"$log" 2>&1 || status=$?
  end=$(date +%s)
  timings+=("$(printf '%-44s %5d s  %4s packages' "$label" $((end - start)) "$(packages 2>/dev/null || echo '?')")")
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "FAILED: $label (exit status $status)"
    exit 1
  fi
}

step "debootstrap --variant=minbase bookworm" debootstrap --variant=minbase bookworm "$root" "$mirror"
cp /etc/resolv.conf "$root/etc/resolv.conf"
git clone --quiet --no-hardlinks "$top" "$root/root/vq"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"

for command in "${commands[@]}"; do
  step "$command" chroot "$root" /usr/bin/env -i /bin/bash -c "cd /root/vq && $command"
done

# Every build of the test command ran its tests: ctest's summary line for each of them,
# with more than zero tests.
test_log=$logs/${#timings[@]}.log
summaries=$(grep -E '^[0-9]+% tests passed, 0 tests failed out of [1-9][0-9]*$' "$test_log" || true)
builds=$(printf '%s' "$summaries" | grep -c . || true)
echo
printf '%s\n' "${timings[@]}"
printf '%s\n' "$summaries"
if [ "$builds" -lt 2 ]; then
  echo "FAILED: expected the plain and the sanitized build to run tests, found $builds test runs"
  exit 1
fi
echo "fresh-machine check passed"
