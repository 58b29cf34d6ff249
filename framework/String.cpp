/*
 * Keeps each text in one malloc block that its object alone frees; a default, moved-from or failed
 * object holds null with length 0, which c_str() shows as an empty text.
 */
#include "framework/String.h"

#include <cstdlib>
#include <cstring>

namespace veltra {

String::~String() { std::free(chars); }

String::String(String&& other) noexcept : chars(other.chars), length(other.length) {
    other.chars = nullptr;
    other.length = 0;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other) {
        std::free(chars);
        chars = other.chars;
        length = other.length;
        other.chars = nullptr;
        other.length = 0;
    }
    return *this;
}

bool String::assign(const char* text) noexcept {
    return assign(text, text != nullptr ? std::strlen(text) : 0);
}

bool String::assign(const char* text, std::size_t textLength) noexcept {
    char* fresh = static_cast<char*>(std::malloc(textLength + 1));
    if (fresh == nullptr) {
        std::free(chars);
        chars = nullptr;
        length = 0;
        return false;
    }
    if (textLength > 0) std::memcpy(fresh, text, textLength);
    fresh[textLength] = '\0';
    // The copy is finished before the old block is freed, so text may point into this object's own
    // characters, as in copyFrom(*this).
    std::free(chars);
    chars = fresh;
    length = textLength;
    return true;
}

bool String::equals(const char* text, std::size_t textLength) const noexcept {
    // An empty text may have null chars, so memcmp is skipped at length 0.
    return textLength == length && (length == 0 || std::memcmp(chars, text, length) == 0);
}

bool String::equals(const char* text) const noexcept {
    return text != nullptr && equals(text, std::strlen(text));
}

}  // namespace veltra
