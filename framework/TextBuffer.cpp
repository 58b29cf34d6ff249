/*
 * Fills and edits short texts in place and reads numbers from text. Changes to the buffer keep a
 * NUL at chars[length], which later edits and comparisons rely on. Formatting and parsing each
 * open their own locale scope, so the thread's earlier locale is back once they return.
 */
#include "framework/TextBuffer.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace veltra {

namespace {

// Switches the calling thread to the "C" locale for the lifetime of the
// scope and then back to whatever it used before. glibc hands out its static
// C locale object here, so this neither allocates nor touches other threads.
class CLocaleScope {
public:
    CLocaleScope() noexcept : cLocale(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (cLocale != static_cast<locale_t>(nullptr)) previous = uselocale(cLocale);
    }
    ~CLocaleScope() {
        if (cLocale != static_cast<locale_t>(nullptr)) {
            // The thread must leave cLocale before it is freed, since freeing a locale still in
            // use is undefined.
            uselocale(previous);
            freelocale(cLocale);
        }
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

    locale_t locale() const noexcept { return cLocale; }

private:
    locale_t cLocale;
    locale_t previous = static_cast<locale_t>(nullptr);
};

}  // namespace

bool TextBuffer::equals(const char* text) const noexcept {
    return text != nullptr && std::strcmp(chars, text) == 0;
}

void TextBuffer::clear() noexcept {
    chars[0] = '\0';
    length = 0;
}

void TextBuffer::assign(const char* text) noexcept {
    length = 0;
    if (text != nullptr) {
        while (length < kCapacity && text[length] != '\0') {
            chars[length] = text[length];
            ++length;
        }
    }
    chars[length] = '\0';
}

void TextBuffer::format(const char* pattern, ...) noexcept {
    CLocaleScope scope;
    va_list arguments;
    va_start(arguments, pattern);
    const int written = std::vsnprintf(chars, sizeof chars, pattern, arguments);
    va_end(arguments);
    if (written < 0) {
        clear();
        return;
    }
    // vsnprintf returns the length the uncut text would have had, so a result of 80 is stored as
    // 63, the characters that fit before the NUL.
    length = static_cast<std::size_t>(written) < kCapacity ? static_cast<std::size_t>(written) : kCapacity;
}

void TextBuffer::dropNegativeZeroSign() noexcept {
    if (length == 0 || chars[0] != '-') return;
    // "-0.00" passes and becomes "0.00"; "-0.01" stops at the 1 and keeps its sign.
    for (std::size_t i = 1; i < length; ++i) {
        if (chars[i] != '0' && chars[i] != '.') return;
    }
    std::memmove(chars, chars + 1, length);  // the NUL moves along
    --length;
}

bool parseLeadingNumber(const char* text, float& value) noexcept {
    if (text == nullptr) return false;
    CLocaleScope scope;
    char* end = nullptr;
    const double parsed = scope.locale() != static_cast<locale_t>(nullptr)
                              ? strtod_l(text, &end, scope.locale())
                              : std::strtod(text, &end);
    // An end still at text means nothing was read, and value keeps what it held.
    if (end == text) return false;
    // 1e39 is finite as a double but becomes infinity here; NaN fails both comparisons and reaches
    // the cast.
    if (parsed > static_cast<double>(FLT_MAX)) {
        value = INFINITY;
    } else if (parsed < -static_cast<double>(FLT_MAX)) {
        value = -INFINITY;
    } else {
        value = static_cast<float>(parsed);  // NaN converts to NaN
    }
    return true;
}

}  // namespace veltra
