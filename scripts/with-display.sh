#!/usr/bin/env bash
# Runs a command on a fresh Xvfb display with the openbox window manager,
# then stops both. Usage: with-display.sh COMMAND [ARGS...]
set -euo pipefail

exec 3< <(true)
tmp=$(mktemp -d)
trap 'kill ${wm_pid:-} ${xvfb_pid:-} 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$tmp"' EXIT

Xvfb -displayfd 5 -screen 0 1600x1200x24 -nolisten tcp 5>"$tmp/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$tmp/display" ]] && break
  sleep 0.05
done
[[ -s "$tmp/display" ]] || { echo "with-display: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$tmp/display")"

if [[ "${SCRIVLET_NO_WM:-0}" != 1 ]]; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi

# No session bus of the caller's: a test that wants one starts its own.
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$tmp"

"$@"
