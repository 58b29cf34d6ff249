#!/bin/sh
# check_library.sh LIB [ENTRY]: checks a built plug-in library (the VST 2.4
# one, or with ENTRY lv2_descriptor the LV2 one): it exports its entry point
# (VSTPluginMain unless told) and nothing else, needs only the C and math
# libraries (and the dynamic loader), refers to no C++ runtime symbol, and
# asks for no glibc symbol version above 2.29, so it loads on the embedded
# images in use.
set -eu
lib=$1
entry=${2:-VSTPluginMain}
fail=0

exports=$(readelf --dyn-syms -W "$lib" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $5 != "LOCAL" && $4 != "SECTION" && $4 != "FILE" && NF >= 8 {print $8}' | sed 's/@.*//' | sort -u)
if [ -z "$exports" ]; then
    echo "exports nothing: $entry is missing"; fail=1
elif [ "$exports" != "$entry" ]; then
    echo "exports other than $entry: $(echo $exports)"; fail=1
fi

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for n in $needed; do
    case "$n" in
        libc.so.*|libm.so.*|ld-linux*) ;;
        *) echo "needs $n"; fail=1 ;;
    esac
done

# What the library leaves for the loader to find: a C++ runtime symbol there
# (mangled names, the ABI's __cxa_ and __gxx_ helpers, the unwinder) would need
# a C++ runtime library on the device. __cxa_finalize and __cxa_atexit are the
# C library's own (every shared object's start files refer to them).
runtime=$(readelf --dyn-syms -W "$lib" | awk '$1 ~ /^[0-9]+:$/ && $7 == "UND" && NF >= 8 {print $8}' | sed 's/@.*//' |
          grep -E '^(_Z|__cxa_|__gxx_|_Unwind_)' | grep -vxE '__cxa_(finalize|atexit)' | sort -u || true)
if [ -n "$runtime" ]; then
    echo "refers to the C++ runtime: $(echo $runtime)"; fail=1
fi

newest=$(readelf -V -W "$lib" | sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' | sort -t. -k1,1n -k2,2n -k3,3n | tail -n 1)
if [ -n "$newest" ]; then
    major=${newest%%.*}; rest=${newest#*.}; minor=${rest%%.*}
    if [ "$major" -gt 2 ] || { [ "$major" -eq 2 ] && [ "$minor" -gt 29 ]; }; then
        echo "needs GLIBC_$newest (floor is 2.29)"; fail=1
    fi
fi

[ $fail -eq 0 ] && echo "ok: exports $entry only; needs: $(echo $needed); no C++ runtime; newest glibc: ${newest:-none}"
exit $fail
