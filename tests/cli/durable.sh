#!/usr/bin/env bash
# Every file replaced whole is durable under its new name: after the rename of the
# temporary over ".sfvdb", the folder itself is synced (seen by strace, where it runs).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
command -v strace >/dev/null || { echo "strace is not installed: skipped"; exit 77; }
strace -o /dev/null true 2>/dev/null || { echo "tracing is not allowed here: skipped"; exit 77; }

d=$work/folder
mkdir "$d"
printf 'abc' >"$d/a.rar"
echo "a.rar 352441C2" >"$d/a.sfv"
# LeakSanitizer cannot run under a tracer; the sanitizer builds check leaks elsewhere.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
  strace -f -qq -o "$work/trace" -e trace=rename,renameat,renameat2,openat,fsync "$cli" check "$d" >/dev/null
[ -f "$d/.sfvdb" ] || fail "no .sfvdb written"
# The rename, then the folder opened as a directory, then that descriptor synced.
awk -v sfvdb="$d/.sfvdb" '
  /rename/ && index($0, "\"" sfvdb "\"") { renamed = 1; next }
  renamed && /openat\(.*O_DIRECTORY/ { split($0, parts, "= "); fd = parts[length(parts)] + 0; next }
  renamed && fd && $0 ~ "fsync\\(" fd "\\)" { synced = 1 }
  END { exit synced ? 0 : 1 }' "$work/trace" || fail "the folder was not synced after the rename: $(cat "$work/trace")"

finish
