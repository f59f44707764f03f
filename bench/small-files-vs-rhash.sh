#!/usr/bin/env bash
# `fernhollow-cli check --no-cache` of a folder of many small files (COUNT files of SIZE
# bytes, all listed in one SFV file) against `rhash --crc32 --md5 -r` over the same folder,
# side by side in one run, on the same CORES cores; and ours on one core against ours on
# CORES, which must not be slower. With STRACE=1 also the system calls per file of ours
# (strace -c -f), for the record. Each figure is hyperfine's mean over several runs, the
# folder in the page cache.
#
# usage: bench/small-files-vs-rhash.sh [BUILD-DIR]
#   BUILD-DIR defaults to build/release; COUNT (20000), SIZE (100), CORES (5)
# Exit status 1 when a target is missed.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build/release}" && pwd)
cli=$build/fernhollow-cli
count=${COUNT:-20000}
size=${SIZE:-100}
cores=${CORES:-5}
[ -x "$cli" ] || { echo "missing $cli: build the release preset first" >&2; exit 2; }
for tool in rhash hyperfine taskset python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
((cores <= $(nproc))) || cores=$(nproc)

work=$(mktemp -d "${TMPDIR:-/tmp}/fernhollow-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
folder=$work/folder
mkdir "$folder"
echo "making $count files of $size bytes..." >&2
python3 - "$folder" "$count" "$size" <<'PY'
import os, sys, zlib
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
lines = []
for i in range(count):
    name = f"small.{i:06d}.bin"
    data = os.urandom(size)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    lines.append(f"{name} {zlib.crc32(data):08X}\n")
with open(os.path.join(folder, "small.sfv"), "w") as f:
    f.writelines(lines)
PY
cat "$folder"/* >/dev/null

all="0-$((cores - 1))"
hyperfine -N --warmup 1 --runs 5 --export-json "$work/times.json" \
  -n "ours, 1 core" "taskset -c 0 $cli check --no-cache -q $folder" \
  -n "ours, $cores cores" "taskset -c $all $cli check --no-cache -q $folder" \
  -n "rhash, $cores cores" "taskset -c $all rhash --crc32 --md5 -r $folder" >/dev/null

if [ "${STRACE:-0}" = 1 ] && command -v strace >/dev/null; then
  taskset -c "$all" strace -c -f -o "$work/strace.txt" "$cli" check --no-cache -q "$folder" >/dev/null || true
fi

python3 - "$work/times.json" "$count" "$cores" "$work/strace.txt" "$size" <<'PY'
import json, os, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
count, cores, size = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[5])
one, many, rhash = runs["ours, 1 core"], runs[f"ours, {cores} cores"], runs[f"rhash, {cores} cores"]
print(f"check --no-cache of {count} small files ({os.getloadavg()[0]:.1f} load)")
print(f"  ours, 1 core:         {one:6.3f} s")
print(f"  ours, {cores} cores:        {many:6.3f} s")
print(f"  rhash --crc32 --md5 -r: {rhash:6.3f} s   rhash/ours {rhash / many:.2f}")
if os.environ.get("FIGURES"):
    with open(os.environ["FIGURES"], "a") as out:
        out.write(f"check --no-cache, {count} files of {size} B\t{many:.3f} s\t"
                  f"rhash --crc32 --md5 -r {rhash:.3f} s\t{rhash / many:.2f}\tat least 1\n")
        out.write(f"the same, ours on 1 core\t{one:.3f} s\tours on {cores} cores {many:.3f} s\t"
                  f"{many / one:.2f}\tbelow 1\n")
failed = False
for ok, text in ((many <= rhash, f"at least as fast as rhash on {cores} cores"),
                 (many < one, f"faster on {cores} cores than on 1")):
    failed |= not ok
    print(("PASS " if ok else "FAIL ") + text)
if os.path.exists(sys.argv[4]):
    print(f"system calls per file ({cores} cores, strace -c -f):")
    for line in open(sys.argv[4]):
        parts = line.split()
        if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] not in ("total",):
            calls = int(parts[3])
            if calls >= count // 2:
                print(f"  {parts[-1]:12} {calls / count:6.2f}")
sys.exit(1 if failed else 0)
PY
