// A fixed-capacity text for display strings: no allocation, so it can be
// filled on any thread. The host copies at most 31 characters of a display
// text, so 63 characters never lose anything it can see.
//
// Formatting and number parsing here use the "C" conventions whatever locale
// the host process has switched to: a decimal point, never a comma.
#pragma once

#include <cstddef>

namespace veltra {

class TextBuffer {
public:
    static constexpr std::size_t kCapacity = 63;

    TextBuffer() noexcept { chars[0] = '\0'; }

    const char* c_str() const noexcept { return chars; }
    std::size_t size() const noexcept { return length; }
    bool empty() const noexcept { return length == 0; }
    bool equals(const char* text) const noexcept;

    void clear() noexcept;
    // Copies text (null counts as empty), cut at kCapacity characters.
    void assign(const char* text) noexcept;
    // printf-style, cut at kCapacity characters, in the "C" locale.
    void format(const char* pattern, ...) noexcept __attribute__((format(printf, 2, 3)));

    // Drops a leading '-' when every following character is '0' or '.', so a
    // value that rounds to zero never shows as "-0.00".
    void dropNegativeZeroSign() noexcept;

private:
    char chars[kCapacity + 1];
    std::size_t length = 0;
};

// Parses a leading floating-point number as strtod does in the "C" locale.
// Returns false when no characters could be read. Values beyond the float
// range become infinities (a plain conversion would be undefined there).
bool parseLeadingNumber(const char* text, float& value) noexcept;

}  // namespace veltra
