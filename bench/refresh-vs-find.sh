#!/usr/bin/env bash
# Full and quick refresh of a folder of ARCHIVES archives of 106 files each (1010: 107,060
# files) against `find -maxdepth 1 -printf` on the same folder, side by side in one run.
# The full refresh may take at most LIMIT (2) times as long.
#
# usage: bench/refresh-vs-find.sh [path to fernhollow_bench] [folder to build or reuse]
#   CORES, FIRST_CORE: when either is set, everything runs on cores FIRST_CORE (0) to
#   FIRST_CORE + CORES (5) - 1, so that runs beside other work on the machine stay apart.
set -euo pipefail
bench=${1:-build/release/bench/fernhollow_bench}
folder=${2:-}
if [[ ! -x $bench ]]; then
    echo "no benchmark program at $bench (cmake --preset release && cmake --build --preset release)" >&2
    exit 2
fi
pin=()
if [[ -n ${CORES:-} || -n ${FIRST_CORE:-} ]]; then
    first=${FIRST_CORE:-0}
    pin=(taskset -c "$first-$((first + ${CORES:-5} - 1))")
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
FERNHOLLOW_BENCH_ARCHIVES=${ARCHIVES:-1010} FERNHOLLOW_BENCH_FOLDER=$folder "${pin[@]}" "$bench" --benchmark_filter='^(FindPrintf|FirstRefresh|FullRefresh|QuickRefresh)/' \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$out"
python3 - "$out" "${LIMIT:-2}" <<'PY'
import json, os, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {r["run_name"].split("/")[0]: r["real_time"] for r in runs if r.get("aggregate_name") == "median"}
find = median["FindPrintf"]
for name in ("FindPrintf", "FirstRefresh", "FullRefresh", "QuickRefresh"):
    print(f"{name:13} {median[name]:8.1f} ms  {median[name] / find:4.2f} x find")
limit = float(sys.argv[2])
ratio = median["FullRefresh"] / find
figures = os.environ.get("FIGURES")
if figures:
    files = next((f"{int(r['files']):,}" for r in runs if "files" in r), "?")
    with open(figures, "a") as out:
        for name, text in (("FirstRefresh", "first refresh"), ("FullRefresh", "full refresh")):
            target = "at least 0.5" if name == "FullRefresh" else "-"
            out.write(f"{text} of {files} files\t{median[name]:.0f} ms\tfind -printf {find:.0f} ms\t"
                      f"{find / median[name]:.2f}\t{target}\n")
print(f"full refresh / find = {ratio:.2f} (limit {limit:g})")
sys.exit(0 if ratio <= limit else 1)
PY
