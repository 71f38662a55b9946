/*
 * Implements a heap string whose length is found by scanning for the first NUL, so a NUL stored
 * inside ends the text. Growth goes through reserve(), which keeps the old buffer when the
 * allocation fails; place() then refuses a write beyond the capacity, and other methods compare
 * capacity or length to notice the failure. append(), insert() and erase() copy the pieces they
 * need before changing the string, so a string may be its own argument.
 */
#include "foundation/FndString.h"

#include <cstring>
#include <new>
#include <ostream>

namespace {

// The part s[pos, pos+n) of a text of length len, without wrapping for
// positions past the end.
Uint32 partLength(Uint32 len, Uint32 pos, Uint32 n)
{
    // With length 5, position 3 and n 4 the rest is 2, so 2 is answered. Position 9 gives 0, where
    // a plain 5 - 9 would wrap to a huge count.
    Uint32 rest = pos < len ? len - pos : 0;
    return (n == FndString::npos || n > rest) ? rest : n;
}

// Stands in for the buffer of a string whose first allocation failed.  It is
// never written and never freed.
char noText[1] = {'\0'};

} // namespace

Uint32 FndString::textLength(const char* s)
{
    return s ? static_cast<Uint32>(std::strlen(s)) : 0;
}

bool FndString::place(Uint32 at, const char* src, Uint32 n)
{
    // noText needs its own test: its capacity is 0, so placing 0 characters at 0 would pass the
    // size check and write to the shared text.
    if (buffer == nullptr || buffer == noText || static_cast<std::size_t>(at) + n > cap)
        return false;
    if (n > 0)
        std::memmove(buffer + at, src, n);
    buffer[at + n] = '\0';
    return true;
}

void FndString::reserve(Uint32 n)
{
    if (n == npos)
        n = 0;
    // A buffer never shrinks here. Since a failed allocation below also returns silently, callers
    // that need the room must check cap or go through place().
    if (buffer != nullptr && cap >= n)
        return;
    char* fresh = new (std::nothrow) char[static_cast<std::size_t>(n) + 1];
    if (fresh == nullptr)
        return;
    // The zero fill terminates the text when there is no old one to copy, and the constructor
    // taking a length relies on it for the positions behind its source.
    std::memset(fresh, 0, static_cast<std::size_t>(n) + 1);
    Uint32 len = textLength(buffer);
    if (len > 0)
        std::memcpy(fresh, buffer, len + 1);
    if (buffer != noText)
        delete[] buffer;
    buffer = fresh;
    cap = n;
}

void FndString::keepBuffer()
{
    if (buffer == nullptr) {
        buffer = noText;
        cap = 0;
    }
}

FndString::FndString() : buffer(nullptr), cap(0)
{
    reserve(1);
    keepBuffer();
}

FndString::FndString(const FndString& str, Uint32 pos, Uint32 n) : buffer(nullptr), cap(0)
{
    assign(str, pos, n);
    // assign() leaves the buffer null only when its allocation failed; the smallest possible
    // buffer is tried before falling back on the shared text.
    if (buffer == nullptr)
        reserve(0);
    keepBuffer();
}

FndString::FndString(const char* s, Uint32 n) : buffer(nullptr), cap(0)
{
    if (s == nullptr) {
        reserve(1);
        keepBuffer();
        return;
    }
    // At most n characters are read, so s needs no terminator within them. For "abc" with n 8,
    // avail is 3: the string has length 3 but capacity 8.
    Uint32 avail = static_cast<Uint32>(strnlen(s, n == npos ? static_cast<std::size_t>(-1) : n));
    if (n == npos)
        n = avail;
    reserve(n);
    if (buffer == nullptr || cap < n) {
        reserve(0);
        keepBuffer();
        return;
    }
    // Positions between the end of s and n stay NUL from the allocation.
    std::memcpy(buffer, s, avail);
    buffer[n] = '\0';
}

FndString::FndString(const char* s) : buffer(nullptr), cap(0)
{
    if (s == nullptr) {
        reserve(1);
        keepBuffer();
        return;
    }
    Uint32 len = textLength(s);
    reserve(len);
    if (!place(0, s, len))
        reserve(0);
    keepBuffer();
}

FndString::FndString(Uint32 n, char c) : buffer(nullptr), cap(0)
{
    // A NUL as c gives an empty string that still has capacity n.
    reserve(n);
    if (buffer == nullptr || cap < n) {
        reserve(0);
        keepBuffer();
        return;
    }
    std::memset(buffer, c, n);
    buffer[n] = '\0';
}

FndString::~FndString()
{
    if (buffer != noText)
        delete[] buffer;
    buffer = nullptr;
}

FndString& FndString::assign(const FndString& str, Uint32 pos, Uint32 n)
{
    n = partLength(str.length(), pos, n);
    if (n == 0) {
        // Asks for one character only if there is no such buffer yet; a larger one is kept and
        // just emptied.
        reserve(1);
        if (buffer != nullptr && buffer != noText)
            buffer[0] = '\0';
        return *this;
    }
    // A part of this string itself needs no new buffer (n <= length <= cap),
    // so the source stays valid while it is moved forward.
    reserve(n);
    place(0, str.buffer + pos, n);
    return *this;
}

// The C-string forms keep the old value when the temporary copy could not be
// made, rather than assigning the shorter text of a failed copy.
FndString& FndString::assign(const char* s, Uint32 n)
{
    FndString t(s, n);
    if (s != nullptr && t.length() != strnlen(s, n == npos ? static_cast<std::size_t>(-1) : n))
        return *this;
    return assign(t, 0, npos);
}

FndString& FndString::assign(const char* s)
{
    FndString t(s);
    if (t.length() != textLength(s))
        return *this;
    return assign(t, 0, npos);
}

FndString& FndString::operator=(const FndString& str)
{
    return assign(str, 0, npos);
}

FndString& FndString::operator=(const char* s)
{
    return assign(s);
}

FndString& FndString::append(const FndString& str, Uint32 pos, Uint32 n)
{
    // Copied first because reserve() may free the buffer that str uses when a string is appended
    // to itself.
    FndString t(str, pos, n);
    Uint32 len = length();
    Uint32 add = t.length();
    if (add == 0 || static_cast<std::size_t>(len) + add >= npos)
        return *this;
    reserve(len + add);
    // If reserve() could not grow the buffer, place() refuses and the old text stays whole.
    place(len, t.buffer, add);
    return *this;
}

FndString& FndString::append(const char* s, Uint32 n)
{
    FndString t(s, n);
    return append(t, 0, npos);
}

FndString& FndString::append(const char* s)
{
    FndString t(s);
    return append(t, 0, npos);
}

FndString& FndString::append(Uint32 n, char c)
{
    FndString t(n, c);
    return append(t, 0, npos);
}

FndString& FndString::operator+=(const FndString& str)
{
    return append(str, 0, npos);
}

FndString& FndString::operator+=(const char* s)
{
    return append(s);
}

FndString& FndString::operator+=(char c)
{
    return append(1, c);
}

FndString& FndString::insert(Uint32 pos, const FndString& str, Uint32 pos2, Uint32 n)
{
    const Uint32 len = length();
    const Uint32 headLength = pos < len ? pos : len;
    // Inserting "cd" at 2 into "abef" splits it into "ab" and "ef" and joins "abcdef". A position
    // past the end makes the tail empty, so the text is appended.
    FndString head(*this, 0, pos);
    FndString middle(str, pos2, n);
    FndString tail(*this, pos, npos);
    // Without the three parts, or the room for all of them, the string stays
    // as it was instead of losing the part behind the insertion point.
    if (head.length() != headLength || middle.length() != partLength(str.length(), pos2, n) ||
        tail.length() != len - headLength)
        return *this;
    const std::size_t total = static_cast<std::size_t>(len) + middle.length();
    if (total >= npos)
        return *this;
    reserve(static_cast<Uint32>(total));
    if (cap < total)
        return *this;
    assign(head, 0, npos);
    append(middle, 0, npos);
    append(tail, 0, npos);
    return *this;
}

FndString& FndString::erase(Uint32 pos, Uint32 n)
{
    Uint32 len = length();
    if (pos >= len)
        return *this;
    FndString result(*this, 0, pos);
    Uint32 kept = pos;
    // Compares with len - pos because pos + n could wrap. Erasing 2 characters at 1 from "abcdef"
    // keeps "a" and the tail from 3, "def"; kept is 1 + 6 - 1 - 2 = 4.
    if (n != npos && n < len - pos) {
        FndString tail(*this, pos + n, npos);
        result.append(tail, 0, npos);
        kept += len - pos - n;
    }
    // A copy that could not be made completely leaves the string unchanged.
    if (result.length() != kept)
        return *this;
    return assign(result, 0, npos);
}

void FndString::resize(Uint32 n, char c)
{
    reserve(n);
    if (buffer == nullptr || cap < n)
        return;
    Uint32 len = length();
    // Growing with a NUL as c adds capacity but no length. Shrinking zeroes the cut characters and
    // keeps the buffer.
    if (n > len) {
        std::memset(buffer + len, c, n - len);
        buffer[n] = '\0';
    } else if (n < len) {
        std::memset(buffer + n, 0, len - n);
    }
}

FndString FndString::substr(Uint32 pos, Uint32 n) const
{
    FndString t;
    t.assign(*this, pos, n);
    return t;
}

int FndString::compare(const FndString& str) const
{
    Uint32 l1 = length();
    Uint32 l2 = str.length();
    Uint32 common = l1 < l2 ? l1 : l2;
    if (common > 0) {
        int d = std::memcmp(buffer, str.buffer, common);
        if (d != 0)
            return d < 0 ? -1 : 1;
    }
    // With an equal common part the length difference decides: "abc" against "abcde" gives -2. It
    // is formed in 64 bits and clamped, as two unsigned 32-bit lengths can differ by more than an
    // int holds.
    long long diff = static_cast<long long>(l1) - static_cast<long long>(l2);
    if (diff > 0x7FFFFFFF)
        return 0x7FFFFFFF;
    if (diff < -0x7FFFFFFF)
        return -0x7FFFFFFF;
    return static_cast<int>(diff);
}

Uint32 FndString::find(const FndString& str, Uint32 pos) const
{
    Uint32 len = length();
    Uint32 nlen = str.length();
    // pos > len - nlen also keeps pos + nlen from wrapping for starts near npos.
    if (len == 0 || nlen == 0 || pos == npos || nlen > len || pos > len - nlen)
        return npos;
    // The last start that fits is len - nlen: for length 5 and a needle of 2 that is 3, so memcmp
    // stays inside the text.
    for (Uint32 p = pos; p <= len - nlen; ++p) {
        if (std::memcmp(buffer + p, str.buffer, nlen) == 0)
            return p;
    }
    return npos;
}

Uint32 FndString::find(char c, Uint32 pos) const
{
    // Searching for NUL answers npos, since the one-character string made from it has length 0.
    return find(FndString(1, c), pos);
}

Uint32 FndString::find_first_of(const FndString& chars, Uint32 pos) const
{
    Uint32 len = length();
    Uint32 clen = chars.length();
    if (len == 0 || clen == 0 || pos == npos)
        return npos;
    for (Uint32 i = pos; i < len; ++i) {
        if (std::memchr(chars.buffer, buffer[i], clen) != nullptr)
            return i;
    }
    return npos;
}

Uint32 FndString::find_first_of(const char* chars, Uint32 pos) const
{
    return find_first_of(FndString(chars), pos);
}

Uint32 FndString::find_last_of(const FndString& chars, Uint32 pos) const
{
    Uint32 len = length();
    Uint32 clen = chars.length();
    if (len == 0 || clen == 0)
        return npos;
    // In "a/b/c" the default start becomes 5 and finds the slash at 3; starting at 3 finds the one
    // at 1, so passing the last hit back in walks backwards.
    if (pos == npos || pos > len)
        pos = len;
    // The character at pos itself is never examined.
    while (pos > 0) {
        --pos;
        if (std::memchr(chars.buffer, buffer[pos], clen) != nullptr)
            return pos;
    }
    return npos;
}

Uint32 FndString::find_last_of(const char* chars, Uint32 pos) const
{
    return find_last_of(FndString(chars), pos);
}

std::ostream& operator<<(std::ostream& os, const FndString& s)
{
    if (s.c_str() != nullptr)
        os.write(s.c_str(), s.length());
    return os;
}

FndString operator+(const FndString& left, const char* right)
{
    FndString result(left);
    // A null right operand adds nothing, as it becomes an empty string.
    result.append(right);
    return result;
}

bool operator==(const FndString& left, const FndString& right)
{
    return left.compare(right) == 0;
}

bool operator==(const FndString& left, const char* right)
{
    // A null right operand becomes an empty string and so equals an empty left one.
    return left.compare(FndString(right)) == 0;
}

bool operator!=(const FndString& left, const char* right)
{
    return !(left == right);
}
