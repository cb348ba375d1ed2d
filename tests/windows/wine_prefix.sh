#!/bin/sh
# Makes the Wine prefix $WINEPREFIX for the tests; $1 is the wine program. A crash must end
# the test program with an error, not start Wine's debugger, which can wait forever.
set -eu
"$1" wineboot --init
"$1" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger \
  /t REG_SZ /d '' /f >/dev/null
