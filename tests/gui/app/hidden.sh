#!/usr/bin/env bash
# Started by the bus (--automation) the program keeps its main window hidden and ends
# by itself once the last document made for a caller is gone.
set -euo pipefail
gui=$1
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL $pid 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

"$gui" --automation &
pid=$!
gdbus wait --session --timeout 30 org.orbelin.Fernhollow || fail "the service never appeared"
kill -0 $pid || fail "ended before it was used"
gdbus call --session --dest org.orbelin.Fernhollow --object-path /org/orbelin/Fernhollow \
  --method org.orbelin.Fernhollow.Application.CreateDocument >/dev/null
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "still running with no caller's document left"
wait $pid || fail "ended with status $?"
pid=
echo "hidden: ok"
