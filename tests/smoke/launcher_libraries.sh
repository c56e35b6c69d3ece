#!/usr/bin/env bash
# The hook path must stay light: the launcher and the status-line helper may need
# only the C and C++ runtime libraries.
set -euo pipefail
status=0
for binary in "$@"; do
  needed=$(readelf -d "$binary" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
  for lib in $needed; do
    case "$lib" in
      libc.so.*|libstdc++.so.*|libm.so.*|libgcc_s.so.*|ld-linux*) ;;
      *) echo "$(basename "$binary") needs $lib"; status=1 ;;
    esac
  done
done
exit $status
