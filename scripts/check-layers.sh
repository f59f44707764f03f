#!/usr/bin/env bash
# Fails on any include that runs up a layer or across the Qt line. The layers, from the
# bottom (each may include its own folder and the layers listed for it):
#
#   platform     src/platform
#   checksums    src/checksums     platform
#   model        src/model         platform checksums
#   view-core    src/view/core     platform checksums model
#   tools-core   src/tools/core    platform checksums model view-core
#   view-qt      src/view          the core (the five above)
#   tools-qt     src/tools         the core
#   app          src/app           the core, view-qt, tools-qt
#   cli          src/cli           the core
#
# The core and the command line include no Qt header (<Q...>) and no header generated for
# Qt (a quoted name without a folder: ui_*.h, the bus adaptors); view-qt and tools-qt
# know nothing of each other. With file arguments, only those files are checked.
set -euo pipefail
cd "$(dirname "$0")/.."

core="platform checksums model view-core tools-core"

layer_of() {
  case $1 in
    src/platform/*) echo platform ;;
    src/checksums/*) echo checksums ;;
    src/model/*) echo model ;;
    src/view/core/*) echo view-core ;;
    src/tools/core/*) echo tools-core ;;
    src/view/*) echo view-qt ;;
    src/tools/*) echo tools-qt ;;
    src/app/*) echo app ;;
    src/cli/*) echo cli ;;
    *) echo none ;;
  esac
}

allowed_for() {
  case $1 in
    platform) echo "platform" ;;
    checksums) echo "platform checksums" ;;
    model) echo "platform checksums model" ;;
    view-core) echo "platform checksums model view-core" ;;
    tools-core) echo "platform checksums model view-core tools-core" ;;
    view-qt) echo "$core view-qt" ;;
    tools-qt) echo "$core tools-qt" ;;
    app) echo "$core view-qt tools-qt app" ;;
    cli) echo "$core cli" ;;
  esac
}

qt_side() { case $1 in view-qt | tools-qt | app) return 0 ;; *) return 1 ;; esac }

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'src/*.h' 'src/*.cpp')
fi

failures=0
fail() {
  echo "$1: $2" >&2
  failures=$((failures + 1))
}

for file in "${files[@]}"; do
  layer=$(layer_of "$file")
  [ "$layer" = none ] && continue
  allowed=" $(allowed_for "$layer") "
  while IFS=: read -r line text; do
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z]*)[/\>] ]]; then
      qt_side "$layer" || fail "$file:$line" "$layer includes the Qt header <${BASH_REMATCH[1]}>"
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]]; then
      included=${BASH_REMATCH[1]}
      if [[ $included != */* ]]; then
        qt_side "$layer" || fail "$file:$line" "$layer includes the generated header \"$included\""
        continue
      fi
      target=$(layer_of "src/$included")
      if [ "$target" = none ]; then
        fail "$file:$line" "\"$included\" is in no layer"
      elif [[ $allowed != *" $target "* ]]; then
        fail "$file:$line" "$layer includes \"$included\" of $target (it may include:$allowed)"
      fi
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done

if [ "$failures" -ne 0 ]; then
  echo "check-layers: $failures include(s) across the layers" >&2
  exit 1
fi
echo "check-layers: every include stays in its layer or below"
