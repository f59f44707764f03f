#!/usr/bin/env bash
# fernhollow-cli repair against parchive r -m, side by side in one run on the same CORES
# cores (5): 20 files of 50 MiB with 4 recovery volumes made by parchive, one file deleted
# and one damaged, each tool on its own copy in the page cache, best of REPEAT (3) runs.
# Also the restore step alone (files already checked), from fernhollow_bench.
#
# usage: bench/repair-vs-parchive.sh [BUILD-DIR]
#   BUILD-DIR defaults to build/release (cmake --preset release && cmake --build --preset release)
# The files go to a temporary folder under $TMPDIR (about 4.5 GiB), removed at the end.
# Exit status 1 when the repair is not at least 6 times as fast as parchive's.
set -euo pipefail

build=$(cd "${1:-build/release}" && pwd)
cli=$build/fernhollow-cli
bench=$build/bench/fernhollow_bench
files=${FILES:-20}
mib=${MIB:-50}
cores=${CORES:-5}
repeat=${REPEAT:-3}
((cores <= $(nproc))) || cores=$(nproc)
pin=(taskset -c "0-$((cores - 1))")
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
cp -a "$work/base" "$work/restore"
sync

# Each timed step starts with no writes of an earlier step pending, its copy fresh and in
# the page cache; the best of the runs counts.
best() {  # best LOG COMMAND...: runs COMMAND in $work/run, a fresh copy of base
  local log=$1 best="" start took status
  shift
  for ((r = 0; r < repeat; ++r)); do
    rm -rf "$work/run"
    cp -a "$work/base" "$work/run"
    sync
    cat "$work/run"/* >/dev/null
    start=$(now)
    status=0
    (cd "$work/run" && "$@") >"$log" 2>&1 || status=$?
    took=$(seconds "$start" "$(now)")
    [ "$status" -eq 0 ] || { cat "$log" >&2; echo "failed ($status): $*" >&2; exit 1; }
    best=$(awk -v a="$best" -v b="$took" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  echo "$best"
}
echo "fernhollow-cli repair..." >&2
ours=$(best "$work/ours.log" "${pin[@]}" "$cli" repair --no-cache .)
(cd "$work/run" && md5sum --quiet -c "$work/originals.md5") ||
  { echo "ours: the rebuilt files differ from the originals" >&2; exit 1; }

echo "parchive r -m..." >&2
theirs=$(best "$work/theirs.log" "${pin[@]}" parchive r -m set.par)
(cd "$work/run" && md5sum --quiet -c "$work/originals.md5") ||
  { echo "parchive: the rebuilt files differ from the originals" >&2; exit 1; }

echo "restore step alone..." >&2
sync
FERNHOLLOW_BENCH_PAR_FOLDER="$work/restore" "${pin[@]}" "$bench" --benchmark_filter='^BM_ResolveParFolder' \
  --benchmark_format=json >"$work/restore.json"
restore=$(awk -F': ' '/"real_time"/ { gsub(/,/, "", $2); printf "%.2f", $2 / 1000 }' "$work/restore.json")
if grep -q '"error_occurred": true' "$work/restore.json"; then
  cat "$work/restore.json" >&2
  exit 1
fi

(cd "$work/restore" && md5sum --quiet -c "$work/originals.md5") ||
  { echo "restore: the rebuilt files differ from the originals" >&2; exit 1; }

echo "set: $files files of $mib MiB, 4 recovery volumes, one file deleted, one damaged; $cores cores"
echo "fernhollow-cli repair (check included): ${ours} s"
echo "parchive r -m:                          ${theirs} s"
echo "restore step alone (files checked):     ${restore} s"
speedup=$(ratio "$theirs" "$ours")
[ -z "${FIGURES:-}" ] || printf 'PAR1 repair (check included)\t%s s\tparchive r -m %s s\t%s\tat least 6\n' \
  "$ours" "$theirs" "$speedup" >>"$FIGURES"
echo "repair is $speedup x as fast as parchive (target 6)"
echo "restore is $(ratio "$theirs" "$restore") x as fast as parchive"
awk -v x="$speedup" 'BEGIN { exit !(x >= 6) }' && echo "PASS repair at least 6 x parchive r -m" ||
  { echo "FAIL repair at least 6 x parchive r -m"; exit 1; }
