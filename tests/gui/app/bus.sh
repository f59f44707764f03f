#!/usr/bin/env bash
# The desktop tests that need a session bus, on the one ctest runs this script under
# (dbus-run-session): a second start's hand-over with its options and while a message
# box is open, and the desktop notifications, against a notification service the tests
# play themselves.
set -euo pipefail
build=$3
tests=$build/tests/test_gui_app
[ -x "$tests" ] || { echo "FAIL: $tests not built" >&2; exit 1; }
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "SKIP: no session bus"; exit 77; }
FERNHOLLOW_TEST_SESSION_BUS=$DBUS_SESSION_BUS_ADDRESS exec "$tests" --gtest_filter='Bus.*'
