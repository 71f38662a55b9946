/*
 * Checks the ten-byte PDUs, the head of a P-DATA PDU, the cutting of outgoing fragments to the
 * peer's maximum and the walk through received ones. Sending tests write through an association
 * key into one end of a socket pair and read the bytes back from the other, where shutting down
 * the sending side marks the end. Receiving tests leave the socket unused: they copy a body into
 * the key's buffer, let indicatePDataBody check the item lengths, and then fetch items one by one
 * with nextPDVOfBody. The fixture empties the shared condition stack around each test.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "network/DulCondition.h"
#include "network/DulDataPdu.h"
#include "tests/network/NetTestSupport.h"

namespace {

using namespace nettest;

// An association key over one end of a socket pair; the test holds the
// other end.
class KeyOverSocketPair
{
public:
    explicit KeyOverSocketPair(Uint32 ownMax = 16384)
    {
        // Zeroed first, so that fields not set below have a known value.
        std::memset(&network, 0, sizeof network);
        std::strcpy(network.keyTag, DUL_KEY_NETWORK);
        std::strcpy(network.networkType, DUL_NETWORK_TCP);
        network.roleBits = DUL_ROLE_REQUESTOR;
        network.initialState = 1;
        network.timeout = 5;
        makeAssociationKey(&network, "", ownMax, &key);
        int pair[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
        // The key sends through this end, and the test keeps the other. The destructor closes only
        // the test's end itself.
        key->socket = pair[0];
        peer = pair[1];
    }
    ~KeyOverSocketPair()
    {
        destroyAssociationKey(&key);
        if (peer >= 0)
            close(peer);
    }

    DUL_NetworkKey network;
    DUL_AssociationKey* key = nullptr;
    // The value -1 marks that there is no descriptor to close.
    int peer = -1;
};

// The length counts data bytes alone, without the context ID and the control header. In the
// header, bit 0 marks a command and bit 1 the last fragment.
struct Piece
{
    Uint32 length;
    Uint8 header;
};

// Splits what arrived into P-DATA-TF PDUs, checking that each holds exactly
// one PDV item.
std::vector<Piece> splitPData(const Bytes& wire, std::string* problem)
{
    std::vector<Piece> pieces;
    size_t at = 0;
    // Twelve bytes are the smallest PDU possible here: six of header, four of item length, then
    // context ID and control header with no data.
    while (at + 12 <= wire.size()) {
        const Uint32 pduLength = get32(&wire[at + 2]);
        const Uint32 itemLength = get32(&wire[at + 6]);
        // A PDU length of exactly the item length plus 4 means that one item fills the PDU. With
        // 4084 data bytes the item length is 4086 and the PDU length 4090, or 4096 bytes in total.
        if (wire[at] != 4 || pduLength != itemLength + 4 || at + 6 + pduLength > wire.size()) {
            *problem = "bad P-DATA-TF at " + std::to_string(at);
            return pieces;
        }
        pieces.push_back(Piece{itemLength - 2, wire[at + 11]});
        at += 6 + pduLength;
    }
    if (at != wire.size())
        *problem = "trailing bytes";
    return pieces;
}

// Reads until the other side is shut down or an error occurs, so the sender has to shut down its
// end or this call blocks.
Bytes readAll(int fd)
{
    Bytes all;
    Uint8 chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return all;
        all.insert(all.end(), chunk, chunk + n);
    }
}

class DataPduTest : public ::testing::Test
{
protected:
    void SetUp() override { DropConditions(true); }
    void TearDown() override { DropConditions(true); }
};

// The reject puts its three arguments in the last three bytes, whereas the abort leaves the first
// of those zero and uses the last two. The length is 4 for all, and a buffer of nine is one byte
// short.
TEST_F(DataPduTest, TenBytePdusAreWrittenAsOnTheWire)
{
    struct Case
    {
        DUL_RejectReleaseAbortPdu pdu;
        Bytes wire;
    };
    Case cases[4];
    makeAssociateRJ(1, 2, 3, &cases[0].pdu);
    cases[0].wire = Bytes{3, 0, 0, 0, 0, 4, 0, 1, 2, 3};
    makeReleaseRQ(&cases[1].pdu);
    cases[1].wire = Bytes{5, 0, 0, 0, 0, 4, 0, 0, 0, 0};
    makeReleaseRP(&cases[2].pdu);
    cases[2].wire = Bytes{6, 0, 0, 0, 0, 4, 0, 0, 0, 0};
    makeAbort(2, 6, &cases[3].pdu);
    cases[3].wire = Bytes{7, 0, 0, 0, 0, 4, 0, 0, 2, 6};
    for (const Case& c : cases) {
        Uint8 buffer[10];
        Uint32 written = 0;
        ASSERT_EQ(streamRejectReleaseAbortPDU(&c.pdu, buffer, sizeof buffer, &written), DUL_Normal);
        EXPECT_EQ(Bytes(buffer, buffer + written), c.wire);
    }
    Uint8 small[9];
    Uint32 written = 1;
    EXPECT_EQ(streamRejectReleaseAbortPDU(&cases[0].pdu, small, sizeof small, &written), DUL_CodingError);
    EXPECT_EQ(written, 0u);
}

TEST_F(DataPduTest, MessageControlHeaderAndHead)
{
    struct Case
    {
        DUL_PdvKind kind;
        bool last;
        Uint8 header;
    };
    const Case cases[] = {
        {DUL_PdvCommand, false, 1}, {DUL_PdvCommand, true, 3}, {DUL_PdvData, false, 0}, {DUL_PdvData, true, 2}};
    const Uint8 data[5] = {1, 2, 3, 4, 5};
    for (const Case& c : cases) {
        DUL_DataPdu pdu;
        makeDataPDU(data, sizeof data, c.kind, 7, c.last, &pdu);
        Uint8 head[12];
        Uint32 written = 0;
        ASSERT_EQ(streamDataPDUHead(&pdu, head, sizeof head, &written), DUL_Normal);
        // The length 11 covers the item length field (4), context ID, control header and five data
        // bytes. The first 7 is the item length, 2 + 5; the second is the context ID. The data
        // itself is not part of the head.
        EXPECT_EQ(Bytes(head, head + written), (Bytes{4, 0, 0, 0, 0, 11, 0, 0, 0, 7, 7, c.header}));
    }
    DUL_DataPdu pdu;
    makeDataPDU(data, sizeof data, DUL_PdvData, 1, true, &pdu);
    Uint8 small[11];
    Uint32 written = 0;
    EXPECT_EQ(streamDataPDUHead(&pdu, small, sizeof small, &written), DUL_CodingError);
}

// A piece holds the peer's maximum less 12 bytes of overhead: 10000 bytes at 4096 become 4084,
// 4084 and 1832. An odd maximum is not rounded, and 0 falls back to 131072, giving 131060 first.
// The last-fragment bit appears only on a record's final piece, and only if the record asks for
// it. Records are never joined, and an empty one still sends a PDU.
TEST_F(DataPduTest, OutgoingPdvsAreCutToThePeerMaximum)
{
    struct Record
    {
        Uint32 length;
        DUL_PdvKind kind;
        int last;
    };
    struct Case
    {
        const char* what;
        Uint32 peerMax;
        std::vector<Record> records;
        std::vector<Piece> expected;
    };
    const Case cases[] = {
        {"4096, one data set", 4096, {{10000, DUL_PdvData, 1}}, {{4084, 0}, {4084, 0}, {1832, 2}}},
        {"4096, command not last", 4096, {{10000, DUL_PdvCommand, 0}}, {{4084, 1}, {4084, 1}, {1832, 1}}},
        {"13 carries one byte", 13, {{3, DUL_PdvCommand, 1}}, {{1, 1}, {1, 1}, {1, 3}}},
        {"odd maximum", 4097, {{9000, DUL_PdvData, 1}}, {{4085, 0}, {4085, 0}, {830, 2}}},
        {"no maximum announced", 0, {{200000, DUL_PdvData, 1}}, {{131060, 0}, {68940, 2}}},
        {"fits at once", 16384, {{16372, DUL_PdvData, 1}}, {{16372, 2}}},
        {"empty record", 4096, {{0, DUL_PdvData, 1}}, {{0, 2}}},
        {"two records", 100, {{100, DUL_PdvCommand, 1}, {50, DUL_PdvData, 0}}, {{88, 1}, {12, 3}, {50, 0}}},
    };
    for (const Case& c : cases) {
        KeyOverSocketPair pair;
        pair.key->peerMaxPDU = c.peerMax;
        std::vector<std::vector<Uint8>> storage;
        std::vector<DUL_PdvRecord> records;
        for (const Record& r : c.records) {
            // The extra byte gives an empty record real storage to point to.
            storage.push_back(std::vector<Uint8>(r.length + 1, 0x5A));
            DUL_PdvRecord pdv;
            pdv.fragmentLength = r.length;
            pdv.presentationContextID = 3;
            pdv.pdvType = r.kind;
            pdv.lastPDV = r.last;
            // Stays valid when storage grows, because the inner vectors are moved and keep their
            // buffers.
            pdv.data = storage.back().data();
            records.push_back(pdv);
        }
        DUL_PdvArray array;
        array.count = static_cast<Uint32>(records.size());
        array.pdv = records.data();
        Bytes wire;
        // Reading has to run alongside the write: 200000 bytes may exceed what the socket buffers,
        // and the writer would then wait forever.
        std::thread reader([&]() { wire = readAll(pair.peer); });
        // Must not be an ASSERT, since returning with the thread still joinable would end the
        // program.
        EXPECT_EQ(writePDataTCP(pair.key, &array), DUL_Normal) << c.what;
        // Gives the reader its end of data; without it the join would not return.
        shutdown(pair.key->socket, SHUT_WR);
        reader.join();
        std::string problem;
        const std::vector<Piece> pieces = splitPData(wire, &problem);
        EXPECT_EQ(problem, "") << c.what;
        ASSERT_EQ(pieces.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].length, c.expected[i].length) << c.what << " piece " << i;
            EXPECT_EQ(pieces[i].header, c.expected[i].header) << c.what << " piece " << i;
        }
    }
}

// With a maximum of 12 the overhead leaves no room for data, so 13 is the smallest that works.
// Zero is not tried here because it means that no maximum was announced.
TEST_F(DataPduTest, PeerMaximumOfTwelveOrLessSendsNothing)
{
    for (Uint32 peerMax : {1u, 12u}) {
        KeyOverSocketPair pair;
        pair.key->peerMaxPDU = peerMax;
        Uint8 data[4] = {0};
        DUL_PdvRecord pdv = {4, 1, DUL_PdvData, 1, data};
        DUL_PdvArray array = {1, &pdv};
        EXPECT_EQ(writePDataTCP(pair.key, &array), DUL_IllegalPDULength);
        char text[300];
        PeekCondition(nullptr, text, sizeof text);
        EXPECT_EQ(std::string(text), "DUL Cannot send P-DATA PDU because receiver's max PDU size of " +
                                         std::to_string(peerMax) + " is illegal (must be > 12)");
        // Ends the stream so that readAll returns; as nothing was sent, no reader thread is
        // needed.
        shutdown(pair.key->socket, SHUT_WR);
        EXPECT_TRUE(readAll(pair.peer).empty());
        DropConditions(true);
    }
}

TEST_F(DataPduTest, ReceivedItemsAreHandedOutInOrder)
{
    KeyOverSocketPair pair;
    const Bytes wire = pdataPdu({{1, 3, Bytes{1, 2, 3, 4}}, {3, 0, Bytes()}, {5, 2, Bytes(100, 9)}});
    // The buffer takes the body without the PDU header, so it begins with the first item's length.
    // The three items take 10 + 6 + 106 = 122 bytes.
    const Bytes body(wire.begin() + 6, wire.end());
    std::memcpy(pair.key->pdataBuffer, body.data(), body.size());
    ASSERT_EQ(indicatePDataBody(pair.key, static_cast<Uint32>(body.size())), DUL_Normal);
    EXPECT_EQ(pair.key->pdvCount, 3u);

    struct Expected
    {
        Uint32 length;
        Uint8 id;
        DUL_PdvKind kind;
        int last;
    };
    const Expected expected[] = {{4, 1, DUL_PdvCommand, 1}, {0, 3, DUL_PdvData, 0}, {100, 5, DUL_PdvData, 1}};
    for (const Expected& e : expected) {
        DUL_PdvRecord pdv;
        ASSERT_EQ(nextPDVOfBody(pair.key, &pdv), DUL_Normal);
        EXPECT_EQ(pdv.fragmentLength, e.length);
        EXPECT_EQ(pdv.presentationContextID, e.id);
        EXPECT_EQ(pdv.pdvType, e.kind);
        EXPECT_EQ(pdv.lastPDV, e.last);
    }
    DUL_PdvRecord pdv;
    // Running out of items is reported by the return code alone and pushes no condition.
    EXPECT_EQ(nextPDVOfBody(pair.key, &pdv), DUL_NoPDVs);
    EXPECT_EQ(ConditionCount(), 0);
}

TEST_F(DataPduTest, ItemLengthsThatDoNotAddUpAreRefused)
{
    Bytes over = pdataPdu({{1, 2, Bytes{1, 2}}});
    // The item takes 8 bytes of a 9-byte body, so one whole item is counted before the stray byte
    // is found.
    over.push_back(0);
    Bytes itemOfOne;
    // An item length includes the context ID and control header, so anything below 2 is
    // impossible.
    put32(itemOfOne, 1);
    itemOfOne.push_back(1);
    Bytes itemOfZero;
    put32(itemOfZero, 0);
    Bytes huge;
    // Adding the four bytes of the length field in 32 bits would wrap to 3 and seem to fit within
    // the body.
    put32(huge, 0xFFFFFFFFu);
    huge.insert(huge.end(), {1, 2, 3, 4});
    Bytes beyond;
    put32(beyond, 10);
    beyond.insert(beyond.end(), {1, 2, 3});

    struct Case
    {
        const char* what;
        Bytes body;
        // The number of whole items passed before the fault, as printed in the message.
        unsigned items;
    };
    const Case cases[] = {
        {"one byte over", Bytes(over.begin() + 6, over.end()), 1},
        {"item length 1", itemOfOne, 0},
        {"item length 0", itemOfZero, 0},
        {"item length 2^32-1", huge, 0},
        {"item beyond the body", beyond, 0},
        {"three bytes of a length", Bytes{0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        KeyOverSocketPair pair;
        std::memcpy(pair.key->pdataBuffer, c.body.data(), c.body.size());
        // The refusal is also written to stderr, and capturing only around this call lets the text
        // be compared in full.
        testing::internal::CaptureStderr();
        EXPECT_EQ(indicatePDataBody(pair.key, static_cast<Uint32>(c.body.size())), DUL_IllFormedPDU) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "PDV Lengths don't add up correctly: " + std::to_string(c.items) +
                           " pdvs\nIn DT_2_IndicatePData.  This probably indicates a malformed P DATA PDU.\n")
            << c.what;
        char text[300];
        PeekCondition(nullptr, text, sizeof text);
        EXPECT_STREQ(text, "DUL Illegal or ill-formed pdu of type: 04") << c.what;
        DUL_PdvRecord pdv;
        // Even where the first item was sound, as with one byte over, a refused body hands out
        // nothing.
        EXPECT_EQ(nextPDVOfBody(pair.key, &pdv), DUL_NoPDVs) << c.what;
        DropConditions(true);
    }
}

} // namespace
