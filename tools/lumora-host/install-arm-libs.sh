#!/bin/sh
# tools/lumora-host/install-arm-libs.sh — puts Debian's libsndfile and the
# libraries it needs, for arm64 and armhf, into /opt/lumora-host-libs/<triple>
# for the ARM builds of lumora-host (run as root, after `dpkg --add-architecture
# arm64 armhf` and `apt-get update`). The packages are unpacked, not installed:
# installing libc6:arm64 or :armhf beside the cross toolchains' own C library
# makes qemu's loader pick the wrong one and threads hang under emulation.
#
# For scripts/package.sh it also unpacks, each into its own folder under
# /opt/lumora-host-libs/debian/<arch>/ and with its control files, the
# packages whose libraries the plug-in and lumora-host link against, so that
# dpkg-shlibdeps computes the ARM packages' dependencies from their symbols
# files as it does natively from the installed ones.
set -eu
root=${LUMORA_ARM_LIBS:-/opt/lumora-host-libs}
packages="libsndfile1 libflac12 libogg0 libvorbis0a libvorbisenc2 libopus0 libmpg123-0 libmp3lame0"
linked="libc6 libgcc-s1 libstdc++6 libsndfile1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
for pair in arm64:aarch64-linux-gnu armhf:arm-linux-gnueabihf; do
    arch=${pair%%:*} triple=${pair#*:}
    mkdir -p "$scratch/$arch"
    (cd "$scratch/$arch" && for p in $packages libc6 libgcc-s1 libstdc++6; do echo "$p:$arch"; done |
        xargs apt-get download -q -o APT::Sandbox::User=root >/dev/null)
    rm -rf "${root:?}/$triple" "$root/debian/$arch"
    mkdir -p "$root/$triple" "$root/debian/$arch"
    for p in $packages; do dpkg-deb -x "$scratch/$arch/${p}_"*.deb "$root/$triple"; done
    ln -sf libsndfile.so.1 "$root/$triple/usr/lib/$triple/libsndfile.so"
    for p in $linked; do dpkg-deb -R "$scratch/$arch/${p}_"*.deb "$root/debian/$arch/$p"; done
    echo "libsndfile for $arch in $root/$triple/usr/lib/$triple; $linked with their control files in $root/debian/$arch"
done
