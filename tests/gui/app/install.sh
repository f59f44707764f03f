#!/usr/bin/env bash
# cmake --install puts the programs, the desktop entry, the AppStream metainfo, the
# icon, the man pages, the bus's service file and the README where a desktop looks for
# them; the entry and the service name the installed program; installing does not make
# the program the default handler of folders.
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
    share/metainfo/org.orbelin.Fernhollow.metainfo.xml \
    share/man/man1/fernhollow.1 share/man/man1/fernhollow-cli.1 \
    share/doc/fernhollow/README.md; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/fernhollow" ] || fail "fernhollow is not executable"

entry=$prefix/share/applications/org.orbelin.Fernhollow.desktop
grep -qx 'Exec=fernhollow %f' "$entry" || fail "the entry starts something else"
# A dock matches the program's windows (WM_CLASS "fernhollow", "Fernhollow") to the entry.
grep -qx 'StartupWMClass=Fernhollow' "$entry" || fail "the entry names no window class"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
metainfo=$prefix/share/metainfo/org.orbelin.Fernhollow.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$work/validate" 2>&1 ||
  fail "appstreamcli refused the metainfo: $(cat "$work/validate")"
grep -q '<launchable type="desktop-id">org.orbelin.Fernhollow.desktop</launchable>' "$metainfo" ||
  fail "the metainfo names no desktop entry"
grep -q '<image>https://.*/sample-folder.png</image>' "$metainfo" || fail "no screenshot"
grep -q '@' "$metainfo" && fail "the metainfo was not filled in"
grep -q '^\.TH FERNHOLLOW 1' "$prefix/share/man/man1/fernhollow.1" ||
  fail "the man page of fernhollow is no man page"

# A folder's default handler stays what it was: the program is installed beside the file
# manager (and with none, it does not become one). Both installs a person makes: into
# their own data folder, and into the system's, each with its desktop database.
query_default() {
  XDG_DATA_HOME=$1 XDG_CONFIG_HOME=$work/xdg-config XDG_DATA_DIRS=$2 XDG_CURRENT_DESKTOP= \
    xdg-mime query default inode/directory
}
mkdir -p "$work/xdg-config" "$work/system/applications"
printf '[Desktop Entry]\nType=Application\nName=Files\nExec=files %%U\nMimeType=inode/directory;\n' \
  >"$work/system/applications/files.desktop"
update-desktop-database "$work/system/applications"
for system in "$work/system" "$work/none"; do
  before=$(query_default "$work/user-data" "$system")
  cmake --install "$build" --prefix "$work/user" >/dev/null
  mkdir -p "$work/user-data"
  rm -rf "$work/user-data/applications"
  cp -r "$work/user/share/applications" "$work/user-data/applications"
  update-desktop-database "$work/user-data/applications"
  after=$(query_default "$work/user-data" "$system")
  [ "$after" = "$before" ] || fail "a user install made $after the folder handler (was: $before)"
  update-desktop-database "$prefix/share/applications"
  after=$(query_default "$work/empty" "$system:$prefix/share")
  [ "$after" = "$before" ] || fail "a system install made $after the folder handler (was: $before)"
  rm -f "$prefix/share/applications/mimeinfo.cache"
done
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
