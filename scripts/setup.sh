#!/usr/bin/env bash
# Installs Debian packages for one or more purposes; run as root on Debian 12.
#   scripts/setup.sh                  every list: building, running, testing, fuzzing, packaging,
#                                     benchmarks
#   scripts/setup.sh build speech-engine text-engine
#                                     only what building and running the two programs need
# Each purpose is a list scripts/deps/PURPOSE.txt, one package name a line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then
  lists=("$here"/deps/*.txt)
else
  lists=()
  for purpose in "$@"; do
    [ -e "$here/deps/$purpose.txt" ] || { echo "setup.sh: no list scripts/deps/$purpose.txt" >&2; exit 2; }
    lists+=("$here/deps/$purpose.txt")
  done
fi
packages=$(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
export DEBIAN_FRONTEND=noninteractive
apt-get update
# shellcheck disable=SC2086
apt-get install -y --no-install-recommends $packages
