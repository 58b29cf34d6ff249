// The pieces of a C++ runtime that compiled plug-in code still refers to,
// built over the C library and hidden inside the plug-in. Linked into the
// shared library only: tests and tools use the real C++ runtime.
//
// operator new returns null on failure instead of throwing; the plug-in code is
// compiled with -fcheck-new, so a new-expression then yields null as well.

// The export list keeps all of these inside the library.

#include <cstddef>
#include <cstdlib>

void* operator new(std::size_t size) { return std::malloc(size != 0 ? size : 1); }
void* operator new[](std::size_t size) { return std::malloc(size != 0 ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// Called if a pure virtual function is ever reached through a half-built or
// half-destroyed object: stop at once rather than run on.
extern "C" void __cxa_pure_virtual() { std::abort(); }
