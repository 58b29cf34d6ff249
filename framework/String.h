// An owned, NUL-terminated text over malloc. The plug-in links no C++ runtime
// library, so this stands in for std::string in descriptors and lists.
// Allocation failure leaves the text empty and makes assign() return false.
#pragma once

#include <cstddef>

namespace veltra {

class String {
public:
    String() noexcept = default;
    explicit String(const char* text) noexcept { assign(text); }
    ~String();

    String(const String&) = delete;
    String& operator=(const String&) = delete;
    String(String&& other) noexcept;
    String& operator=(String&& other) noexcept;

    bool assign(const char* text) noexcept;
    bool assign(const char* text, std::size_t length) noexcept;
    bool copyFrom(const String& other) noexcept { return assign(other.c_str(), other.size()); }

    const char* c_str() const noexcept { return chars != nullptr ? chars : ""; }
    std::size_t size() const noexcept { return length; }
    bool empty() const noexcept { return length == 0; }

    // Same length and the same bytes.
    bool equals(const char* text, std::size_t textLength) const noexcept;
    bool equals(const char* text) const noexcept;

private:
    char* chars = nullptr;
    std::size_t length = 0;
};

}  // namespace veltra
