/*
 * Negotiates associations as the requestor with a server in another process and checks both ends:
 * the values left in params and assoc, and the JSON events the server reports. SetUp prepares the
 * proposed contexts, and each test then starts a NodeScp whose options decide how it responds. The
 * server has to be running before request, which needs its address. The endings covered are
 * release, rejection, and an abort from either side.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/AscAssociation.h"
#include "tests/network/AscRequestorFixture.h"
#include "tests/network/AscTestSupport.h"
#include "tests/network/NodeScpPeer.h"

// This library as requestor against an independent SCP: dcmjs-dimse's
// Server in tests/e2e/peers/scp.js, started on a free loopback port.

namespace {

using namespace nettest;
using nodescp::jsonField;
using nodescp::NodeScp;

class AscInteropTest : public AscRequestorFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(openRequestor(ASC_EntityRequestor, 10, "PRINTSCP"));
        // The four contexts are meant to end differently: 1 offers a choice of syntax, 3 offers
        // just one, 5 has an abstract syntax the server does not know, and 7 pairs a known
        // abstract syntax with a transfer syntax it refuses.
        propose(1, kVerification, {kImplicitLE, kExplicitLE});
        propose(3, kPrintMeta, {kExplicitLE});
        propose(5, "1.2.3.4.5.6", {kImplicitLE});
        propose(7, kVerification, {kJpegBaseline});
    }

    ConditionCode request(NodeScp& scp)
    {
        // The address exists only once the server has been started, so it is assigned here and not
        // in SetUp.
        ASC_assignPresentationAddresses(params, "localhost", scp.address().c_str());
        return requestAssociation();
    }

    // Looks in the requested list because refusals are recorded there too. The result points into
    // params and is null for an id that was not proposed.
    const DUL_PresentationCtx* proposed(int id)
    {
        return ASC_findContextInList(params->serviceParameters.requestedPresentationContexts, id);
    }
};

TEST_F(AscInteropTest, ContextsAndMaximumLengthsAreNegotiatedAndTheAssociationReleased)
{
    NodeScp scp({"--max-pdu", "32768"});
    START_NODE_SCP(scp);
    ASSERT_EQ(request(scp), ASC_Normal);

    const std::string requested = scp.nextEvent("associationRequested");
    ASSERT_FALSE(requested.empty());
    EXPECT_EQ(jsonField(requested, "maxPdu"), "16384");  // ours, as the SCP read it
    EXPECT_EQ(jsonField(requested, "callingAe"), "SPOOLER");
    EXPECT_EQ(jsonField(requested, "calledAe"), "PRINTSCP");
    // Matches raw JSON, so key order and spacing count. Context 7 repeats the abstract syntax of
    // context 1 and must still arrive as a context of its own.
    EXPECT_NE(requested.find("{\"id\":7,\"abstractSyntax\":\"1.2.840.10008.1.1\",\"transferSyntaxes\":[\"" +
                             std::string(kJpegBaseline) + "\"]}"),
              std::string::npos)
        << requested;

    EXPECT_EQ(params->theirMaxPDUReceiveSize, 32768);
    // The send length is 12 below the peer's maximum: 32768 - 12 = 32756.
    EXPECT_EQ(assoc->pdvSendLength, 32756);
    EXPECT_EQ(ASC_acceptedContextIDFor(assoc, kVerification), 1);
    EXPECT_EQ(ASC_acceptedContextIDFor(assoc, kPrintMeta), 3);
    // 0 means that no context was accepted for this abstract syntax; it cannot be mistaken for an
    // id, since ids are odd.
    EXPECT_EQ(ASC_acceptedContextIDFor(assoc, "1.2.3.4.5.6"), 0);
    ASC_PresentationContextInfo info;
    ASSERT_EQ(ASC_findAcceptedPresentationContext(params, 1, &info), ASC_Normal);
    EXPECT_STREQ(info.acceptedTransferSyntax, kExplicitLE);  // the SCP's preference
    ASSERT_EQ(ASC_findAcceptedPresentationContext(params, 3, &info), ASC_Normal);
    EXPECT_STREQ(info.acceptedTransferSyntax, kExplicitLE);
    EXPECT_EQ(proposed(5)->result, ASC_ContextAbstractSyntaxNotSupported);
    EXPECT_EQ(proposed(7)->result, ASC_ContextTransferSyntaxesNotSupported);
    EXPECT_NE(params->theirImplementationClassUID[0], '\0');

    EXPECT_EQ(ASC_requestRelease(assoc), ASC_Normal);
    EXPECT_FALSE(scp.nextEvent("releaseRequested").empty());
    EXPECT_EQ(ASC_disposeAssociation(&assoc), ASC_Normal);
}

TEST_F(AscInteropTest, SendLengthFollowsWhatTheScpAnnounces)
{
    struct Case
    {
        const char* maxPdu;
        Sint32 theirs;
        Sint32 sendLength;
    };
    // An announced 0 means no limit and gives the same length as 131072, that is 131072 - 12 =
    // 131060; 4096 gives 4084.
    const Case cases[] = {{"0", 0, 131060}, {"4096", 4096, 4084}, {"131072", 131072, 131060}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxPdu);
        NodeScp scp({"--max-pdu", c.maxPdu});
        START_NODE_SCP(scp);
        ASSERT_EQ(request(scp), ASC_Normal);
        EXPECT_EQ(params->theirMaxPDUReceiveSize, c.theirs);
        EXPECT_EQ(assoc->pdvSendLength, c.sendLength);
        EXPECT_EQ(ASC_requestRelease(assoc), ASC_Normal);
        EXPECT_EQ(ASC_disposeAssociation(&assoc), ASC_Normal);
        // SetUp runs once per test, not once per round, so after the association is disposed of
        // the loop has to build new parameters and propose again.
        ASSERT_EQ(ASC_createAssociationParameters(&params, 16384), ASC_Normal);
        handedOver = false;
        propose(1, kVerification, {kImplicitLE});
    }
}

TEST_F(AscInteropTest, RejectionIsReadBack)
{
    NodeScp scp({"--reject", "1,1,3"});
    START_NODE_SCP(scp);
    EXPECT_EQ(request(scp), ASC_AssociationRejected);
    // A rejected request still yields an association object, but one without a connection below
    // it, so there is nothing to release.
    ASSERT_NE(assoc, nullptr);
    EXPECT_EQ(assoc->dulAssociation, nullptr);
    ASC_RejectionInfo info;
    ASC_readRejectParameters(params, &info);
    EXPECT_EQ(info.result, 1);
    EXPECT_EQ(info.source, 1);
    // The source is in the high byte and the reason in the low one: source 1 and reason 3 give
    // 0x103.
    EXPECT_EQ(info.reason, 0x103);
}

TEST_F(AscInteropTest, AbortReachesTheScp)
{
    NodeScp scp({});
    START_NODE_SCP(scp);
    ASSERT_EQ(request(scp), ASC_Normal);
    EXPECT_EQ(ASC_sendAbort(assoc), ASC_Normal);
    // ASC_Normal above covers only the sending side; this event shows that the abort arrived.
    // Source 0 is the service user.
    const std::string abort = scp.nextEvent("abort");
    ASSERT_FALSE(abort.empty());
    EXPECT_EQ(jsonField(abort, "source"), "0");
}

TEST_F(AscInteropTest, AnScpThatAbortsInsteadOfAnswering)
{
    NodeScp scp({"--abort-on-request"});
    START_NODE_SCP(scp);
    // An abort in place of an answer has its own condition, distinct from a rejection, yet leaves
    // the same state: an association object with no connection.
    EXPECT_EQ(request(scp), ASC_PeerAbortedAssociation);
    ASSERT_NE(assoc, nullptr);
    EXPECT_EQ(assoc->dulAssociation, nullptr);
}

} // namespace
