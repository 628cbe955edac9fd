// A counted text of at most N 8-bit characters: a length byte followed by
// N character bytes, exactly as it sits in records on disk. Assigning a
// longer text keeps its first N characters.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

template <int N>
struct ShortString {
    static_assert(N >= 1 && N <= 255, "capacity is 1 to 255");
    uint8_t len = 0;  // number of characters in use
    char text[N] = {};

    ShortString() = default;
    ShortString(std::string_view s) { assign(s); }
    template <int M>
    ShortString(const ShortString<M>& s) { assign(s.view()); }

    ShortString& operator=(std::string_view s) { assign(s); return *this; }
    template <int M>
    ShortString& operator=(const ShortString<M>& s) { assign(s.view()); return *this; }

    void assign(std::string_view s) {
        size_t n = s.size() < size_t(N) ? s.size() : size_t(N);
        // s may alias text; an empty s may carry a null pointer.
        std::memmove(text, s.data() ? s.data() : text, n);
        len = uint8_t(n);
    }
    void append(char c) { if (len < N) text[len++] = c; }
    void append(std::string_view s) { for (char c : s) append(c); }
    void clear() { len = 0; }

    static constexpr int capacity() { return N; }
    int size() const { return len; }
    bool empty() const { return len == 0; }
    std::string_view view() const { return std::string_view(text, len); }
    operator std::string_view() const { return view(); }
    char& operator[](int i) { return text[i]; }       // 0-based
    char operator[](int i) const { return text[i]; }  // 0-based
    bool operator==(std::string_view s) const { return view() == s; }
};

static_assert(sizeof(ShortString<12>) == 13, "no padding in counted texts");
static_assert(sizeof(ShortString<80>) == 81, "no padding in counted texts");
