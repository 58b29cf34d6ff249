#!/bin/sh
# Checks a built plug-in library: it exports VSTPluginMain and nothing else,
# needs only the C and math libraries (and the dynamic loader), and asks for no
# glibc symbol version above 2.29, so it loads on the embedded images in use.
set -eu
lib=$1
fail=0

exports=$(readelf --dyn-syms -W "$lib" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $5 != "LOCAL" && $4 != "SECTION" && $4 != "FILE" && NF >= 8 {print $8}' | sed 's/@.*//' | sort -u)
if [ "$exports" != "VSTPluginMain" ]; then
    echo "exports other than VSTPluginMain: $exports"; fail=1
fi

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for n in $needed; do
    case "$n" in
        libc.so.*|libm.so.*|ld-linux*) ;;
        *) echo "needs $n"; fail=1 ;;
    esac
done

newest=$(readelf -V -W "$lib" | sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' | sort -t. -k1,1n -k2,2n -k3,3n | tail -n 1)
if [ -n "$newest" ]; then
    major=${newest%%.*}; rest=${newest#*.}; minor=${rest%%.*}
    if [ "$major" -gt 2 ] || { [ "$major" -eq 2 ] && [ "$minor" -gt 29 ]; }; then
        echo "needs GLIBC_$newest (floor is 2.29)"; fail=1
    fi
fi

[ $fail -eq 0 ] && echo "ok: exports VSTPluginMain only; needs: $(echo $needed); newest glibc: ${newest:-none}"
exit $fail
