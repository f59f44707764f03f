#!/usr/bin/env bash
# The CRC worker on 200 files of 10 MiB in the page cache, against hashing the same bytes
# as one file, with 1..c cores, and against `rhash --crc32 --md5` over the same files.
# Usage: bench/worker-vs-peers.sh [path/to/fernhollow_bench]   (preset release builds it)
# Prints the figures and one PASS/FAIL line per target; exit status 1 if any fails.
set -euo pipefail

bench=${1:-build/release/bench/fernhollow_bench}
[[ -x $bench ]] || { echo "no benchmark program at $bench (cmake --preset release)" >&2; exit 2; }
command -v rhash >/dev/null || { echo "rhash is not installed" >&2; exit 2; }
command -v taskset >/dev/null || { echo "taskset is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/fernhollow-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
folder=$work/files
mkdir "$folder"
echo "making 200 files of 10 MiB in $folder ..." >&2
head -c $((200 * 10 * 1024 * 1024)) /dev/urandom >"$work/all.bin"
split -b 10M -d -a 3 --additional-suffix=.rar "$work/all.bin" "$folder/movie.part"
cat "$folder"/* "$work/all.bin" >/dev/null  # into the page cache

export FERNHOLLOW_BENCH_FOLDER=$folder FERNHOLLOW_BENCH_BIGFILE=$work/all.bin
cores=$(nproc)

run() {  # run CPULIST FILTER -> JSON on stdout
    # Back into the page cache first: the system may have reclaimed pages since.
    cat "$folder"/* "$work/all.bin" >/dev/null
    taskset -c "$1" "$bench" --benchmark_filter="$2" --benchmark_format=json 2>/dev/null
}

results=$work/results
mkdir "$results"
run 0 'OneBigFile' >"$results/big-1.json"
run "0-$((cores - 1))" 'OneBigFile' >"$results/big-all.json"
run 0 'WorkerCheck' >"$results/worker-1.json"
for c in 2 4 8 "$cores"; do
    ((c <= cores)) || continue
    run "0-$((c - 1))" 'WorkerCheck' >"$results/worker-$c.json"
done
run "0-$((cores - 1))" 'SecondCheck' >"$results/second.json"

# rhash reads with one thread; give it every core all the same, best of three.
rhash_seconds=$(python3 - "$folder" <<'PY'
import glob, subprocess, sys, time
files = sorted(glob.glob(sys.argv[1] + '/*'))
best = None
for _ in range(3):
    subprocess.run(['cat'] + files, check=True, stdout=subprocess.DEVNULL)
    start = time.monotonic()
    subprocess.run(['rhash', '--crc32', '--md5'] + files, check=True, stdout=subprocess.DEVNULL)
    took = time.monotonic() - start
    best = took if best is None else min(best, took)
print(best)
PY
)

python3 - "$results" "$cores" "$rhash_seconds" <<'PY'
import glob, json, os, sys
results, cores, rhash = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
MiB = 1024 * 1024

def bench(name):
    with open(os.path.join(results, name + '.json')) as f:
        data = json.load(f)['benchmarks'][0]
    if data.get('error_occurred'):
        sys.exit(f"{name}: {data.get('error_message')}")
    return data

def rate(name):
    return bench(name)['bytes_per_second'] / MiB

big1, bigall = rate('big-1'), rate('big-all')
w1 = rate('worker-1')
total = 200 * 10 * MiB
print(f"load average before: {os.getloadavg()[0]:.1f} on {cores} cores")
print(f"one file of 2000 MiB, 1 core:      {big1:8.0f} MiB/s")
print(f"one file of 2000 MiB, {cores:2d} cores:    {bigall:8.0f} MiB/s")
print(f"worker, 200 x 10 MiB, 1 core:      {w1:8.0f} MiB/s  ({big1 / w1:.3f} x the one-file time)")
failed = False
def verdict(ok, text):
    global failed
    failed |= not ok
    print(('PASS ' if ok else 'FAIL ') + text)

verdict(total / (w1 * MiB) <= 1.1 * total / (big1 * MiB), 'one core: no longer than 1.1 x one file')
one_file = max(big1, bigall)
best = w1
for path in sorted(glob.glob(os.path.join(results, 'worker-*.json'))):
    c = int(path.rsplit('-', 1)[1].split('.')[0])
    if c == 1:
        continue
    r = rate(f'worker-{c}')
    best = max(best, r)
    need = 0.7 * min(c, 8)
    print(f"worker, 200 x 10 MiB, {c:2d} cores:    {r:8.0f} MiB/s  ({r / one_file:.2f} x the one-file rate)")
    verdict(r / one_file >= need, f'{c} cores: at least {need:.1f} x the one-file rate')
rhash_rate = total / MiB / rhash
print(f"rhash --crc32 --md5:               {rhash_rate:8.0f} MiB/s")
verdict(best > rhash_rate, 'faster than rhash --crc32 --md5')
second = bench('second')
print(f"second check: {second['files_hashed']:.0f} files hashed, {second['bytes_read']:.0f} bytes read,"
      f" {second['real_time']:.1f} ms")
verdict(second['files_hashed'] == 0 and second['bytes_read'] < MiB, 'second check reads no file contents')
sys.exit(1 if failed else 0)
PY
