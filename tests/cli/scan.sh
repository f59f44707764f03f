#!/usr/bin/env bash
# fernhollow-cli scan over a tree: a clean folder, one a PAR2 set can repair, a broken one
# (a damaged volume), an incomplete one (a volume missing) and a nested one; the verdicts from .sfvdb and from the checks, the repair, the formats,
# --depth, and links that lead out of the tree or back into it.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
command -v par2 >/dev/null || { echo "par2 is not installed: skipped"; exit 77; }

# sfv_folder DIR: three volumes and an SFV file of them.
sfv_folder() {
  mkdir -p "$1"
  for i in 1 2 3; do head -c 20000 /dev/urandom >"$1/movie.part$i.rar"; done
  (cd "$1" && python3 -c '
import sys, zlib
for name in sys.argv[1:]:
    print(name, "%08X" % zlib.crc32(open(name, "rb").read()))' movie.part*.rar >movie.sfv)
}

root=$work/tree
sfv_folder "$root/clean"
sfv_folder "$root/broken"
printf 'damage' | dd of="$root/broken/movie.part2.rar" bs=1 seek=1000 conv=notrunc status=none
sfv_folder "$root/incomplete"
rm "$root/incomplete/movie.part2.rar"
sfv_folder "$root/deep/er/nested"
mkdir -p "$root/repairable"
for i in 1 2 3; do head -c 20000 /dev/urandom >"$root/repairable/movie.part$i.rar"; done
(cd "$root/repairable" && par2 c -q -q -r50 movie.par2 movie.part*.rar >/dev/null)
cp "$root/repairable/movie.part2.rar" "$work/part2.orig"
printf 'damage' | dd of="$root/repairable/movie.part2.rar" bs=1 seek=1000 conv=notrunc status=none
mkdir -p "$root/empty/nothing here"
# A folder outside the tree, reached by a link, and a link back to a folder of the tree:
# neither is scanned (the first is out of ROOT, the second is clean once already).
sfv_folder "$work/outside/elsewhere"
rm "$work/outside/elsewhere/movie.part1.rar"
ln -s "$work/outside" "$root/out"
ln -s ../clean "$root/deep/again"
# Results taken within a second of a file's last write prove nothing.
find "$work" -type f -exec touch -d '1 hour ago' {} +

verdicts() { printf '%s\n' "$out" | sed -E 's/^(not checked|[a-z]+) +([^:]*):.*/\1 \2/' | sort; }

# Never checked: every folder is judged from its (absent) .sfvdb.
run 1 scan "$root"
expect_eq "$(verdicts)" "$(printf '%s\n' "not checked $root/broken" "not checked $root/clean" \
  "not checked $root/deep/er/nested" "incomplete $root/incomplete" "not checked $root/repairable" |
  sort)" "scan before checks"

run 1 scan --check "$root"
expect_eq "$(verdicts)" "$(printf '%s\n' "broken $root/broken" "good $root/clean" \
  "good $root/deep/er/nested" "incomplete $root/incomplete" "repairable $root/repairable" |
  sort)" "scan --check"
has_line "good         $root/clean: all 3 files good" "clean line"
has_line "broken       $root/broken: movie: 1 bad (movie.part2.rar: crc bad), no PAR set here can rebuild it" "broken line"
has_line "incomplete   $root/incomplete: movie: 1 missing (movie.part2.rar), no PAR set here can rebuild it" "incomplete line"
has_line "repairable   $root/repairable: movie: 1 bad (movie.part2.rar: md5 bad), the PAR set can rebuild it" "repairable line"
# The same words as check's summary of the folder.
run 1 check "$root/repairable"
case $err in *"movie: 1 bad"*"  bad:         movie.part2.rar (md5 bad)"*"  the PAR set can rebuild it"*) ;;
  *) fail "check's summary of the repairable folder: $err" ;; esac

# Now from .sfvdb alone: the same verdicts without reading a file.
run 1 scan "$root"
expect_eq "$(verdicts)" "$(printf '%s\n' "broken $root/broken" "good $root/clean" \
  "good $root/deep/er/nested" "incomplete $root/incomplete" "repairable $root/repairable" |
  sort)" "scan after the checks"

run 1 scan -f json "$root"
printf '%s' "$out" | python3 -m json.tool >/dev/null || fail "scan -f json is no JSON: $out"
printf '%s' "$out" | python3 -c '
import json, sys
records = {r["folder"].rsplit("/", 1)[1]: r for r in json.load(sys.stdin)}
assert sorted(records) == ["broken", "clean", "incomplete", "nested", "repairable"], records
assert records["broken"]["bad"] == [{"name": "movie.part2.rar", "detail": "crc bad"}], records["broken"]
assert records["broken"]["can_rebuild"] == "no", records["broken"]
assert records["incomplete"]["verdict"] == "incomplete", records["incomplete"]
assert records["incomplete"]["missing"] == [{"name": "movie.part2.rar"}], records["incomplete"]
assert records["incomplete"]["can_rebuild"] == "no", records["incomplete"]
assert records["repairable"]["bad"] == [{"name": "movie.part2.rar", "detail": "md5 bad"}]
assert records["repairable"]["can_rebuild"] == "yes"
assert records["clean"]["verdict"] == "good" and records["clean"]["archives"] == [{"name": "movie"}]
' || fail "scan -f json records: $out"

run 1 scan -f tsv "$root"
expect_eq "$(printf '%s\n' "$out" | head -1)" \
  "$(printf 'Folder\tVerdict\tArchives\tMissing\tBad\tUnreadable\tPending\tCanRebuild\tRebuilt\tSummary')" "tsv header"
case $out in *"$(printf '%s\tincomplete\tmovie\tmovie.part2.rar\t\t\t\tno\t' "$root/incomplete")"*) ;;
  *) fail "tsv line of the incomplete folder: $out" ;; esac

# --depth: ROOT is depth 0; the nested folder is three below it.
run 1 scan --depth 1 "$root"
case $out in *nested*) fail "--depth 1 went down to the nested folder: $out" ;; esac
expect_eq "$(printf '%s\n' "$out" | wc -l)" 4 "folders at depth 1"
run 0 scan --depth 0 "$root"
expect_eq "$out" "" "--depth 0 of a root with no set"
run 1 scan --depth 3 "$root"
case $out in *"$root/deep/er/nested: all 3 files good"*) ;; *) fail "--depth 3: $out" ;; esac

# The repair rebuilds the repairable folder; only the broken and the incomplete one are left.
run 1 scan --repair "$root"
case $out in *"good         $root/repairable: all 14 files good (rebuilt movie.part2.rar)"*) ;;
  *) fail "scan --repair: $out" ;; esac
cmp -s "$root/repairable/movie.part2.rar" "$work/part2.orig" || fail "the rebuilt file differs"
run 1 scan "$root"
expect_eq "$(verdicts)" "$(printf '%s\n' "broken $root/broken" "good $root/clean" \
  "good $root/deep/er/nested" "incomplete $root/incomplete" "good $root/repairable" |
  sort)" "scan after the repair"
rm -r "$root/broken" "$root/incomplete"
run 0 scan "$root"
no_temporaries "$root/repairable" || fail "scan --repair left a temporary file"

# On a terminal, the progress: folders done of folders found, and the bytes checked.
if command -v script >/dev/null; then
  rm "$root/clean/.sfvdb"
  shown=$( (script -qec "$(printf '%q ' "$cli" scan --check "$root") >/dev/null" /dev/null || true) |
    tr '\r' '\n' | sed 's/\x1b\[K//g')
  case $shown in *"Scanning: 3 of 3 folders, 58.6 KB of 58.6 KB checked"*) ;;
    *) fail "scan progress: $shown" ;; esac
fi

# Nothing under the link out of the tree was read or written.
[ ! -e "$work/outside/elsewhere/.sfvdb" ] || fail "the scan wrote into a folder out of ROOT"

# A ROOT that is no folder is a usage error; a root without sets has no lines.
run 2 scan "$work/no such folder"
case $err in "fernhollow-cli: cannot scan $work/no such folder: "*) ;; *) fail "missing root: $err" ;; esac
run 2 scan "$root/clean/movie.sfv"
run 0 scan "$root/empty"
expect_eq "$out" "" "a tree without sets"
run 0 scan -f json "$root/empty"
expect_eq "$out" "[]" "json of a tree without sets"
run 2 scan --depth -1 "$root"

# Ctrl+C stops a scan at a safe point: no folder cut short gets a verdict, nothing is
# left half-written, and the status is 130. Two folders on one disk: one reader at
# a time, so the second waits while the first reads its 4 GiB.
big=$work/big
for f in a b; do
  mkdir -p "$big/$f"
  head -c 5000 /dev/urandom >"$big/$f/x.r00"
  truncate -s 4G "$big/$f/x.r01"
  (cd "$big/$f" && python3 -c '
import zlib
print("x.r00 %08X" % zlib.crc32(open("x.r00", "rb").read()))
print("x.r01 00000000")' >x.sfv)
done
touch -d '1 hour ago' "$big"/*/*
set -m
"$cli" scan --check "$big" >"$work/scan.out" 2>"$work/scan.err" &
pid=$!
opened=
for _ in $(seq 3000); do
  for fd in /proc/"$pid"/fd/*; do
    case $(readlink "$fd" 2>/dev/null) in "$big"/?/x.r01) opened=yes ;; esac
  done
  [ -n "$opened" ] && break
  sleep 0.01
done
[ -n "$opened" ] || fail "the scan never read a large file"
kill -INT "$pid"
set +e
wait "$pid"
status=$?
set -e
set +m
expect_eq "$status" 130 "status after Ctrl+C"
# Neither folder was judged to its end: a stopped judgement says nothing.
expect_eq "$(cat "$work/scan.out")" "" "lines of stopped folders"
no_temporaries "$big/a" && no_temporaries "$big/b" || fail "Ctrl+C left a temporary file"

# A folder that cannot be read is a line of its own, and the status says so.
if [ "$(id -u)" -ne 0 ]; then
  mkdir "$root/locked"
  chmod 000 "$root/locked"
  run 1 scan "$root"
  case $out in *"unreadable   $root/locked: cannot list folder"*) ;; *) fail "unreadable folder: $out" ;; esac
  chmod 755 "$root/locked"
fi

finish
