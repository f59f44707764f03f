# Shared helpers of the black-box CLI tests: source it, then call the checks.
# A status above 128 is a crash and is never taken for an ordinary refusal.

cli=${1:?usage: $0 PATH-TO-fernhollow-cli}
failures=0
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run EXPECTED-STATUS ARGS...: runs the CLI, keeps stdout in $out and stderr in $err.
run() {
  local expected=$1
  shift
  set +e
  out=$("$cli" "$@" 2>"$work/stderr")
  status=$?
  set -e
  err=$(cat "$work/stderr")
  if [ "$status" -gt 128 ]; then
    fail "fernhollow-cli $* crashed (status $status): $err"
  elif [ "$status" -ne "$expected" ]; then
    fail "fernhollow-cli $* gave status $status, expected $expected: $err"
  fi
}

expect_eq() {
  if [ "$1" != "$2" ]; then
    fail "$3: expected [$2], got [$1]"
  fi
}

# has_line LINE WHAT: the last run's stdout holds LINE as a whole line.
has_line() { case $'\n'"$out"$'\n' in *$'\n'"$1"$'\n'*) ;; *) fail "$2: no line [$1] in: $out" ;; esac; }

# no_temporaries DIR: no temporary file of ours is left in DIR.
no_temporaries() { [ -z "$(find "$1" -maxdepth 1 -name '.fernhollow-tmp-*')" ]; }

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
