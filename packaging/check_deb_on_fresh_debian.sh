#!/usr/bin/env bash
# Installs a built package on a fresh, minimal Debian 12 tree (debootstrap, chroot) and runs
# both programs from it, then removes the package again. A manual check, not part of the
# suite: it needs root, the Debian archive and a few minutes.
#
#   packaging/check_deb_on_fresh_debian.sh build/velloran-quistra_1.0_amd64.deb [TREE]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deb=$(realpath "$1")
tree=${2:-$(mktemp -d /tmp/vq-fresh-XXXXXX)}
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
[ -x "$tree/usr/bin/apt-get" ] || debootstrap --variant=minbase bookworm "$tree" >/dev/null

unmount() { umount -R "$tree/dev" 2>/dev/null || true; umount -R "$tree/sys" 2>/dev/null || true; umount "$tree/proc" 2>/dev/null || true; }
trap unmount EXIT
mount -t proc proc "$tree/proc"
mount --rbind /sys "$tree/sys"
mount --rbind /dev "$tree/dev"
cp /etc/resolv.conf "$tree/etc/resolv.conf"
cp "$deb" "$tree/tmp/package.deb"
cp "$top/tests/end_to_end/schemas/fixtures/two_lines.png" "$tree/tmp/two_lines.png"

chroot "$tree" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c '
  apt-get update -qq
  apt-get install -y -qq /tmp/package.deb >/dev/null
  cd /var
  echo "status:     $(Velloran status)"
  status=0; Velloran transcribe --input /tmp/missing.wav 2>/tmp/error.json || status=$?
  echo "transcribe: exit $status, $(cat /tmp/error.json)"
  echo "Quistra:    $(printf "{\"image\":\"%s\"}" "$(base64 -w0 /tmp/two_lines.png)" | Quistra)"
  Velloran status | grep -q "\"installed\":true"
  printf "{\"image\":\"%s\"}" "$(base64 -w0 /tmp/two_lines.png)" | Quistra | grep -q "\"text\":\"Quarterly\""
  apt-get remove -y -qq velloran-quistra >/dev/null
  ! command -v Velloran >/dev/null
  echo "installed, ran and removed on a fresh Debian 12"
'
