/* lumora-host for Debian 11 (glibc 2.31) links the build machine's C++
 * runtime in statically (libstdc++.a of Debian 12's GCC), which was compiled
 * against a newer C library and refers to two of its additions. Linked into
 * the program only (the plug-ins never see it):
 *   __libc_single_threaded (glibc 2.32): the runtime skips atomic reference
 *     counts while it reads non-zero; 0 means "maybe threaded", so they are
 *     always atomic: correct in every process, a little slower at most;
 *   arc4random (glibc 2.36): std::random_device's source, here from the
 *     kernel's getrandom (glibc 2.25), as glibc's own does. */
#include <errno.h>
#include <stdlib.h>
#include <sys/random.h>
char __libc_single_threaded = 0;

unsigned int arc4random(void);
unsigned int arc4random(void) {
    unsigned int value;
    for (;;) {
        ssize_t got = getrandom(&value, sizeof value, 0);
        if (got == (ssize_t)sizeof value) return value;
        if (got < 0 && errno != EINTR) abort();
    }
}
