#!/usr/bin/env bash
# cmake --install puts the programs, the desktop entry, the icon, the bus's service file
# and the README where a desktop looks for them; the entry and the service name the
# installed program.
set -euo pipefail
build=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/fernhollow bin/fernhollow-cli \
    share/applications/org.orbelin.Fernhollow.desktop \
    share/icons/hicolor/scalable/apps/org.orbelin.Fernhollow.svg \
    share/dbus-1/services/org.orbelin.Fernhollow.service \
    share/doc/fernhollow/README.md; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/fernhollow" ] || fail "fernhollow is not executable"

entry=$prefix/share/applications/org.orbelin.Fernhollow.desktop
grep -qx 'MimeType=inode/directory;' "$entry" || fail "the entry does not offer folders"
grep -qx 'Exec=fernhollow %f' "$entry" || fail "the entry starts something else"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
else
  echo "desktop-file-validate not installed: entry not validated"
fi
service=$prefix/share/dbus-1/services/org.orbelin.Fernhollow.service
grep -qx 'Name=org.orbelin.Fernhollow' "$service" || fail "service file names another service"
grep -q '^Exec=/.*/fernhollow --automation$' "$service" || fail "service file: $(cat "$service")"
"$prefix/bin/fernhollow" --version | grep -q '^Fernhollow ' || fail "the installed program does not run"

# The bus starts the installed program through its service file when a caller asks for
# the name; with its caller's document gone, the program ends by itself.
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
XDG_DATA_DIRS=$prefix/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share} \
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} dbus-run-session -- bash -c '
    set -e
    made=$(gdbus call --session --dest org.orbelin.Fernhollow \
      --object-path /org/orbelin/Fernhollow --method org.orbelin.Fernhollow.Application.CreateDocument)
    case $made in *"/org/orbelin/Fernhollow/Document/"*) ;; *) echo "activation gave: $made" >&2; exit 1 ;; esac
    for _ in $(seq 100); do
      gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.orbelin.Fernhollow | grep -q false && exit 0
      sleep 0.1
    done
    echo "the activated program did not end" >&2
    exit 1' || fail "activation by the bus"
echo "install: ok"
