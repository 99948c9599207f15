#!/usr/bin/env bash
# Runs a Windows program under Wine, headless, in the Wine prefix kept beside the Windows
# libraries (${VEDARY_WINDOWS_DEPS:-$HOME/.cache/vedary-windows}/wine); made on first use.
# The Windows build uses it as CMake's cross-compiling emulator, for its build-time tools and
# its tests.
set -euo pipefail
deps=${VEDARY_WINDOWS_DEPS:-$HOME/.cache/vedary-windows}
export WINEPREFIX=${WINEPREFIX:-$deps/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing here needs .NET or an HTML engine, and nothing is downloaded.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    # Several programs may start at once; one of them makes the prefix.
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$wine" wineboot --init >/dev/null 2>&1 || true
        /usr/lib/wine/wineserver -w || true
    fi
    flock -u 9
    exec 9>&-
fi
exec "$wine" "$@"
