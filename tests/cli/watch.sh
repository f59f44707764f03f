#!/usr/bin/env bash
# watch: the verdict of each archive at the start, then each change as files are copied
# in, removed or renamed, until Ctrl+C (status 0); a volume copied in is checked without
# anything asked; a folder that cannot be watched is refused (status 2); one that goes
# away ends the watch (status 1).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
# Job control: background runs get SIGINT as a terminal would send it, not ignored.
set -m

start() {
  "$cli" "$@" >"$work/out" 2>"$work/err" &
  pid=$!
}
# wait_for TEXT: until the watch has printed a line holding TEXT (at most 20 s).
wait_for() {
  for _ in $(seq 2000); do
    grep -qF -- "$1" "$work/out" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  fail "no line with [$1]: $(cat "$work/out") / $(cat "$work/err")"
  return 1
}
finish_with() {
  set +e
  wait "$pid"
  status=$?
  set -e
  [ "$status" -eq "$1" ] || fail "status $status, expected $1: $(cat "$work/err")"
}

src=$work/src
mkdir "$src"
for part in rar r00 r01; do head -c 30000 /dev/urandom >"$src/movie.$part"; done
(cd "$src" && cksfv -q movie.rar movie.r00 movie.r01 >movie.sfv 2>/dev/null) ||
  { echo "cksfv is not installed: skipped"; exit 77; }
head -c 100 /dev/urandom >"$work/bad.r01"

d=$work/watched
mkdir "$d"
cp "$src/movie.sfv" "$src/movie.rar" "$src/movie.r00" "$d/"

# The start: one object per line; then a volume copied in is checked and makes it good.
start watch -f json "$d"
wait_for '"archive": "movie", "status": "incomplete", "detail": "1 missing'
cp "$src/movie.r01" "$d/"
wait_for '{"archive": "movie", "status": "good", "detail": ""}'
# Every line is a JSON object of its own.
while IFS= read -r line; do
  case $line in '{"archive": '*'"status": '*'}') ;; *) fail "not a JSON line: $line" ;; esac
done <"$work/out"
# A volume removed, and one put back damaged.
rm "$d/movie.r01"
wait_for '"status": "incomplete", "detail": "1 missing"}'
cp "$work/bad.r01" "$d/movie.r01"
wait_for '"status": "broken"'
kill -INT "$pid"
finish_with 0
[ -z "$(cat "$work/err")" ] || fail "Ctrl+C said something: $(cat "$work/err")"

# The table for people; a file renamed in whole (as a download ends) is checked too.
cp "$src/movie.r01" "$d/.part"
start watch "$d"
wait_for "movie: broken (1 bad)"
mv "$d/.part" "$d/movie.r01"
wait_for "movie: good"
kill -TERM "$pid"
finish_with 0

# tsv: a header, then ARCHIVE, STATUS, DETAIL; the folder going ends the watch.
start watch -f tsv "$d"
wait_for $'movie\tgood\t'
head -1 "$work/out" | grep -qx $'Archive\tStatus\tDetail' || fail "no tsv header: $(head -1 "$work/out")"
mv "$d" "$work/moved"
finish_with 1
grep -q "is gone" "$work/err" || fail "no word of the folder going: $(cat "$work/err")"

# Folders that cannot be watched.
run 2 watch "$work/no-such-folder"
case $err in *"cannot list folder"*) ;; *) fail "no clear error: $err" ;; esac
run 2 watch
finish
