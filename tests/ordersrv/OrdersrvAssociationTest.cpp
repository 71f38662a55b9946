// One association cycle of the worklist server against a peer that speaks
// raw PDUs: the A-ASSOCIATE-RJ of every refusal, the contexts accepted for
// each transfer syntax preference, the command loop, and that whatever a
// single peer sends ends at most its own association while a failed
// listening network ends the server.

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/ordersrv/OrdersrvAssociation.h"
#include "apps/ordersrv/OrdersrvSettings.h"
#include "datamodel/DcmDataset.h"
#include "network/AscAcceptor.h"
#include "network/AscAssociation.h"
#include "tests/network/AscTestSupport.h"
#include "tests/network/DimseTestSupport.h"
#include "WorklistTestSupport.h"

namespace {

using nettest::Bytes;
using nettest::ProposedContext;
using nettest::RawClient;
using nettest::ReceivedPdu;
using nettest::kAppContext;
using nettest::kExplicitBE;
using nettest::kExplicitLE;
using nettest::kImplicitLE;
using nettest::kJpegBaseline;
using nettest::kPrintMeta;
using nettest::kVerification;
using nettest::kWorklistFind;

// PDU types of the DICOM upper layer protocol, compared with the type byte of each PDU the client
// read.
const Uint8 TypeAC = 0x02;
const Uint8 TypeRJ = 0x03;
const Uint8 TypeData = 0x04;
const Uint8 TypeReleaseRP = 0x06;
const Uint8 TypeAbort = 0x07;

// An A-ASSOCIATE-RQ as a modality sends it.
struct Request
{
    // The defaults make a request that the server accepts, so a test that changes one field knows
    // what caused the answer.
    std::vector<ProposedContext> contexts = {{1, kVerification, {kImplicitLE}}};
    std::string called = "WORKLIST";
    std::string appContext = kAppContext;
    bool withClassUID = true;
    std::uint16_t version = 1;

    // Puts the items in the order application context, presentation contexts, user information.
    // The lengths are computed by the helpers from the inside out, so the sub-items must be
    // complete before userInfo wraps them.
    Bytes bytes() const
    {
        Bytes items = nettest::textItem(0x10, appContext);
        for (const ProposedContext& c : contexts)
            items = nettest::cat({items, nettest::rqContext(c)});
        Bytes user = nettest::maxLengthItem(16384);
        // Leaving this sub-item out is how a test sends a request without an implementation class
        // UID.
        if (withClassUID)
            user = nettest::cat({user, nettest::textItem(0x52, "1.2.3.9")});
        user = nettest::cat({user, nettest::textItem(0x55, "MODALITY_9")});
        items = nettest::cat({items, nettest::userInfo(user)});
        return nettest::pdu(0x01, nettest::associateBody(version, called, "MODALITY", items));
    }
};

Bytes releaseRQ()
{
    return nettest::pdu(0x05, Bytes{0, 0, 0, 0});
}

// A modality that associates, runs rest and releases.
std::function<void(RawClient&)> associated(const Request& rq, std::function<void(RawClient&)> rest = nullptr)
{
    // Copies the request and the continuation, so the script does not depend on how long the
    // caller's objects live.
    return [rq, rest](RawClient& c) {
        c.send(rq.bytes());
        ReceivedPdu answer;
        // Without an acceptance there is nothing to release. Closing here leaves no release
        // response in the recorded PDUs, which the tests notice.
        if (!c.readPdu(&answer) || answer.type != TypeAC) {
            c.closeConnection();
            return;
        }
        if (rest)
            rest(c);
        c.send(releaseRQ());
        // Reading the answer records it, which lets a test look for TypeReleaseRP.
        c.readPdu();
        c.closeConnection();
    };
}

// What one call of receiveNextAssociation left behind: its condition, the text on both streams and
// the PDUs the client read.
struct Cycle
{
    ConditionCode result = 0;
    std::string out;
    std::string err;
    std::vector<ReceivedPdu> pdus;

    // The pointer leads into pdus, so it is good while this Cycle lives and is left unchanged;
    // null means no PDU of the type came.
    const ReceivedPdu* first(Uint8 type) const
    {
        for (const ReceivedPdu& p : pdus)
            if (p.type == type)
                return &p;
        return nullptr;
    }
};

// Runs the server's association cycle inside the test process, on a real listening socket with a
// worklist of three entries. The server's settings are global, so they are reset both before and
// after each test.
class OrdersrvCycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ordersrvSettings = OrdersrvSettings();
        ordersrvSettings.programName = "ordersrv";
        ordersrvSettings.basePath = base.path();
        // The association must be served in this process, since that is where run captures the
        // streams and where the tests look at the condition stack.
        ordersrvSettings.singleProcess = true;
        ordersrvSettings.verbose = true;
        const std::string dir = base.title("WORKLIST");
        // Two MR entries and one CT: a query for MR has to find exactly two and leave one out.
        const struct
        {
            const char* id;
            const char* modality;
        } entries[] = {{"P1", "MR"}, {"P2", "MR"}, {"P3", "CT"}};
        for (const auto& e : entries) {
            std::unique_ptr<DcmDataset> entry(wltest::dataset(
                {wltest::el(DCM_PatientsName, "Doe^John"), wltest::el(DCM_PatientID, e.id),
                 wltest::sps({wltest::item({wltest::el(DCM_Modality, e.modality),
                                            wltest::el(DCM_ScheduledStationAETitle, "MR1")})})}));
            ASSERT_TRUE(wltest::writeWorklistFile(dir + "/" + e.id + ".wl", *entry, TS_LittleEndianExplicit));
        }
        // Starts with an empty condition stack, so conditions left by an earlier test cannot
        // disturb the counts taken here.
        DropConditions(true);
        // A short network time-out keeps a misbehaving test from hanging.
        ASSERT_EQ(ASC_initializeNetwork(ASC_EntityAcceptor, 0, 5, &network), ASC_Normal);
    }
    void TearDown() override
    {
        EXPECT_EQ(ASC_disposeNetwork(&network), ASC_Normal);
        DropConditions(true);
        ordersrvSettings = OrdersrvSettings();
    }

    // Plays the script against one call of receiveNextAssociation. The client goes first and works
    // in its own thread, because the server call blocks this one until a peer arrives.
    Cycle run(std::function<void(RawClient&)> script)
    {
        Cycle cycle;
        RawClient client(nettest::listeningPort(network), script);
        {
            // The captures last just for the server call, and their text is copied out before the
            // block ends.
            wltest::StreamCapture out(std::cout);
            wltest::StreamCapture err(std::cerr);
            cycle.result = receiveNextAssociation(network);
            cycle.out = out.text();
            cycle.err = err.text();
        }
        // Waiting for the script makes the list of PDUs complete and ends its use of variables
        // captured by reference.
        client.join();
        cycle.pdus = client.pdus();
        return cycle;
    }

    wltest::BaseDirectory base;
    ASC_NetworkHandle* network = nullptr;
};

struct Refusal
{
    const char* name;
    // Changes the default request; null leaves it as it is. The settings function works the same
    // way on the global settings.
    std::function<void(Request&)> request;
    std::function<void()> settings;
    int result;
    int source;
    int reason;
    const char* out;  // expected in the standard output
    const char* err;  // expected on the error stream
};

TEST_F(OrdersrvCycle, RefusalsSendTheirRejectionAndTheServerGoesOn)
{
    // WORK/LIST exists as a directory and AFILE as a plain file. Their titles are therefore
    // refused for the slash and for not being a directory, not because the path is missing.
    std::filesystem::create_directories(base.path() + "/WORK/LIST");
    wltest::writeAll(base.path() + "/AFILE", "");
    auto called = [](const char* title) { return [title](Request& r) { r.called = title; }; };
    const std::vector<Refusal> cases = {
        {"refused by option", nullptr, [] { ordersrvSettings.refuseAll = true; }, 1, 1, 1,
         "Refusing Association (forced via command line)\nRefusing Association (NoReason)\n", ""},
        {"other application context", [](Request& r) { r.appContext = "1.2.840.10008.3.1.1.2"; }, nullptr, 2, 1, 2,
         "Refusing Association (BadAppContext)\n", "ordersrv: Bad AppContextName: 1.2.840.10008.3.1.1.2\n"},
        {"no implementation class UID, also without +V", [](Request& r) { r.withClassUID = false; },
         [] {
             ordersrvSettings.requireImplementationClassUID = true;
             ordersrvSettings.verbose = false;
         },
         1, 1, 1, "", "ordersrv: Refusing Association: No implementation Class UID provided\n"},
        {"called AE title without directory", called("NOSUCH"), nullptr, 1, 1, 7,
         "Refusing Association (BadAEService)\n", ""},
        {"called AE title leaving the base directory", called(".."), nullptr, 1, 1, 7,
         "Refusing Association (BadAEService)\n", ""},
        {"called AE title with a slash", called("WORK/LIST"), nullptr, 1, 1, 7,
         "Refusing Association (BadAEService)\n", ""},
        {"called AE title naming a file", called("AFILE"), nullptr, 1, 1, 7,
         "Refusing Association (BadAEService)\n", ""},
        {"called AE title in other case", called("worklist"), nullptr, 1, 1, 7,
         "Refusing Association (BadAEService)\n", ""},
        {"control characters of the title escaped", called("WORK\x1b[2JLIST"), nullptr, 1, 1, 7,
         "(localhost:MODALITY -> WORK\\x1b[2JLIST)\n", ""},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have changed these globals, so they go back to their starting values
        // before the case applies its own.
        ordersrvSettings.refuseAll = false;
        ordersrvSettings.requireImplementationClassUID = false;
        ordersrvSettings.verbose = true;
        if (c.settings)
            c.settings();
        Request rq;
        if (c.request)
            c.request(rq);
        const Cycle cycle = run([rq](RawClient& client) {
            client.send(rq.bytes());
            client.readPdu();
            // Keeps the connection open for up to 5 s after the answer, so the server may close
            // first.
            client.seesClose(5000);
            client.closeConnection();
        });
        // A refusal is a normal end of the cycle and must count as success, or one unwelcome peer
        // would stop the server.
        EXPECT_TRUE(conditionSucceeded(cycle.result)) << std::hex << cycle.result;
        const ReceivedPdu* rj = cycle.first(TypeRJ);
        ASSERT_NE(rj, nullptr);
        // Fixes the size before the bytes are indexed. Byte 0 is reserved; result, source and
        // reason follow.
        ASSERT_EQ(rj->body.size(), 4u);
        EXPECT_EQ(rj->body[1], c.result);
        EXPECT_EQ(rj->body[2], c.source);
        EXPECT_EQ(rj->body[3], c.reason);
        EXPECT_NE(cycle.out.find(c.out), std::string::npos) << cycle.out;
        EXPECT_NE(cycle.err.find(c.err), std::string::npos) << cycle.err;
        // No raw escape character may reach the output, whatever title the peer sent: the byte
        // 0x1b is printed as the four characters \x1b.
        EXPECT_EQ(cycle.out.find('\x1b'), std::string::npos);
        // Without verbose output a refusal may appear on the error stream but not on standard
        // output.
        if (!ordersrvSettings.verbose) {
            EXPECT_EQ(cycle.out, "");
        }
    }
}

// The expected answer to one context. Result 0 accepts it, 3 refuses its abstract syntax and 4 its
// transfer syntaxes.
struct Answer
{
    Uint8 id;
    Uint8 result;
    std::string transferSyntax;
};

struct Preference
{
    const char* name;
    TransferSyntaxPreference preference;
    std::vector<ProposedContext> proposed;
    std::vector<Answer> answers;
};

TEST_F(OrdersrvCycle, ContextsAcceptedByPreferenceThenReleased)
{
    // With the local byte order preferred, context 1 offers all three uncompressed syntaxes and
    // gets explicit little endian, which presumes a little endian host. Context 3 lacks it and
    // gets explicit big endian ahead of implicit. Context 5 fails on its abstract syntax (3) and
    // context 7 on JPEG as its sole offer (4). Refused contexts are expected to name implicit
    // little endian.
    const std::vector<Preference> cases = {
        {"local byte order",
         TSP_LocalByteOrder,
         {{1, kVerification, {kImplicitLE, kExplicitLE, kExplicitBE}},
          {3, kWorklistFind, {kImplicitLE, kExplicitBE}},
          {5, kPrintMeta, {kImplicitLE}},
          {7, kWorklistFind, {kJpegBaseline}}},
         {{1, 0, kExplicitLE}, {3, 0, kExplicitBE}, {5, 3, kImplicitLE}, {7, 4, kImplicitLE}}},
        {"explicit little endian",
         TSP_LittleEndianExplicit,
         {{1, kVerification, {kExplicitBE, kImplicitLE}},
          {3, kWorklistFind, {kExplicitBE}},
          {5, kWorklistFind, {kImplicitLE, kExplicitLE}}},
         {{1, 0, kImplicitLE}, {3, 4, kImplicitLE}, {5, 0, kExplicitLE}}},
        {"explicit big endian",
         TSP_BigEndianExplicit,
         {{1, kVerification, {kImplicitLE, kExplicitLE}}, {3, kWorklistFind, {kExplicitLE, kExplicitBE}}},
         {{1, 0, kImplicitLE}, {3, 0, kExplicitBE}}},
        {"implicit only",
         TSP_LittleEndianImplicit,
         {{1, kVerification, {kExplicitLE, kImplicitLE}}, {3, kWorklistFind, {kExplicitLE}}},
         {{1, 0, kImplicitLE}, {3, 4, kImplicitLE}}},
    };
    for (const Preference& c : cases) {
        SCOPED_TRACE(c.name);
        ordersrvSettings.transferSyntaxPreference = c.preference;
        Request rq;
        rq.contexts = c.proposed;
        const Cycle cycle = run(associated(rq));
        EXPECT_TRUE(conditionSucceeded(cycle.result)) << std::hex << cycle.result;
        const ReceivedPdu* ac = cycle.first(TypeAC);
        ASSERT_NE(ac, nullptr);
        const std::vector<nettest::AnsweredContext> answered = nettest::answeredContexts(ac->body);
        // The counts must agree before the loop compares by index, which also requires the answers
        // in the order of the proposals.
        ASSERT_EQ(answered.size(), c.answers.size());
        for (size_t i = 0; i < answered.size(); ++i) {
            SCOPED_TRACE(static_cast<int>(c.answers[i].id));
            EXPECT_EQ(answered[i].id, c.answers[i].id);
            EXPECT_EQ(answered[i].result, c.answers[i].result);
            EXPECT_EQ(answered[i].transferSyntax, c.answers[i].transferSyntax);
        }
        EXPECT_NE(cycle.first(TypeReleaseRP), nullptr);
        // 16372 is 12 less than the 16384 that the request announces, which equals a 6-byte PDU
        // header plus the 6 bytes before the data of a PDV item.
        EXPECT_NE(cycle.out.find("Association Received (localhost:MODALITY -> WORKLIST)\n"
                                 "Association Acknowledged (Max Send PDV: 16372)\n"),
                  std::string::npos)
            << cycle.out;
        EXPECT_NE(cycle.out.find("Association Release\n+++++++++++++++++++++++++++++\n"), std::string::npos);
        // Each case has at least one accepted context, so the remark about having none must not
        // appear.
        EXPECT_EQ(cycle.out.find("no valid presentation contexts"), std::string::npos);
    }
}

TEST_F(OrdersrvCycle, AssociationWithoutUsableContextIsServedAllTheSame)
{
    Request rq;
    // The single context has an abstract syntax that is refused. The association is acknowledged
    // regardless, and the peer can still release it in the ordinary way.
    rq.contexts = {{1, kPrintMeta, {kImplicitLE}}};
    const Cycle cycle = run(associated(rq));
    EXPECT_TRUE(conditionSucceeded(cycle.result));
    EXPECT_NE(cycle.first(TypeReleaseRP), nullptr);
    EXPECT_NE(cycle.out.find("Association Acknowledged (Max Send PDV: 16372)\n"
                             "    (but no valid presentation contexts)\n"),
              std::string::npos)
        << cycle.out;
}

// One peer's whole contribution to a cycle, and the answer it should get.
struct Hostile
{
    const char* name;
    Bytes bytes;
    bool closeAtOnce;    // closes after sending, without waiting for an answer
    Uint8 answer;        // the PDU sent back; 0 for none
    const char* output;  // expected in standard output and error stream together
};

// A request that is read without trouble and fails later, when the contexts are to be accepted, as
// the different message expected for it shows. Repeating one syntax is enough, since the count is
// what matters.
Bytes manyTransferSyntaxes()
{
    ProposedContext c{1, kVerification, {}};
    for (int i = 0; i < 51; ++i)
        c.transferSyntaxes.push_back(kImplicitLE);
    Request rq;
    rq.contexts = {c};
    return rq.bytes();
}

// Context IDs are odd numbers in one byte, which gives 128 of them. Index 127 yields 255, and
// index 128 wraps round to 1, so the last of the 129 contexts repeats the first ID.
Bytes manyContexts()
{
    Request rq;
    rq.contexts.clear();
    for (int i = 0; i < 129; ++i)
        rq.contexts.push_back({static_cast<std::uint8_t>(2 * (i % 128) + 1), kVerification, {kImplicitLE}});
    return rq.bytes();
}

TEST_F(OrdersrvCycle, NoSinglePeerEndsTheServer)
{
    // The protocol version is a bit field whose lowest bit stands for version 1. The value 2
    // leaves that bit clear, so no common version exists.
    Request version2;
    version2.version = 2;
    const Bytes valid = Request().bytes();
    // The first two cases do not begin with a known PDU type: 'G' is 0x47, and the other starts
    // with 0x16. The third is a request type whose length bytes 80 00 00 00 say 2^31. The
    // shortened request keeps its full length field but sends 34 bytes of body after the 6-byte
    // header, fewer than the 68 of the fixed part alone.
    const std::vector<Hostile> cases = {
        {"HTTP probe", nettest::textBytes("GET / HTTP/1.0\r\n\r\n"), false, TypeAbort, "Failed to receive association:"},
        {"TLS client hello", Bytes{0x16, 0x03, 0x01, 0x00, 0xA5, 0x01, 0x00, 0x00, 0xA1, 0x03, 0x03}, false, TypeAbort,
         "Failed to receive association:"},
        {"PDU length of 2^31", Bytes{0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01}, false, TypeAbort,
         "Illegal PDU Length"},
        {"protocol version 2", version2.bytes(), false, TypeRJ, "Unsupported peer protocol"},
        {"more contexts than IDs", manyContexts(), false, TypeAbort, "Failed to receive association:"},
        {"request cut short", Bytes(valid.begin(), valid.begin() + 40), true, 0, "Refusing Association (BadAppContext)"},
        {"silent peer that closes", Bytes(), true, 0, "Refusing Association (BadAppContext)"},
        {"a context with 51 transfer syntaxes", manyTransferSyntaxes(), false, TypeAbort,
         "Cannot accept presentation contexts:"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.bytes;
        const bool closeAtOnce = c.closeAtOnce;
        const Cycle cycle = run([bytes, closeAtOnce](RawClient& client) {
            if (!bytes.empty())
                client.send(bytes);
            // The server then has to cope with a connection that ends while it reads, or that is
            // gone when it answers.
            if (closeAtOnce) {
                client.closeConnection();
                return;
            }
            // As a peer does after an A-ABORT or A-ASSOCIATE-RJ.
            client.readPdu(nullptr, 5000);
            client.closeConnection();
        });
        // Whatever the peer did, the cycle must report success, since a failure means the server
        // should stop.
        EXPECT_TRUE(conditionSucceeded(cycle.result)) << std::hex << cycle.result;
        if (c.answer != 0) {
            // Exactly one PDU is sent back, so an abort is not followed by a rejection or the
            // other way round.
            ASSERT_EQ(cycle.pdus.size(), 1u);
            EXPECT_EQ(cycle.pdus[0].type, c.answer);
        } else {
            EXPECT_TRUE(cycle.pdus.empty());
        }
        EXPECT_NE((cycle.out + cycle.err).find(c.output), std::string::npos) << cycle.out << cycle.err;
        // Conditions left on the stack would carry over into the next association and turn up in
        // its messages.
        EXPECT_EQ(ConditionCount(), 0);
    }
    // The protocol version is rejected by the provider (source 2, reason 2).
    const Cycle rejected = run([&version2](RawClient& client) {
        client.send(version2.bytes());
        client.readPdu();
        client.closeConnection();
    });
    const ReceivedPdu* rj = rejected.first(TypeRJ);
    ASSERT_NE(rj, nullptr);
    EXPECT_EQ(rj->body, (Bytes{0, 1, 2, 2}));
    // And the next modality is served as usual.
    const Cycle after = run(associated(Request()));
    EXPECT_TRUE(conditionSucceeded(after.result));
    EXPECT_NE(after.first(TypeReleaseRP), nullptr);
}

TEST_F(OrdersrvCycle, FailedListeningNetworkEndsTheServer)
{
    // A reference to the network's own field, so that the test can close the socket and later mark
    // it as gone.
    int& listenSocket = network->dulNetwork->listenSocket;
    ::close(listenSocket);
    // Does without run, because no client could connect to the closed socket.
    Cycle cycle;
    {
        wltest::StreamCapture err(std::cerr);
        cycle.result = receiveNextAssociation(network);
        cycle.err = err.text();
    }
    // The counterpart to the hostile peers: here the failure is the server's own, and the
    // condition has to say so.
    EXPECT_FALSE(conditionSucceeded(cycle.result));
    EXPECT_NE(cycle.err.find("ordersrv: Listening network failed:\n"), std::string::npos) << cycle.err;
    // The socket is gone: nothing is left for the network to close.
    listenSocket = -1;
    EXPECT_FALSE(conditionSucceeded(receiveNextAssociation(network)));
}

// ---- the command loop

// The elements of an implicit VR little endian command set by element
// number.
std::map<Uint16, Bytes> commandElements(const Bytes& data)
{
    std::map<Uint16, Bytes> out;
    size_t at = 0;
    // Each element has an 8-byte header of group, element and length, low byte first. The bytes 00
    // 00 00 01 02 00 00 00 30 00 give element 0x0100 with the value 30 00, and the next header
    // starts at offset 10. The group is skipped, as a command set has group 0000 throughout.
    while (at + 8 <= data.size()) {
        const Uint16 element = static_cast<Uint16>(data[at + 2] | (data[at + 3] << 8));
        const Uint32 length = data[at + 4] | (data[at + 5] << 8) | (data[at + 6] << 16) |
                              (static_cast<Uint32>(data[at + 7]) << 24);
        // The loop condition guarantees 8 bytes from here on, so the subtraction cannot wrap. A
        // length running past the end stops the loop and keeps what was read so far.
        if (length > data.size() - at - 8)
            break;
        out[element] = Bytes(data.begin() + static_cast<long>(at + 8),
                             data.begin() + static_cast<long>(at + 8 + length));
        at += 8 + length;
    }
    return out;
}

// Reads a 16-bit value, low byte first. A missing or short element gives 0xFFFF, which none of the
// tests expects; as a status, readResponses takes it for pending.
Uint16 us(const std::map<Uint16, Bytes>& elements, Uint16 element)
{
    auto it = elements.find(element);
    if (it == elements.end() || it->second.size() < 2)
        return 0xFFFF;
    return static_cast<Uint16>(it->second[0] | (it->second[1] << 8));
}

// One received message: its command and whether a data set came with it.
struct Message
{
    Uint16 command;
    Uint16 status;
    Uint16 respondingTo;
    // Starts as false and is set once the last fragment of the data set following the command has
    // come.
    bool withData;
};

// Reads P-DATA-TF PDUs until a complete response whose status is not
// pending arrived (or another PDU came), collecting every message.
std::vector<Message> readResponses(RawClient& c, Uint8* otherPdu)
{
    std::vector<Message> messages;
    *otherPdu = 0;
    // Lives outside the loop because a command may be split over several PDVs, and these over
    // several PDUs.
    Bytes command;
    for (;;) {
        ReceivedPdu p;
        // On a time-out or a close the caller gets the messages so far, with otherPdu still 0.
        if (!c.readPdu(&p, 10000))
            return messages;
        if (p.type != TypeData) {
            *otherPdu = p.type;
            return messages;
        }
        for (const dimsetest::Pdv& pdv : dimsetest::pdvsOf(p.body)) {
            if (!pdv.command) {
                // A data set belongs to the command before it, so its last fragment marks the
                // newest message.
                if (pdv.last && !messages.empty())
                    messages.back().withData = true;
                continue;
            }
            command.insert(command.end(), pdv.data.begin(), pdv.data.end());
            if (!pdv.last)
                continue;
            // The command is complete here. Its buffer is cleared at once, or the next command
            // would be appended to this one.
            const std::map<Uint16, Bytes> e = commandElements(command);
            command.clear();
            // The fields are, in order, the command field, the status and the ID of the message
            // responded to.
            messages.push_back({us(e, 0x0100), us(e, 0x0900), us(e, 0x0120), false});
        }
        // Pending responses come with a data set; the final one ends it.
        if (!messages.empty() && (messages.back().status & 0xFF00) != 0xFF00)
            return messages;
    }
}

TEST_F(OrdersrvCycle, CommandLoopAnswersEchoAndFindAndAbortsOnOtherCommands)
{
    ordersrvSettings.transferSyntaxPreference = TSP_LittleEndianImplicit;
    Request rq;
    rq.contexts = {{1, kVerification, {kImplicitLE}}, {3, kWorklistFind, {kImplicitLE}}};
    std::map<std::string, std::vector<Message>> seen;
    Uint8 afterGet = 0;
    // Capturing by reference works because run joins the client's thread before it returns, so
    // seen and afterGet are final when the checks below read them.
    const Cycle cycle = run([&](RawClient& c) {
        c.send(rq.bytes());
        ReceivedPdu ac;
        if (!c.readPdu(&ac) || ac.type != TypeAC)
            return;
        Uint8 other = 0;
        // A C-ECHO request with message ID 7. PDV header 0x03 means a command in its last
        // fragment, and the value 0x0101 in element 0x0800 says that no data set follows.
        c.send(nettest::pdataPdu({{1, 0x03,
                                    dimsetest::CommandBytes()
                                        .uid(0x0002, kVerification)
                                        .us(0x0100, 0x0030)
                                        .us(0x0110, 7)
                                        .us(0x0800, 0x0101)
                                        .withGroupLength()}}));
        seen["echo"] = readResponses(c, &other);
        // A C-CANCEL request for message 7, which has already been answered. It gets no response,
        // so the script goes straight on; reading here would run into the time-out.
        c.send(nettest::pdataPdu({{1, 0x03,
                                    dimsetest::CommandBytes()
                                        .us(0x0100, 0x0FFF)
                                        .us(0x0120, 7)
                                        .us(0x0800, 0x0101)
                                        .withGroupLength()}}));
        // The name is empty and merely asked for, while the modality selects the entries P1 and
        // P2.
        std::unique_ptr<DcmDataset> query(wltest::dataset(
            {wltest::el(DCM_PatientsName), wltest::sps({wltest::item({wltest::el(DCM_Modality, "MR")})})}));
        // A C-FIND request with message ID 9. Element 0x0800 differs from 0x0101, so a data set is
        // due; it follows as a second PDV with header 0x02, data in its last fragment. It is
        // encoded in implicit little endian because that is the syntax accepted for context 3.
        c.send(nettest::pdataPdu({{3, 0x03,
                                    dimsetest::CommandBytes()
                                        .uid(0x0002, kWorklistFind)
                                        .us(0x0100, 0x0020)
                                        .us(0x0110, 9)
                                        .us(0x0700, 0)
                                        .us(0x0800, 0x0000)
                                        .withGroupLength()},
                                   {3, 0x02, dimsetest::encoded(query.get(), TS_LittleEndianImplicit)}}));
        seen["find"] = readResponses(c, &other);
        // A valid N-GET request, a command that the loop does not handle. It travels on the
        // accepted verification context, so the command alone is the reason for the abort.
        c.send(nettest::pdataPdu({{1, 0x03,
                                    dimsetest::CommandBytes()
                                        .uid(0x0003, kVerification)
                                        .us(0x0100, 0x0110)
                                        .us(0x0110, 11)
                                        .us(0x0800, 0x0101)
                                        .uid(0x1001, "1.2.3")
                                        .withGroupLength()}}));
        // Ends when the abort arrives, whose PDU type is then in afterGet.
        seen["get"] = readResponses(c, &afterGet);
        c.closeConnection();
    });
    // Aborting an association ends that association and not the server, so the cycle still
    // succeeds.
    EXPECT_TRUE(conditionSucceeded(cycle.result)) << std::hex << cycle.result;

    ASSERT_EQ(seen["echo"].size(), 1u);
    // A response carries the command code of its request with the top bit set: 0x0030 becomes
    // 0x8030, and the find's 0x0020 becomes 0x8020.
    EXPECT_EQ(seen["echo"][0].command, 0x8030);
    EXPECT_EQ(seen["echo"][0].status, 0x0000);
    EXPECT_EQ(seen["echo"][0].respondingTo, 7);
    EXPECT_FALSE(seen["echo"][0].withData);

    const std::vector<Message>& find = seen["find"];
    // One pending response for each of the two MR entries and a final one. The first two have
    // status 0xFF00 and a data set, the last has status 0 and none.
    ASSERT_EQ(find.size(), 3u);
    for (size_t i = 0; i < find.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(find[i].command, 0x8020);
        EXPECT_EQ(find[i].respondingTo, 9);
        EXPECT_EQ(find[i].status, i < 2 ? 0xFF00 : 0x0000);
        EXPECT_EQ(find[i].withData, i < 2);
    }

    // The unhandled command gets no response message at all, just the abort.
    EXPECT_TRUE(seen["get"].empty());
    EXPECT_EQ(afterGet, TypeAbort);
    EXPECT_NE(cycle.out.find("Received Echo SCP RQ: MsgID 7\n"), std::string::npos);
    // Shows that the late cancel did reach the command loop and was dropped there, without
    // disturbing the find after it.
    EXPECT_NE(cycle.out.find("WARNING: late C-CANCEL-RQ, ignoring\n"), std::string::npos);
    EXPECT_NE(cycle.out.find("Received Find SCP: C-Find RQ: MsgID: 9\n"
                             "  AffectedSOPClassUID: "),
              std::string::npos)
        << cycle.out;
    EXPECT_NE(cycle.out.find("Worklist Find SCP Response 2 [status: Pending]\nResponse Identifiers (2)\n"),
              std::string::npos);
    EXPECT_NE(cycle.out.find("Worklist Find SCP Response 3 [status: Success]\n"), std::string::npos);
    EXPECT_NE(cycle.err.find("ordersrv: Cannot handle command: 0x110\n\n"
                             "ordersrv: DIMSE Failure (aborting association):\n\n"),
              std::string::npos)
        << cycle.err;
    // An aborted association must not be reported as a released one.
    EXPECT_EQ(cycle.out.find("Association Release"), std::string::npos);
}

TEST_F(OrdersrvCycle, PeerAbortEndsTheAssociationQuietly)
{
    const Cycle cycle = run([](RawClient& c) {
        c.send(Request().bytes());
        ReceivedPdu ac;
        c.readPdu(&ac);
        c.send(nettest::pdu(0x07, Bytes{0, 0, 0, 0}));
        // Holds its own end open until the server closes, so that it is the abort PDU and not a
        // lost connection that ends the association.
        c.seesClose(5000);
        c.closeConnection();
    });
    EXPECT_TRUE(conditionSucceeded(cycle.result));
    EXPECT_NE(cycle.out.find("Association Aborted\n+++++++++++++++++++++++++++++\n"), std::string::npos)
        << cycle.out;
    // A peer's abort is an ordinary ending: it is mentioned on standard output, with nothing on
    // the error stream and no conditions left over to report.
    EXPECT_EQ(cycle.err, "");
    EXPECT_EQ(cycle.out.find("CONDITIONS Remaining"), std::string::npos);
}

} // namespace
