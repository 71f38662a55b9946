// The real server against malformed and hostile connections, one after the
// other: after each it must still run and answer a C-ECHO.  A single bad
// peer must never end or crash the service that the modalities rely on.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/E2eFixture.h"
#include "tests/e2e/E2eRawPeer.h"

namespace {

using namespace e2e;

// Long enough for the server to act on what it got, short enough to keep
// the whole table quick.
const int kReaction = 1500;

Bytes pseudoRandomBytes(size_t n, std::uint32_t seed)
{
    Bytes out(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = static_cast<char>(seed >> 16);
    }
    return out;
}

Bytes validRequest()
{
    AssociateRequest request;
    request.contexts = {{1, kVerificationUid, {kImplicitLittleUid}},
                        {3, kWorklistFindUid, {kExplicitLittleUid, kImplicitLittleUid}}};
    return encodeAssociateRequest(request);
}

// Opens, associates and returns the connection; null when the server did
// not accept.
std::unique_ptr<RawConnection> associated(int port, std::string& note)
{
    auto connection = std::make_unique<RawConnection>();
    if (!connection->open(port) || !connection->send(validRequest())) {
        note = "cannot send the request";
        return nullptr;
    }
    const Pdu answer = connection->readPdu(5000);
    if (answer.type != 0x02) {
        note = "no A-ASSOCIATE-AC (type " + std::to_string(answer.type) + ")";
        return nullptr;
    }
    return connection;
}

// Sends the bytes on a new connection, gives the server time to answer,
// and leaves.
void sendAndLeave(int port, const Bytes& bytes)
{
    RawConnection connection;
    ASSERT_TRUE(connection.open(port));
    connection.send(bytes);
    connection.waitClosed(kReaction);
}

// Whether the server ends the association within a few seconds: an
// A-ABORT arrives, or the connection closes.  (After an A-ABORT the server
// waits, as the protocol has it, for the peer to close the connection.)
bool serverEndsAssociation(RawConnection& c)
{
    const Pdu answer = c.readPdu(5000);
    return answer.type == 0x07 || (answer.type == 0 && c.waitClosed(100));
}

// Query identifiers of sequences nested the given number of levels deep,
// all with undefined lengths, in explicit VR little endian.
Bytes nestedIdentifiers(int levels)
{
    const Bytes open = Bytes("\x40\x00\x00\x01SQ\x00\x00\xff\xff\xff\xff\xfe\xff\x00\xe0\xff\xff\xff\xff", 20);
    const Bytes close = Bytes("\xfe\xff\x0d\xe0\x00\x00\x00\x00\xfe\xff\xdd\xe0\x00\x00\x00\x00", 16);
    Bytes out;
    for (int i = 0; i < levels; ++i)
        out += open;
    for (int i = 0; i < levels; ++i)
        out += close;
    return out;
}

// A C-FIND-RQ on the worklist context (3) with the identifiers, cut into
// PDVs of 16 KB.
Bytes findWithIdentifiers(const Bytes& identifiers)
{
    Bytes out = encodeCommand(3, commandUI(0x0002, kWorklistFindUid) + commandUS(0x0100, 0x0020) +
                                     commandUS(0x0110, 9) + commandUS(0x0700, 0) + commandUS(0x0800, 0x0001));
    const size_t fragment = 16000;
    for (size_t at = 0; at < identifiers.size(); at += fragment) {
        const Bytes part = identifiers.substr(at, fragment);
        const bool last = at + fragment >= identifiers.size();
        const Bytes pdv = be32(static_cast<std::uint32_t>(part.size() + 2)) + Bytes(1, '\x03') +
                          Bytes(1, last ? '\x02' : '\x00') + part;
        out += Bytes("\x04\x00", 2) + be32(static_cast<std::uint32_t>(pdv.size())) + pdv;
    }
    return out;
}

// Associates, checks that the worklist context speaks explicit VR little
// endian, sends the query and waits a little for the server to act.
void queryWith(int port, const Bytes& identifiers)
{
    RawConnection c;
    ASSERT_TRUE(c.open(port));
    ASSERT_TRUE(c.send(validRequest()));
    const Pdu answer = c.readPdu(5000);
    ASSERT_EQ(answer.type, 0x02);
    bool explicitLittle = false;
    for (const AcceptedContext& context : parseAssociateAccept(answer.body))
        explicitLittle = explicitLittle || (context.id == 3 && context.transferSyntax == kExplicitLittleUid);
    ASSERT_TRUE(explicitLittle);
    c.send(findWithIdentifiers(identifiers));
    c.readPdu(3000);
}

struct HostileCase
{
    const char* name;
    std::function<void(int port)> act;  // may assert what the server answers
};

TEST_F(OrdersrvTest, MalformedAndHostileConnectionsLeaveTheServerAnswering)
{
    ASSERT_FALSE(makeClinicWorklist(base).empty());
    ASSERT_NO_FATAL_FAILURE(startServer());

    const Bytes request = validRequest();
    const std::vector<HostileCase> cases = {
        {"a peer that connects and closes at once",
         [](int port) {
             RawConnection c;
             ASSERT_TRUE(c.open(port));
         }},
        {"several silent peers at once",
         [](int port) {
             std::vector<std::unique_ptr<RawConnection>> peers;
             for (int i = 0; i < 8; ++i) {
                 peers.push_back(std::make_unique<RawConnection>());
                 ASSERT_TRUE(peers.back()->open(port));
             }
         }},
        {"garbage bytes",
         [](int port) {
             Bytes junk = pseudoRandomBytes(512, 7);
             junk[0] = '\xA7';
             sendAndLeave(port, junk);
         }},
        {"an HTTP request", [](int port) { sendAndLeave(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"); }},
        {"a TLS client hello",
         [](int port) {
             sendAndLeave(port, Bytes("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03", 11) + pseudoRandomBytes(160, 3));
         }},
        {"a truncated A-ASSOCIATE-RQ",
         [&request](int port) {
             RawConnection c;
             ASSERT_TRUE(c.open(port));
             c.send(request.substr(0, 40));
         }},
        {"an A-ASSOCIATE-RQ announcing 2^31 bytes",
         [&request](int port) { sendAndLeave(port, Bytes("\x01\x00\x80\x00\x00\x00", 6) + request.substr(6)); }},
        {"a P-DATA-TF announcing 2^32-1 bytes before any association",
         [](int port) { sendAndLeave(port, Bytes("\x04\x00\xff\xff\xff\xff", 6) + pseudoRandomBytes(100, 5)); }},
        {"an unknown PDU type", [](int port) { sendAndLeave(port, Bytes("\x09\x00\x00\x00\x00\x04\x00\x00\x00\x00", 10)); }},
        {"an A-RELEASE-RQ before any association", [](int port) { sendAndLeave(port, encodeReleaseRequest()); }},
        {"a request shorter than its fixed fields",
         [](int port) { sendAndLeave(port, Bytes("\x01\x00\x00\x00\x00\x0a", 6) + Bytes(10, '\0')); }},
        {"an item running past the end of the request",
         [&request](int port) {
             Bytes broken = request;
             broken[76] = '\xff';  // the application context item's length
             broken[77] = '\xf0';
             sendAndLeave(port, broken);
         }},
        {"a presentation context item running past the end of the request",
         [&request](int port) {
             Bytes broken = request;
             // The first presentation context item follows the 25-byte
             // application context item.
             ASSERT_EQ(broken[74 + 25], '\x20');
             broken[74 + 25 + 2] = '\x7f';
             sendAndLeave(port, broken);
         }},
        {"a wrong protocol version",
         [](int port) {
             AssociateRequest v2;
             v2.protocolVersion = 2;
             RawConnection c;
             ASSERT_TRUE(c.open(port));
             ASSERT_TRUE(c.send(encodeAssociateRequest(v2)));
             const Pdu answer = c.readPdu(5000);
             // Rejected permanently by the service provider (ACSE): protocol
             // version not supported.
             ASSERT_EQ(answer.type, 0x03);
             ASSERT_EQ(answer.body.size(), 4u);
             EXPECT_EQ(answer.body[1], 1);
             EXPECT_EQ(answer.body[2], 2);
             EXPECT_EQ(answer.body[3], 2);
         }},
        {"a peer that stalls inside a PDU and then leaves",
         [&request](int port) {
             RawConnection c;
             ASSERT_TRUE(c.open(port));
             c.send(request.substr(0, 56));
             std::this_thread::sleep_for(std::chrono::milliseconds(2000));
         }},
        {"a peer that associates and disappears",
         [](int port) {
             std::string note;
             ASSERT_NE(associated(port, note), nullptr) << note;
         }},
        {"an A-ABORT in the middle of an association",
         [](int port) {
             std::string note;
             auto c = associated(port, note);
             ASSERT_NE(c, nullptr) << note;
             c->send(Bytes("\x07\x00\x00\x00\x00\x04\x00\x00\x00\x00", 10));
             c->waitClosed(kReaction);
         }},
        {"a PDV longer than its P-DATA-TF",
         [](int port) {
             std::string note;
             auto c = associated(port, note);
             ASSERT_NE(c, nullptr) << note;
             c->send(Bytes("\x04\x00\x00\x00\x00\x0a\x00\x00\x10\x00\x01\x03\x00\x00\x00\x00", 16));
             EXPECT_TRUE(serverEndsAssociation(*c)) << "the server keeps an association with a broken PDU";
         }},
        {"a command set that does not parse",
         [](int port) {
             std::string note;
             auto c = associated(port, note);
             ASSERT_NE(c, nullptr) << note;
             // An element whose length runs far past the command set.
             const Bytes bogus = Bytes("\x00\x00\x00\x01\xf0\xff\xff\x7f", 8) + pseudoRandomBytes(12, 9);
             Bytes pdv = be32(static_cast<std::uint32_t>(bogus.size() + 2)) + Bytes("\x01\x03", 2) + bogus;
             c->send(Bytes("\x04\x00", 2) + be32(static_cast<std::uint32_t>(pdv.size())) + pdv);
             EXPECT_TRUE(serverEndsAssociation(*c)) << "the server keeps an association with a broken command";
         }},
        {"a command the server does not serve",
         [](int port) {
             std::string note;
             auto c = associated(port, note);
             ASSERT_NE(c, nullptr) << note;
             // N-GET-RQ on the Verification context.
             c->send(encodeCommand(1, commandUI(0x0003, kVerificationUid) + commandUS(0x0100, 0x0110) +
                                          commandUS(0x0110, 3) + commandUS(0x0800, 0x0101) +
                                          commandUI(0x1001, "1.2.3.4")));
             EXPECT_TRUE(serverEndsAssociation(*c)) << "the server serves a command it does not know";
         }},
        {"query identifiers nested 100,000 levels deep", [](int port) { queryWith(port, nestedIdentifiers(100000)); }},
        {"query identifiers nested 150 levels deep", [](int port) { queryWith(port, nestedIdentifiers(150)); }},
        {"query identifiers that end inside an element",
         [](int port) { queryWith(port, Bytes("\x10\x00\x10\x00PN\x40\x00SMITH", 13)); }},
        {"a C-FIND whose identifier never comes",
         [](int port) {
             std::string note;
             auto c = associated(port, note);
             ASSERT_NE(c, nullptr) << note;
             c->send(encodeCommand(3, commandUI(0x0002, kWorklistFindUid) + commandUS(0x0100, 0x0020) +
                                          commandUS(0x0110, 5) + commandUS(0x0700, 0) + commandUS(0x0800, 0x0001)));
             std::this_thread::sleep_for(std::chrono::milliseconds(500));
         }},
    };

    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.act(server.port());
        const RawEchoResult echo = rawEcho(server.port());
        EXPECT_TRUE(echo.accepted) << echo.problem << "\n" << server.logTail();
        EXPECT_EQ(echo.commandField, 0x8030);
        EXPECT_EQ(echo.status, 0);
        EXPECT_EQ(echo.messageIdRespondedTo, 7);
        EXPECT_TRUE(echo.released);
        expectServerHealthy(c.name);
        if (!server.running())
            break;
    }
    if (server.running() && nodePeerMissing().empty()) {
        const NodeRun run = runNodePlan(server.port(), {AssociationPlan("WL").echo()});
        EXPECT_EQ(statusesOf(responsesOf(run, 0)), std::vector<int>{kSuccess}) << run.transcript();
    }
}

} // namespace
