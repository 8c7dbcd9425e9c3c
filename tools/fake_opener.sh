#!/bin/sh
# Stands in for the desktop opener (xdg-open) in tests: appends each argument it was given, one
# per line, to the file named by KM7_FAKE_OPENER_LOG, and opens nothing.
log="${KM7_FAKE_OPENER_LOG:-fake_opener.log}"
for arg in "$@"; do
    printf '%s\n' "$arg" >> "$log"
done
exit 0
