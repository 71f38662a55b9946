/*
 * Checks how a single element holds, loads, converts and writes its value, through a TestElement
 * that also counts value allocations and shows the raw buffer. A value longer than the read limit
 * can stay in its file as a record of where it lies and is loaded on first use; one from a memory
 * stream is collected as pieces arrive. The tests follow the value through both ways, through
 * copies and assignments, and through failures that must leave the element in a known state.
 * Reading and writing need beginTransfer first, and a call that returns
 * DC_StreamMustBeProcessedByClient is repeated after the stream has been refilled or drained.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmMemoryStream.h"
#include "datamodel/DcmTagConstants.h"
#include "DcmTestSupport.h"

namespace {

// Makes bytes in which a lost, repeated or misplaced piece shows. Steps of 7 alone would repeat
// every 256 bytes; adding i >> 8 shifts each block by one, so with seed 1 byte 0 is 1 and byte 256
// is 2. The cast wraps the sum to a byte.
std::vector<Uint8> pattern(Uint32 n, Uint8 seed = 1)
{
    std::vector<Uint8> out(n);
    for (Uint32 i = 0; i < n; ++i)
        out[i] = static_cast<Uint8>(seed + i * 7 + (i >> 8));
    return out;
}

// Not a passive look: getValue loads a value still in its file and may change its byte order. It
// has to come before getLengthField, because loading an odd value raises the length to even. A
// failed load and an empty value both give an empty vector.
std::vector<Uint8> valueOf(TestElement& element)
{
    const Uint8* v = static_cast<const Uint8*>(element.getValue(dcmLocalByteOrder));
    if (v == nullptr)
        return {};
    return std::vector<Uint8>(v, v + element.getLengthField());
}

// An element read from a file stream positioned where its value starts.
struct FileCase
{
    FileCase(TempDir& dir, const std::vector<Uint8>& prefix, const std::vector<Uint8>& value,
             const std::vector<Uint8>& suffix)
    {
        std::vector<Uint8> all = prefix;
        all.insert(all.end(), value.begin(), value.end());
        all.insert(all.end(), suffix.begin(), suffix.end());
        name = dir.write("element.bin", all);
        stream.reset(new DcmFileStream(name.c_str(), DCM_ReadMode, true));
        std::vector<Uint8> skip(prefix.size());
        // Reading the prefix away leaves the stream at the value, with a position equal to the
        // prefix size, as if a header had just been parsed.
        stream->readBytes(skip.data(), static_cast<Uint32>(skip.size()));
    }
    std::string name;
    std::unique_ptr<DcmFileStream> stream;
};

} // namespace

// Three bytes become four with a zero at the end, and the length reported is the padded one. A
// null pointer is accepted with length 0, which empties the element, and refused with any other
// length.
TEST(DcmElement, PutValuePadsOddLengthsInMemory)
{
    TestElement element(DcmTag(DcmTagId(0x0009, 0x1000), DcmValueRepresentation(EVR_OB)), 0);
    const Uint8 three[3] = {7, 8, 9};
    EXPECT_EQ(DC_Normal, element.putValue(three, 3));
    EXPECT_EQ(4u, element.getLength());
    EXPECT_EQ((std::vector<Uint8>{7, 8, 9, 0}), valueOf(element));
    EXPECT_EQ(dcmLocalByteOrder, element.getByteOrder());
    EXPECT_EQ(DC_Normal, element.putValue(nullptr, 0));
    EXPECT_EQ(0u, element.getLength());
    EXPECT_FALSE(element.hasValue());
    EXPECT_EQ(DC_IllegalCall, element.putValue(nullptr, 2));
}

TEST(DcmElement, ChangeValue)
{
    struct Case { Uint32 offset; Uint32 count; DcmCondition result; std::vector<Uint8> value; };
    // Offset and current length must both be multiples of the count, and the offset may not lie
    // past the end. With 4 bytes present, offset 4 appends, offset 6 would leave a gap and offset
    // 1 would straddle two units. A refused call leaves the value as it was.
    const Case cases[] = {
        {2, 2, DC_Normal, {1, 2, 9, 9}},
        {0, 2, DC_Normal, {9, 9, 3, 4}},
        {4, 2, DC_Normal, {1, 2, 3, 4, 9, 9}},
        {6, 2, DC_IllegalCall, {1, 2, 3, 4}},
        {1, 2, DC_IllegalCall, {1, 2, 3, 4}},
        {0, 0, DC_IllegalCall, {1, 2, 3, 4}},
        {0, 3, DC_IllegalCall, {1, 2, 3, 4}}, // the length is no multiple of 3
        {4, 4, DC_Normal, {1, 2, 3, 4, 9, 9, 9, 9}},
    };
    const Uint8 nines[4] = {9, 9, 9, 9};
    for (const Case& c : cases) {
        TestElement element(DcmTag(DcmTagId(0x0009, 0x1000), DcmValueRepresentation(EVR_OB)), 0);
        const Uint8 start[4] = {1, 2, 3, 4};
        element.putValue(start, 4);
        EXPECT_EQ(c.result, element.changeValue(nines, c.offset, c.count)) << c.offset << "/" << c.count;
        EXPECT_EQ(c.value, valueOf(element)) << c.offset << "/" << c.count;
    }
    TestElement empty(DcmTag(DcmTagId(0x0009, 0x1000), DcmValueRepresentation(EVR_OB)), 0);
    // On an empty element offset 0 is also the end, so this appends and creates the value.
    EXPECT_EQ(DC_Normal, empty.changeValue(nines, 0, 2));
    EXPECT_EQ((std::vector<Uint8>{9, 9}), valueOf(empty));
}

// 5000 bytes exceed the limit of 4096 passed to read, so the file stream is just moved past the
// value and no buffer is made. The element counts as completely read all the same.
TEST(DcmElement, LongValueStaysInItsFileUntilUsed)
{
    TempDir dir;
    const std::vector<Uint8> value = pattern(5000);
    FileCase file(dir, pattern(10, 50), value, {'N', 'E', 'X', 'T'});
    TestElement element(DcmTag(DcmTagId(0x0009, 0x1000), DcmValueRepresentation(EVR_OB)), 5000);
    element.beginTransfer();
    EXPECT_EQ(DC_Normal, element.read(*file.stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
    EXPECT_EQ(TRS_Ready, element.getTransferState());
    EXPECT_TRUE(element.valueInFile());
    EXPECT_FALSE(element.hasValue());
    EXPECT_EQ(0, element.allocations);
    // The 10 prefix bytes plus 5000 skipped ones. The next element of a data set would be parsed
    // from here, so a deferred value must move the stream exactly as a real read does.
    EXPECT_EQ(5010u, file.stream->tell());
    char next[4];
    file.stream->readBytes(next, 4);
    EXPECT_EQ(std::string("NEXT"), std::string(next, 4));

    // A copy keeps its own way to the file.
    TestElement copy(element);
    // Closes the test's own stream; both elements must still reach the file. Loading one must not
    // load the other, which the checks on copy below show.
    file.stream.reset();
    EXPECT_EQ(value, valueOf(element));
    EXPECT_FALSE(element.valueInFile());
    EXPECT_EQ(1, element.allocations);
    EXPECT_TRUE(copy.valueInFile());
    EXPECT_EQ(DC_Normal, copy.loadAllValues());
    EXPECT_EQ(value, valueOf(copy));

    // The same value from a memory stream is read at once, in pieces.
    DcmMemoryStream memory(DCM_ReadMode);
    TestElement fromMemory(DcmTag(DcmTagId(0x0009, 0x1000), DcmValueRepresentation(EVR_OB)), 5000);
    fromMemory.beginTransfer();
    for (Uint32 from = 0; from < 5000; from += 1000) {
        // Drops the piece already consumed before the next one is attached. The cast is needed
        // because attachBuffer takes a pointer to writable bytes.
        memory.compactBuffers();
        memory.attachBuffer(const_cast<Uint8*>(value.data() + from), 1000);
        const DcmCondition c = fromMemory.read(memory, TS_LittleEndianExplicit, GL_NoChange, 4096);
        // The first four pieces leave the value incomplete and ask for more; with from at 4000 the
        // sum reaches 5000 and the fifth read finishes.
        EXPECT_EQ(from + 1000 < 5000 ? DC_StreamMustBeProcessedByClient : DC_Normal, c) << from;
    }
    EXPECT_EQ(TRS_Ready, fromMemory.getTransferState());
    EXPECT_EQ(value, valueOf(fromMemory));
    // Memory follows the bytes received: one buffer of the full length, made
    // when the value was complete.
    EXPECT_EQ(1, fromMemory.allocations);
}

TEST(DcmElement, AnOddLengthReadIsRememberedThroughLoadsAndCopies)
{
    // A value read with an odd length is padded to even in memory; the
    // length as read stays known, whether the value came at once or was
    // left in its file and loaded on use, and in a copy of either.
    TempDir dir;
    const std::vector<Uint8> value = pattern(5001);
    FileCase file(dir, {}, value, {'N', 'E', 'X', 'T'});
    TestElement deferred(DcmTag(DcmTagId(0x0009, 0x1000), DcmValueRepresentation(EVR_OB)), 5001);
    deferred.beginTransfer();
    ASSERT_EQ(DC_Normal, deferred.read(*file.stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
    ASSERT_TRUE(deferred.valueInFile());
    // Copied while the value is still in the file, so this copy has to learn of the odd length by
    // its own load later on. The copy made after the load must take it over from an element
    // already padded to 5002.
    TestElement copyBeforeLoad(deferred);
    file.stream.reset();
    ASSERT_NE(nullptr, deferred.getValue(dcmLocalByteOrder));
    EXPECT_FALSE(deferred.valueInFile());
    EXPECT_EQ(5002u, deferred.getLength());
    EXPECT_EQ(5001u, deferred.getUnpaddedLength());
    TestElement copyAfterLoad(deferred);
    EXPECT_EQ(5001u, copyAfterLoad.getUnpaddedLength());
    ASSERT_EQ(DC_Normal, copyBeforeLoad.loadAllValues());
    EXPECT_EQ(5001u, copyBeforeLoad.getUnpaddedLength());

    // A value put or grown afterwards is no longer the odd one read.
    const Uint8 two[2] = {1, 2};
    // The new bytes go behind the padding byte at offset 5002, so that byte is now part of the
    // value and the full 5004 counts as unpadded length.
    EXPECT_EQ(DC_Normal, copyAfterLoad.changeValue(two, 5002, 2));
    EXPECT_EQ(5004u, copyAfterLoad.getUnpaddedLength());
    deferred.putValue(two, 2);
    EXPECT_EQ(2u, deferred.getUnpaddedLength());
    // Assignment replaces the length of 2 together with the value and brings the odd length back.
    deferred = copyBeforeLoad;
    EXPECT_EQ(5001u, deferred.getUnpaddedLength());
}

// An announced length beyond the end of the file has to be noticed both when the value is deferred
// and when it is read at once, in each case before memory of that size is requested.
TEST(DcmElement, ValueLargerThanTheFile)
{
    TempDir dir;
    FileCase deferred(dir, {}, pattern(100), {});
    // 5000 is above the limit of 4096, so this element takes the deferring way although the file
    // holds 100 bytes.
    TestElement element(DcmTag(DCM_PixelData), 5000);
    element.beginTransfer();
    {
        CerrCapture err;
        EXPECT_EQ(DC_InvalidStream, element.read(*deferred.stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
        EXPECT_EQ("ERROR: PixelData(7fe0,0010) larger (5000) that remaining bytes in file\n", err.text());
    }
    EXPECT_EQ(0, element.allocations);
    // The record stays: a later use tries again and fails the same way.
    EXPECT_TRUE(element.valueInFile());
    // Stays in place to the end of the test and takes the messages of the failed load and of the
    // second read.
    CerrCapture err;
    EXPECT_EQ(nullptr, element.getValue(dcmLocalByteOrder));
    EXPECT_EQ(DC_InvalidStream, element.getCondition());
    EXPECT_TRUE(element.valueInFile());
    EXPECT_EQ(0, element.allocations);

    // Read at once (no deferral): the length is checked before allocating.
    TempDir dir2;
    // Needs its own directory: in the first one it would overwrite the file that the element above
    // still refers to.
    FileCase direct(dir2, {}, pattern(100), {});
    TestElement huge(DcmTag(DcmTagId(0x0009, 0x1000), DcmValueRepresentation(EVR_OB)), 0x7FFFFFF0);
    huge.beginTransfer();
    // The largest possible limit prevents deferral for a length of 0x7FFFFFF0, which leaves the
    // comparison with the 100 bytes present as the only thing that stops the allocation.
    EXPECT_EQ(DC_InvalidStream, huge.read(*direct.stream, TS_LittleEndianExplicit, GL_NoChange, 0xFFFFFFFF));
    EXPECT_EQ(0, huge.allocations);
}

// A memory stream cannot tell how much is still to come, so the announced length cannot be checked
// at the first read. The element takes the 100 bytes and waits without making its value buffer;
// once the end of data is marked, the shortfall is certain and the read fails.
TEST(DcmElement, PeerCannotMakeUsAllocateWhatItDoesNotSend)
{
    DcmMemoryStream memory(DCM_ReadMode);
    std::vector<Uint8> bytes = pattern(100);
    memory.attachBuffer(bytes.data(), 100);
    TestElement element(DcmTag(DcmTagId(0x0009, 0x1000), DcmValueRepresentation(EVR_OB)), 0xFFFFFFF0);
    element.beginTransfer();
    EXPECT_EQ(DC_StreamMustBeProcessedByClient, element.read(memory, TS_LittleEndianExplicit, GL_NoChange, 4096));
    EXPECT_EQ(0, element.allocations);
    memory.compactBuffers();
    memory.attachBuffer(bytes.data(), 100);
    memory.markEndOfData();
    EXPECT_EQ(DC_InvalidStream, element.read(memory, TS_LittleEndianExplicit, GL_NoChange, 4096));
    EXPECT_EQ(0, element.allocations);
    EXPECT_FALSE(element.hasValue());
}

TEST(DcmElement, UndefinedLengthIsRefused)
{
    for (bool fromFile : {true, false}) {
        TempDir dir;
        FileCase file(dir, {}, pattern(64), {});
        DcmMemoryStream memory(DCM_ReadMode);
        std::vector<Uint8> bytes = pattern(64);
        memory.attachBuffer(bytes.data(), 64);
        // The cast gives both branches of the conditional the common type DcmStream, so the
        // reference can bind to either stream without a copy.
        DcmStream& stream = fromFile ? static_cast<DcmStream&>(*file.stream) : memory;

        TestElement element(DcmTag(DCM_PatientsName), DCM_UndefinedLength);
        element.beginTransfer();
        CerrCapture err;
        EXPECT_EQ(DC_CorruptedData, element.read(stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
        EXPECT_EQ("Error: DcmElement::read(): undefined length for element (0010,0010)\n", err.text());
        EXPECT_EQ(0, element.allocations);
        // The refusal comes before any byte is consumed and before a file position is recorded,
        // and the element stays unfinished.
        EXPECT_EQ(0u, stream.tell());
        EXPECT_FALSE(element.valueInFile());
        EXPECT_NE(TRS_Ready, element.getTransferState());
    }
}

TEST(DcmElement, OddValueConsumesExactlyItsLength)
{
    // An odd value followed by the next element's bytes, from a file and from
    // memory split at every even offset: the next bytes stay in the stream.
    const std::vector<Uint8> image = {'a', 'b', 'c', 'N', 'E', 'X', 'T', '!'};
    TempDir dir;
    FileCase file(dir, {}, image, {});
    TestElement fromFile(DcmTag(DcmTagId(0x0009, 0x1000), DcmValueRepresentation(EVR_OB)), 3);
    fromFile.beginTransfer();
    EXPECT_EQ(DC_Normal, fromFile.read(*file.stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
    // The stream advances by the 3 bytes of the encoded value; the padding byte exists in memory
    // only. Taking 4 would swallow the first byte of the next element.
    EXPECT_EQ(3u, file.stream->tell());
    EXPECT_EQ((std::vector<Uint8>{'a', 'b', 'c', 0}), valueOf(fromFile));
    EXPECT_EQ(4u, fromFile.getLength());

    for (size_t cut = 0; cut <= image.size(); cut += 2) {
        DcmMemoryStream memory(DCM_ReadMode);
        std::vector<Uint8> first(image.begin(), image.begin() + cut);
        std::vector<Uint8> second(image.begin() + cut, image.end());
        TestElement element(DcmTag(DcmTagId(0x0009, 0x1000), DcmValueRepresentation(EVR_OB)), 3);
        element.beginTransfer();
        memory.attachBuffer(first.data(), static_cast<Uint32>(first.size()));
        DcmCondition c = element.read(memory, TS_LittleEndianExplicit, GL_NoChange, 4096);
        // Cuts at 0 and 2 leave the value short, so the read has to be repeated with the rest
        // attached. From 4 on the first read is enough, and the rest is attached merely so that
        // the following bytes can be examined.
        if (c == DC_StreamMustBeProcessedByClient) {
            memory.compactBuffers();
            memory.attachBuffer(second.data(), static_cast<Uint32>(second.size()));
            memory.markEndOfData();
            c = element.read(memory, TS_LittleEndianExplicit, GL_NoChange, 4096);
        } else {
            // At a cut of 4 the byte 'N' is still unread here. Compacting must keep it ahead of
            // the new buffer, or the "NEXT!" read below would lose its first letter.
            memory.compactBuffers();
            memory.attachBuffer(second.data(), static_cast<Uint32>(second.size()));
            memory.markEndOfData();
        }
        EXPECT_EQ(DC_Normal, c) << cut;
        EXPECT_EQ(3u, memory.tell()) << cut;
        EXPECT_EQ((std::vector<Uint8>{'a', 'b', 'c', 0}), valueOf(element)) << cut;
        char rest[5];
        memory.readBytes(rest, 5);
        EXPECT_EQ(std::string("NEXT!"), std::string(rest, 5)) << cut;
    }
}

// Standing at the end of the stream is no fault for a value of length 0, since nothing has to be
// read. An element that still needs 2 bytes at the same place gets DC_EndOfStream.
TEST(DcmElement, EmptyValueAtTheEndOfTheStream)
{
    TempDir dir;
    FileCase file(dir, pattern(4), {}, {});
    ASSERT_TRUE(file.stream->atEnd());
    TestElement element(DcmTag(DCM_PatientsName), 0);
    element.beginTransfer();
    EXPECT_EQ(DC_Normal, element.read(*file.stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
    EXPECT_EQ(TRS_Ready, element.getTransferState());

    TestElement missing(DcmTag(DCM_PatientsName), 2);
    missing.beginTransfer();
    EXPECT_EQ(DC_EndOfStream, missing.read(*file.stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
}

TEST(DcmElement, TransferStateIsRequired)
{
    TempDir dir;
    FileCase file(dir, {}, pattern(4), {});
    TestElement element(DcmTag(DCM_Rows), 2);
    // Without a transfer begun, both read and write are refused. After beginTransfer the unknown
    // syntax is refused as well, and the position of 0 shows that neither attempt touched the
    // stream.
    element.endTransfer();
    EXPECT_EQ(DC_IllegalCall, element.read(*file.stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
    Uint8 buffer[16];
    DcmMemoryStream out(buffer, sizeof(buffer), DCM_WriteMode);
    EXPECT_EQ(DC_IllegalCall, element.write(out, TS_LittleEndianExplicit, LEN_Explicit));
    element.beginTransfer();
    EXPECT_EQ(DC_IllegalCall, element.read(*file.stream, TS_Unknown, GL_NoChange, 4096));
    EXPECT_EQ(0u, file.stream->tell());
    EXPECT_FALSE(element.canWriteInSyntax(TS_Unknown, TS_LittleEndianExplicit));
    EXPECT_TRUE(element.canWriteInSyntax(TS_BigEndianExplicit, TS_Unknown));
}

// The output is an 8-byte header and 40 value bytes, 48 in all, so a 16-byte buffer needs at least
// three calls. The element must remember between calls how far it got and that its value is
// already swapped; swapping again on each call would mix byte orders between pieces.
TEST(DcmElement, WritesInPiecesAndConvertsTheByteOrderOnce)
{
    // US values 0x0102, 0x0304, ... written in big endian through a 16-byte
    // buffer that the test drains after every call.
    std::vector<Uint16> words;
    for (Uint16 i = 0; i < 20; ++i)
        words.push_back(static_cast<Uint16>(0x0102 + i * 0x0202));
    TestElement element(DcmTag(DCM_Rows), 0);
    element.putValue(words.data(), static_cast<Uint32>(words.size() * 2));

    Uint8 buffer[16];
    DcmMemoryStream out(buffer, sizeof(buffer), DCM_WriteMode);
    std::vector<Uint8> written;
    element.beginTransfer();
    DcmCondition c;
    int calls = 0;
    do {
        c = element.write(out, TS_BigEndianExplicit, LEN_Explicit);
        void* data = nullptr;
        Uint32 length = 0;
        out.takeBuffer(data, length);
        // takeBuffer reports how many bytes were written and frees the room for the next call; the
        // bytes themselves are copied from the start of the test's buffer.
        written.insert(written.end(), buffer, buffer + length);
        ++calls;
    } while (c == DC_StreamMustBeProcessedByClient && calls < 100);
    EXPECT_EQ(DC_Normal, c);
    EXPECT_EQ(TRS_Ready, element.getTransferState());
    EXPECT_GT(calls, 2);

    std::vector<Uint8> expected = {0x00, 0x28, 0x00, 0x10, 'U', 'S', 0x00, 40};
    for (Uint16 w : words) {
        expected.push_back(static_cast<Uint8>(w >> 8));
        expected.push_back(static_cast<Uint8>(w & 0xFF));
    }
    EXPECT_EQ(expected, written);
    // The value stays in the order it was last written in. Asking for it in local order converts
    // it back, so a pointer should be taken with the order wanted and not kept across a write.
    EXPECT_EQ(BO_BigEndian, element.getByteOrder());
    const Uint16* local = static_cast<const Uint16*>(element.getValue(dcmLocalByteOrder));
    ASSERT_NE(nullptr, local);
    EXPECT_EQ(words, std::vector<Uint16>(local, local + words.size()));
    EXPECT_EQ(dcmLocalByteOrder, element.getByteOrder());
}

TEST(DcmElement, EncodedLengthMatchesTheBytesWritten)
{
    // A value of an unknown two-byte VR ("??" read) is written as UN with a
    // 4-byte length: its encoded length must count those 12 header bytes.
    struct Case { DcmVRCode vr; DcmTransferSyntaxId syntax; };
    const Case cases[] = {
        {EVR_UNKNOWN_2BYTE, TS_LittleEndianExplicit}, {EVR_UNKNOWN, TS_LittleEndianExplicit},
        {EVR_OB, TS_LittleEndianExplicit}, {EVR_US, TS_BigEndianExplicit}, {EVR_xs, TS_LittleEndianExplicit},
        {EVR_UNKNOWN_2BYTE, TS_LittleEndianImplicit}, {EVR_up, TS_LittleEndianExplicit},
    };
    for (const Case& c : cases) {
        TestElement element(DcmTag(DcmTagId(0x0009, 0x1000), DcmValueRepresentation(c.vr)), 0);
        const Uint8 data[4] = {1, 2, 3, 4};
        element.putValue(data, 4);
        std::vector<Uint8> buffer(64);
        DcmMemoryStream out(buffer.data(), 64, DCM_WriteMode);
        element.beginTransfer();
        EXPECT_EQ(DC_Normal, element.write(out, c.syntax, LEN_Explicit));
        void* taken = nullptr;
        Uint32 length = 0;
        out.takeBuffer(taken, length);
        // With 4 value bytes, OB in explicit syntax must give 12 + 4 = 16, US 8 + 4 = 12, and the
        // unknown two-byte VR in implicit syntax 12, as no VR is written there. A difference would
        // also make every group length and defined sequence length around the element wrong.
        EXPECT_EQ(length, element.getEncodedLength(c.syntax, LEN_Explicit)) << dcmVRTable[c.vr].name;
    }
}

// The element outlives the directory, so what remains is a record pointing to a file that no
// longer exists. The write has to load the value before it puts out a header; otherwise a header
// announcing 5000 bytes would go out with nothing behind it.
TEST(DcmElement, ValueThatCannotBeLoadedIsNotWrittenEmpty)
{
    TestElement element(DcmTag(DcmTagId(0x0009, 0x1000), DcmValueRepresentation(EVR_OB)), 5000);
    {
        TempDir dir;
        FileCase file(dir, {}, pattern(5000), {});
        element.beginTransfer();
        ASSERT_EQ(DC_Normal, element.read(*file.stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
    } // the file is gone
    Uint8 buffer[64];
    DcmMemoryStream out(buffer, sizeof(buffer), DCM_WriteMode);
    element.beginTransfer();
    EXPECT_EQ(DC_InvalidStream, element.write(out, TS_LittleEndianExplicit, LEN_Explicit));
    EXPECT_FALSE(out.hasPendingBuffer());
    // The record and the length survive the failure, so the element does not pass for an empty one
    // and a later load gives the same condition.
    EXPECT_TRUE(element.valueInFile());
    EXPECT_EQ(5000u, element.getLength());
    EXPECT_EQ(DC_InvalidStream, element.loadAllValues());
}

TEST(DcmElement, CopyAssignAndClear)
{
    TestElement original(DcmTag(DCM_PatientsName), 0);
    const Uint8 name[6] = {'D', 'o', 'e', '^', 'J', 'o'};
    original.putValue(name, 6);
    TestElement copy(original);
    EXPECT_EQ(valueOf(original), valueOf(copy));
    // Equal contents at different addresses: a shared buffer would be changed or freed through
    // either element.
    EXPECT_NE(original.bytes(), copy.bytes());

    TestElement other(DcmTag(DCM_Rows), 0);
    const Uint8 two[2] = {1, 0};
    other.putValue(two, 2);
    // Assignment takes over the tag as well as the value, so an element for rows becomes one for
    // the patient's name.
    other = original;
    EXPECT_EQ(DCM_PatientsName, other.getTag().getTagId());
    EXPECT_EQ(valueOf(original), valueOf(other));
    {
        CerrCapture err;
        TestElement& alias = other;
        // Going through a reference makes both sides the same object. The message comes from the
        // tag's assignment, and the value must survive, which it would not if the old buffer were
        // freed before copying.
        other = alias;
        EXPECT_EQ("dctag:DcmTag::DcmTag(DcmTag&)  Warning: self-assignment\n", err.text());
    }
    EXPECT_EQ(valueOf(original), valueOf(other));

    EXPECT_EQ(DC_Normal, other.clear());
    EXPECT_EQ(0u, other.getLength());
    EXPECT_FALSE(other.hasValue());
    EXPECT_EQ(nullptr, other.getValue(dcmLocalByteOrder));
    // The original still has its value after the copy was cleared; null comes back here because no
    // byte order was named, and the condition tells this apart from an empty value.
    EXPECT_EQ(nullptr, original.getValue(BO_Unknown));
    EXPECT_EQ(DC_IllegalCall, original.getCondition());
}

// The base class knows bytes but not how a VR lays them out, so typed reads and writes return
// DC_IllegalCall, and the element also keeps that as its condition. A class for a VR has to
// override the accessors it supports.
TEST(DcmElement, TypedAccessIsLeftToTheClassesByVR)
{
    TestElement element(DcmTag(DCM_Rows), 0);
    Uint16 u16 = 0;
    Uint32 u32 = 0;
    Float64 f64 = 0;
    char* text = nullptr;
    Uint8* bytes = nullptr;
    FndString s;
    DcmTagId id;
    EXPECT_EQ(DC_IllegalCall, element.getUint16(u16, 0));
    EXPECT_EQ(DC_IllegalCall, element.getUint32(u32, 0));
    EXPECT_EQ(DC_IllegalCall, element.getFloat64(f64, 0));
    EXPECT_EQ(DC_IllegalCall, element.getTagId(id, 0));
    EXPECT_EQ(DC_IllegalCall, element.getString(text));
    EXPECT_EQ(DC_IllegalCall, element.getStringComponent(s, 0, true));
    EXPECT_EQ(DC_IllegalCall, element.getUint8Array(bytes));
    EXPECT_EQ(DC_IllegalCall, element.putString("1"));
    EXPECT_EQ(DC_IllegalCall, element.putUint16(1, 0));
    EXPECT_EQ(DC_IllegalCall, element.putUint8Array(bytes, 0));
    EXPECT_EQ(DC_IllegalCall, element.getCondition());
}

TEST(DcmElement, SwapValueFieldKeepsTheRecordedOrder)
{
    TestElement element(DcmTag(DcmTagId(0x0009, 0x1000), DcmValueRepresentation(EVR_OB)), 0);
    const Uint8 data[4] = {1, 2, 3, 4};
    element.putValue(data, 4);
    EXPECT_EQ(DC_Normal, element.swapValueField(2));
    // Looks at the raw buffer, since getValue may itself convert the order. Bytes are exchanged
    // within each pair, 1 2 3 4 to 2 1 4 3, while the recorded order stays local: a caller that
    // swaps by hand must keep track of it.
    EXPECT_EQ((std::vector<Uint8>{2, 1, 4, 3}), std::vector<Uint8>(element.bytes(), element.bytes() + 4));
    EXPECT_EQ(dcmLocalByteOrder, element.getByteOrder());
}

// A short value lies inside the element, a longer one apart: growing a
// value across that line, copying and assigning between elements of either
// kind, and shrinking it back keep every byte and never share a buffer.
TEST(DcmElement, ValuesMoveBetweenTheElementAndTheHeapIntact)
{
    const std::vector<Uint8> all = pattern(64);
    TestElement element(DcmTag(DcmTagId(0x0009, 0x1000), DcmValueRepresentation(EVR_OB)), 0);
    ASSERT_EQ(DC_Normal, element.putValue(all.data(), 8));
    std::vector<Uint8> expected(all.begin(), all.begin() + 8);
    // Each offset equals the current length, so every call appends 8 bytes. Seven calls take the
    // value from 8 to 64 bytes, and comparing after each one shows the step at which a move to a
    // larger place loses something.
    for (Uint32 grown = 8; grown < 64; grown += 8) {
        ASSERT_EQ(DC_Normal, element.changeValue(all.data() + grown, grown, 8)) << grown;
        expected.insert(expected.end(), all.begin() + grown, all.begin() + grown + 8);
        ASSERT_EQ(expected, valueOf(element)) << grown;
    }

    TestElement small(DcmTag(DcmTagId(0x0009, 0x1001), DcmValueRepresentation(EVR_OB)), 0);
    ASSERT_EQ(DC_Normal, small.putValue(all.data(), 4));
    TestElement copyOfLarge(element);
    TestElement copyOfSmall(small);
    EXPECT_EQ(valueOf(element), valueOf(copyOfLarge));
    EXPECT_EQ(valueOf(small), valueOf(copyOfSmall));
    EXPECT_NE(element.bytes(), copyOfLarge.bytes());
    // For a value held inside the element, copying the members alone would leave the copy pointing
    // into its source; different addresses rule that out.
    EXPECT_NE(small.bytes(), copyOfSmall.bytes());

    // Large over small and small over large.
    copyOfSmall = element;
    copyOfLarge = small;
    EXPECT_EQ(expected, valueOf(copyOfSmall));
    EXPECT_EQ(std::vector<Uint8>(all.begin(), all.begin() + 4), valueOf(copyOfLarge));
    EXPECT_NE(element.bytes(), copyOfSmall.bytes());
    EXPECT_NE(small.bytes(), copyOfLarge.bytes());

    // Back to a short value, then one just past the room inside.
    ASSERT_EQ(DC_Normal, element.putValue(all.data() + 1, 6));
    // Starting one byte further into the pattern makes the new value differ from the old at each
    // position, so leftovers of the long value cannot pass.
    EXPECT_EQ(std::vector<Uint8>(all.begin() + 1, all.begin() + 7), valueOf(element));
    // The expected vector has exactly this many bytes, so the capacity must be even, or padding
    // would add one. It also must not exceed 60, because the pattern has 64 bytes and the copy
    // starts at index 2.
    ASSERT_EQ(DC_Normal, element.putValue(all.data() + 2, DcmElement::InlineValueCapacity + 2));
    EXPECT_EQ(std::vector<Uint8>(all.begin() + 2, all.begin() + 4 + DcmElement::InlineValueCapacity),
              valueOf(element));
    // The copy still holds the 64 bytes it was assigned, although its source has since been
    // shortened and grown again.
    EXPECT_EQ(expected, valueOf(copyOfSmall));
}
