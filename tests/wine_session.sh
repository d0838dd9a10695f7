#!/usr/bin/env bash
# Starts or stops the one Wine server that the Windows suite shares, in a
# throwaway prefix: wine_session.sh start|stop WINE64 PREFIX
set -euo pipefail
action=$1 wine64=$2 prefix=$3
export WINEPREFIX=$prefix WINEDEBUG=-all
wineserver=$(dirname "$wine64")/wineserver64
[ -x "$wineserver" ] || wineserver=wineserver
case $action in
  start)
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$prefix"
    mkdir -p "$prefix"
    "$wineserver" -p </dev/null >/dev/null 2>&1
    "$wine64" wineboot --init </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$prefix"
    ;;
esac
