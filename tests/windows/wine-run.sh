#!/usr/bin/env bash
# Runs a Windows program under Wine without install prompts or debug output.
# Without WINEPREFIX set it uses a per-user prefix under /tmp, which Wine
# makes on first use (about 10 s). Programs that open windows need DISPLAY
# (scripts/with-display.sh).
#
#   tests/windows/wine-run.sh program.exe [ARGS...]
set -euo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
# Empty overrides keep Wine from offering to install Mono and Gecko.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64
export WINEPREFIX=${WINEPREFIX:-/tmp/scrivlet-wine-$(id -u)}
exec wine "$@"
