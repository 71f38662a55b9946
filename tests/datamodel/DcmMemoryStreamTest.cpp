/*
 * Checks how DcmMemoryStream moves data through buffers supplied by its caller, for reading and
 * for writing. On the read side, readSplit cuts a byte image into fragments, Feeder attaches them
 * to the stream one by one, and RecordReader parses what has arrived; feed and step alternate on
 * the shared stream until the last fragment. The other tests work on the stream directly and pin
 * down the putback mark, the conditions it reports and the reuse of the write buffer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datamodel/DcmMemoryStream.h"
#include "DcmTestSupport.h"

namespace {

// Feeds a read stream one fragment at a time the way message exchange does,
// and frees each fragment as soon as the stream no longer may refer to it.
class Feeder
{
public:
    explicit Feeder(DcmMemoryStream& stream) : stream(stream) {}

    // Compaction has to come first, because the stream may still need unread or marked bytes from
    // the old fragment, which is freed right after it. The end is marked only once the last
    // fragment is attached.
    void feed(const std::vector<Uint8>& bytes, bool last)
    {
        stream.compactBuffers();
        previous = std::move(current);
        previous.reset();
        current.reset(new Uint8[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), current.get());
        stream.attachBuffer(current.get(), static_cast<Uint32>(bytes.size()));
        if (last)
            stream.markEndOfData();
    }

private:
    DcmMemoryStream& stream;
    std::unique_ptr<Uint8[]> current;
    std::unique_ptr<Uint8[]> previous;
};

struct Record
{
    Uint16 tag;
    std::string value;
    bool operator==(const Record& o) const { return tag == o.tag && value == o.value; }
};

// Reads records of a 2-byte tag, a 2-byte length and the value, as the
// element readers do: a header that does not fit is given back to the mark,
// a value is taken in whatever pieces arrive.
class RecordReader
{
public:
    // NeedMore asks for another fragment and another step. Done means the data ended between
    // records; Broken means it ended inside one, or that a putback or a transfer count was wrong.
    enum Result { NeedMore, Done, Broken };

    explicit RecordReader(DcmMemoryStream& stream) : stream(stream) {}

    Result step()
    {
        // First the way a reader guesses the encoding: mark, look at the
        // first bytes as they arrive (the mark held across fragments), then
        // go back to the mark and read from the start.
        if (probing) {
            // The mark is set on the first call only. Setting it again on a later fragment would
            // move it past bytes already probed.
            if (!markSet) {
                stream.setPutbackMark();
                markSet = true;
            }
            while (probe.size() < ProbeLength) {
                const Uint32 avail = stream.available();
                if (avail == 0)
                    return stream.checkAvailable(1) == DC_EndOfStream ? Broken : NeedMore;
                const Uint32 want = static_cast<Uint32>(ProbeLength - probe.size());
                const Uint32 n = avail < want ? avail : want;
                std::string piece(n, '\0');
                stream.readBytes(&piece[0], n);
                probe += piece;
            }
            if (!stream.putbackToMark())
                return Broken;
            probing = false;
        }
        while (true) {
            if (inHeader) {
                // A single byte left at the end also gives DC_EndOfStream here, so the padding
                // byte added by encode counts as a normal end.
                const DcmCondition c = stream.checkAvailable(2);
                if (c == DC_EndOfStream)
                    return Done;
                if (c != DC_Normal)
                    return NeedMore;
                stream.setPutbackMark();
                Uint8 head[2];
                stream.readBytes(head, 2);
                // The length is asked for separately, so a cut between tag and length finds the
                // tag already consumed. It has to go back to the mark, or the next call would take
                // the length for a tag.
                const DcmCondition rest = stream.checkAvailable(2);
                if (rest != DC_Normal) {
                    if (!stream.putbackToMark())
                        return Broken;
                    return rest == DC_EndOfStream ? Broken : NeedMore;
                }
                Uint8 len[2];
                stream.readBytes(len, 2);
                stream.clearPutbackMark();
                tag = static_cast<Uint16>(head[0] | head[1] << 8);
                length = static_cast<Uint16>(len[0] | len[1] << 8);
                value.clear();
                inHeader = false;
            }
            // Takes what is there, but not beyond this value. With a cut at 22, the value efghij
            // arrives as ef; the next call finds 4 bytes missing and adds ghij.
            const Uint32 missing = length - static_cast<Uint32>(value.size());
            const Uint32 avail = stream.available();
            const Uint32 n = missing < avail ? missing : avail;
            std::string piece(n, '\0');
            // The empty value of record 0x0202 makes this a read of 0 bytes, which must also
            // report 0 transferred.
            stream.readBytes(n ? &piece[0] : nullptr, n);
            if (stream.getLastTransferCount() != n)
                return Broken;
            value += piece;
            if (value.size() < length)
                return stream.atEnd() ? Broken : NeedMore;
            records.push_back(Record{tag, value});
            inHeader = true;
        }
    }

    std::vector<Record> records;
    std::string probe;

private:
    // readSplit compares the probe with the first 9 bytes of the image, so both numbers have to
    // change together.
    static const size_t ProbeLength = 9;
    DcmMemoryStream& stream;
    bool probing = true;
    bool markSet = false;
    bool inHeader = true;
    Uint16 tag = 0;
    Uint16 length = 0;
    std::string value;
};

const std::vector<Record> sampleRecords = {
    {0x0101, "abc"}, {0x0202, ""}, {0x0303, "d"}, {0x0404, "efghij"}, {0x0505, "klmno"}, {0x0606, "pq"},
};

std::vector<Uint8> encode(const std::vector<Record>& records)
{
    std::vector<Uint8> out;
    for (const Record& r : records) {
        appendLE16(out, r.tag);
        appendLE16(out, static_cast<Uint16>(r.value.size()));
        out.insert(out.end(), r.value.begin(), r.value.end());
    }
    if (out.size() % 2 != 0)
        out.push_back(0); // fragments are even; the reader stops at it
    return out;
}

// Reads image split at the given offsets; answers the records read.
std::vector<Record> readSplit(const std::vector<Uint8>& image, const std::vector<size_t>& cuts,
                              bool& ok)
{
    const std::string firstBytes(image.begin(), image.begin() + 9);
    DcmMemoryStream stream(DCM_ReadMode);
    Feeder feeder(stream);
    RecordReader reader(stream);
    ok = true;
    size_t from = 0;
    // The cuts must ascend and stay within the image. Its size is added as the last end, so a cut
    // at 42 leaves an empty final fragment that only brings the end of data.
    std::vector<size_t> ends = cuts;
    ends.push_back(image.size());
    for (size_t i = 0; i < ends.size(); ++i) {
        const bool last = i + 1 == ends.size();
        feeder.feed(std::vector<Uint8>(image.begin() + from, image.begin() + ends[i]), last);
        from = ends[i];
        const RecordReader::Result r = reader.step();
        // Done has to come with the last fragment and not earlier: before the end is marked,
        // another record could still follow.
        if (r == RecordReader::Broken || (r == RecordReader::Done) != last)
            ok = false;
        if (stream.getCondition() != DC_Normal)
            ok = false;
    }
    if (reader.probe != firstBytes)
        ok = false;
    return reader.records;
}

} // namespace

TEST(DcmMemoryStream, FragmentsSplitAnywhereReadLikeOneBuffer)
{
    // Values of odd lengths shift the records against the even fragment
    // boundaries, so every byte of a header and a value meets a cut.
    const std::vector<Uint8> image = encode(sampleRecords);
    ASSERT_EQ(42u, image.size()); // 41 bytes of records and one the reader leaves

    bool ok = false;
    EXPECT_EQ(sampleRecords, readSplit(image, {}, ok));
    EXPECT_TRUE(ok);
    for (size_t cut = 0; cut <= image.size(); cut += 2) {
        EXPECT_EQ(sampleRecords, readSplit(image, {cut}, ok)) << "cut at " << cut;
        EXPECT_TRUE(ok) << "cut at " << cut;
    }
    for (size_t first = 0; first <= image.size(); first += 2)
        for (size_t second = first; second <= image.size(); second += 2) {
            EXPECT_EQ(sampleRecords, readSplit(image, {first, second}, ok)) << first << "," << second;
            EXPECT_TRUE(ok) << first << "," << second;
        }
    // Twenty cuts make 21 fragments of 2 bytes. The 9-byte probe spans the first five, so its mark
    // has to outlive four compactions.
    std::vector<size_t> pairs;
    for (size_t cut = 2; cut < image.size(); cut += 2)
        pairs.push_back(cut);
    EXPECT_EQ(sampleRecords, readSplit(image, pairs, ok));
    EXPECT_TRUE(ok);
}

TEST(DcmMemoryStream, PutbackMarkSurvivesCompaction)
{
    DcmMemoryStream stream(DCM_ReadMode);
    Feeder feeder(stream);
    feeder.feed({'A', 'B', 'C', 'D'}, false);
    char c[8] = {};
    stream.readBytes(c, 1);
    stream.setPutbackMark();
    stream.readBytes(c, 3);
    // B, C and D were read after the mark, and this feed frees the fragment that held them, so the
    // stream must have kept them itself.
    feeder.feed({'E', 'F'}, false);
    stream.readBytes(c, 2);
    EXPECT_EQ(std::string("EF"), std::string(c, 2));
    EXPECT_EQ(6u, stream.tell());
    EXPECT_TRUE(stream.putbackToMark());
    EXPECT_EQ(1u, stream.tell());
    stream.readBytes(c, 5);
    EXPECT_EQ(std::string("BCDEF"), std::string(c, 5));
    EXPECT_FALSE(stream.putbackToMark());

    // Two compactions in between, and a putback that reaches back into the
    // retained bytes.
    DcmMemoryStream twice(DCM_ReadMode);
    Feeder feeder2(twice);
    feeder2.feed({'1', '2'}, false);
    twice.readBytes(c, 1);
    twice.setPutbackMark();
    twice.readBytes(c, 1);
    feeder2.feed({'3', '4'}, false);
    twice.readBytes(c, 1);
    feeder2.feed({'5', '6'}, true);
    twice.readBytes(c, 2);
    EXPECT_EQ(std::string("45"), std::string(c, 2));
    // The four characters 2 to 5 were read since the mark, so going back 5 is refused and leaves
    // the position alone. Going back 3 makes the character 3 the next one.
    EXPECT_FALSE(twice.putback(5)); // more than was read since the mark
    EXPECT_TRUE(twice.putback(3));
    twice.readBytes(c, 5);
    EXPECT_EQ(0u, twice.getLastTransferCount()); // only four are left: nothing is read
    EXPECT_EQ(DC_StreamMustBeProcessedByClient, twice.getCondition());
    twice.clearCondition();
    twice.readBytes(c, 4);
    EXPECT_EQ(std::string("3456"), std::string(c, 4));
    // The end was marked with the last feed, yet a short read reports the same condition as in
    // mid-stream. It is checkAvailable that tells the two apart.
    twice.readBytes(c, 1);
    EXPECT_EQ(0u, twice.getLastTransferCount());
    EXPECT_EQ(DC_StreamMustBeProcessedByClient, twice.getCondition());
}

TEST(DcmMemoryStream, ReadSideConditions)
{
    DcmMemoryStream stream(DCM_ReadMode);
    Uint8 data[4] = {1, 2, 3, 4};
    EXPECT_EQ(DC_StreamMustBeProcessedByClient, stream.checkAvailable(1));
    EXPECT_FALSE(stream.hasPendingBuffer());
    stream.attachBuffer(data, 4);
    EXPECT_TRUE(stream.hasPendingBuffer());
    EXPECT_EQ(4u, stream.available());
    // A fifth byte could still arrive, so the stream asks for more. Once the end is marked, the
    // same request gives DC_EndOfStream, while the four bytes present stay readable.
    EXPECT_EQ(DC_StreamMustBeProcessedByClient, stream.checkAvailable(5));
    stream.markEndOfData();
    EXPECT_EQ(DC_EndOfStream, stream.checkAvailable(5));
    EXPECT_EQ(DC_Normal, stream.checkAvailable(4));
    EXPECT_FALSE(stream.atEnd());
    Uint8 out[4];
    stream.readBytes(out, 4);
    EXPECT_TRUE(stream.atEnd());
    EXPECT_EQ(4u, stream.tell());
    stream.seek(0);
    EXPECT_EQ(DC_WrongStreamMode, stream.getCondition());
    EXPECT_EQ(nullptr, stream.makeReopener());
    EXPECT_FALSE(stream.flush());

    DcmMemoryStream doubled(DCM_ReadMode);
    doubled.attachBuffer(data, 4);
    // No compactBuffers came in between and the first buffer is still unread, so the second one is
    // refused.
    doubled.attachBuffer(data, 4);
    EXPECT_EQ(DC_InvalidStream, doubled.getCondition());

    DcmMemoryStream odd(DCM_ReadMode);
    odd.attachBuffer(data, 3);
    EXPECT_EQ(DC_InvalidStream, odd.getCondition());

    // A read that ran short does not stand in the way of the next buffer.
    DcmMemoryStream shortRead(DCM_ReadMode);
    shortRead.attachBuffer(data, 2);
    // The short read consumes nothing: compaction carries bytes 1 and 2 over, and the repeated
    // read gets all four across both buffers.
    shortRead.readBytes(out, 4);
    EXPECT_EQ(DC_StreamMustBeProcessedByClient, shortRead.getCondition());
    shortRead.compactBuffers();
    shortRead.attachBuffer(data + 2, 2);
    EXPECT_EQ(DC_Normal, shortRead.getCondition());
    shortRead.readBytes(out, 4);
    EXPECT_EQ(4u, shortRead.getLastTransferCount());
    EXPECT_EQ(std::vector<Uint8>(data, data + 4), std::vector<Uint8>(out, out + 4));
}

TEST(DcmMemoryStream, WriteSide)
{
    Uint8 buffer[16];
    DcmMemoryStream stream(buffer, sizeof(buffer), DCM_WriteMode);
    ASSERT_EQ(DC_Normal, stream.getCondition());
    const Uint8 bytes[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // 20 bytes exceed the whole 16-byte buffer, so waiting would not help and the call is illegal.
    // The later request for 8 with 4 left can succeed once the buffer has been taken.
    EXPECT_EQ(DC_IllegalCall, stream.checkAvailable(20));
    stream.writeBytes(bytes, 12);
    EXPECT_EQ(4u, stream.available());
    EXPECT_EQ(DC_StreamMustBeProcessedByClient, stream.checkAvailable(8));
    EXPECT_TRUE(stream.hasPendingBuffer());
    // Unlike readBytes, which takes all or nothing, a write stores what fits, here 4 of 8 bytes.
    // The caller has to send the rest itself after takeBuffer.
    stream.writeBytes(bytes + 12, 8);
    EXPECT_EQ(4u, stream.getLastTransferCount());
    EXPECT_EQ(DC_StreamMustBeProcessedByClient, stream.getCondition());
    void* data = nullptr;
    Uint32 length = 0;
    // The stream hands out its own memory and starts again at the front, so the contents must be
    // used before the next write. The 17 at buffer[0] below shows the overwriting.
    stream.takeBuffer(data, length);
    EXPECT_EQ(buffer, data);
    EXPECT_EQ(16u, length);
    EXPECT_EQ(DC_Normal, stream.getCondition());
    EXPECT_EQ(std::vector<Uint8>(bytes, bytes + 16), std::vector<Uint8>(buffer, buffer + 16));
    EXPECT_EQ(DC_Normal, stream.checkAvailable(8));
    stream.writeBytes(bytes + 16, 4);
    stream.takeBuffer(data, length);
    EXPECT_EQ(4u, length);
    EXPECT_EQ(17, buffer[0]);

    // tell itself sets the condition, so it has to run before the check. Clearing in between ties
    // each later error to a single call.
    EXPECT_EQ(0u, stream.tell());
    EXPECT_EQ(DC_WrongStreamMode, stream.getCondition());
    stream.clearCondition();
    stream.seek(0);
    EXPECT_EQ(DC_WrongStreamMode, stream.getCondition());
    stream.clearCondition();
    Uint8 in[2];
    stream.readBytes(in, 2);
    EXPECT_EQ(DC_WrongStreamMode, stream.getCondition());
    EXPECT_FALSE(stream.atEnd());

    DcmMemoryStream odd(buffer, 15, DCM_WriteMode);
    EXPECT_EQ(DC_InvalidStream, odd.getCondition());
    odd.writeBytes(bytes, 2);
    EXPECT_EQ(0u, odd.getLastTransferCount());
    EXPECT_EQ(0u, odd.available());

    DcmMemoryStream none(nullptr, 0, DCM_WriteMode);
    none.writeBytes(bytes, 2);
    EXPECT_EQ(DC_IllegalCall, none.getCondition());

    DcmMemoryStream reading(DCM_ReadMode);
    // data still points to the write buffer from above, so null here shows that takeBuffer resets
    // it even when it fails.
    reading.takeBuffer(data, length);
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(DC_WrongStreamMode, reading.getCondition());
}
