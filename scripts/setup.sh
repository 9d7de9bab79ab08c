#!/usr/bin/env bash
# Installs every Debian package that the build, the programs and the tests need.
# Run as root on Debian 12. Package lists live in scripts/deps/*.txt, one name a line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
packages=$(cat "$here"/deps/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
export DEBIAN_FRONTEND=noninteractive
apt-get update
# shellcheck disable=SC2086
apt-get install -y --no-install-recommends $packages
for hook in "$here"/setup.d/*.sh; do
  [ -e "$hook" ] || continue
  bash "$hook"
done
