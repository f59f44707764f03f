#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the sources under src/ and the
# headers they include from there, on the default preset's compile commands (configured
# when missing; the Qt code's generated headers must exist, so build it first). Fails on
# any finding. With file arguments, only those sources.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
[ -f build/default/compile_commands.json ] || cmake --preset default >/dev/null
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'src/*.cpp')
fi
run-clang-tidy -p build/default -j "$(nproc)" -quiet -header-filter="^$root/src/" \
  "${files[@]/#/$root/}" >build/default/clang-tidy.log 2>&1 || {
  sed 's/\x1b\[[0-9;]*m//g' build/default/clang-tidy.log | grep -E '(warning|error):' | sort -u >&2
  echo "clang-tidy: findings above (whole output: build/default/clang-tidy.log)" >&2
  exit 1
}
echo "clang-tidy: no findings in ${#files[@]} sources"
