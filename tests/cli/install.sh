#!/usr/bin/env bash
# What `cmake --install` puts in place: the man page renders and man finds it; the bash
# completion loads and completes commands, options, formats and folders.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=$(dirname "$cli")
[ -f "$build/cmake_install.cmake" ] || { echo "SKIP: $build is no build folder"; exit 77; }
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
[ -x "$prefix/bin/fernhollow-cli" ] || fail "no program installed"

page=$prefix/share/man/man1/fernhollow-cli.1
if command -v man >/dev/null; then
  text=$(MANWIDTH=80 man -l "$page" 2>"$work/man-stderr") || fail "man -l failed: $(cat "$work/man-stderr")"
  case $text in *"FERNHOLLOW-CLI(1)"*"EXIT STATUS"*) ;; *) fail "the man page does not render: $text" ;; esac
  expect_eq "$(cat "$work/man-stderr")" "" "man's warnings"
  expect_eq "$(MANPATH=$prefix/share/man man -w fernhollow-cli 2>&1)" "$page" "man finds the page"
fi

# complete WORDS...: what the completion offers for the last word.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _fernhollow_cli fernhollow-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
completion=$prefix/share/bash-completion/completions/fernhollow-cli
[ -f "$prefix/share/zsh/site-functions/_fernhollow-cli" ] || fail "no zsh completion installed"
# shellcheck disable=SC1090
. "$completion" || fail "the bash completion does not load"
complete -p fernhollow-cli >/dev/null 2>&1 || fail "the bash completion registers nothing"
expect_eq "$(complete_words fernhollow-cli re)" "rename repair requests " "commands"
expect_eq "$(complete_words fernhollow-cli check --no)" "--no-cache " "options"
expect_eq "$(complete_words fernhollow-cli list -f j)" "json " "formats"
mkdir -p "$work/folders/show" "$work/folders/shop"
: >"$work/folders/shoe.txt"
expect_eq "$(cd "$work/folders" && complete_words fernhollow-cli check sho)" "shop show " "folders"
expect_eq "$(cd "$work/folders" && complete_words fernhollow-cli hash sho)" "shoe.txt shop show " "files"
finish
