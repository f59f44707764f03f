#!/usr/bin/env bash
# Copies the PAR2 sample folder to DEST and hides every name, as download folders often
# come: each file, volumes and .par2 files alike, renamed to the first 16 hex digits of the
# MD5 of its name, with no extension. Fernhollow lists such a folder under its true names,
# and `fernhollow-cli rename DEST` gives them back.
set -euo pipefail
dest=${1:?usage: $0 DEST}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dest"
cp -p "$here"/par2/* "$dest"/
cd "$dest"
for name in movie.*; do
  mv -n -- "$name" "$(printf '%s' "$name" | md5sum | cut -c1-16)"
done
ls
