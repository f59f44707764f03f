#!/usr/bin/env bash
# fernhollow-cli against par2cmdline-turbo and Debian's par2 (par2cmdline), side by side in
# one run, on the same cores: the repair of a PAR2 set of FILES files (about 1 GB in all)
# with REDUNDANCY percent of recovery data, two files deleted and one damaged in one place,
# once for each block count in BLOCKS (2000 blocks: 203 rebuilt; 8000: 809), each tool on
# its own copy; and the verify of the intact set (our `check --no-cache` against `par2 v`).
# Our repair figure includes the check of every file (repair checks first, as par2 r
# verifies first). Afterwards the rebuilt files must equal the originals and par2 v must
# find our copy intact. Every tool starts with its copy in the page cache; each figure is
# the best of REPEAT runs.
#
# usage: bench/repair-vs-par2.sh [BUILD-DIR]
#   BUILD-DIR defaults to build/release (scripts/build.sh release)
#   CORES (5): how many cores every tool runs on (taskset; turbo gets -t and -T)
#   FIRST_CORE (0): the first of them, so that benchmarks side by side take cores of their own
#   FILES (20), MIB (a file's size, 50), REDUNDANCY (12), BLOCKS ("2000 8000"), REPEAT (3)
#   TURBO: a par2cmdline-turbo binary to use. Without it, build-turbo.sh builds one from
#   its tarball into $TMPDIR: the script is looked for in $FERNHOLLOW_PEERS, then in
#   shared/peers/ beside the repository or one of the folders above it. When there is
#   none, or the build fails, turbo is left out with a message.
#   PAR2=0 leaves Debian's par2 out (it takes a minute or more at 8000 blocks).
# The files go to a temporary folder under $TMPDIR (about 5 GB), removed at the end.
# Exit status 1 when a target is missed: repair and verify at least as fast as turbo.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build/release}" && pwd)
cli=$build/fernhollow-cli
cores=${CORES:-5}
files=${FILES:-20}
mib=${MIB:-50}
redundancy=${REDUNDANCY:-12}
blocks_list=${BLOCKS:-2000 8000}
repeat=${REPEAT:-3}
[ -x "$cli" ] || { echo "missing $cli: build the release preset first" >&2; exit 2; }
command -v taskset >/dev/null || { echo "taskset is not installed" >&2; exit 2; }
first_core=${FIRST_CORE:-0}
((cores <= $(nproc))) || cores=$(nproc)
((first_core + cores <= $(nproc))) || first_core=$(($(nproc) - cores))
pin=(taskset -c "$first_core-$((first_core + cores - 1))")

work=$(mktemp -d "${TMPDIR:-/tmp}/fernhollow-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

find_turbo() {
  if [ -n "${TURBO:-}" ]; then
    [ -x "$TURBO" ] && { echo "$TURBO"; return; }
    echo "TURBO=$TURBO is not an executable" >&2
    return
  fi
  local script="" dir
  if [ -n "${FERNHOLLOW_PEERS:-}" ] && [ -f "$FERNHOLLOW_PEERS/build-turbo.sh" ]; then
    script=$FERNHOLLOW_PEERS/build-turbo.sh
  else
    dir=$repo
    for _ in 1 2 3; do
      dir=$(dirname "$dir")
      if [ -f "$dir/shared/peers/build-turbo.sh" ]; then
        script=$dir/shared/peers/build-turbo.sh
        break
      fi
    done
  fi
  if [ -z "$script" ]; then
    echo "par2cmdline-turbo left out: no build-turbo.sh (set TURBO or FERNHOLLOW_PEERS)" >&2
    return
  fi
  echo "building par2cmdline-turbo with $script ..." >&2
  bash "$script" "${TMPDIR:-/tmp}/par2cmdline-turbo" 2>"$work/turbo-build.log" | tail -1 ||
    { echo "par2cmdline-turbo left out: its build failed:" >&2; tail -5 "$work/turbo-build.log" >&2; }
}
turbo=$(find_turbo)
[ -n "$turbo" ] && [ -x "$turbo" ] || turbo=""
par2=""
if [ "${PAR2:-1}" != 0 ]; then
  if command -v par2 >/dev/null; then par2=$(command -v par2); else echo "Debian's par2 left out: not installed" >&2; fi
fi
maker=${turbo:-$par2}
[ -n "$maker" ] || { echo "neither par2 nor par2cmdline-turbo: nothing makes the sets" >&2; exit 2; }

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
# Read once just before a tool runs, so that every tool starts from the page cache
# whatever else the machine did meanwhile.
warm() { cat "$1"/* >/dev/null; }

echo "making $files files of $mib MiB..." >&2
mkdir "$work/data"
names=()
for i in $(seq -w 1 "$files"); do
  head -c $((mib << 20)) /dev/urandom >"$work/data/f$i.bin"
  names+=("f$i.bin")
done
(cd "$work/data" && md5sum "${names[@]}" >"$work/originals.md5")

failed=0
results=()
verdict() {  # verdict OK TEXT
  if [ "$1" = 1 ]; then results+=("PASS $2"); else results+=("FAIL $2"); failed=1; fi
}
faster_or_equal() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }' && echo 1 || echo 0; }

# time_tool LABEL DIR COMMAND...: best of REPEAT runs, each on a fresh copy of DIR's source
# in $work/run; prints the seconds. The last copy stays for the checks.
best_of() {
  local source=$1 log=$2 best="" start status
  shift 2
  for ((r = 0; r < repeat; ++r)); do
    rm -rf "$work/run"
    cp -a "$source" "$work/run"
    sync
    warm "$work/run"
    start=$(now)
    status=0
    (cd "$work/run" && "$@") >"$log" 2>&1 || status=$?
    local took
    took=$(seconds "$start" "$(now)")
    if [ "$status" -ne 0 ]; then
      cat "$log" >&2
      echo "failed ($status): $*" >&2
      return 1
    fi
    best=$(min "$best" "$took")
  done
  echo "$best"
}

check_rebuilt() {  # check_rebuilt WHO
  (cd "$work/run" && md5sum --quiet -c "$work/originals.md5") ||
    { echo "$1: the rebuilt files differ from the originals" >&2; exit 1; }
}

printf '%-44s %9s %9s %9s %12s\n' "figure ($cores cores, page cache)" "ours" "turbo" "par2" "turbo/ours" >"$work/table"

for blocks in $blocks_list; do
  echo "making a set of $blocks blocks, $redundancy% redundancy..." >&2
  set_dir=$work/set-$blocks
  cp -a "$work/data" "$set_dir"
  (cd "$set_dir" && "$maker" c -q -q -b"$blocks" -r"$redundancy" set.par2 "${names[@]}" >/dev/null)
  if [ "$blocks" = "${blocks_list%% *}" ]; then
    # The intact set: verify.
    echo "verify, intact set..." >&2
    ours=$(best_of "$set_dir" "$work/ours.log" "${pin[@]}" "$cli" check --no-cache -q .)
    theirs=""; debian=""
    [ -z "$turbo" ] || theirs=$(best_of "$set_dir" "$work/turbo.log" "${pin[@]}" "$turbo" v -q -q -t"$cores" -T"$cores" set.par2)
    [ -z "$par2" ] || debian=$(best_of "$set_dir" "$work/par2.log" "${pin[@]}" "$par2" v -q -q set.par2)
    printf '%-44s %9s %9s %9s %12s\n' "verify intact set, $blocks blocks" "$ours" "${theirs:--}" \
      "${debian:--}" "$([ -n "$theirs" ] && ratio "$theirs" "$ours" || echo -)" >>"$work/table"
    [ -z "${FIGURES:-}" ] || [ -z "$theirs" ] || printf 'verify intact PAR2 set, %s blocks\t%s s\tturbo v -t%s -T%s %s s\t%s\tat least 1\n' \
      "$blocks" "$ours" "$cores" "$cores" "$theirs" "$(ratio "$theirs" "$ours")" >>"$FIGURES"
    [ -z "$theirs" ] || verdict "$(faster_or_equal "$ours" "$theirs")" "verify at least as fast as turbo -t$cores -T$cores"
  fi
  rm "$set_dir/f03.bin" "$set_dir/f12.bin"
  printf 'damage' | dd of="$set_dir/f07.bin" bs=1 seek=$(((mib << 20) / 2)) conv=notrunc status=none

  echo "repair, $blocks blocks: fernhollow-cli..." >&2
  ours=$(best_of "$set_dir" "$work/ours.log" "${pin[@]}" "$cli" repair --no-cache .)
  check_rebuilt fernhollow-cli
  if [ -n "$maker" ]; then
    (cd "$work/run" && "$maker" v -q -q set.par2 >/dev/null) ||
      { echo "par2 v does not find our repaired copy intact" >&2; exit 1; }
  fi
  theirs=""; debian=""
  if [ -n "$turbo" ]; then
    echo "repair, $blocks blocks: turbo..." >&2
    theirs=$(best_of "$set_dir" "$work/turbo.log" "${pin[@]}" "$turbo" r -q -q -t"$cores" -T"$cores" set.par2)
    check_rebuilt turbo
  fi
  if [ -n "$par2" ]; then
    echo "repair, $blocks blocks: par2..." >&2
    debian=$(repeat=1 best_of "$set_dir" "$work/par2.log" "${pin[@]}" "$par2" r -q -q set.par2)
    check_rebuilt par2
  fi
  lost=$( (cd "$set_dir" && "$maker" v set.par2 2>/dev/null || true) | grep -oE 'You need [0-9]+ more recovery blocks|[0-9]+ recovery blocks will be used' | grep -oE '[0-9]+' | head -1)
  printf '%-44s %9s %9s %9s %12s\n' "repair, $blocks blocks (${lost:-?} rebuilt)" "$ours" "${theirs:--}" \
    "${debian:--}" "$([ -n "$theirs" ] && ratio "$theirs" "$ours" || echo -)" >>"$work/table"
  [ -z "${FIGURES:-}" ] || [ -z "$theirs" ] || printf 'PAR2 repair, %s blocks, %s rebuilt\t%s s\tturbo r %s s\t%s\tat least 1\n' \
    "$blocks" "${lost:-?}" "$ours" "$theirs" "$(ratio "$theirs" "$ours")" >>"$FIGURES"
  [ -z "$theirs" ] || verdict "$(faster_or_equal "$ours" "$theirs")" "repair at $blocks blocks at least as fast as turbo -t$cores -T$cores"
  rm -rf "$set_dir" "$work/run"
done

echo "set: $files files of $mib MiB, $redundancy% redundancy; two files deleted, one damaged; best of $repeat"
cat "$work/table"
for line in "${results[@]}"; do echo "$line"; done
exit $failed
