#!/bin/sh
# Loads each shared library below the given folder on its own and fails on any symbol it leaves undefined.
status=0
found=0
for lib in $(find "$1" -name '*.so' -type f); do
  found=1
  missing=$(LD_LIBRARY_PATH="$1:$1/Tools" ldd -r "$lib" 2>&1 | grep -E 'undefined symbol|not found')
  if [ -n "$missing" ]; then
    echo "$lib:"
    echo "$missing"
    status=1
  fi
done
[ "$found" = 1 ] || { echo "no shared libraries below $1"; exit 1; }
exit $status
