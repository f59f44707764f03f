#!/usr/bin/env bash
# Installs what is missing, builds, and shows a folder (the bundled sample when none
# is given) with the most complete front end there is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$root/sample/folder}
cd "$root"
scripts/deps.sh
scripts/build.sh default >/dev/null
cli=$root/build/default/fernhollow-cli
if "$cli" --help | grep -q '^  check '; then
  if "$cli" check --existing --missing "$folder"; then :; fi
else
  find "$folder" -maxdepth 1 -type f -print0 | sort -z | xargs -0 "$cli" hash
fi
