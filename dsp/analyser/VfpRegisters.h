// 32-bit ARM: how many double registers the analyser's loops may use.
// Debian's armhf baseline (ARMv7-A, VFPv3-D16) promises sixteen; every core
// with NEON has thirty-two (VFPv3-D32), and there loops that keep two
// butterflies or eight bins in registers need fewer loads and stores. The
// choice is made once, from the hardware capabilities the kernel reports,
// when the library is loaded.
#pragma once

#if defined(__arm__)


namespace veltra {
namespace vfpregisters {

// The processor has thirty-two double registers.
bool available() noexcept;

// Set when the library is loaded; read through wide().
extern bool wideInUse;

// The loops for thirty-two registers are in use.
inline bool wide() noexcept { return wideInUse; }

// Tests: run the loops for sixteen registers, or for thirty-two where they
// are available; returns the choice in effect. Not while an analyser runs.
bool useWide(bool wanted) noexcept;

}  // namespace vfpregisters

}  // namespace veltra

#endif
