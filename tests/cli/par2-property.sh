#!/usr/bin/env bash
# The property test against par2 (par2-property.py): random damage of par2-made sets,
# judged by the first check, the dry run, the repair and par2 r alike. A failing seed is
# printed; FERNHOLLOW_PROPERTY_SEED=N replays it, FERNHOLLOW_PROPERTY_CASES=N runs more.
set -euo pipefail
cli=${1:?usage: $0 PATH-TO-fernhollow-cli}
command -v python3 >/dev/null || { echo "SKIP: python3 not installed"; exit 77; }
exec python3 "$(dirname "$0")/par2-property.py" "$cli"
