// A data set as message exchange receives it: the bytes of the presentation
// data values arrive in pieces of the fuzzer's choosing and are read from a
// memory stream in one of the three uncompressed transfer syntaxes (or with
// the syntax detected from the first bytes).  A data set that reads is
// written back in its syntax, read again and written again: the two writes
// must agree byte for byte and with the length the data set announces.  It
// may also be converted to another of the three syntaxes (as the worklist
// server does with a file it answers from), and must read back from the two
// explicit ones.
//
// Input: byte 0 options (bits 0-1 the syntax: implicit VR little endian,
// explicit little endian, explicit big endian, detect; bit 2 undefined
// lengths for sequences and items on writing; bit 3 a write buffer of 64
// bytes instead of 16 KB; bits 4-5 the syntax to convert to: none,
// implicit little endian, explicit little endian, explicit big endian), byte 1 the number (0 to 7) of piece sizes that
// follow, one byte b each (size 2 * (b + 1): message exchange refuses a
// fragment of odd length before the data model sees it), then the data set.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

#include "tests/fuzz/FuzzDataModel.h"

using namespace fuzzdm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static const DcmTransferSyntaxId syntaxes[4] = {TS_LittleEndianImplicit, TS_LittleEndianExplicit,
                                                    TS_BigEndianExplicit, TS_Unknown};
    const Uint8 options = data[0];
    const DcmTransferSyntaxId syntax = syntaxes[options & 3];
    const DcmLengthEncoding encoding = (options & 4) != 0 ? LEN_Undefined : LEN_Explicit;
    const Uint32 bufferSize = (options & 8) != 0 ? 64 : 16384;
    const std::size_t count = data[1] % 8;
    if (size < 2 + count)
        return 0;
    std::vector<Uint32> sizes;
    for (std::size_t i = 0; i < count; ++i)
        sizes.push_back(2 * (static_cast<Uint32>(data[2 + i]) + 1));
    const Uint8* bytes = data + 2 + count;
    const std::size_t n = size - 2 - count;

    DcmDataset dataset;
    const DcmCondition cond = readInPieces(dataset, syntax, bytes, n, sizes);
    // Once the end is marked, the reader has all there is: it must not ask
    // for more.
    require(cond != DC_StreamMustBeProcessedByClient);

    // What a dump of a received data set, and its users, do with every value.
    std::ostringstream printed;
    dataset.print(printed, true);
    readEveryValue(dataset);

    if (cond != DC_Normal)
        return 0;
    const DcmTransferSyntaxId read = dataset.getOriginalXfer();
    // Only a data set of no bytes at all has no syntax to write back in.
    if (read == TS_Unknown) {
        require(n == 0 && dataset.getElementCount() == 0);
        return 0;
    }
    require(read == TS_LittleEndianImplicit || read == TS_LittleEndianExplicit || read == TS_BigEndianExplicit ||
            read == TS_VirtualBigEndianImplicit);
    // The virtual big endian syntax is only ever read; written, it becomes
    // explicit big endian.
    const DcmTransferSyntaxId out = read == TS_VirtualBigEndianImplicit ? TS_BigEndianExplicit : read;
    if (!dataset.canWriteInSyntax(out, read))
        return 0;

    std::vector<Uint8> first;
    if (writeAll(dataset, out, encoding, bufferSize, &first) != DC_Normal)
        return 0;
    require(dataset.getLength(out, encoding) == first.size());

    DcmDataset again;
    require(readInPieces(again, out, first.data(), first.size(), sizes) == DC_Normal);
    std::vector<Uint8> second;
    require(writeAll(again, out, encoding, bufferSize, &second) == DC_Normal);
    require(first == second);

    static const DcmTransferSyntaxId conversions[4] = {TS_Unknown, TS_LittleEndianImplicit, TS_LittleEndianExplicit,
                                                       TS_BigEndianExplicit};
    const DcmTransferSyntaxId other = conversions[(options >> 4) & 3];
    if (other == TS_Unknown || other == out || !dataset.canWriteInSyntax(other, read))
        return 0;
    std::vector<Uint8> converted;
    if (writeAll(dataset, other, encoding, bufferSize, &converted) != DC_Normal)
        return 0;
    require(dataset.getLength(other, encoding) == converted.size());
    // Implicit VR takes the VR from the dictionary again: an element that
    // came with another VR (a sequence tag sent as SS, say) need not read back.
    DcmDataset back;
    const DcmCondition backCond = readInPieces(back, other, converted.data(), converted.size(), sizes);
    if (other != TS_LittleEndianImplicit) {
        require(backCond == DC_Normal);
        require(back.getElementCount() == dataset.getElementCount());
    }
    return 0;
}
