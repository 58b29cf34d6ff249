#!/bin/bash
# check_target_attributes.sh LIB TARGET DOC — the built library is what the
# notes for integrators (DOC, the table "What each build needs to run") say
# the TARGET build is: its ELF class, machine and flags (readelf -h) and its
# target attributes (readelf -A: processor architecture, floating point unit,
# calling convention). A build that starts needing a newer processor fails
# here until the table says so.
set -uo pipefail
lib=$1 target=$2 doc=$3
fail=0
row=$(grep -m1 "^| $target |" "$doc") || { echo "$doc has no row for $target"; exit 1; }
IFS='|' read -r _ _ _ elf attributes _ <<<"$row"
trim() { sed 's/^ *//; s/ *$//; s/`//g' <<<"$1"; }
elf=$(trim "$elf") attributes=$(trim "$attributes")

header=$(readelf -h "$lib") || exit 1
IFS=',' read -r class machine flags <<<"$elf"
class=$(trim "$class") machine=$(trim "$machine") flags=$(trim "${flags:-}")
grep -Eq "^ *Class: +$class\$" <<<"$header" || { echo "readelf -h: not $class: $(grep Class <<<"$header")"; fail=1; }
grep -Eq "^ *Machine: +$machine\$" <<<"$header" || { echo "readelf -h: not $machine: $(grep Machine <<<"$header")"; fail=1; }
if [ -n "$flags" ]; then
    grep -E "^ *Flags:" <<<"$header" | grep -qF "$flags" || { echo "readelf -h: flags without $flags"; fail=1; }
fi

found=$(readelf -A "$lib" | grep -E '^ +Tag_' | sed 's/^ *//')
if [ "$attributes" = none ]; then
    [ -z "$found" ] || { echo "readelf -A shows attributes the notes do not state:"; echo "$found"; fail=1; }
else
    while IFS= read -r expected; do
        expected=$(trim "$expected")
        if [[ $expected == "no "* ]]; then
            tag=${expected#no }
            ! grep -q "^$tag:" <<<"$found" || { echo "readelf -A: $(grep "^$tag:" <<<"$found"), the notes say no $tag"; fail=1; }
        else
            grep -qxF "$expected" <<<"$found" || { echo "readelf -A: no \"$expected\" (it shows: $(grep "^${expected%%:*}:" <<<"$found"))"; fail=1; }
        fi
    done < <(tr ';' '\n' <<<"$attributes")
fi
[ $fail -eq 0 ] && echo "ok: $target build is $elf; attributes: $attributes"
exit $fail
