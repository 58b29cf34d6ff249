#!/bin/sh
# scripts/setup.sh — installs everything the build, the tests and the demo need
# on a Debian 12 machine (run as root; uses only Debian's packages).
set -eu
export DEBIAN_FRONTEND=noninteractive
# Package lists for arm64 and armhf, to fetch Debian's own ARM Ardour and
# lilv-utils for the ARM host checks (scripts/arm-sysroot.sh), libsndfile for the ARM builds of
# the command-line host and the control files the ARM packages' dependencies
# are computed from (unpacked below, never installed). dpkg-dev and lintian
# make and check the Debian packages (scripts/package.sh). GCC 11 builds the
# plug-in as the oldest supported SDKs do; debootstrap makes the Debian 11
# system the packages are installed into; lilv-utils' lv2ls finds the
# installed LV2 bundle. gdb and gdb-multiarch take the backtraces that tell
# Ardour's own crashes from ours.
dpkg --add-architecture arm64
dpkg --add-architecture armhf
apt-get update
apt-get install -y --no-install-recommends \
    build-essential cmake ninja-build git file binutils \
    g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user \
    googletest libbenchmark-dev clang libclang-rt-14-dev \
    libsndfile1-dev libeigen3-dev ardour gdb gdb-multiarch \
    python3 python3-numpy python3-matplotlib locales \
    dpkg-dev lintian man-db \
    g++-11 g++-11-aarch64-linux-gnu g++-11-arm-linux-gnueabihf debootstrap lilv-utils
# The LV2 bundle's checks: serdi reads its Turtle files, lv2_validate (from
# lv2-dev, which also brings the LV2 vocabularies it checks against) runs
# sord_validate (from sordi).
apt-get install -y --no-install-recommends lv2-dev serdi sordi
# The LV2 hosts scripts/lv2-check.sh runs the bundle in: lv2ls, lv2info and
# lv2apply (lilv-utils), lilv for our own checker and host (liblilv-dev),
# jalv, and the JACK server with its example clients (jackd2; the debconf
# question about realtime priority is answered by the noninteractive default).
apt-get install -y --no-install-recommends lilv-utils liblilv-dev jalv jackd2
# A decimal-comma locale for the tests that show texts and number parsing
# ignore the host's locale. Listed in locale.gen, so a later locale-gen keeps it.
sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
locale-gen
# libsndfile for the ARM builds of the command-line host; the arm64 and armhf
# packages the plug-in and the host link against, for scripts/package.sh.
"$(dirname "$0")/../tools/lumora-host/install-arm-libs.sh"
