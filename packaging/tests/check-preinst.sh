#!/bin/bash
# packaging/tests/check-preinst.sh PREINST — the armhf packages' preinst on
# the processors it must tell apart: each case runs the script in a mount
# namespace of its own, with a fixture bound over /proc/cpuinfo and a `uname`
# that reports the case's machine, and checks its exit status (and, when it
# refuses, that it names the processor and the way out). Run as root (unshare).
set -euo pipefail
preinst=$1
fixtures=$(cd "$(dirname "$0")/cpuinfo" && pwd)
work=$(mktemp -d /tmp/check-preinst.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/uname" <<'SCRIPT'
#!/bin/sh
if [ "$1" = -m ]; then echo "$FAKE_MACHINE"; else exec /bin/uname "$@"; fi
SCRIPT
chmod +x "$work/bin/uname"

# fixture  uname -m  environment  expected status
cases=(
    "raspberry-pi-1          armv6l   -                          refused"
    "old-kernel-armv6        armv6l   -                          refused"
    "raspberry-pi-1          armv7l   -                          refused"
    "raspberry-pi-2          armv6l   -                          refused"
    "raspberry-pi-1          armv6l   VELTRA_LUMORA_IGNORE_CPU=1 installs"
    "raspberry-pi-2          armv7l   -                          installs"
    "raspberry-pi-4-armhf    armv7l   -                          installs"
    "arm64-kernel            armv8l   -                          installs"
    "arm64-kernel            aarch64  -                          installs"
    "x86_64                  x86_64   -                          installs"
)
failed=0
for row in "${cases[@]}"; do
    read -r fixture machine environment expected <<<"$row"
    [ "$environment" != - ] || environment=VELTRA_LUMORA_NOTHING=1
    status=0
    env "$environment" FAKE_MACHINE="$machine" PATH="$work/bin:$PATH" unshare --mount sh -c \
        'mount --bind "$1" /proc/cpuinfo && exec sh "$2" install' sh "$fixtures/$fixture.cpuinfo" "$preinst" \
        >"$work/out" 2>&1 || status=$?
    if [ $status -eq 0 ]; then got=installs; else got=refused; fi
    if [ "$got" = refused ] && ! grep -q "ARMv6 or older" "$work/out"; then got="refused without the reason"; fi
    printf '%-22s uname -m %-8s %-28s %s\n' "$fixture" "$machine" "${environment#VELTRA_LUMORA_NOTHING=1}" "$got"
    [ "$got" = "$expected" ] || { echo "  expected: $expected"; cat "$work/out"; failed=1; }
done
# Upgrades are checked as installs are; a removal or an abort is never stopped.
status=0
FAKE_MACHINE=armv6l PATH="$work/bin:$PATH" sh "$preinst" abort-upgrade 1.3.0 >/dev/null 2>&1 || status=$?
[ $status -eq 0 ] || { echo "abort-upgrade was refused"; failed=1; }
exit $failed
