#ifndef TESTS_DATAMODEL_DCMCONTAINERTESTSUPPORT_H
#define TESTS_DATAMODEL_DCMCONTAINERTESTSUPPORT_H

// Helpers of the container tests (items, sequences, data sets, files):
// encoded bytes built by hand, and reading and writing through memory
// streams in chunks, the way message exchange feeds and drains them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/DcmElement.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmMemoryStream.h"
#include "datamodel/DcmObject.h"

// Builds encoded data sets byte by byte.
class Encoder
{
public:
    Encoder(bool explicitVR, bool bigEndian = false) : explicitVR(explicitVR), bigEndian(bigEndian) {}

    Encoder& u16(Uint16 v)
    {
        if (bigEndian) {
            bytes.push_back(static_cast<Uint8>(v >> 8));
            bytes.push_back(static_cast<Uint8>(v & 0xFF));
        } else {
            bytes.push_back(static_cast<Uint8>(v & 0xFF));
            bytes.push_back(static_cast<Uint8>(v >> 8));
        }
        return *this;
    }
    Encoder& u32(Uint32 v)
    {
        if (bigEndian)
            return u16(static_cast<Uint16>(v >> 16)).u16(static_cast<Uint16>(v & 0xFFFF));
        return u16(static_cast<Uint16>(v & 0xFFFF)).u16(static_cast<Uint16>(v >> 16));
    }
    Encoder& raw(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    Encoder& raw(const std::vector<Uint8>& data)
    {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    Encoder& tag(Uint16 g, Uint16 e) { return u16(g).u16(e); }

    // An element header: in explicit VR with the VR's length field form.
    Encoder& header(Uint16 g, Uint16 e, const std::string& vr, Uint32 length)
    {
        tag(g, e);
        if (!explicitVR)
            return u32(length);
        raw(vr);
        if (longForm(vr))
            return u16(0).u32(length);
        return u16(static_cast<Uint16>(length));
    }
    Encoder& element(Uint16 g, Uint16 e, const std::string& vr, const std::string& value)
    {
        return header(g, e, vr, static_cast<Uint32>(value.size())).raw(value);
    }
    Encoder& item(Uint32 length) { return tag(0xFFFE, 0xE000).u32(length); }
    Encoder& itemEnd() { return tag(0xFFFE, 0xE00D).u32(0); }
    Encoder& sequenceEnd() { return tag(0xFFFE, 0xE0DD).u32(0); }

    static bool longForm(const std::string& vr)
    {
        return vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN" || vr == "UT" || vr == "ox";
    }

    std::vector<Uint8> bytes;

private:
    bool explicitVR;
    bool bigEndian;
};

// A read stream fed in chunks; every chunk stays alive until the stream is
// compacted past it.
class ChunkFeeder
{
public:
    explicit ChunkFeeder(DcmMemoryStream& stream) : stream(stream) {}

    void feed(const Uint8* data, Uint32 n, bool last)
    {
        stream.compactBuffers();
        previous = std::move(current);
        previous.reset();
        current.reset(new Uint8[n + 1]);
        std::copy(data, data + n, current.get());
        stream.attachBuffer(current.get(), n);
        if (last)
            stream.markEndOfData();
    }

private:
    DcmMemoryStream& stream;
    std::unique_ptr<Uint8[]> current;
    std::unique_ptr<Uint8[]> previous;
};

// Reads the bytes into obj through a memory stream, chunk bytes at a time
// (0: all at once), until the read answers something else than
// DC_StreamMustBeProcessedByClient.  calls counts the read calls.
inline DcmCondition readFromMemory(DcmObject& obj, const std::vector<Uint8>& data, DcmTransferSyntaxId syntax,
                                   Uint32 chunk = 0, int* calls = nullptr, Uint32 maxReadLength = 4096,
                                   DcmGroupLengthMode gl = GL_NoChange)
{
    DcmMemoryStream stream(DCM_ReadMode);
    ChunkFeeder feeder(stream);
    const Uint32 total = static_cast<Uint32>(data.size());
    if (chunk == 0 || chunk > total)
        chunk = total;
    obj.beginTransfer();
    DcmCondition c = DC_StreamMustBeProcessedByClient;
    int n = 0;
    Uint32 from = 0;
    do {
        const Uint32 size = (total - from < chunk) ? total - from : chunk;
        feeder.feed(data.data() + from, size, from + size >= total);
        from += size;
        c = obj.read(stream, syntax, gl, maxReadLength);
        ++n;
    } while (c == DC_StreamMustBeProcessedByClient && from < total);
    obj.endTransfer();
    if (calls != nullptr)
        *calls = n;
    return c;
}

// Runs write calls into a memory stream of bufferSize bytes and collects
// what they produce.
inline DcmCondition writeToMemory(const std::function<DcmCondition(DcmStream&)>& write, std::vector<Uint8>& out,
                                  Uint32 bufferSize = 1024, int* calls = nullptr)
{
    std::vector<Uint8> buffer(bufferSize);
    DcmMemoryStream stream(buffer.data(), bufferSize, DCM_WriteMode);
    DcmCondition c = DC_Normal;
    int n = 0;
    do {
        c = write(stream);
        void* data = nullptr;
        Uint32 length = 0;
        stream.takeBuffer(data, length);
        const Uint8* bytes = static_cast<const Uint8*>(data);
        out.insert(out.end(), bytes, bytes + length);
        ++n;
    } while (c == DC_StreamMustBeProcessedByClient && n < 100000);
    if (calls != nullptr)
        *calls = n;
    return c;
}

inline DcmCondition writeToMemory(DcmObject& obj, std::vector<Uint8>& out, DcmTransferSyntaxId syntax,
                                  DcmLengthEncoding encoding, Uint32 bufferSize = 1024, int* calls = nullptr)
{
    obj.beginTransfer();
    const DcmCondition c = writeToMemory(
        [&](DcmStream& s) { return obj.write(s, syntax, encoding); }, out, bufferSize, calls);
    obj.endTransfer();
    return c;
}

// The trimmed text of an element of the item, "" when absent.
inline std::string stringOf(DcmItem& item, const DcmTagId& tag)
{
    for (Uint32 i = 0; i < item.getElementCount(); ++i) {
        DcmElement* e = item.getElement(i);
        if (e->getTag() == tag) {
            char* text = nullptr;
            if (e->getString(text) == DC_Normal && text != nullptr)
                return text;
            return "";
        }
    }
    return "";
}

inline DcmElement* elementOf(DcmItem& item, const DcmTagId& tag)
{
    for (Uint32 i = 0; i < item.getElementCount(); ++i)
        if (item.getElement(i)->getTag() == tag)
            return item.getElement(i);
    return nullptr;
}

#endif
