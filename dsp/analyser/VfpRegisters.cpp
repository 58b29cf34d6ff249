/*
 * Keeps one process-wide flag seeded from the kernel's capability bits; useWide checks them again
 * before setting it.
 */
#include "dsp/analyser/VfpRegisters.h"

#if defined(__arm__)

#include <sys/auxv.h>

namespace veltra {

namespace vfpregisters {

bool available() noexcept { return (getauxval(AT_HWCAP) & HWCAP_ARM_VFPD32) != 0; }

bool wideInUse = available();

bool useWide(bool wanted) noexcept {
    wideInUse = wanted && available();
    return wideInUse;
}

}  // namespace vfpregisters

}  // namespace veltra

#endif
