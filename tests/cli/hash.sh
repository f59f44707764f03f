#!/usr/bin/env bash
# fernhollow-cli hash against rhash (CRC-32) and md5sum (MD5; a PAR volume's from byte 32).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
sample=$(cd "$(dirname "$0")/../../sample/folder" && pwd)

for f in "$sample"/*; do
  run 0 hash "$f"
  crc=$(rhash --crc32 --simple "$f" | awk '{print toupper($1)}')
  if [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = 'PAR\0' ]; then
    md5=$(tail -c +33 "$f" | md5sum | awk '{print $1}')
  else
    md5=$(md5sum "$f" | awk '{print $1}')
  fi
  expect_eq "$out" "$crc  $md5  $f" "hash of ${f##*/}"
done

: > "$work/empty"
run 0 hash "$work/empty"
expect_eq "$out" "00000000  d41d8cd98f00b204e9800998ecf8427e  $work/empty" "empty file"

run 1 hash "$work/missing" "$work/empty"
expect_eq "$out" "00000000  d41d8cd98f00b204e9800998ecf8427e  $work/empty" "goes on after a failure"
case $err in *"$work/missing"*) ;; *) fail "no message names the missing file: $err" ;; esac

# Every usage error is one line on standard error.
for args in "" hash no-such-command "list --bogus"; do
  # shellcheck disable=SC2086
  run 2 $args
  expect_eq "$(wc -l <<<"$err")" 1 "lines of the usage error of [$args]"
done
run 0 --help
run 0 --version
case $out in "fernhollow-cli "*) ;; *) fail "version text: $out" ;; esac
finish
