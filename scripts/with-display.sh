#!/usr/bin/env bash
# Runs a command on a fresh Xvfb display with the openbox window manager,
# then stops both. Usage: with-display.sh COMMAND [ARGS...]
set -euo pipefail

exec 3< <(true)
tmp=$(mktemp -d)
finish() {
  # A window manager that went away during the run explains failures that
  # would otherwise read as the program's.
  if [[ -n "${wm_pid:-}" && "${wm_up:-0}" == 1 ]] && ! kill -0 "$wm_pid" 2>/dev/null; then
    echo "with-display: openbox ended during the run:" >&2
    cat "$tmp/openbox.log" >&2
  fi
  kill ${wm_pid:-} ${xvfb_pid:-} 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap finish EXIT

Xvfb -displayfd 5 -screen 0 1600x1200x24 -nolisten tcp 5>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$tmp/display" ]] && break
  sleep 0.05
done
[[ -s "$tmp/display" ]] || { echo "with-display: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$tmp/display")"

if [[ "${SCRIVLET_NO_WM:-0}" != 1 ]]; then
  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  wm_pid=$!
  # A loaded machine can take seconds to start it; the tests that follow
  # need it, so a window manager that never came up ends the run here.
  wm_up=0
  for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && { wm_up=1; break; }
    kill -0 $wm_pid 2>/dev/null || break
    sleep 0.05
  done
  if ((!wm_up)); then
    echo "with-display: openbox did not start on $DISPLAY:" >&2
    cat "$tmp/openbox.log" >&2
    # Whether the X server it was given is still there, and what it said.
    if kill -0 "$xvfb_pid" 2>/dev/null; then echo "with-display: Xvfb is running" >&2
    else echo "with-display: Xvfb has ended" >&2; fi
    cat "$tmp/xvfb.log" >&2
    exit 1
  fi
fi

# No session bus of the caller's: a test that wants one starts its own.
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$tmp"

"$@"
