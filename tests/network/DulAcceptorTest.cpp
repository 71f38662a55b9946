/*
 * Exercises the accepting side of the DUL layer against scripted raw TCP peers, then checks some
 * of its record helpers without a network. The fixture opens a listening network on a free port,
 * and a RawClient plays the peer from hand-made PDU bytes while the test body receives, answers,
 * rejects or releases. Results are judged three ways: the returned condition and its text on the
 * condition stack, the state and fields of the association key, and the PDUs the peer got back.
 * Where a script waits for the connection to close, the association has to be dropped before the
 * client is joined. The condition stack, debug level, environment and UID name lookup outlive a
 * test, so they are put back after use.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "network/DulAcceptor.h"
#include "network/DulService.h"
#include "network/NetUidName.h"
#include "tests/network/AscTestSupport.h"
#include "tests/network/DulTestParams.h"

namespace {

using namespace nettest;

// An acceptor network with a short time-out for each test.
class DulAcceptorTest : public ::testing::Test
{
protected:
    // The stack is cleared first so that topText() speaks of this test alone. The network is
    // opened with port 0 and the port it really listens on is read back, so no fixed port has to
    // be free.
    void SetUp() override
    {
        DropConditions(true);
        int port = 0;
        ASSERT_EQ(DUL_OpenNetwork("NETWORK TCP", "AE ACCEPTOR", &port, timeoutSeconds, 2, &network), DUL_Normal);
        port = listeningPort(network);
        ASSERT_GT(port, 0);
        listenPort = port;
    }
    // Runs after a failed ASSERT as well, hence the null checks. Tests that drop the association
    // themselves rely on the drop nulling the pointer; otherwise it would be dropped a second time
    // here. The association goes before the network it was received on.
    void TearDown() override
    {
        if (association != nullptr)
            DUL_DropAssociation(&association);
        if (network != nullptr)
            DUL_DropNetwork(&network);
        DropConditions(true);
    }

    // Reads into the fixture's params and association, so a second call in the same test meets
    // whatever the first one left there.
    ConditionCode receive(int block = DUL_BLOCK)
    {
        return DUL_ReceiveAssociationRQ(&network, block, &params.p, &association);
    }

    // Kept short because a silent peer costs a full wait; HostileRequests also derives its upper
    // time bound from it.
    const int timeoutSeconds = 1;
    DUL_NetworkKey* network = nullptr;
    DUL_AssociationKey* association = nullptr;
    int listenPort = 0;
    TestParams params;
};

TEST_F(DulAcceptorTest, LookingOnceWithoutAConnection)
{
    // No client exists in this test, so the call has to come back by itself with a condition
    // instead of waiting.
    EXPECT_EQ(receive(DUL_NOBLOCK), DUL_NoAssociationRequests);
    EXPECT_EQ(topText(), "No requests for associations for this server");
    EXPECT_NE(association, nullptr);  // the key is made before the look
    // -1 stands for no connection. The key still belongs to the caller, and TearDown drops it.
    EXPECT_EQ(association->socket, -1);
}

TEST_F(DulAcceptorTest, ParametersAndKeysAreCheckedFirst)
{
    // 4095 is one below 4096 and 131073 is one above 131072; zero is refused like them and does
    // not select a default.
    for (Uint32 maxPDU : {4095u, 131073u, 0u}) {
        params.p.maxPDU = maxPDU;
        EXPECT_EQ(receive(DUL_NOBLOCK), DUL_IllegalParameter) << maxPDU;
        EXPECT_EQ(topText(), "DUL Illegal parameter (maxPDU) in function DUL_RequestAssociation");
        // The length is checked before a key is made, unlike the look without a connection, which
        // leaves a key behind.
        EXPECT_EQ(association, nullptr);
    }
    // A legal length again, so that the null key is the only thing wrong with the next call.
    params.p.maxPDU = 16384;
    EXPECT_EQ(DUL_ReceiveAssociationRQ(nullptr, DUL_NOBLOCK, &params.p, &association), DUL_NullKey);
    EXPECT_EQ(topText(), "NULL key passed to routine: DUL_ReceiveAssociationRQ");
    EXPECT_EQ(DUL_AcknowledgeAssociationRQ(nullptr, &params.p), DUL_NullKey);
    EXPECT_EQ(topText(), "NULL key passed to routine: DUL_AcknowledgeAssociationRQ");
    DUL_AbortRejectParameters rj = {1, 1, 1};
    // Here the address is valid but the association behind it is null, because the refused calls
    // above made none. Both forms of a missing key give DUL_NullKey.
    EXPECT_EQ(DUL_RejectAssociationRQ(&association, &rj), DUL_NullKey);
    EXPECT_EQ(topText(), "NULL key passed to routine: DUL_RejectAssociationRQ");
    EXPECT_EQ(DUL_AcknowledgeRelease(&association), DUL_NullKey);
    EXPECT_EQ(topText(), "NULL key passed to routine: DUL_AcknowledgeRelease");

    EXPECT_EQ(DUL_ListenSocket(nullptr), -1);
    EXPECT_GE(DUL_ListenSocket(network), 0);
    // A plain copy that differs only in its type text, which shows that the type is checked and
    // not just the socket. The copy must not be dropped, since the fixture's network still owns
    // what it refers to.
    DUL_NetworkKey other = *network;
    std::strcpy(other.networkType, "NETWORK UDP");
    EXPECT_EQ(DUL_ListenSocket(&other), -1);
}

// Opens its own network because the fixture's is an acceptor. The role is checked before a key is
// made, so nothing but the network has to be dropped.
TEST(DulAcceptorRoleTest, ARequestorNetworkAcceptsNothing)
{
    DropConditions(true);
    DUL_NetworkKey* network = nullptr;
    ASSERT_EQ(DUL_OpenNetwork("NETWORK TCP", "AE REQUESTOR", nullptr, 1, 2, &network), DUL_Normal);
    TestParams params;
    DUL_AssociationKey* association = nullptr;
    EXPECT_EQ(DUL_ReceiveAssociationRQ(&network, DUL_NOBLOCK, &params.p, &association), DUL_AcceptByRequestor);
    EXPECT_EQ(topText(), "Attempt to accept by requestor");
    EXPECT_EQ(association, nullptr);
    EXPECT_EQ(DUL_ListenSocket(network), -1);
    DUL_DropNetwork(&network);
    DropConditions(true);
}

TEST_F(DulAcceptorTest, RequestIsReceivedAndAcknowledged)
{
    // Parameters that still hold lists from before are emptied first (and
    // LeakSanitizer sees that they are freed).
    addContext(&params.p.requestedPresentationContexts, 9, kPrintMeta, {kImplicitLE});
    // A stale title next to the stale context 9: afterwards the title must be the one from the
    // wire, and the context count must be 2, not 3.
    dulCopyText(params.p.calledAPTitle, "LEFT OVER", sizeof params.p.calledAPTitle);
    // The script offers two contexts and a maximum length of 8192, reads one answer, then waits up
    // to 3000 ms for the close that the drop further down causes.
    RawClient client(listenPort, [](RawClient& c) {
        c.send(associateRQ({{1, kVerification, {kExplicitLE, kImplicitLE}}, {3, kWorklistFind, {kImplicitLE}}}, 8192));
        c.readPdu();
        c.seesClose(3000);
    });
    ASSERT_EQ(receive(), DUL_Normal);
    ASSERT_NE(association, nullptr);
    EXPECT_EQ(association->state, DUL_Sta3);
    EXPECT_GE(association->socket, 0);
    EXPECT_EQ(association->timerStart, 0);  // stopped once the request was read
    EXPECT_STREQ(params.p.calledAPTitle, "WORKLIST");
    EXPECT_STREQ(params.p.callingAPTitle, "MODALITY");
    EXPECT_STREQ(params.p.applicationContextName, kAppContext);
    EXPECT_STREQ(params.p.requestorImplementationClassUID, "1.2.3.9");
    EXPECT_STREQ(params.p.requestorImplementationVersionName, "MODALITY_9");
    // The two directions stay apart: 8192 is what the peer can take and comes from its request,
    // while 16384 is our own limit, the one announced in the answer.
    EXPECT_EQ(params.p.peerMaxPDU, 8192u);
    EXPECT_EQ(association->peerMaxPDU, 8192u);
    EXPECT_EQ(association->ownMaxPDU, 16384u);
    ASSERT_EQ(NetList_count(&params.p.requestedPresentationContexts), 2u);
    EXPECT_EQ(params.p.acceptedPresentationContexts, nullptr);

    // The peer's name: its short host name or, without one, its address.
    const std::string calling = params.p.callingPresentationAddress;
    // Which branch runs depends on how the machine resolves the loopback address, so both outcomes
    // are accepted. A short name must contain no dot, and only a resolved name is kept in the key.
    EXPECT_FALSE(calling.empty());
    if (calling != "127.0.0.1") {
        EXPECT_EQ(calling.find('.'), std::string::npos) << calling;
        EXPECT_EQ(calling, association->peerHostName);
    } else {
        EXPECT_STREQ(association->peerHostName, "");
    }

    // The caller decides on the contexts: the last argument is the result sent back, 0 for
    // acceptance and 3 for an abstract syntax that is not supported. A refused context is still
    // listed in the answer.
    addContext(&params.p.acceptedPresentationContexts, 1, kVerification, {kExplicitLE}, 0, 0);
    addContext(&params.p.acceptedPresentationContexts, 3, kWorklistFind, {kImplicitLE}, 0, 3);
    ASSERT_EQ(DUL_AcknowledgeAssociationRQ(&association, &params.p), DUL_Normal);
    EXPECT_EQ(association->state, DUL_Sta6);
    // Closing before the join lets the script's wait for the close end at once.
    DUL_DropAssociation(&association);
    client.join();
    const std::vector<ReceivedPdu> got = client.pdus();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 0x02);
    const std::vector<AnsweredContext> answers = answeredContexts(got[0].body);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].id, 1);
    EXPECT_EQ(answers[0].result, 0);
    EXPECT_EQ(answers[0].transferSyntax, kExplicitLE);
    EXPECT_EQ(answers[1].result, 3);
    EXPECT_EQ(announcedMaxLength(got[0].body), 16384);
}

TEST_F(DulAcceptorTest, RejectionNamesTheServiceUserAndChecksItsValues)
{
    struct Case
    {
        DUL_AbortRejectParameters given;
        ConditionCode result;
        const char* pushed;
    };
    // With result 1, reasons 4 and 0 are refused; results 3 and 0 are refused whatever the reason.
    // Reason 7 is legal, as the final call shows, so the last entry fails on its result alone.
    const Case refused[] = {
        {{1, 1, 4}, DUL_IllegalRejectReason, "DUL Illegal reason for rejecting Association: 4"},
        {{1, 1, 0}, DUL_IllegalRejectReason, "DUL Illegal reason for rejecting Association: 0"},
        {{3, 1, 1}, DUL_IllegalRejectResult, "DUL Illegal result for rejecting Association: 3"},
        {{0, 1, 7}, DUL_IllegalRejectResult, "DUL Illegal result for rejecting Association: 0"},
    };
    RawClient client(listenPort, [](RawClient& c) {
        c.send(verificationRQ());
        c.readPdu();
        c.seesClose(3000);
    });
    ASSERT_EQ(receive(), DUL_Normal);
    for (const Case& c : refused) {
        EXPECT_EQ(DUL_RejectAssociationRQ(&association, &c.given), c.result);
        EXPECT_EQ(topText(), c.pushed);
        // Staying in Sta3 is what allows the next try on the same association: a refused call must
        // leave it open for a proper answer.
        EXPECT_EQ(association->state, DUL_Sta3);  // nothing was sent
    }
    // The source given is 3, yet the body expected on the wire is 0, 2, 1, 7: a reserved byte,
    // result 2, source 1 for the service user, reason 7. The caller's source is therefore not
    // passed on.
    const DUL_AbortRejectParameters fromProvider = {2, 3, 7};
    ASSERT_EQ(DUL_RejectAssociationRQ(&association, &fromProvider), DUL_Normal);
    EXPECT_EQ(association->state, DUL_Sta13);
    DUL_DropAssociation(&association);
    client.join();
    const std::vector<ReceivedPdu> got = client.pdus();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 0x03);
    EXPECT_EQ(got[0].body, (Bytes{0, 2, 1, 7}));
}

TEST_F(DulAcceptorTest, ReleaseIsAnsweredAndTheTimerStarted)
{
    // This peer closes the connection itself after reading the release answer, so the client can
    // be joined while the association still exists.
    RawClient client(listenPort, [](RawClient& c) {
        c.send(verificationRQ());
        c.readPdu();
        c.send(shortPdu(0x05));
        c.readPdu();
        c.closeConnection();
    });
    ASSERT_EQ(receive(), DUL_Normal);
    addContext(&params.p.acceptedPresentationContexts, 1, kVerification, {kImplicitLE}, 0, 0);
    ASSERT_EQ(DUL_AcknowledgeAssociationRQ(&association, &params.p), DUL_Normal);
    // Stays empty: a release request surfaces as the condition of a read for data, not through a
    // call of its own.
    DUL_PdvArray pdvs = {0, nullptr};
    EXPECT_EQ(DUL_ReadPDVs(&association, &pdvs, 0, -1), DUL_PeerRequestedRelease);
    EXPECT_EQ(association->state, DUL_Sta8);
    ASSERT_EQ(DUL_AcknowledgeRelease(&association), DUL_Normal);
    EXPECT_EQ(association->state, DUL_Sta13);
    // After the answer it is the peer's turn to close, and the running timer limits that wait.
    // Compare the received request, where timerStart is back at 0.
    EXPECT_NE(association->timerStart, 0);
    client.join();
    const std::vector<ReceivedPdu> got = client.pdus();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].type, 0x06);
}

// Requests that are no requests, or stop half-way: each ends the attempt
// cleanly, in a known state, with nothing left allocated.
TEST_F(DulAcceptorTest, HostileRequests)
{
    // Close ends only the peer's sending side, so the acceptor reads an end of stream. StaySilent
    // keeps the connection open, so the acceptor has to end the attempt by its timer or by what it
    // has already read.
    enum After { Close, StaySilent };
    struct Case
    {
        const char* name;
        Bytes sent;
        After after;
        ConditionCode result;
        int state;
        int answerType;  // what the peer receives; 0 for nothing
    };
    const Bytes rq = verificationRQ();
    // 40 bytes are the 6-byte head and 34 bytes of body, less than the 68 fixed bytes of a
    // request, while the head still announces the full length.
    Bytes truncatedBody(rq.begin(), rq.begin() + 40);
    // Type 1, a reserved byte, length 0x80000000 and only two bytes of body. The peer then stays
    // silent, so the refusal has to come from the length itself, not from waiting for the rest.
    Bytes hugeLength = {0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01};
    Bytes badItemLength = rq;
    // 6 bytes of PDU head, 68 fixed bytes, then the item's type and reserved byte: index 76 is the
    // high byte of the item length. With 0x7F there the item claims at least 32512 bytes.
    badItemLength[6 + 68 + 2] = 0x7F;  // application context item runs past the PDU
    std::vector<ProposedContext> many;
    // Context ids are odd and fit one byte, which gives 128 of them: i = 0 yields 1, i = 127
    // yields 255, and i = 128 has to repeat 1.
    for (int i = 0; i < 129; ++i)
        many.push_back({static_cast<std::uint8_t>(1 + 2 * (i % 128)), kVerification, {kImplicitLE}});
    // One character more than the 64 that DICOM allows for a UID.
    const std::string longUid(65, '1');
    // DUL_Normal does not mean that a request arrived: a close, a time-out, an abort and a data
    // PDU also return it. Only the state tells them apart, Sta3 for a request against Sta1 or
    // Sta13 here, so a caller must look at both.
    const Case cases[] = {
        {"garbage", textBytes("GET / HTTP/1.0\r\n\r\n"), Close, DUL_UnrecognizedPDUType, DUL_Sta13, 0x07},
        {"nothing at all", {}, StaySilent, DUL_Normal, DUL_Sta1, 0},
        {"closed at once", {}, Close, DUL_Normal, DUL_Sta1, 0},
        {"three bytes of a head", {0x01, 0x00, 0x00}, Close, DUL_Normal, DUL_Sta1, 0},
        {"head, then silence", {0x01, 0x00, 0x00}, StaySilent, DUL_Normal, DUL_Sta1, 0},
        {"truncated body", truncatedBody, Close, DUL_Normal, DUL_Sta1, 0},
        {"body stalls", truncatedBody, StaySilent, DUL_Normal, DUL_Sta1, 0},
        {"protocol version 2", associateRQ({{1, kVerification, {kImplicitLE}}}, 16384, "WORKLIST", "MODALITY", 2),
         Close, DUL_UnsupportedPeerProtocol, DUL_Sta13, 0x03},
        {"length 2^31", hugeLength, StaySilent, DUL_IllegalPDULength, DUL_Sta13, 0x07},
        {"item past the end", badItemLength, Close, DUL_IllFormedPDU, DUL_Sta13, 0x07},
        {"context without transfer syntax", associateRQ({{1, kVerification, {}}}), Close,
         DUL_IllegalTransferSyntaxCount, DUL_Sta13, 0x07},
        {"abstract syntax of 65 characters", associateRQ({{1, longUid, {kImplicitLE}}}), Close, DUL_IllFormedPDU,
         DUL_Sta13, 0x07},
        {"129 contexts", associateRQ(many), Close, DUL_IllFormedPDU, DUL_Sta13, 0x07},
        {"data instead of a request", pdataPdu({{1, 3, {1, 2, 3}}}), StaySilent, DUL_Normal, DUL_Sta13, 0x07},
        {"abort instead of a request", shortPdu(0x07), StaySilent, DUL_Normal, DUL_Sta1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Atomic because the script sets it while the test body runs beside it.
        std::atomic<bool> done{false};
        RawClient client(listenPort, [&c, &done](RawClient& peer) {
            peer.send(c.sent);
            // Only the writing half is shut, so the peer can still read an abort or a rejection.
            if (c.after == Close)
                ::shutdown(peer.fd, SHUT_WR);
            // Whatever comes back, up to the close.
            while (peer.readPdu(nullptr, 5000)) {
            }
            done = true;
        });
        // The difference is cut to whole seconds, so anything under 5 s passes a bound of 4. A
        // silent peer waits 5000 ms before it gives up, which means the acceptor has to stop on
        // its own timer and cannot pass by outlasting the peer.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(receive(), c.result);
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LE(seconds, 4 * timeoutSeconds);  // given up after the timer, not held
        ASSERT_NE(association, nullptr);
        EXPECT_EQ(association->state, c.state);
        // A request that fails halfway must leave no decoded contexts behind. The same params
        // serve the next case, so leftovers would show up there too.
        EXPECT_EQ(NetList_count(&params.p.requestedPresentationContexts), 0u);
        EXPECT_STREQ(params.p.calledAPTitle, "");
        // The connection goes; the peer has seen the answer by then.
        DUL_DropAssociation(&association);
        // Joined only after the drop, because the script reads until the connection closes or 5000
        // ms pass.
        client.join();
        EXPECT_TRUE(done);
        const std::vector<ReceivedPdu> got = client.pdus();
        if (c.answerType == 0) {
            EXPECT_TRUE(got.empty());
        } else {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].type, c.answerType);
            if (c.answerType == 0x03) {
                // A reserved byte, result 1 for permanent, source 2 for the service provider and
                // reason 2 for an unsupported protocol version.
                EXPECT_EQ(got[0].body, (Bytes{0, 1, 2, 2}));
            }
        }
        DropConditions(true);
    }
}

TEST_F(DulAcceptorTest, NoDelayAndBufferLengthFromTheEnvironment)
{
    struct Case
    {
        const char* noDelay;     // null: unset
        const char* bufferLength;
        int expectNoDelay;
        std::string out;
        std::string err;
    };
    // Without a usable TCP_NODELAY the option is on, and only the "0" entry turns it off. The two
    // complaints go to different streams: the one about TCP_NODELAY to standard output, the one
    // about TCP_BUFFER_LENGTH to standard error.
    const Case cases[] = {
        {nullptr, nullptr, 1, "", ""},
        {"word", nullptr, 1, "DUL: cannot parse environment variable TCP_NODELAY=word\n", ""},
        {"0", nullptr, 0, "", ""},
        {nullptr, "lots", 1, "", "DUL: cannot parse environment variable TCP_BUFFER_LENGTH=lots\n"},
    };
    // One network, opened before any variable is set, serves all four cases, so the variables have
    // to be read while accepting and not when the network is opened.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noDelay != nullptr ? c.noDelay : "(unset)");
        if (c.noDelay != nullptr)
            setenv("TCP_NODELAY", c.noDelay, 1);
        if (c.bufferLength != nullptr)
            setenv("TCP_BUFFER_LENGTH", c.bufferLength, 1);
        RawClient client(listenPort, [](RawClient& peer) {
            peer.send(verificationRQ());
            peer.seesClose(3000);
        });
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const ConditionCode cond = receive();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // Unset before the first ASSERT, so that a failure cannot carry the variables into later
        // tests.
        unsetenv("TCP_NODELAY");
        unsetenv("TCP_BUFFER_LENGTH");
        ASSERT_EQ(cond, DUL_Normal);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        int value = -1;
        ASSERT_EQ(platformSocketGetNoDelay(association->socket, &value), 0);
        // Compared as on or off, since the platform may report an enabled option as any non-zero
        // number.
        EXPECT_EQ(value != 0, c.expectNoDelay != 0);
        DUL_DropAssociation(&association);
        client.join();
        DUL_FreeServiceParameterLists(&params.p);
    }
}

TEST_F(DulAcceptorTest, DebugSwitchShowsEachAcceptAttempt)
{
    RawClient client(listenPort, [](RawClient& peer) {
        peer.send(verificationRQ());
        peer.seesClose(3000);
    });
    // The level is not tied to a network, so it is set back to 0 before anything is asserted.
    DUL_SetDebugLevel(1);
    testing::internal::CaptureStdout();
    const ConditionCode cond = receive();
    const std::string out = testing::internal::GetCapturedStdout();
    DUL_SetDebugLevel(0);
    ASSERT_EQ(cond, DUL_Normal);
    // Position 0 means that the output starts with this text; more may follow. The socket number
    // must be that of the accepted connection, not of the listening one.
    EXPECT_EQ(out.find("\n\n\n*************BEFORE ACCEPT*************\n*************AFTER ACCEPT(sock: " +
                       std::to_string(association->socket) + "/errno: 0)*************\n\n\n"),
              0u);
    DUL_DropAssociation(&association);
}

TEST(DulAcceptorPeerNameTest, ShortOrFullName)
{
    struct Case
    {
        const char* full;
        int options;
        const char* shown;
    };
    const std::string longName(70, 'n');
    // Option 2 alone cuts at the first dot, so a.b.c becomes a; adding 4 keeps the full name. A
    // null in the last column marks the overlong name: 70 characters in a buffer of 64 leave 63
    // and the terminator.
    const Case cases[] = {
        {"a.b.c", 2, "a"},
        {"a.b.c", 2 | 4, "a.b.c"},
        {"modality", 2, "modality"},
        {".hidden", 2, ""},
        {longName.c_str(), 2, nullptr},
    };
    for (const Case& c : cases) {
        char out[64];
        dulPeerNameForOptions(c.full, c.options, out, sizeof out);
        if (c.shown != nullptr)
            EXPECT_STREQ(out, c.shown) << c.full;
        else
            EXPECT_EQ(std::string(out), longName.substr(0, 63));
    }
}

TEST(DulAcceptorRecordsTest, ResetKeepsWhatTheAnswerNeeds)
{
    TestParams params;
    params.p.result = 1;
    params.p.source = 2;
    params.p.reason = 3;
    params.p.peerMaxPDU = 777;
    dulCopyText(params.p.callingPresentationAddress, "host", sizeof params.p.callingPresentationAddress);
    // Held in a variable of its own because the reset merely forgets the list; without this second
    // pointer it could not be freed afterwards.
    NetList* requested = nullptr;
    addContext(&requested, 1, kVerification, {kImplicitLE});
    params.p.requestedPresentationContexts = requested;
    EXPECT_EQ(DUL_ResetServiceParameters(&params.p), &params.p);
    EXPECT_STREQ(params.p.applicationContextName, "");
    EXPECT_STREQ(params.p.callingAPTitle, "");
    EXPECT_STREQ(params.p.calledAPTitle, "");
    EXPECT_STREQ(params.p.respondingAPTitle, "");
    EXPECT_STREQ(params.p.callingPresentationAddress, "");
    EXPECT_STREQ(params.p.requestorImplementationClassUID, "");
    EXPECT_STREQ(params.p.requestorImplementationVersionName, "");
    EXPECT_EQ(params.p.result + params.p.source + params.p.reason, 0);
    EXPECT_EQ(params.p.requestedPresentationContexts, nullptr);
    EXPECT_EQ(params.p.maxPDU, 16384u);
    // The peer's limit survives the reset, unlike the titles, addresses and result fields around
    // it.
    EXPECT_EQ(params.p.peerMaxPDU, 777u);
    EXPECT_STREQ(params.p.acceptorImplementationClassUID, "1.2.999.0.4401882.3.0.3.4.1");
    EXPECT_STREQ(params.p.acceptorImplementationVersionName, "TALEN_ORVIK_341");
    DUL_FreePresentationCtxList(&requested);  // reset does not free
    EXPECT_EQ(DUL_ResetServiceParameters(nullptr), nullptr);
}

TEST(DulAcceptorRecordsTest, MakingAPresentationContext)
{
    DropConditions(true);
    DUL_PresentationCtx* ctx = nullptr;
    // The proposed transfer syntaxes are a variable argument list that ends at a null pointer, and
    // the cast gives that end mark the type of the strings. Of the three strings before it two are
    // stored, implicit first and explicit last; the one between them is not counted.
    ASSERT_EQ(DUL_MakePresentationCtx(&ctx, 1, 2, 5, 0, kVerification, kExplicitLE, kImplicitLE, "", kExplicitLE,
                                      static_cast<const char*>(nullptr)),
              DUL_Normal);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->presentationContextID, 5);
    EXPECT_EQ(ctx->proposedSCRole, 1);
    EXPECT_EQ(ctx->acceptedSCRole, 2);
    EXPECT_EQ(ctx->result, 0);
    EXPECT_STREQ(ctx->abstractSyntax, kVerification);
    EXPECT_STREQ(ctx->acceptedTransferSyntax, kExplicitLE);
    ASSERT_EQ(ctx->proposedTransferSyntaxes->count, 2u);
    // The cast from a list node to the record works only while the node is the first member of
    // DUL_TransferSyntaxNode.
    EXPECT_STREQ(reinterpret_cast<DUL_TransferSyntaxNode*>(ctx->proposedTransferSyntaxes->head)->transferSyntax,
                 kImplicitLE);
    EXPECT_STREQ(reinterpret_cast<DUL_TransferSyntaxNode*>(ctx->proposedTransferSyntaxes->tail)->transferSyntax,
                 kExplicitLE);
    NetList* list = NetList_create();
    // The context is freed through a list, so it is put into one first. Afterwards ctx dangles
    // until the next call fills it again.
    NetList_enqueue(&list, &ctx->node);
    DUL_FreePresentationCtxList(&list);

    // Null names are allowed, and with the end mark straight after them the list of proposed
    // syntaxes exists but holds nothing.
    ASSERT_EQ(DUL_MakePresentationCtx(&ctx, 0, 0, 1, 3, nullptr, nullptr, static_cast<const char*>(nullptr)),
              DUL_Normal);
    EXPECT_STREQ(ctx->abstractSyntax, "");
    EXPECT_EQ(ctx->proposedTransferSyntaxes->count, 0u);
    list = NetList_create();
    NetList_enqueue(&list, &ctx->node);
    DUL_FreePresentationCtxList(&list);
    EXPECT_EQ(ConditionCount(), 0);
}

const char* testUidName(const char* uid)
{
    return std::strcmp(uid, kWorklistFind) == 0 ? "FINDModalityWorklistInformationModel" : nullptr;
}

TEST(DulAcceptorRecordsTest, PrintingExtendedNegotiation)
{
    DUL_ExtNegList list;
    const Uint8 info[] = {0x01, 0xab, 0x00};
    list.push_back(DUL_MakeExtNegItem(kWorklistFind, info, sizeof info));
    // No data and length 0 must print as an empty pair of brackets, not be left out.
    list.push_back(DUL_MakeExtNegItem("1.2.3", nullptr, 0));
    testing::internal::CaptureStdout();
    printExtNegList(&list);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  =Unknown-UID (1.2.840.10008.5.1.4.31)\n    [0x01, 0xab, 0x00]\n  =Unknown-UID (1.2.3)\n    []\n");
    // The lookup is set for the whole process, so it is removed right after printing and before
    // the output is compared.
    netSetUidNameLookup(testUidName);
    testing::internal::CaptureStdout();
    printExtNegList(&list);
    netSetUidNameLookup(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  =FINDModalityWorklistInformationModel (1.2.840.10008.5.1.4.31)\n    [0x01, 0xab, 0x00]\n"
              "  =Unknown-UID (1.2.3)\n    []\n");
    // The list holds plain pointers and does not free the items itself.
    for (DUL_ExtNegItem* item : list)
        DUL_FreeExtNegItem(item);
}

} // namespace
