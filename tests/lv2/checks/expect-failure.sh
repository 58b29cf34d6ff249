#!/bin/sh
# expect-failure.sh TEXT COMMAND...: passes when COMMAND exits with status 1
# and its output contains TEXT (a broken fixture rejected for the right reason).
expected=$1; shift
output=$("$@" 2>&1); status=$?
printf '%s\n' "$output"
if [ "$status" -ne 1 ]; then echo "expected exit status 1, got $status"; exit 1; fi
case "$output" in
    *"$expected"*) exit 0 ;;
    *) echo "expected the output to contain: $expected"; exit 1 ;;
esac
