#!/usr/bin/env bash
# Installs what is missing, builds, and shows a folder (the bundled sample when none
# is given): in the desktop program when there is a display, else with the CLI.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$root/sample/folder}
# A relative FOLDER is the caller's, not the repository's.
case $folder in /*) ;; *) folder=$PWD/$folder ;; esac
cd "$root"
scripts/deps.sh
# Only the two programs: the tests are not needed to show a folder.
scripts/build.sh default --target fernhollow fernhollow-cli >/dev/null
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/default/src/app/fernhollow "$folder"
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): the folder as fernhollow-cli shows it." >&2
echo "To see the window: run this on a desktop, under 'xvfb-run -a', or take a picture with" >&2
echo "  QT_QPA_PLATFORM=offscreen build/default/src/app/fernhollow --screenshot shot.png '$folder'" >&2
# Status 1 is an answer (the folder has a problem; the sample has a damaged volume);
# a folder that cannot be listed (2) or a crash fails the script.
build/default/fernhollow-cli check --existing --missing "$folder" || [ $? -eq 1 ]
