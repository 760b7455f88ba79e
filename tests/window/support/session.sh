# SPDX-License-Identifier: MIT
# Sourced first by every window test: runs the test again inside a screen of its own
# (1280x1024 under Xvfb) unless it already is in one.
if [ -z "${TUVAK_IN_XVFB:-}" ]; then
  export TUVAK_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

# A scratch folder, removed at exit after the game ($pid) and the window manager ($wm) the
# test started, if any, are stopped.
work=$(mktemp -d)
pid=
wm=
cleanup() { kill $pid $wm 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# Windows among others, as on a desktop.
start_window_manager() {
  openbox > /dev/null 2>&1 &
  wm=$!
  sleep 1
}

# A key pressed as a player does, then a pause (0.6 s: a menu entry's glide takes 25 retraces).
press() {
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
  sleep "${2:-0.6}"
}
