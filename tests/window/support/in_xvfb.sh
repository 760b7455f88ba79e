# SPDX-License-Identifier: MIT
# Sourced first by every window test: runs the test again inside a screen of its own
# (1280x1024 under Xvfb) unless it already is in one.
if [ -z "${TUVAK_IN_XVFB:-}" ]; then
  export TUVAK_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
