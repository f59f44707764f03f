#!/usr/bin/env bash
# The program on a session bus of its own (ctest runs this under dbus-run-session),
# driven from other processes with gdbus: the objects it shows, GetFileWanted against
# fernhollow-cli, Open, a call answered after a running refresh, the second start's
# hand-over, documents that go with their caller, and a clean end on SIGTERM.
set -euo pipefail
gui=$1
cli=$2
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

service=org.orbelin.Fernhollow
app_path=/org/orbelin/Fernhollow
call() { # object method args...
  local object=$1 method=$2
  shift 2
  gdbus call --session --dest $service --object-path "$object" --method "$method" "$@"
}
app() { local method=$1; shift; call $app_path org.orbelin.Fernhollow.Application.$method "$@"; }
doc() { local object=$1 method=$2; shift 2; call "$object" org.orbelin.Fernhollow.Document.$method "$@"; }

# A folder with two archives that each miss a volume.
gaps=$work/gaps
mkdir "$gaps"
for name in set.part1.rar set.part3.rar old.rar old.r01; do head -c 700 /dev/urandom >"$gaps/$name"; done

"$gui" "$gaps" 2>"$work/stderr" &
pid=$!
gdbus wait --session --timeout 30 $service || fail "the service never appeared"

# The tree shows the application and the document.
tree=$(gdbus introspect --session --dest $service --object-path / --recurse)
grep -q "interface org.orbelin.Fernhollow.Application" <<<"$tree" || fail "no application object"
grep -q "interface org.orbelin.Fernhollow.Document" <<<"$tree" || fail "no document node"

documents=$(app Documents)
grep -q "'$gaps/'" <<<"$documents" || fail "Documents lacks the folder: $documents"
# As introspected, a(so): the folder, then the object.
case $documents in "([('$gaps/', objectpath '/org/orbelin/Fernhollow/Document/"*) ;;
  *) fail "Documents does not answer a(so): $documents" ;; esac
out_type=$(gdbus introspect --session --dest $service --object-path $app_path |
  sed -n 's/.*Documents(out a(\(..\)) documents);.*/\1/p')
[ "$out_type" = so ] || fail "introspected Documents type: $out_type"
document=$(sed -n "s/.*objectpath '\([^']*\)'.*/\1/p" <<<"$documents")
[ -n "$document" ] || fail "no document path in $documents"

# GetFileWanted answers as fernhollow-cli wanted does, name by name, exact case only.
names=(set.part2.rar SET.PART2.RAR old.r00 set.part1.rar old.rar nothing.rar)
expected=$("$cli" wanted "$gaps" "${names[@]}")
for name in "${names[@]}"; do
  want=$(awk -F'\t' -v n="$name" '$1 == n { print $2 }' <<<"$expected")
  got=$(doc "$document" GetFileWanted "$name")
  case $want:$got in
    yes:"(true,)" | no:"(false,)") ;;
    *) fail "GetFileWanted $name: bus says $got, cli says $want" ;;
  esac
done
[ "$(doc "$document" GetFileWanted set.part2.rar)" = "(true,)" ] || fail "the gap is not wanted"

# True names: a volume there under a hex name is not wanted, one gone is.
if command -v par2 >/dev/null; then
  hidden=$work/hidden
  mkdir "$hidden"
  (cd "$hidden"
    for i in 1 2 3; do head -c 30000 /dev/urandom >"show.part$i.rar"; done
    par2 c -q -q -s10000 -r10 show.par2 show.part*.rar >/dev/null
    for f in show.*; do mv "$f" "$(printf '%s' "$f" | md5sum | cut -c1-16)"; done
    rm "$(printf '%s' show.part2.rar | md5sum | cut -c1-16)")
  [ "$(doc "$document" Open "$hidden")" = "(true,)" ] || fail "Open of the hidden folder"
  [ "$(doc "$document" GetFileWanted show.part1.rar)" = "(false,)" ] || fail "a hidden volume is wanted"
  [ "$(doc "$document" GetFileWanted show.part2.rar)" = "(true,)" ] || fail "the missing volume is not wanted"
fi

# Open without the final "/" points the document at the folder and refreshes it; a call
# that arrives while that refresh runs is answered after it, for the new folder.
big=$work/big
mkdir "$big"
(cd "$big" && seq -f 'f%06g.bin' 1 100000 | xargs touch && touch big.part1.rar big.part3.rar)
doc "$document" Open "$big" >"$work/open" &
opener=$!
sleep 0.3
during=$(doc "$document" GetFileWanted big.part2.rar)
wait $opener
[ "$(cat "$work/open")" = "(true,)" ] || fail "Open answered $(cat "$work/open")"
[ "$during" = "(true,)" ] || fail "a call during the refresh was answered before it: $during"
grep -q "'$big/'" <<<"$(app Documents)" || fail "Open did not add the final /"
# What is not a folder that can be listed is refused, and the document keeps its folder.
for bad in /nonexistent/folder /etc/passwd; do
  [ "$(doc "$document" Open "$bad")" = "(false,)" ] || fail "Open took $bad"
done
grep -q "'$big/'" <<<"$(app Documents)" || fail "a refused Open changed the folder"
# A relative path would mean this program's folder, not the caller's: refused.
if doc "$document" Open sample 2>/dev/null; then fail "Open took a relative path"; fi
if app OpenFolder sample 2>/dev/null; then fail "OpenFolder took a relative path"; fi
[ "$(doc "$document" GetFileWanted set.part2.rar)" = "(false,)" ] || fail "still the old folder"

# A second start hands its folder to the running program and ends with status 0; the
# same folder in another spelling activates the open one.
other=$work/other
mkdir "$other"
"$gui" "$other" || fail "the second start failed"
grep -q "'$other/'" <<<"$(app Documents)" || fail "the second start's folder was not opened"
"$gui" "$work/./other/" || fail "the third start failed"
[ "$(app Documents | grep -o "'$other/'" | wc -l)" -eq 1 ] || fail "the folder opened twice"
"$gui" || fail "a second start without a folder failed"
if "$gui" "$work/absent" 2>"$work/absent.err"; then fail "an absent folder was handed over"; fi
grep -q "Cannot open the folder" "$work/absent.err" || fail "no reason given: $(cat "$work/absent.err")"

# A document made for a caller goes when the caller does (gdbus leaves at once).
made=$(app CreateDocument)
path=$(sed -n "s/.*objectpath '\([^']*\)'.*/\1/p" <<<"$made")
[ -n "$path" ] || fail "CreateDocument gave $made"
for _ in $(seq 50); do
  app Documents | grep -q "'$path'" || break
  sleep 0.1
done
app Documents | grep -q "'$path'" && fail "the caller's document outlived the caller"

# SIGTERM (a session ending) closes every folder as Exit does, and the status is 0.
kill -TERM $pid
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not end on SIGTERM"
wait $pid || fail "the program ended with status $?"
pid=
grep -q "running without automation" "$work/stderr" && fail "said it had no bus"
echo "automation: ok"
