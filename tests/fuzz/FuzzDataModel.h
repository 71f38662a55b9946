#ifndef TESTS_FUZZ_FUZZDATAMODEL_H
#define TESTS_FUZZ_FUZZDATAMODEL_H

// Reading and writing data sets through memory streams the way message
// exchange does: the received bytes arrive in pieces, each in a buffer of
// its own that is freed as soon as the stream may no longer refer to it (so
// that a stream that keeps a pointer into an old piece shows as a
// use-after-free), and a write fills a small buffer that is drained after
// every call.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmMemoryStream.h"
#include "datamodel/DcmObjectStack.h"
#include "foundation/FndString.h"

namespace fuzzdm {

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

// The longest value read into memory at once, as the programs use it.
const Uint32 kMaxReadLength = 4096;

// Feeds bytes to the stream in pieces whose sizes cycle through sizes (one
// piece when there are none) and reads the data set after each piece.  The
// result of the last read.  Only the last piece may be odd, as only the
// last fragment of a message may be.  Command sets are read without group
// lengths, as message exchange reads them.
inline DcmCondition readInPieces(DcmDataset& dataset, DcmTransferSyntaxId syntax, const Uint8* bytes,
                                 std::size_t n, const std::vector<Uint32>& sizes,
                                 DcmGroupLengthMode groupLength = GL_NoChange)
{
    DcmMemoryStream stream(DCM_ReadMode);
    std::unique_ptr<Uint8[]> current;
    std::size_t offset = 0;
    std::size_t turn = 0;
    DcmCondition cond = DC_StreamMustBeProcessedByClient;
    dataset.beginTransfer();
    do {
        std::size_t piece = sizes.empty() ? n - offset : sizes[turn++ % sizes.size()];
        if (piece > n - offset)
            piece = n - offset;
        stream.compactBuffers();
        current.reset();
        current.reset(new Uint8[piece > 0 ? piece : 1]);
        std::copy(bytes + offset, bytes + offset + piece, current.get());
        stream.attachBuffer(current.get(), static_cast<Uint32>(piece));
        offset += piece;
        if (offset == n)
            stream.markEndOfData();
        cond = dataset.read(stream, syntax, groupLength, kMaxReadLength);
    } while (cond == DC_StreamMustBeProcessedByClient && offset < n);
    dataset.endTransfer();
    return cond;
}

// Writes the data set through a buffer of bufferSize bytes, drained after
// every call; the result of the last write.  A write that asks for room
// again and again without handing out a byte is a hang.
inline DcmCondition writeAll(DcmDataset& dataset, DcmTransferSyntaxId syntax, DcmLengthEncoding encoding,
                             Uint32 bufferSize, std::vector<Uint8>* out)
{
    std::vector<Uint8> buffer(bufferSize);
    DcmMemoryStream stream(buffer.data(), bufferSize, DCM_WriteMode);
    out->clear();
    DcmCondition cond = DC_Normal;
    int idle = 0;
    dataset.beginTransfer();
    do {
        cond = dataset.write(stream, syntax, encoding);
        void* data = nullptr;
        Uint32 length = 0;
        stream.takeBuffer(data, length);
        require(length <= bufferSize);
        if (length > 0) {
            require(data != nullptr);
            const Uint8* p = static_cast<const Uint8*>(data);
            out->insert(out->end(), p, p + length);
            idle = 0;
        } else if (cond == DC_StreamMustBeProcessedByClient) {
            require(++idle < 16);
        }
    } while (cond == DC_StreamMustBeProcessedByClient);
    dataset.endTransfer();
    return cond;
}

// Reads every value of every element below root the way its users do:
// each typed value by position and every byte of each value buffer that
// the element hands out, so that a buffer shorter than its length shows.
inline void readEveryValue(DcmObject& root)
{
    volatile Uint32 sink = 0;
    auto touch = [&sink](const void* data, Uint32 n) {
        const volatile Uint8* p = static_cast<const Uint8*>(data);
        if (p != nullptr)
            for (Uint32 i = 0; i < n; ++i)
                sink = sink + p[i];
    };
    DcmObjectStack stack;
    for (int guard = 0; root.nextInTree(stack, true) == DC_Normal; ++guard) {
        require(guard < 1000000);
        DcmObject* object = stack.top();
        if (object == nullptr || !object->isLeafNode())
            continue;
        DcmElement* element = static_cast<DcmElement*>(object);
        const Uint32 length = element->getLength();
        const Uint32 vm = element->getVM();
        for (Uint32 pos = 0; pos < vm && pos < 16; ++pos) {
            Uint8 u8;
            Sint16 s16;
            Uint16 u16;
            Sint32 s32;
            Uint32 u32;
            Float32 f32;
            Float64 f64;
            DcmTagId tag;
            FndString text;
            element->getUint8(u8, pos);
            element->getSint16(s16, pos);
            element->getUint16(u16, pos);
            element->getSint32(s32, pos);
            element->getUint32(u32, pos);
            element->getFloat32(f32, pos);
            element->getFloat64(f64, pos);
            element->getTagId(tag, pos);
            element->getStringComponent(text, pos, true);
            touch(text.c_str(), text.length());
        }
        FndString full;
        if (element->getFullString(full, false) == DC_Normal)
            touch(full.c_str(), full.length());
        char* string = nullptr;
        if (element->getString(string) == DC_Normal && string != nullptr)
            touch(string, length);
        Uint8* bytes = nullptr;
        if (element->getUint8Array(bytes) == DC_Normal)
            touch(bytes, length);
        Uint16* words = nullptr;
        if (element->getUint16Array(words) == DC_Normal)
            touch(words, length);
        Uint32* longs = nullptr;
        if (element->getUint32Array(longs) == DC_Normal)
            touch(longs, length);
        Float64* doubles = nullptr;
        if (element->getFloat64Array(doubles) == DC_Normal)
            touch(doubles, length);
    }
}

} // namespace fuzzdm

#endif
