#!/usr/bin/env bash
# The progress line of check on a terminal: the byte count moves while one large file is
# read, in the table's units, and --no-cache does not announce reading ".sfvdb".
set -euo pipefail
. "$(dirname "$0")/lib.sh"
command -v script >/dev/null || { echo "script is not installed: skipped"; exit 77; }

d=$work/large
mkdir "$d"
truncate -s 2G "$d/big.r00"
echo "big.r00 00000000" >"$d/list.sfv"

# Every state of the line, one a line.
shown=$( (script -qec "$(printf '%q ' "$cli" check --no-cache "$d") >/dev/null" /dev/null || true) |
  tr '\r' '\n' | sed 's/\x1b\[K//g')
inside=$(printf '%s\n' "$shown" | grep -o '^Checking 0 of 1 files, [0-9.]* [KMG]B of 2\.0 GB' | sort -u)
[ "$(printf '%s\n' "$inside" | grep -c .)" -ge 2 ] ||
  fail "the byte count did not move inside the file: $shown"
case $shown in *"Reading SFV database"*) fail "--no-cache announced reading .sfvdb: $shown" ;; esac
case $shown in *"MiB"* | *"GiB"*) fail "units other than the table's: $shown" ;; esac

# With the cache, the step is shown.
shown=$( (script -qec "$(printf '%q ' "$cli" list "$d") >/dev/null" /dev/null || true) | tr '\r' '\n')
case $shown in *"Reading SFV database (.sfvdb)..."*) ;; *) fail "no cache step without --no-cache: $shown" ;; esac

finish
