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
echo "install: ok"
