/*
 * Exercises the requestor side of the association layer against a real TCP peer whose script runs
 * beside the test and records the PDUs it reads. A typical test proposes contexts into the shared
 * params, requests an association at the peer's address, then checks the returned condition, the
 * fields filled into params and assoc, and the recorded PDUs. Once a request has been handed to
 * the network, even a failed one leaves a handle that owns params, so later clean-up goes through
 * that handle. Tests call join() before they judge the complete list of PDUs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "network/AscAssociation.h"
#include "tests/network/AscRequestorFixture.h"
#include "tests/network/AscTestSupport.h"

namespace {

using namespace nettest;

// A requestor network for each test, dropped afterwards with whatever
// association the test left.
class AscRequestorTest : public AscRequestorFixture
{
protected:
    // The wrapper matters because a fatal failure inside openRequestor returns only from that
    // helper; this makes SetUp fail too, and the test body is then not run.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openRequestor(ASC_EntityRequestor, 2, "PRINTER")); }

    ConditionCode request(RawPeer& peer) { return requestTo(peer.address()); }

    ConditionCode requestTo(const std::string& address)
    {
        // Contexts a test proposed itself are kept; the default one is added only to an empty
        // list, since a request without contexts ends in ASC_CodingError before anything is sent.
        if (ASC_countRequestedContexts(params) == 0)
            propose(1, kVerification, {kImplicitLE});
        ASC_assignPresentationAddresses(params, "localhost", address.c_str());
        return requestAssociation();
    }
};

// An A-ASSOCIATE-AC with the given contexts and maximum length.
Bytes acceptWith(const std::vector<Bytes>& contexts, std::uint32_t maxLength)
{
    // The application context comes first, then the presentation contexts in the caller's order,
    // then the user information, which is the item order of an A-ASSOCIATE PDU.
    Bytes items = textItem(0x10, kAppContext);
    for (const Bytes& c : contexts)
        items = cat({items, c});
    // The class UID (0x52) and version name (0x55) are fixed, so that a test can find them again
    // in the params as theirImplementationClassUID and theirImplementationVersionName.
    items = cat({items, userInfo(cat({maxLengthItem(maxLength), textItem(0x52, "1.2.3.4.5"),
                                      textItem(0x55, "PEER_SCP_1")}))});
    return pdu(0x02, associateBody(1, "PRINTER", "SPOOLER", items));
}

TEST(AscNetworkTest, OneNetworkAtATimeInAKnownRole)
{
    // Conditions pile up across calls, so leftovers from earlier tests are dropped first;
    // otherwise the exact list compared below would contain them.
    DropConditions(true);
    ASC_NetworkHandle* network = nullptr;
    EXPECT_EQ(ASC_initializeNetwork(7, 0, 10, &network), ASC_NetworkLayerError);
    EXPECT_EQ(network, nullptr);
    // The texts come oldest first: the specific cause, then the general layer error that was
    // pushed on top of it and returned.
    EXPECT_EQ(takeConditionTexts(),
              (std::vector<std::string>{"Unrecognized Application Entity: unknown", "ASC Network layer error"}));

    ASSERT_EQ(ASC_initializeNetwork(ASC_EntityRequestor, 0, 1000, &network), ASC_Normal);
    EXPECT_EQ(network->entityRole, ASC_EntityRequestor);
    EXPECT_EQ(network->listenPort, 0);
    ASSERT_NE(network->dulNetwork, nullptr);
    EXPECT_EQ(network->dulNetwork->timeout, 1000);
    EXPECT_EQ(network->dulNetwork->roleBits, DUL_ROLE_REQUESTOR);
    EXPECT_EQ(network->dulNetwork->options, 2);
    ASC_NetworkHandle* second = nullptr;
    // The refusal doesn't depend on the role: an acceptor network can't be opened while the
    // requestor network exists. The loop below succeeds because each network is disposed of before
    // the next is created.
    EXPECT_EQ(ASC_initializeNetwork(ASC_EntityAcceptor, 0, 1000, &second), ASC_NetworkLayerError);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(ASC_disposeNetwork(&network), ASC_Normal);
    EXPECT_EQ(network, nullptr);
    // Disposal resets the caller's pointer, so a second call finds null and succeeds, as does a
    // null address.
    EXPECT_EQ(ASC_disposeNetwork(&network), ASC_Normal);
    EXPECT_EQ(ASC_disposeNetwork(nullptr), ASC_Normal);

    for (ASC_EntityRole role : {ASC_EntityAcceptor, ASC_EntityBoth}) {
        ASSERT_EQ(ASC_initializeNetwork(role, 0, 5, &network), ASC_Normal) << role;
        EXPECT_EQ(network->dulNetwork->roleBits, role == ASC_EntityAcceptor ? DUL_ROLE_ACCEPTOR : DUL_ROLE_BOTH);
        // Both roles that can accept have a listening socket at once; port 0 leaves the choice of
        // port to the system.
        EXPECT_GE(DUL_ListenSocket(network->dulNetwork), 0);
        EXPECT_EQ(ASC_disposeNetwork(&network), ASC_Normal);
    }
    DropConditions(true);
}

TEST_F(AscRequestorTest, NothingIsSentWithoutContextsOrKeys)
{
    // A recognisable non-null value that is never dereferenced. It shows that a request refused
    // for its arguments leaves the output pointer as it was, instead of setting it to null.
    ASC_AssociationHandle* untouched = reinterpret_cast<ASC_AssociationHandle*>(0x10);
    ASC_AssociationHandle* before = untouched;
    EXPECT_EQ(ASC_requestAssociation(network, params, &untouched), ASC_CodingError);
    EXPECT_EQ(topText(), "ASC Coding error in: ASC_requestAssociation: missing presentation contexts");
    EXPECT_EQ(untouched, before);
    EXPECT_EQ(ASC_requestAssociation(nullptr, params, &untouched), ASC_NullKey);
    EXPECT_EQ(ASC_requestAssociation(network, nullptr, &untouched), ASC_NullKey);
    EXPECT_EQ(topText(), "ASC Caller passed in a NULL key");
    EXPECT_EQ(untouched, before);

    // Without an association there is nothing to release or abort, and
    // that is no failure worth a condition.
    DropConditions(true);
    EXPECT_EQ(ASC_requestRelease(nullptr), ASC_NullKey);
    EXPECT_EQ(ASC_sendAbort(nullptr), ASC_NullKey);
    EXPECT_EQ(ASC_closeAssociation(nullptr), ASC_Normal);
    EXPECT_EQ(ASC_disposeAssociation(nullptr), ASC_Normal);
    EXPECT_FALSE(ASC_isDataPending(nullptr, 0));
    EXPECT_EQ(ASC_acceptedContextIDFor(nullptr, kVerification), 0);
    EXPECT_EQ(ConditionCount(), 0);
}

TEST_F(AscRequestorTest, AcceptedAndRefusedContextsAndTheirAnswers)
{
    propose(1, kVerification, {kExplicitLE, kImplicitLE});
    propose(3, kPrintMeta, {kImplicitLE});
    propose(5, kWorklistFind, {kJpegBaseline});
    propose(7, "1.2.3.4.5.6", {kImplicitLE});
    RawPeer peer([](RawPeer& p) {
        if (!p.readPdu())
            return;
        // The answers mix two acceptances, two refusals with different reasons (4 for transfer
        // syntaxes, 3 for the abstract syntax) and ID 9, which was never proposed and must not
        // make the request fail.
        p.send(acceptWith({acContext(1, 0, {kExplicitLE}), acContext(3, 0, {kImplicitLE}),
                           acContext(5, 4, {kJpegBaseline}), acContext(7, 3, {kImplicitLE}),
                           acContext(9, 0, {kImplicitLE})},
                          32768));
        ReceivedPdu release;
        if (p.readPdu(&release) && release.type == 0x05)
            p.send(shortPdu(0x06));
        p.seesClose(3000);
    });
    ASSERT_EQ(request(peer), ASC_Normal);
    ASSERT_NE(assoc, nullptr);
    EXPECT_NE(assoc->dulAssociation, nullptr);
    // The handle refers to the caller's own parameter object, not a copy, which is why the
    // negotiated results can be read through params below.
    EXPECT_EQ(assoc->associationParams, params);
    EXPECT_EQ(assoc->nextMessageID, 1);

    // The request proposed the four contexts in order, with our identity.
    const std::vector<ReceivedPdu> got = peer.pdus();
    // The peer answers only after reading the request, so that PDU can be examined here while the
    // peer is still running.
    ASSERT_GE(got.size(), 1u);
    const Bytes& rq = got[0].body;
    // The expected items are encoded separately and searched for as bytes; comparing the two
    // positions then proves that context 1 precedes context 7 on the wire.
    const Bytes first = rqContext({1, kVerification, {kExplicitLE, kImplicitLE}});
    const Bytes last = rqContext({7, "1.2.3.4.5.6", {kImplicitLE}});
    const auto at1 = std::search(rq.begin(), rq.end(), first.begin(), first.end());
    const auto at7 = std::search(rq.begin(), rq.end(), last.begin(), last.end());
    ASSERT_NE(at1, rq.end());
    ASSERT_NE(at7, rq.end());
    EXPECT_LT(at1, at7);
    const Bytes version = textItem(0x55, "TALEN_ORVIK_341");
    EXPECT_NE(std::search(rq.begin(), rq.end(), version.begin(), version.end()), rq.end());

    EXPECT_STREQ(params->theirImplementationClassUID, "1.2.3.4.5");
    EXPECT_STREQ(params->theirImplementationVersionName, "PEER_SCP_1");
    EXPECT_EQ(ASC_acceptedContextIDFor(assoc, kVerification), 1);
    EXPECT_EQ(ASC_acceptedContextIDFor(assoc, kPrintMeta), 3);
    EXPECT_EQ(ASC_acceptedContextIDFor(assoc, kWorklistFind), 0);  // proposed, refused
    EXPECT_EQ(ASC_acceptedContextIDFor(assoc, "1.2.3.4.5.6"), 0);
    // UIDs are matched exactly: the trailing blank keeps this from matching the accepted
    // Verification context.
    EXPECT_EQ(ASC_acceptedContextIDFor(assoc, "1.2.840.10008.1.1 "), 0);

    ASC_PresentationContextInfo info;
    ASSERT_EQ(ASC_findAcceptedPresentationContext(params, 1, &info), ASC_Normal);
    EXPECT_STREQ(info.acceptedTransferSyntax, kExplicitLE);
    // The count is that of the proposed syntaxes, still 2 although the peer chose one of them.
    EXPECT_EQ(info.transferSyntaxCount, 2);
    // The lookup by ID treats a refused context like an unknown one. To learn why it was refused,
    // the requested list has to be searched, as is done next for ID 7.
    EXPECT_EQ(ASC_findAcceptedPresentationContext(params, 5, &info), ASC_BadPresentationContextID);
    const DUL_PresentationCtx* refused =
        ASC_findContextInList(params->serviceParameters.requestedPresentationContexts, 7);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->result, ASC_ContextAbstractSyntaxNotSupported);

    EXPECT_EQ(params->theirMaxPDUReceiveSize, 32768);
    // The send length is the peer's maximum less 12 bytes, which matches a 6-byte PDU header plus
    // 6 bytes of PDV header: 32768 - 12 = 32756.
    EXPECT_EQ(assoc->pdvSendLength, 32756);
    ASSERT_NE(assoc->pdvSendBuffer, nullptr);

    EXPECT_EQ(ASC_requestRelease(assoc), ASC_Normal);
    EXPECT_NE(assoc->dulAssociation, nullptr);  // closed, not disposed
    EXPECT_EQ(assoc->dulAssociation->state, DUL_Sta1);
    EXPECT_EQ(ASC_disposeAssociation(&assoc), ASC_Normal);
    EXPECT_EQ(assoc, nullptr);
    peer.join();
    const std::vector<ReceivedPdu> all = peer.pdus();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].type, 0x05);
}

TEST_F(AscRequestorTest, MaximumLengthsBothWays)
{
    struct Case
    {
        int ours;            // given to the parameters
        std::uint32_t announcedByUs;
        std::uint32_t theirs;
        Sint32 sendLength;
    };
    // An odd size of ours is announced rounded down to even, 16383 as 16382. The peer's value is
    // brought into 4096 to 131072 before 12 is taken off: 0, meaning no limit, and 200000 both
    // give 131072 - 12 = 131060, and 20 gives 4096 - 12 = 4084. An odd value is evened: 4097 - 12
    // = 4085 becomes 4084.
    const Case cases[] = {
        {16384, 16384, 16384, 16372}, {8192, 8192, 0, 131060}, {16383, 16382, 200000, 131060},
        {131072, 131072, 4097, 4084}, {4096, 4096, 20, 4084},
    };
    for (const Case& c : cases) {
        ASC_disposeAssociationParameters(&params);
        testing::internal::CaptureStderr();
        ASSERT_EQ(ASC_createAssociationParameters(&params, c.ours), ASC_Normal);
        ASC_assignAPTitles(params, "SPOOLER", "PRINTER", nullptr);
        RawPeer peer([&c](RawPeer& p) {
            if (!p.readPdu())
                return;
            p.send(simpleAccept(c.theirs));
            p.seesClose(3000);
        });
        const ConditionCode cond = request(peer);
        // The capture ends before the condition is asserted, because ASSERT_EQ leaves the function
        // and GoogleTest allows only one stderr capture at a time.
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(cond, ASC_Normal) << c.ours;
        // The peer's value is stored as announced, even 0 or 20; the limits affect pdvSendLength
        // alone.
        EXPECT_EQ(params->theirMaxPDUReceiveSize, static_cast<Sint32>(c.theirs)) << c.ours;
        EXPECT_EQ(assoc->pdvSendLength, c.sendLength) << c.theirs;
        EXPECT_EQ(assoc->dulAssociation->ownMaxPDU, c.announcedByUs);
        EXPECT_EQ(ASC_disposeAssociation(&assoc), ASC_Normal);
        peer.join();
        ASSERT_FALSE(peer.pdus().empty());
        EXPECT_EQ(announcedMaxLength(peer.pdus()[0].body), static_cast<long>(c.announcedByUs)) << c.ours;
        // Disposing of the association also took its parameters. New ones are made so that the
        // next pass, or TearDown after the last, has an object to dispose of, and the flag is
        // reset because no handle owns them yet.
        ASSERT_EQ(ASC_createAssociationParameters(&params, 16384), ASC_Normal);
        handedOver = false;
    }
}

TEST_F(AscRequestorTest, ReceiveSizeAboveWhatTheUpperLayerTakesFailsTheRequest)
{
    ASC_disposeAssociationParameters(&params);
    // Creating the parameters accepts 131074; the limit is enforced only at the request. 131072,
    // used in the table above, still passes.
    ASSERT_EQ(ASC_createAssociationParameters(&params, 131074), ASC_Normal);
    // No peer is needed: the call ends with the parameter error, not with a failed connection.
    EXPECT_EQ(requestTo("127.0.0.1:1"), ASC_NetworkLayerError);
    ASSERT_NE(assoc, nullptr);  // the handle owns the parameters now
    EXPECT_EQ(assoc->dulAssociation, nullptr);
    EXPECT_EQ(takeConditionTexts(), (std::vector<std::string>{
                                        "DUL Illegal parameter (maxPDU) in function DUL_RequestAssociation",
                                        "ASC Network layer error"}));
}

TEST_F(AscRequestorTest, RejectionLeavesAHandleWithoutAssociation)
{
    RawPeer peer([](RawPeer& p) {
        if (p.readPdu())
            p.send(shortPdu(0x03, 2, 3, 2));
        p.seesClose(3000);
    });
    ASSERT_EQ(request(peer), ASC_AssociationRejected);
    ASSERT_NE(assoc, nullptr);
    EXPECT_EQ(assoc->dulAssociation, nullptr);
    EXPECT_EQ(assoc->associationParams, params);
    EXPECT_EQ(topText(), "DUL Association Rejected");
    ASC_RejectionInfo info;
    ASSERT_EQ(ASC_readRejectParameters(params, &info), ASC_Normal);
    EXPECT_EQ(info.result, 2);
    EXPECT_EQ(info.source, 3);
    // The reason carries the source in its high byte: source 3 and reason 2 give 3 * 256 + 2 =
    // 0x302, so equal reason numbers from different sources stay distinct.
    EXPECT_EQ(info.reason, 0x302);
    DropConditions(true);
    // A handle without an inner association is treated like a null handle: the code is returned,
    // but no condition is pushed.
    EXPECT_EQ(ASC_requestRelease(assoc), ASC_NullKey);
    EXPECT_EQ(ASC_sendAbort(assoc), ASC_NullKey);
    EXPECT_EQ(ConditionCount(), 0);
    EXPECT_EQ(assoc->pdvSendLength, 0);
    // TearDown disposes of the handle with its parameters.
}

TEST_F(AscRequestorTest, UnreachablePeer)
{
    // A port that nobody listens on: bound, never listening.
    const int s = platformSocketOpenStream();
    // Binding to port 0 reserves a free port. The socket stays open until the request has failed,
    // so that no other process can take the port and start listening meanwhile.
    ASSERT_EQ(platformSocketBindAny(s, 0), 0);
    int port = 0;
    platformSocketLocalPort(s, &port);
    EXPECT_EQ(requestTo("127.0.0.1:" + std::to_string(port)), ASC_AssociationNotEstablished);
    platformSocketClose(s);
    ASSERT_NE(assoc, nullptr);
    EXPECT_EQ(assoc->dulAssociation, nullptr);
    EXPECT_EQ(topText(), "Failed to establish association");
}

// A peer that takes the connection and the request but never answers:
// the request ends after the network's time-out (2 seconds here).
TEST_F(AscRequestorTest, RequestWithoutAnswerEndsWithTheTimeOut)
{
    RawPeer peer([](RawPeer& p) {
        p.readPdu();
        // The peer waits far longer than the 2-second time-out, so it is the requestor that gives
        // up and not the peer that closes first.
        p.seesClose(10000);
    });
    EXPECT_EQ(request(peer), ASC_ReadTimeout);
    ASSERT_NE(assoc, nullptr);
    EXPECT_EQ(assoc->dulAssociation, nullptr);
    EXPECT_EQ(topText(), "DUL network read timeout");
    peer.join();
    EXPECT_EQ(peer.pdus().size(), 1u);
}

TEST_F(AscRequestorTest, AbortIsSentAndThePeerSeesIt)
{
    // Closing after the abort follows the protocol, in which the side that sent an A-ABORT waits
    // for the connection to be closed.
    RawPeer peer(acceptThen([](RawPeer& p) {
        ReceivedPdu abort;
        if (p.readPdu(&abort))
            p.closeConnection();
    }));
    ASSERT_EQ(request(peer), ASC_Normal);
    EXPECT_EQ(ASC_sendAbort(assoc), ASC_Normal);
    peer.join();
    const std::vector<ReceivedPdu> got = peer.pdus();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].type, 0x07);
    // After two reserved bytes come source 0, the service user, and reason 0, which carries no
    // meaning for that source.
    EXPECT_EQ(got[1].body, (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(ASC_closeAssociation(assoc), ASC_Normal);
    EXPECT_EQ(assoc->dulAssociation, nullptr);
    // Closing removed the inner association but kept the handle, so a further abort has nothing to
    // act on.
    EXPECT_EQ(ASC_sendAbort(assoc), ASC_NullKey);
}

TEST_F(AscRequestorTest, PeerThatAbortsInsteadOfAnsweringTheRelease)
{
    RawPeer peer(acceptThen([](RawPeer& p) {
        if (p.readPdu())
            p.send(shortPdu(0x07, 0, 2, 0));
        p.seesClose(3000);
    }));
    ASSERT_EQ(request(peer), ASC_Normal);
    // An abort in place of the release reply has its own condition, so the caller can tell it from
    // a confirmed release and from a time-out.
    EXPECT_EQ(ASC_requestRelease(assoc), ASC_PeerAbortedAssociation);
}

// A release answered with an association PDU is refused with a provider
// abort: the association ended without its release being confirmed, and
// the caller must not take it for a release.
class AscReleaseAnswerTest : public AscRequestorTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(AscReleaseAnswerTest, ReleaseAnsweredWithAnAssociationPduIsNoRelease)
{
    const Bytes answers[] = {simpleAccept(), shortPdu(0x03, 1, 1, 1),
                             pdu(0x01, associateBody(1, "CALLED", "CALLING", {}))};
    // The parameter is an index into answers, so the values given at the instantiation must stay
    // within the array. The lambda copies the chosen PDU because it runs apart from this function.
    const Bytes answer = answers[GetParam()];
    RawPeer peer(acceptThen([answer](RawPeer& p) {
        if (p.readPdu())
            p.send(answer);
        ReceivedPdu abort;
        p.readPdu(&abort, 3000);
    }));
    ASSERT_EQ(request(peer), ASC_Normal);
    const ConditionCode cond = ASC_requestRelease(assoc);
    // Only failure is required, not a particular code; the exact behaviour is checked through the
    // PDUs below.
    EXPECT_FALSE(conditionSucceeded(cond)) << std::hex << cond;
    peer.join();
    const std::vector<ReceivedPdu> got = peer.pdus();
    // In order: the association request, the release request and the abort.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].type, 0x05);
    EXPECT_EQ(got[2].type, 0x07) << "the unexpected answer is refused with an A-ABORT";
    // Source 2 is the service provider and reason 2 an unexpected PDU, unlike the user abort from
    // ASC_sendAbort, whose body is all zeros.
    EXPECT_EQ(got[2].body, (Bytes{0, 0, 2, 2}));
}

// The answers: A-ASSOCIATE-AC, -RJ and -RQ.
INSTANTIATE_TEST_SUITE_P(AssociationPdus, AscReleaseAnswerTest, ::testing::Values(0, 1, 2));

TEST_F(AscRequestorTest, ReleaseWithoutAnswerEndsWithTheTimeOut)
{
    RawPeer peer(acceptThen([](RawPeer& p) {
        p.readPdu();
        // Longer than the 2-second time-out, so that the wait for the reply ends on the
        // requestor's side.
        p.seesClose(5000);
    }));
    ASSERT_EQ(request(peer), ASC_Normal);
    EXPECT_EQ(ASC_requestRelease(assoc), ASC_ReadTimeout);
}

TEST_F(AscRequestorTest, DataPendingLooksAtTheConnection)
{
    // Set here and polled by the peer's script, hence atomic. It is declared before the peer so
    // that it outlives the script, which holds a reference to it.
    std::atomic<bool> send{false};
    RawPeer peer(acceptThen([&send](RawPeer& p) {
        while (!send)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        p.send(shortPdu(0x05));
        p.seesClose(3000);
    }));
    ASSERT_EQ(request(peer), ASC_Normal);
    // The peer is held back by the flag, so nothing can have arrived yet, and a time-out of 0 asks
    // without waiting.
    EXPECT_FALSE(ASC_isDataPending(assoc, 0));
    send = true;
    // The non-zero time-out gives the PDU time to arrive after the flag is set. It only has to be
    // readable; nothing here reads it.
    EXPECT_TRUE(ASC_isDataPending(assoc, 5));
    EXPECT_EQ(ASC_closeAssociation(assoc), ASC_Normal);
    // The unread PDU no longer counts once the association is closed: without a connection the
    // answer is false, as for a null handle.
    EXPECT_FALSE(ASC_isDataPending(assoc, 0));
}

} // namespace
