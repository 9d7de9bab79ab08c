#!/usr/bin/env bash
# Node.js and the JSON Schema validator (Ajv) for the schema tests in tests/schemas/.
# Runs after scripts/setup.sh has updated the package lists.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
export DEBIAN_FRONTEND=noninteractive
if ! command -v node >/dev/null; then
  apt-get install -y --no-install-recommends nodejs npm
elif ! command -v npm >/dev/null; then
  apt-get install -y --no-install-recommends npm
fi
cd "$top/tests/schemas"
npm ci --no-audit --no-fund --loglevel=error
