// A small growable array over malloc for the plug-in's registries and for
// buffers sized at prepare. The plug-in links no C++ runtime library, so this
// stands in for std::vector: nothing throws, every growth reports failure
// with a false result and leaves the contents as they were.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace veltra {

template <typename T>
class Vector {
public:
    Vector() noexcept = default;
    ~Vector() { release(); }

    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;

    Vector(Vector&& other) noexcept
        : items(other.items), count(other.count), room(other.room) {
        other.items = nullptr;
        other.count = 0;
        other.room = 0;
    }

    Vector& operator=(Vector&& other) noexcept {
        if (this != &other) {
            release();
            items = other.items;
            count = other.count;
            room = other.room;
            other.items = nullptr;
            other.count = 0;
            other.room = 0;
        }
        return *this;
    }

    std::size_t size() const noexcept { return count; }
    std::size_t capacity() const noexcept { return room; }
    bool empty() const noexcept { return count == 0; }
    T* data() noexcept { return items; }
    const T* data() const noexcept { return items; }
    T& operator[](std::size_t i) noexcept { return items[i]; }
    const T& operator[](std::size_t i) const noexcept { return items[i]; }
    T* begin() noexcept { return items; }
    T* end() noexcept { return items + count; }
    const T* begin() const noexcept { return items; }
    const T* end() const noexcept { return items + count; }
    T& back() noexcept { return items[count - 1]; }

    bool reserve(std::size_t wanted) noexcept {
        if (wanted <= room) return true;
        if (wanted > static_cast<std::size_t>(-1) / sizeof(T)) return false;
        T* fresh = static_cast<T*>(std::malloc(wanted * sizeof(T)));
        if (fresh == nullptr) return false;
        for (std::size_t i = 0; i < count; ++i) {
            ::new (static_cast<void*>(fresh + i)) T(std::move(items[i]));
            items[i].~T();
        }
        std::free(items);
        items = fresh;
        room = wanted;
        return true;
    }

    bool pushBack(T&& value) noexcept {
        if (!growFor(count + 1)) return false;
        ::new (static_cast<void*>(items + count)) T(std::move(value));
        ++count;
        return true;
    }

    bool pushBack(const T& value) noexcept
        requires std::is_trivially_copyable_v<T>
    {
        if (!growFor(count + 1)) return false;
        ::new (static_cast<void*>(items + count)) T(value);
        ++count;
        return true;
    }

    // Appends n bytes-like values in one go (used by the chunk writer).
    bool append(const T* values, std::size_t n) noexcept
        requires std::is_trivially_copyable_v<T>
    {
        if (!growFor(count + n)) return false;
        for (std::size_t i = 0; i < n; ++i) ::new (static_cast<void*>(items + count + i)) T(values[i]);
        count += n;
        return true;
    }

    // Resizes to n elements; new elements are value-initialised, existing ones kept.
    bool resize(std::size_t n) noexcept {
        if (n > count) {
            if (!reserve(n)) return false;
            for (std::size_t i = count; i < n; ++i) ::new (static_cast<void*>(items + i)) T();
        } else {
            for (std::size_t i = n; i < count; ++i) items[i].~T();
        }
        count = n;
        return true;
    }

    // Makes the vector n copies of value (capacity is kept when large enough).
    bool assign(std::size_t n, const T& value) noexcept
        requires std::is_trivially_copyable_v<T>
    {
        clear();
        if (!reserve(n)) return false;
        for (std::size_t i = 0; i < n; ++i) ::new (static_cast<void*>(items + i)) T(value);
        count = n;
        return true;
    }

    // Destroys the elements and keeps the capacity.
    void clear() noexcept {
        for (std::size_t i = 0; i < count; ++i) items[i].~T();
        count = 0;
    }

    // Room for `needed` elements, growing geometrically (at least doubling),
    // so n single additions move the elements O(n) times in all.
    bool growFor(std::size_t needed) noexcept {
        if (needed <= room) return true;
        std::size_t next = room < 4 ? 4 : room * 2;
        if (next < needed) next = needed;
        return reserve(next);
    }

private:

    void release() noexcept {
        clear();
        std::free(items);
        items = nullptr;
        room = 0;
    }

    T* items = nullptr;
    std::size_t count = 0;
    std::size_t room = 0;
};

}  // namespace veltra
