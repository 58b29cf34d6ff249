#!/bin/sh
# validate_bundle.sh BUNDLE_DIR: every .ttl of the bundle through serdi (it
# exits non-zero on a syntax error) and the three together through
# lv2_validate, against the LV2 vocabularies Debian's lv2-dev installs.
# lv2_validate skips a file it cannot parse and then still finds 0 errors, and
# its exit status is not to be relied on, so serdi reads every file first and
# the report's last line must say "Found 0 errors".
set -eu
bundle=$1
for tool in serdi lv2_validate sord_validate; do
    command -v "$tool" >/dev/null || { echo "validate_bundle: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done
for file in "$bundle"/manifest.ttl "$bundle"/veltra-lumora.ttl "$bundle"/presets.ttl; do
    serdi -i turtle -o ntriples "$file" >/dev/null || { echo "validate_bundle: serdi cannot read $file"; exit 1; }
    echo "serdi: $file reads"
done
report=$(lv2_validate "$bundle"/manifest.ttl "$bundle"/veltra-lumora.ttl "$bundle"/presets.ttl 2>&1) || true
printf '%s\n' "$report"
last=$(printf '%s\n' "$report" | tail -n 1)
case $last in
    "Found 0 errors"*) echo "validate_bundle: passed" ;;
    *) echo "validate_bundle: lv2_validate reports errors"; exit 1 ;;
esac
