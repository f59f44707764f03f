#!/usr/bin/env bash
# Duplicates on a folder of N originals, each with one larger name-0001 copy (every pair a
# replace), beside `list` on the same folder: the difference is the pass itself. The
# folder is built afresh for each run, since the pass changes it.
# Usage: bench/duplicates-folder.sh [path/to/fernhollow-cli] [pairs, default 20000]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$here/build/release/fernhollow-cli}
pairs=${2:-20000}
[[ -x $cli ]] || { echo "no fernhollow-cli at $cli" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/fernhollow-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config

build() {
    rm -rf "$work/folder"
    mkdir "$work/folder"
    (cd "$work/folder" && for ((i = 1; i <= pairs; i++)); do
        : >"f$i.txt"
        echo x >"f$i-0001.txt"
    done)
}
now() { date +%s.%N; }

build
start=$(now)
"$cli" list "$work/folder" >/dev/null
list=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')
start=$(now)
"$cli" duplicates --yes "$work/folder" >"$work/log"
duplicates=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')
tail -n 2 "$work/log"
echo
printf 'files %d: list %.2f s, duplicates %.2f s\n' $((2 * pairs)) "$list" "$duplicates"
