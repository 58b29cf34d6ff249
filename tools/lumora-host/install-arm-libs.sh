#!/bin/sh
# tools/lumora-host/install-arm-libs.sh — puts Debian's libsndfile and the
# libraries it needs, for arm64 and armhf, into /opt/lumora-host-libs/<triple>
# for the ARM builds of lumora-host (run as root, after `dpkg --add-architecture
# arm64 armhf` and `apt-get update`). The packages are unpacked, not installed:
# installing libc6:arm64 or :armhf beside the cross toolchains' own C library
# makes qemu's loader pick the wrong one and threads hang under emulation.
set -eu
root=${LUMORA_ARM_LIBS:-/opt/lumora-host-libs}
packages="libsndfile1 libflac12 libogg0 libvorbis0a libvorbisenc2 libopus0 libmpg123-0 libmp3lame0"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
for pair in arm64:aarch64-linux-gnu armhf:arm-linux-gnueabihf; do
    arch=${pair%%:*} triple=${pair#*:}
    mkdir -p "$scratch/$arch"
    (cd "$scratch/$arch" && for p in $packages; do echo "$p:$arch"; done | xargs apt-get download -q -o APT::Sandbox::User=root >/dev/null)
    rm -rf "${root:?}/$triple"
    mkdir -p "$root/$triple"
    for deb in "$scratch/$arch"/*.deb; do dpkg-deb -x "$deb" "$root/$triple"; done
    ln -sf libsndfile.so.1 "$root/$triple/usr/lib/$triple/libsndfile.so"
    echo "libsndfile for $arch in $root/$triple/usr/lib/$triple"
done
