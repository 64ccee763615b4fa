# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that run Windows programs under Wine: `wine_session BUILD_DIR` keeps
# Wine's own Windows in the build tree (nothing of the user's home is touched), makes it once
# with no other Wine program running, and holds one Wine server until `wine_session_end`
# (which the calling script puts in its exit trap).
# Without this, the first programs to start (the build lists tests in parallel) race to make
# the prefix, and a server that quits whenever its last program has ended can go away under a
# program that is just starting ("wine client error:0: recvmsg: Connection reset by peer").
wine_session() {
  export WINEPREFIX="$1/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  local server=/usr/lib/wine/wineserver64
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
    "$server" -w
  fi
  "$server" -p || true  # one may be running already for this prefix
  # The first program of a session starts Wine's own services, which then live as long as the
  # server: started here, they hold no pipe of a later program open (a test list read by CMake).
  /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
}
wine_session_end() {
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true
}
