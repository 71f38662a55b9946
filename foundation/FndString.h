#ifndef FOUNDATION_FNDSTRING_H
#define FOUNDATION_FNDSTRING_H

#include <cstring>
#include <iosfwd>

#include "foundation/FndTypes.h"

// The heap string of every library.  Names follow std::string, but the edge
// rules (empty operands, npos, positions at the end) are this class's own and
// callers rely on them: an empty needle is never found, find_last_of never
// looks at the start position, and the buffer grows to exactly the size
// needed.  The length is the number of characters before the first NUL.
class FndString
{
public:
    static const Uint32 npos = 0xFFFFFFFFu;

    FndString();
    FndString(const FndString& str, Uint32 pos = 0, Uint32 n = npos);
    FndString(const char* s, Uint32 n);
    FndString(const char* s);
    FndString(Uint32 n, char c);
    ~FndString();

    FndString& assign(const FndString& str, Uint32 pos, Uint32 n);
    FndString& assign(const char* s, Uint32 n);
    FndString& assign(const char* s);
    FndString& operator=(const FndString& str);
    FndString& operator=(const char* s);

    FndString& append(const FndString& str, Uint32 pos = 0, Uint32 n = npos);
    FndString& append(const char* s, Uint32 n);
    FndString& append(const char* s);
    FndString& append(Uint32 n, char c);
    FndString& operator+=(const FndString& str);
    FndString& operator+=(const char* s);
    FndString& operator+=(char c);

    FndString& insert(Uint32 pos, const FndString& str, Uint32 pos2 = 0, Uint32 n = npos);
    FndString& erase(Uint32 pos = 0, Uint32 n = npos);
    void resize(Uint32 n, char c = '\0');
    void reserve(Uint32 n);
    FndString substr(Uint32 pos = 0, Uint32 n = npos) const;

    int compare(const FndString& str) const;
    Uint32 find(const FndString& str, Uint32 pos = 0) const;
    Uint32 find(char c, Uint32 pos = 0) const;
    Uint32 find_first_of(const FndString& chars, Uint32 pos = 0) const;
    Uint32 find_first_of(const char* chars, Uint32 pos = 0) const;
    Uint32 find_last_of(const FndString& chars, Uint32 pos = npos) const;
    Uint32 find_last_of(const char* chars, Uint32 pos = npos) const;

    const char* c_str() const { return buffer; }
    Uint32 length() const { return buffer ? static_cast<Uint32>(std::strlen(buffer)) : 0; }
    Uint32 size() const { return length(); }
    Uint32 capacity() const { return cap; }

private:
    static Uint32 textLength(const char* s);
    // Copies n characters of src to position at, then the terminator; only
    // when the buffer really holds them (a failed reserve leaves it small).
    bool place(Uint32 at, const char* src, Uint32 n);
    // After a constructor whose allocation failed: point at a shared empty
    // text of capacity 0, so that c_str() is never null.
    void keepBuffer();

    char* buffer;
    Uint32 cap;
};

std::ostream& operator<<(std::ostream& os, const FndString& s);
FndString operator+(const FndString& left, const char* right);
bool operator==(const FndString& left, const FndString& right);
bool operator==(const FndString& left, const char* right);
bool operator!=(const FndString& left, const char* right);

#endif
