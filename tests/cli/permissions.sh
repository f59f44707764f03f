#!/usr/bin/env bash
# A file that became unreadable after its check keeps its time, so the cache still holds
# its result: check and repair must find that it cannot be opened. Runs the command line
# as another user, since root reads any file; skipped (status 77) when that cannot be done.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
command -v parchive >/dev/null || { echo "parchive is not installed: skipped"; exit 77; }
nobody=65534
if [ "$(id -u)" -ne 0 ] || ! setpriv --reuid=$nobody --regid=$nobody --clear-groups true 2>/dev/null; then
  echo "cannot run as another user: skipped"
  exit 77
fi

# The command line as that user, through the variable run uses.
as_nobody=$work/as-nobody
printf '#!/bin/sh\nexec setpriv --reuid=%s --regid=%s --clear-groups %q "$@"\n' \
  "$nobody" "$nobody" "$cli" >"$as_nobody"
chmod 755 "$as_nobody" "$work"
own_cli=$cli
cli=$as_nobody

d=$work/folder
mkdir "$d"
head -c 70000 /dev/urandom >"$d/a.bin"
head -c 9000 /dev/urandom >"$d/b.bin"
(cd "$d" && parchive a -n 1 set.par a.bin b.bin >/dev/null 2>&1 && cksfv a.bin b.bin >files.sfv 2>/dev/null)
touch -d '2 hours ago' "$d"/*
chown -R $nobody "$d"

run 0 check --existing "$d"
[ -f "$d/.sfvdb" ] || fail "the first check wrote no .sfvdb"
chmod 000 "$d/a.bin"
run 1 check --existing --format tsv "$d"
row=$(printf '%s\n' "$out" | awk -F '\t' '$2 == "a.bin"')
[ "$(printf '%s' "$row" | cut -f5)" = "open error" ] || fail "check: a.bin is not an open error: $out"

# repair finds it unreadable too and rebuilds it; the rebuilt file keeps the permissions
# of the file it replaces, so it is still unreadable, and the repair is not good.
run 1 repair "$d"
case $out in *"Restoring child a.bin using set.p01"*) ;; *) fail "repair: a.bin not rebuilt: $out" ;; esac
case $out in *"No errors found in set"*) fail "repair: the set passed for intact: $out" ;; esac

# A PAR2 set with one volume unreadable, one missing and one damaged: each rebuilt copy is
# verified before it takes the mode of the file it replaces, so the unreadable one is
# reported as unreadable and every one of them is rebuilt; the one with mode 000 stays
# unreadable, so the repair is not good.
if command -v par2 >/dev/null; then
  p=$work/par2
  mkdir "$p"
  for f in m.rar m.r00 m.r01 m.r02; do head -c 40000 /dev/urandom >"$p/$f"; done
  (cd "$p" && par2 c -q -q -s4096 -r60 m.par2 m.rar m.r00 m.r01 m.r02 >/dev/null)
  cp "$p/m.r01" "$work/m.r01" && cp "$p/m.r02" "$work/m.r02"
  touch -d '2 hours ago' "$p"/*
  chown -R $nobody "$p"
  run 0 check "$p"
  chmod 000 "$p/m.rar"
  rm "$p/m.r01"
  printf 'x' | dd of="$p/m.r02" bs=1 seek=5000 conv=notrunc 2>/dev/null
  run 1 repair "$p"
  case $out in *"Couldn't read m.rar. Cause: Permission denied"*) ;;
    *) fail "par2: the unreadable volume is not named: $out" ;; esac
  case $out in *"does not match its MD5"*) fail "par2: a rebuilt file failed: $out" ;; esac
  case $out in *"Restored set"*) ;; *) fail "par2: not restored: $out" ;; esac
  cmp -s "$p/m.r01" "$work/m.r01" && cmp -s "$p/m.r02" "$work/m.r02" ||
    fail "par2: the missing and damaged volumes are not rebuilt"
  [ "$(stat -c %a "$p/m.rar")" = 0 ] || fail "par2: the rebuilt m.rar lost its mode"
fi

cli=$own_cli
finish
