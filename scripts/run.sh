#!/usr/bin/env bash
# Installs what is missing, builds, and shows a folder (the bundled sample when none
# is given) with the most complete front end there is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$root/sample/folder}
# A relative FOLDER is the caller's, not the repository's.
case $folder in /*) ;; *) folder=$PWD/$folder ;; esac
cd "$root"
scripts/deps.sh
scripts/build.sh default >/dev/null
# Status 1 is an answer (the folder has a problem; the sample has a damaged volume);
# a folder that cannot be listed (2) or a crash fails the script.
build/default/fernhollow-cli check --existing --missing "$folder" || [ $? -eq 1 ]
