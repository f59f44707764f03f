#!/usr/bin/env bash
# fernhollow-cli repair against par2 r (par2cmdline), side by side in one run, on a PAR2
# set made by par2 c: FILES files (about 1 GB in all), REDUNDANCY percent of recovery
# data, two files deleted and one damaged in one place; each tool on its own copy.
# Our figure includes the check of every file (repair checks first, as par2 r verifies
# first). Afterwards the rebuilt files must equal the originals and par2 v must find our
# copy intact. Both tools start with their copy in the page cache.
#
# usage: bench/repair-vs-par2.sh [BUILD-DIR]
#   BUILD-DIR defaults to build/release (scripts/build.sh release)
#   FILES (20), MIB (a file's size, 50), REDUNDANCY (5), LOST_MIB (the size of the two
#   files deleted, 10: with 5% redundancy two of twenty equal files could not be rebuilt
#   by any tool; LOST_MIB=$MIB REDUNDANCY=12 gives the heavier case of equal files).
# The files go to a temporary folder under $TMPDIR (about 3.5 GB), removed at the end.
set -euo pipefail

build=${1:-build/release}
cli=$build/fernhollow-cli
files=${FILES:-20}
mib=${MIB:-50}
redundancy=${REDUNDANCY:-5}
lost_mib=${LOST_MIB:-10}
[ -x "$cli" ] || { echo "missing $cli: build the release preset first" >&2; exit 2; }
command -v par2 >/dev/null || { echo "par2 is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/fernhollow-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

echo "making $files files and a par2 set with $redundancy% redundancy..." >&2
mkdir "$work/base"
names=()
for i in $(seq -w 1 "$files"); do
  size=$mib
  [ "$i" = 03 ] || [ "$i" = 12 ] && size=$lost_mib
  head -c $((size << 20)) /dev/urandom >"$work/base/f$i.bin"
  names+=("f$i.bin")
done
(cd "$work/base" && md5sum "${names[@]}" >"$work/originals.md5" &&
  par2 c -q -q -r"$redundancy" set.par2 "${names[@]}" >/dev/null)
rm "$work/base/f03.bin" "$work/base/f12.bin"
printf 'damage' | dd of="$work/base/f07.bin" bs=1 seek=$(((mib << 20) / 2)) conv=notrunc status=none
for copy in ours theirs; do cp -a "$work/base" "$work/$copy"; done
sync
total=$(du -sm "$work/base" | cut -f1)

# Each copy is read once just before its tool runs, so that both start from the page
# cache whatever else the machine does meanwhile.
warm() { cat "$1"/* >/dev/null; }

echo "fernhollow-cli repair..." >&2
warm "$work/ours"
start=$(now)
status=0
"$cli" repair --no-cache "$work/ours" >"$work/ours.log" 2>&1 || status=$?
ours=$(seconds "$start" "$(now)")
[ "$status" -eq 0 ] || { cat "$work/ours.log" >&2; echo "fernhollow-cli repair failed ($status)" >&2; exit 1; }

echo "par2 r..." >&2
sync
warm "$work/theirs"
start=$(now)
(cd "$work/theirs" && par2 r -q -q set.par2 >"$work/theirs.log" 2>&1)
theirs=$(seconds "$start" "$(now)")

for copy in ours theirs; do
  (cd "$work/$copy" && md5sum --quiet -c "$work/originals.md5") ||
    { echo "$copy: the rebuilt files differ from the originals" >&2; exit 1; }
done
(cd "$work/ours" && par2 v -q -q set.par2 >/dev/null) ||
  { echo "par2 v does not find our repaired copy intact" >&2; exit 1; }

echo "set: $files files, $total MiB on disk, $redundancy% redundancy; two files of $lost_mib MiB deleted, one damaged"
grep -E '^Restoring child' "$work/ours.log" || true
echo "fernhollow-cli repair (check included): ${ours} s"
echo "par2 r:                                 ${theirs} s"
echo "repair is $(ratio "$theirs" "$ours") x as fast as par2 r (target 3)"
