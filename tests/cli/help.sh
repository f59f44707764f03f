#!/usr/bin/env bash
# The help of the program and of each command, the usage errors (one line naming the
# option, status 2), the short options, and the man page and completions listing every
# option that the help lists.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
commands="list check repair wanted requests duplicates select watch hash"

run 0 --help
top=$out
for c in $commands help; do
  grep -Eq "^  $c +[A-Z]" <<<"$top" || fail "--help lists no line for $c: $top"
done
for legend in "Columns:" "Exit statuses:" "Colours"; do
  case $top in *"$legend"*) ;; *) fail "--help has no legend [$legend]" ;; esac
done
run 0 help
expect_eq "$out" "$top" "help is --help"
run 0 -h
expect_eq "$out" "$top" "-h is --help"

for c in $commands; do
  run 0 "$c" --help
  own=$out
  case $own in *"Usage: fernhollow-cli $c "*"Exit status: 0 "*) ;; *) fail "$c --help: $own" ;; esac
  [ "$(head -c 1 <<<"$own")" != "" ] || fail "$c --help starts with nothing"
  run 0 help "$c"
  expect_eq "$out" "$own" "help $c is $c --help"
  # Every long option the help lists is in the man page and in both completions.
  for option in $(grep -Eo -- '--[a-z][a-z0-9-]*' <<<"$own" | sort -u); do
    grep -qF -- "${option//-/\\-}" "$root/docs/fernhollow-cli.1" ||
      fail "the man page does not mention $option of $c"
    for completion in "$root/src/cli/completion/fernhollow-cli.bash" "$root/src/cli/completion/_fernhollow-cli"; do
      grep -qF -- "$option" "$completion" || fail "${completion##*/} does not complete $option of $c"
    done
  done
done
run 0 help check
case $out in *"missing, bad,"*"1 a file is bad or unreadable"*) ;; *) fail "help check says nothing of the summary and statuses: $out" ;; esac

# Usage errors, one of each kind: one line on standard error that names the culprit and
# points at --help, nothing on standard output, status 2.
d=$work/folder
mkdir "$d"
while IFS='|' read -r args says; do
  # shellcheck disable=SC2086
  run 2 $args
  expect_eq "$out" "" "standard output of [$args]"
  expect_eq "$(wc -l <<<"$err")" 1 "lines of the usage error of [$args]"
  case $err in *"$says"*"--help"*) ;; *) fail "usage error of [$args] does not say [$says] and --help: $err" ;; esac
done <<EOF2
|no command given
frobnicate $d|unknown command 'frobnicate'
list|FOLDER is required
list --bogus $d|--bogus
list -x $d|-x
list $d $d|not expected: $d
list --format xml $d|--format: xml not in {table,tsv,json}
list -f|--format
check --color=sometimes $d|--color: sometimes not in
wanted $d|NAME is required
hash --sfv --md5sum $d|--sfv excludes --md5sum
hash|FILE is required
select $d|needs one of --for-delete and --for-request
select --for-delete --for-request $d|--for-delete excludes --for-request
select --for-request --days x $d|--days:
duplicates|FOLDER is required
EOF2
run 2 help frobnicate
case $err in *"unknown command 'frobnicate'"*) ;; *) fail "help of an unknown command: $err" ;; esac

# Short options are the long ones, and combine.
(cd "$d"
  head -c 100 /dev/urandom >x.part1.rar
  head -c 50 /dev/urandom >x.part3.rar)
run 0 list --existing --missing --format tsv "$d"
long=$out
run 0 list -e -m -f tsv "$d"
expect_eq "$out" "$long" "list -e -m -f tsv"
run 0 list -em -ftsv "$d"
expect_eq "$out" "$long" "list -em -ftsv"
run 0 list "$d" --format=tsv --missing --existing
expect_eq "$out" "$long" "options after the folder"
run 0 list -em -f json -f tsv "$d"
expect_eq "$out" "$long" "the last --format given"
run 1 check -n -q -f tsv "$d"
expect_eq "$err" "" "check -q"
[ ! -e "$d/.sfvdb" ] || fail "check -n wrote .sfvdb"
run 0 --version
case $out in "fernhollow-cli "[0-9]*) ;; *) fail "version: $out" ;; esac
# A name that looks like an option, after --.
: >"$d/-e"
(cd "$d" && run 0 hash -- -e && echo "$out" >"$work/hashed" && echo "$failures" >"$work/failures")
failures=$(cat "$work/failures")
expect_eq "$(cat "$work/hashed")" "00000000  d41d8cd98f00b204e9800998ecf8427e  -e" "hash -- -e"
finish
