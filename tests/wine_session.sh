#!/usr/bin/env bash
# Starts or stops the one Wine server that the Windows suite shares, in a
# throwaway prefix: wine_session.sh start|stop WINE64 PREFIX
set -euo pipefail
action=$1 wine64=$2 prefix=$3
export WINEPREFIX=$prefix WINEDEBUG=-all
wineserver=$(dirname "$wine64")/wineserver64
[ -x "$wineserver" ] || wineserver=wineserver

# Ends a server left in this prefix and waits until it is gone, so that a new
# one can take its place.
end_server() {
  if [ -d "$prefix" ]; then
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
  fi
}

case $action in
  start)
    end_server
    rm -rf "$prefix"
    mkdir -p "$prefix"
    # The server and the services that wineboot starts outlive this script:
    # none of them may hold the test runner's output open.
    log=$prefix.log
    if ! "$wineserver" -p </dev/null >"$log" 2>&1 ||
       ! "$wine64" wineboot --init </dev/null >>"$log" 2>&1; then
      cat "$log" >&2
      exit 1
    fi
    ;;
  stop)
    end_server
    rm -rf "$prefix" "$prefix.log"
    ;;
esac
