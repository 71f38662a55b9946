#ifndef NETWORK_NETBYTEORDER_H
#define NETWORK_NETBYTEORDER_H

#include "foundation/FndTypes.h"

// The upper layer protocol writes every number big-endian, whatever the
// host's order; these read and write it byte by byte.

inline Uint16 netReadUint16(const Uint8* p)
{
    return static_cast<Uint16>((p[0] << 8) | p[1]);
}

inline Uint32 netReadUint32(const Uint8* p)
{
    return (static_cast<Uint32>(p[0]) << 24) | (static_cast<Uint32>(p[1]) << 16) |
           (static_cast<Uint32>(p[2]) << 8) | static_cast<Uint32>(p[3]);
}

inline void netWriteUint16(Uint8* p, Uint16 v)
{
    p[0] = static_cast<Uint8>(v >> 8);
    p[1] = static_cast<Uint8>(v);
}

inline void netWriteUint32(Uint8* p, Uint32 v)
{
    p[0] = static_cast<Uint8>(v >> 24);
    p[1] = static_cast<Uint8>(v >> 16);
    p[2] = static_cast<Uint8>(v >> 8);
    p[3] = static_cast<Uint8>(v);
}

// A cursor over received bytes that never reads past its end: each call
// answers false, and takes nothing, when fewer bytes remain than it needs.
class NetByteReader
{
public:
    NetByteReader(const Uint8* data, Uint32 length) : cursor(data), left(length) {}

    Uint32 remaining() const { return left; }
    const Uint8* position() const { return cursor; }

    bool readUint8(Uint8* v)
    {
        if (left < 1)
            return false;
        *v = cursor[0];
        advance(1);
        return true;
    }
    bool readUint16(Uint16* v)
    {
        if (left < 2)
            return false;
        *v = netReadUint16(cursor);
        advance(2);
        return true;
    }
    bool readUint32(Uint32* v)
    {
        if (left < 4)
            return false;
        *v = netReadUint32(cursor);
        advance(4);
        return true;
    }
    // Hands out the next n bytes in place.
    bool take(Uint32 n, const Uint8** bytes)
    {
        if (left < n)
            return false;
        *bytes = cursor;
        advance(n);
        return true;
    }
    bool skip(Uint32 n)
    {
        if (left < n)
            return false;
        advance(n);
        return true;
    }

private:
    void advance(Uint32 n)
    {
        cursor += n;
        left -= n;
    }

    const Uint8* cursor;
    Uint32 left;
};

// The writing twin: refuses, writing nothing, what does not fit.
class NetByteWriter
{
public:
    NetByteWriter(Uint8* data, Uint32 size) : start(data), cursor(data), left(size) {}

    Uint32 written() const { return static_cast<Uint32>(cursor - start); }

    bool writeUint8(Uint8 v)
    {
        if (left < 1)
            return false;
        cursor[0] = v;
        advance(1);
        return true;
    }
    bool writeUint16(Uint16 v)
    {
        if (left < 2)
            return false;
        netWriteUint16(cursor, v);
        advance(2);
        return true;
    }
    bool writeUint32(Uint32 v)
    {
        if (left < 4)
            return false;
        netWriteUint32(cursor, v);
        advance(4);
        return true;
    }
    bool writeBytes(const void* bytes, Uint32 n)
    {
        if (left < n)
            return false;
        const Uint8* b = static_cast<const Uint8*>(bytes);
        for (Uint32 i = 0; i < n; ++i)
            cursor[i] = b[i];
        advance(n);
        return true;
    }
    bool fill(Uint8 v, Uint32 n)
    {
        if (left < n)
            return false;
        for (Uint32 i = 0; i < n; ++i)
            cursor[i] = v;
        advance(n);
        return true;
    }

private:
    void advance(Uint32 n)
    {
        cursor += n;
        left -= n;
    }

    Uint8* start;
    Uint8* cursor;
    Uint32 left;
};

#endif
