#!/usr/bin/env bash
# Configures and builds one preset (default when none is given); what follows the preset
# goes to cmake --build, for example --target NAME... to build only those.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
shift || true
jobs=$(nproc)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs" "$@"
