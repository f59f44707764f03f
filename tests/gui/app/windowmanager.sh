#!/usr/bin/env bash
# The desktop tests whose subject is what a window manager does (which window is active
# after a dialog or the progress window, and so whether keys and menus work), run on a
# real X server with openbox managing the windows. Qt's offscreen platform activates
# nothing by itself, so there they cannot see these faults.
set -euo pipefail
build=$3
for tool in xvfb-run openbox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }
done
tests=$build/tests/test_gui_app
[ -x "$tests" ] || { echo "FAIL: $tests not built" >&2; exit 1; }
export TESTS=$tests
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  trap "kill $wm 2>/dev/null" EXIT
  # openbox owns the screen once it has set its own property on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
  QT_QPA_PLATFORM=xcb "$TESTS" --gtest_filter="Windows.*:WindowManager.*"'
