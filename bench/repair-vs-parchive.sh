#!/usr/bin/env bash
# fernhollow-cli repair against parchive r -m, side by side in one run: 20 files of 50 MiB
# with 4 recovery volumes made by parchive, one file deleted and one damaged, each tool on
# its own copy. Also the restore step alone (files already checked), from fernhollow_bench.
#
# usage: bench/repair-vs-parchive.sh [BUILD-DIR]
#   BUILD-DIR defaults to build/release (cmake --preset release && cmake --build --preset release)
# The files go to a temporary folder under $TMPDIR (about 4.5 GiB), removed at the end.
set -euo pipefail

build=${1:-build/release}
cli=$build/fernhollow-cli
bench=$build/bench/fernhollow_bench
files=${FILES:-20}
mib=${MIB:-50}
for program in "$cli" "$bench"; do
  [ -x "$program" ] || { echo "missing $program: build the release preset first" >&2; exit 2; }
done
command -v parchive >/dev/null || { echo "parchive is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/fernhollow-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

echo "making $files files of $mib MiB and 4 recovery volumes..." >&2
mkdir "$work/base"
names=()
for i in $(seq -w 1 "$files"); do
  head -c $((mib << 20)) /dev/urandom >"$work/base/f$i.bin"
  names+=("f$i.bin")
done
(cd "$work/base" && md5sum "${names[@]}" >"$work/originals.md5" && parchive a -n 4 set.par "${names[@]}" >/dev/null)
rm "$work/base/f03.bin"
printf 'damage' | dd of="$work/base/f11.bin" bs=1 seek=$(((mib << 20) / 2)) conv=notrunc status=none
for copy in ours theirs restore; do cp -a "$work/base" "$work/$copy"; done
sync

# Each timed step starts with no writes of an earlier step pending.
echo "fernhollow-cli repair..." >&2
start=$(now)
status=0
"$cli" repair --no-cache "$work/ours" >"$work/ours.log" 2>&1 || status=$?
ours=$(seconds "$start" "$(now)")
[ "$status" -eq 0 ] || { cat "$work/ours.log" >&2; echo "fernhollow-cli repair failed ($status)" >&2; exit 1; }

echo "parchive r -m..." >&2
sync
start=$(now)
(cd "$work/theirs" && parchive r -m set.par >"$work/theirs.log" 2>&1)
theirs=$(seconds "$start" "$(now)")

echo "restore step alone..." >&2
sync
FERNHOLLOW_BENCH_PAR_FOLDER="$work/restore" "$bench" --benchmark_filter='^BM_ResolveParFolder' \
  --benchmark_format=json >"$work/restore.json"
restore=$(awk -F': ' '/"real_time"/ { gsub(/,/, "", $2); printf "%.2f", $2 / 1000 }' "$work/restore.json")
if grep -q '"error_occurred": true' "$work/restore.json"; then
  cat "$work/restore.json" >&2
  exit 1
fi

for copy in ours theirs restore; do
  (cd "$work/$copy" && md5sum --quiet -c "$work/originals.md5") ||
    { echo "$copy: the rebuilt files differ from the originals" >&2; exit 1; }
done

echo "set: $files files of $mib MiB, 4 recovery volumes, one file deleted, one damaged"
echo "fernhollow-cli repair (check included): ${ours} s"
echo "parchive r -m:                          ${theirs} s"
echo "restore step alone (files checked):     ${restore} s"
echo "repair is $(ratio "$theirs" "$ours") x as fast as parchive (target 2.5)"
echo "restore is $(ratio "$theirs" "$restore") x as fast as parchive (target 8)"
