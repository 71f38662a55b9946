/*
 * Tests how an association acceptor answers presentation contexts, prints what was negotiated and
 * takes a connection from request to release, rejection or failure. The first fixture works on
 * parameters filled in by hand, so answering and printing run without a socket. The second opens a
 * listening network, and a RawClient plays the peer, sending and reading PDUs while the test body
 * calls the ASC functions. There the calls go in order: receive, answer the contexts, acknowledge
 * or reject, release, drop, dispose. What the client read is checked after join().
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "network/AscAcceptor.h"
#include "network/AscPrint.h"
#include "network/DulService.h"
#include "network/NetUidName.h"
#include "tests/network/AscTestSupport.h"
#include "tests/network/DulTestParams.h"

namespace {

using namespace nettest;

// Parameters holding a received request, without a network.
class AscContextAnswerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DropConditions(true);
        ASSERT_EQ(ASC_createAssociationParameters(&params, 16384), ASC_Normal);
    }
    void TearDown() override
    {
        ASC_disposeAssociationParameters(&params);
        DropConditions(true);
    }

    // Adds one context to the request as a peer would have proposed it. The accepted fields are
    // cleared after addContext, so that whatever a test later finds in them was put there by the
    // call under test.
    void proposed(int id, const char* abstractSyntax, std::initializer_list<const char*> syntaxes, int role = 0)
    {
        addContext(&params->serviceParameters.requestedPresentationContexts, id, abstractSyntax, syntaxes, role,
                   ASC_ContextProposed);
        requested(id)->acceptedTransferSyntax[0] = '\0';
        requested(id)->acceptedSCRole = 0;
    }

    DUL_PresentationCtx* requested(int id)
    {
        return ASC_findContextInList(params->serviceParameters.requestedPresentationContexts, id);
    }
    // Looks in the list of answers, which holds refused contexts too, with a result other than 0.
    // A context can thus be found by requested() and by answer() under the same ID, as two
    // separate entries.
    DUL_PresentationCtx* answer(int id)
    {
        return ASC_findContextInList(params->serviceParameters.acceptedPresentationContexts, id);
    }
    Uint32 answers() { return NetList_count(&params->serviceParameters.acceptedPresentationContexts); }

    // Made in SetUp and disposed of in TearDown. The first test replaces it for each of its cases,
    // so a pointer into it does not outlive a case.
    ASC_AssociationParameters* params = nullptr;
};

// The abstract syntaxes the acceptor knows, passed with a count of 2 below. A context for another
// one, such as kPrintMeta, is answered with result 3.
const char* supported[] = {kVerification, kWorklistFind};

// The acceptor's order decides, not the peer's. In the first case context 1 proposes implicit,
// then explicit big endian; the preference list starts with explicit little endian, which is not
// proposed, so its second entry, explicit big endian, wins. Context 3 proposes nothing from the
// list and gets result 4, and context 5 has an unsupported abstract syntax and gets 3 although its
// transfer syntax would do.
TEST_F(AscContextAnswerTest, EachContextGetsTheMostPreferredSyntaxItProposes)
{
    struct Expected
    {
        int id;
        // 0 is accepted, 3 an abstract syntax not supported, 4 no usable transfer syntax.
        int result;
        // A refused context still carries one: implicit little endian, whatever it proposed.
        const char* transferSyntax;  // of the answer
    };
    struct Case
    {
        const char* name;
        std::vector<const char*> preference;
        // Context ID, then the abstract syntax with the transfer syntaxes proposed for it.
        std::vector<std::pair<int, std::pair<const char*, std::vector<const char*>>>> contexts;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"local byte order list",
         {kExplicitLE, kExplicitBE, kImplicitLE},
         {{1, {kWorklistFind, {kImplicitLE, kExplicitBE}}},
          {3, {kWorklistFind, {kDeflated, kJpegBaseline}}},
          {5, {"1.2.840.10008.5.1.4.1.2.2.1", {kImplicitLE}}},
          {7, {kVerification, {kImplicitLE}}},
          {9, {kVerification, {kExplicitBE, kExplicitLE, kImplicitLE}}}},
         {{1, 0, kExplicitBE}, {3, 4, kImplicitLE}, {5, 3, kImplicitLE}, {7, 0, kImplicitLE}, {9, 0, kExplicitLE}}},
        {"implicit only",
         {kImplicitLE},
         {{1, {kWorklistFind, {kExplicitLE}}}, {3, {kVerification, {kExplicitLE, kImplicitLE}}}},
         {{1, 4, kImplicitLE}, {3, 0, kImplicitLE}}},
        {"explicit big endian first",
         {kExplicitBE, kImplicitLE},
         {{1, {kWorklistFind, {kExplicitLE, kExplicitBE}}}, {3, {kWorklistFind, {kExplicitLE}}}},
         {{1, 0, kExplicitBE}, {3, 4, kImplicitLE}}},
        {"unknown abstract syntax with a preferred syntax",
         {kExplicitLE, kImplicitLE},
         {{1, {"1.2.3.4", {kExplicitLE}}}, {3, {kWorklistFind, {kExplicitLE}}}},
         {{1, 3, kImplicitLE}, {3, 0, kExplicitLE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs fresh parameters; answers left by the case before would be counted with
        // its own.
        ASC_disposeAssociationParameters(&params);
        ASSERT_EQ(ASC_createAssociationParameters(&params, 16384), ASC_Normal);
        for (const auto& ctx : c.contexts) {
            addContext(&params->serviceParameters.requestedPresentationContexts, ctx.first, ctx.second.first, {},
                       0, ASC_ContextProposed);
            // The transfer syntaxes are added one by one here because they come in a vector, which
            // cannot be passed as the initializer_list that proposed() takes.
            DUL_PresentationCtx* r = requested(ctx.first);
            r->acceptedTransferSyntax[0] = '\0';
            for (const char* ts : ctx.second.second) {
                // Zeroed memory, so the link fields and the rest of the text start empty. The list
                // link is a member of the node, and enqueuing it needs no further allocation.
                DUL_TransferSyntaxNode* n =
                    static_cast<DUL_TransferSyntaxNode*>(std::calloc(1, sizeof(DUL_TransferSyntaxNode)));
                dulCopyText(n->transferSyntax, ts, sizeof n->transferSyntax);
                NetList_enqueue(&r->proposedTransferSyntaxes, &n->node);
            }
        }
        // The case is const; the copy gives a data() pointer whose entries are not const.
        std::vector<const char*> preference = c.preference;
        ASSERT_EQ(ASC_acceptByPreferredTransferSyntaxes(params, supported, 2, preference.data(),
                                                        static_cast<int>(preference.size()), ASC_RoleDefault),
                  ASC_Normal);
        EXPECT_EQ(answers(), c.expected.size());
        int accepted = 0;
        for (const Expected& e : c.expected) {
            ASSERT_NE(answer(e.id), nullptr) << e.id;
            EXPECT_EQ(answer(e.id)->result, e.result) << e.id;
            EXPECT_STREQ(answer(e.id)->acceptedTransferSyntax, e.transferSyntax) << e.id;
            EXPECT_STREQ(answer(e.id)->abstractSyntax, requested(e.id)->abstractSyntax);
            // The result is written to the request's own entry as well as to the answer, and the
            // two must agree.
            EXPECT_EQ(requested(e.id)->result, e.result) << e.id;
            if (e.result == 0) {
                EXPECT_STREQ(requested(e.id)->acceptedTransferSyntax, e.transferSyntax) << e.id;
                ++accepted;
            }
        }
        // Refusals count as answers but not as accepted: the first case has five answers and three
        // accepted contexts (1, 7 and 9).
        EXPECT_EQ(ASC_countAcceptedContexts(params), accepted);
        // Refusing a context is a normal outcome and must leave no condition behind.
        EXPECT_EQ(ConditionCount(), 0);
    }
}

// With an empty preference list the context is not even refused: the list of answers stays null. A
// list without a match, in contrast, gives an answer with result 4.
TEST_F(AscContextAnswerTest, NoPreferenceAnswersNothing)
{
    proposed(1, kVerification, {kImplicitLE});
    EXPECT_EQ(ASC_acceptByPreferredTransferSyntaxes(params, supported, 2, nullptr, 0, ASC_RoleDefault), ASC_Normal);
    EXPECT_EQ(params->serviceParameters.acceptedPresentationContexts, nullptr);
    EXPECT_EQ(ASC_countAcceptedContexts(params), 0);
}

// The answer to a context is updated in place when it is answered again, so the count stays at 1
// through two acceptances and a refusal.
TEST_F(AscContextAnswerTest, AcceptingTwiceKeepsOneAnswerWithTheLaterSyntax)
{
    proposed(1, kVerification, {kImplicitLE, kExplicitLE}, ASC_RoleSCP);
    ASSERT_EQ(ASC_acceptPresentationContext(params, 1, kImplicitLE, ASC_RoleSCU), ASC_Normal);
    // 9 is no role of the enumeration; the accepted role must come out as the default, and the SCU
    // of the first acceptance must not linger. The proposed role stays what the peer asked for,
    // SCP.
    ASSERT_EQ(ASC_acceptPresentationContext(params, 1, kExplicitLE, static_cast<ASC_ScpScuRole>(9)), ASC_Normal);
    ASSERT_EQ(answers(), 1u);
    EXPECT_STREQ(answer(1)->acceptedTransferSyntax, kExplicitLE);
    EXPECT_EQ(answer(1)->proposedSCRole, ASC_RoleSCP);
    EXPECT_EQ(answer(1)->acceptedSCRole, ASC_RoleDefault);
    EXPECT_STREQ(requested(1)->acceptedTransferSyntax, kExplicitLE);

    // A later transfer syntax that the context does not propose declines
    // nothing: the acceptance stands.
    const char* other[] = {kVerification};
    ASSERT_EQ(ASC_acceptByTransferSyntax(params, kExplicitBE, other, 1, ASC_RoleDefault), ASC_Normal);
    EXPECT_EQ(answer(1)->result, 0);
    EXPECT_STREQ(answer(1)->acceptedTransferSyntax, kExplicitLE);

    // Declining explicitly does change it, with the default syntax.
    ASSERT_EQ(ASC_declinePresentationContext(params, 1, ASC_ContextUserRejection), ASC_Normal);
    EXPECT_EQ(answer(1)->result, 1);
    EXPECT_EQ(requested(1)->result, 1);
    EXPECT_STREQ(answer(1)->acceptedTransferSyntax, kImplicitLE);
    EXPECT_EQ(answers(), 1u);
}

// Contexts are found by ID when answered but by position, counted from 0, when read. The single
// context here has ID 1 and position 0, so reading position 1 is already past the end.
TEST_F(AscContextAnswerTest, UnknownIDsAndPositionsArePushed)
{
    proposed(1, kVerification, {kImplicitLE});
    EXPECT_EQ(ASC_acceptPresentationContext(params, 9, kImplicitLE, ASC_RoleDefault), ASC_BadPresentationContextID);
    EXPECT_EQ(topText(), "ASC Bad presentation context ID: 9");
    EXPECT_EQ(ASC_declinePresentationContext(params, 11, ASC_ContextNoReason), ASC_BadPresentationContextID);
    EXPECT_EQ(topText(), "ASC Bad presentation context ID: 11");
    // A failed answer must not leave a half-made entry in the list.
    EXPECT_EQ(answers(), 0u);

    ASC_PresentationContextInfo info;
    // Filled with a pattern first, so the comparison with zeros below shows that the failing call
    // itself clears the structure. memcmp covers the whole of it, not just the named fields.
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(ASC_getPresentationContext(params, 1, &info), ASC_BadPresentationContextPosition);
    EXPECT_EQ(topText(), "ASC Bad presentation context position: 1");
    ASC_PresentationContextInfo zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
    EXPECT_EQ(ASC_getPresentationContext(params, -1, &info), ASC_BadPresentationContextPosition);

    // After the failures the same structure is filled properly, and the context still counts as
    // proposed since no answer was given.
    ASSERT_EQ(ASC_getPresentationContext(params, 0, &info), ASC_Normal);
    EXPECT_EQ(info.presentationContextID, 1);
    EXPECT_EQ(info.result, ASC_ContextProposed);
    EXPECT_STREQ(info.acceptedTransferSyntax, "");
    EXPECT_EQ(info.transferSyntaxCount, 1);
}

// A context with 51 transfer syntaxes can neither be read nor answered. Its abstract syntax is
// supported and none of the 51 is preferred, so without the limit it would simply be refused with
// result 4; the call must give an error instead.
TEST_F(AscContextAnswerTest, ContextsWithTooManyTransferSyntaxesStopTheAnswer)
{
    proposed(1, kVerification, {});
    for (int i = 0; i < 51; ++i) {
        DUL_TransferSyntaxNode* n =
            static_cast<DUL_TransferSyntaxNode*>(std::calloc(1, sizeof(DUL_TransferSyntaxNode)));
        std::snprintf(n->transferSyntax, sizeof n->transferSyntax, "1.2.3.%d", i);
        NetList_enqueue(&requested(1)->proposedTransferSyntaxes, &n->node);
    }
    ASC_PresentationContextInfo info;
    EXPECT_EQ(ASC_getPresentationContext(params, 0, &info), ASC_CodingError);
    EXPECT_EQ(topText(), "ASC Coding error in: ASC_getPresentationContext: too many transfer syntaxes");
    const char* preference[] = {kImplicitLE};
    EXPECT_EQ(ASC_acceptByPreferredTransferSyntaxes(params, supported, 2, preference, 1, ASC_RoleDefault),
              ASC_CodingError);
}

TEST_F(AscContextAnswerTest, ReadingTheRequest)
{
    DUL_ServiceParameters& sp = params->serviceParameters;
    dulCopyText(sp.callingAPTitle, "MODALITY", sizeof sp.callingAPTitle);
    dulCopyText(sp.calledAPTitle, "WORKLIST", sizeof sp.calledAPTitle);
    dulCopyText(sp.respondingAPTitle, "RESPONDER_16CHAR", sizeof sp.respondingAPTitle);
    dulCopyText(sp.callingPresentationAddress, "modality1", sizeof sp.callingPresentationAddress);
    // Each starts as "x", so an output that is not written shows up. The title buffers hold 16
    // characters and the terminator, which RESPONDER_16CHAR fills exactly.
    char calling[17] = "x", called[17] = "x", responding[17] = "x", name[65] = "x";
    char from[64] = "x", to[64] = "x";
    EXPECT_EQ(ASC_readAPTitles(params, calling, called, responding), ASC_Normal);
    EXPECT_STREQ(calling, "MODALITY");
    EXPECT_STREQ(called, "WORKLIST");
    EXPECT_STREQ(responding, "RESPONDER_16CHAR");
    // A null output pointer means that title is not wanted.
    EXPECT_EQ(ASC_readAPTitles(params, nullptr, called, nullptr), ASC_Normal);
    EXPECT_EQ(ASC_readApplicationContextName(params, name), ASC_Normal);
    EXPECT_STREQ(name, kAppContext);
    EXPECT_EQ(ASC_readPresentationAddresses(params, from, to), ASC_Normal);
    EXPECT_STREQ(from, "modality1");
    // Not set in this test: it is the text the parameters were created with.
    EXPECT_STREQ(to, "called Presentation Address");
    // A pointer that is not null, to show that the call stores null when there is no list. It is
    // compared but not followed.
    DUL_ExtNegList* ext = reinterpret_cast<DUL_ExtNegList*>(0x1);
    ASC_readRequestedExtNeg(params, &ext);
    EXPECT_EQ(ext, nullptr);
    ASC_readAcceptedExtNeg(params, &ext);
    EXPECT_EQ(ext, nullptr);
}

// Knows two UIDs and gives null for others, so the printing test sees both a name, written after
// "=", and the fallback for a UID without one.
const char* testUidName(const char* uid)
{
    if (std::strcmp(uid, kVerification) == 0)
        return "VerificationSOPClass";
    if (std::strcmp(uid, kImplicitLE) == 0)
        return "LittleEndianImplicit";
    return nullptr;
}

// Compares the whole text. Context 1 is left unanswered and so lists the syntaxes proposed;
// context 3 is accepted and shows just the one agreed on. The worklist UID has no name here: it is
// printed bare as an abstract syntax but as Unknown-UID in the extended negotiation.
TEST_F(AscContextAnswerTest, PrintingTheNegotiation)
{
    proposed(1, kVerification, {kExplicitLE, kImplicitLE}, ASC_RoleSCU);
    proposed(3, kWorklistFind, {kImplicitLE});
    ASSERT_EQ(ASC_acceptPresentationContext(params, 3, kImplicitLE, ASC_RoleDefault), ASC_Normal);
    // No peer sent these, so they are set by hand; its version name is left empty and prints as an
    // empty value.
    params->theirMaxPDUReceiveSize = 8192;
    dulCopyText(params->theirImplementationClassUID, "1.2.3.9", sizeof params->theirImplementationClassUID);
    const Uint8 info[] = {1};
    params->serviceParameters.requestedExtNegList = new DUL_ExtNegList();
    params->serviceParameters.requestedExtNegList->push_back(DUL_MakeExtNegItem(kWorklistFind, info, 1));

    netSetUidNameLookup(testUidName);
    testing::internal::CaptureStdout();
    ASC_printParameters(params);
    const std::string out = testing::internal::GetCapturedStdout();
    // The lookup outlasts the test, so it is taken out again before later tests print UIDs.
    netSetUidNameLookup(nullptr);
    EXPECT_EQ(out,
              "Our Implementation Class UID:    1.2.999.0.4401882.3.0.3.4.1\n"
              "Our Implementation Version Name: TALEN_ORVIK_341\n"
              "Their Implementation Class UID:    1.2.3.9\n"
              "Their Implementation Version Name: \n"
              "Application Context Name:    1.2.840.10008.3.1.1.1\n"
              "Calling Application Name:    calling AP Title\n"
              "Called Application Name:     called AP Title\n"
              "Responding Application Name: resp AP Title\n"
              "Our Max PDU Receive Size: 16384\n"
              "Their Max PDU Receive Size: 8192\n"
              "Presentation Contexts:\n"
              "  Context ID:        1 (Proposed)\n"
              "    Abstract Syntax: =VerificationSOPClass\n"
              "    Proposed SCP/SCU Role: SCU\n"
              "    Accepted SCP/SCU Role: Default\n"
              "    Proposed Transfer Syntax(es):\n"
              "      1.2.840.10008.1.2.1\n"
              "      =LittleEndianImplicit\n"
              "  Context ID:        3 (Accepted)\n"
              "    Abstract Syntax: 1.2.840.10008.5.1.4.31\n"
              "    Proposed SCP/SCU Role: Default\n"
              "    Accepted SCP/SCU Role: Default\n"
              "    Accepted Transfer Syntax: =LittleEndianImplicit\n"
              "Requested Extended Negotiation:\n"
              "  =Unknown-UID (1.2.840.10008.5.1.4.31)\n"
              "    [0x01]\n"
              "Accepted Extended Negotiation: none\n");

    ASC_PresentationContextInfo ctx;
    std::memset(&ctx, 0, sizeof ctx);
    // The refusal codes and their texts; 7 is none of them and must get the fallback instead of an
    // accepted or proposed layout.
    const struct
    {
        int result;
        const char* text;
    } results[] = {{1, "(User Rejection)"}, {2, "(No Reason)"}, {3, "(Abstract Syntax Not Supported)"},
                   {4, "(Transfer Syntaxes Not Supported)"}, {7, "(--Invalid Result/Reason--)"}};
    for (const auto& r : results) {
        ctx.presentationContextID = 5;
        ctx.result = r.result;
        testing::internal::CaptureStdout();
        ASC_printPresentationContext(&ctx);
        const std::string line = testing::internal::GetCapturedStdout();
        // Just the first line is compared; the rest would show the zeroed fields.
        EXPECT_EQ(line.substr(0, line.find('\n')), std::string("  Context ID:        5 ") + r.text);
        // Neither accepted nor proposed: no transfer syntax lines.
        EXPECT_EQ(line.find("Accepted Transfer Syntax:"), std::string::npos);
        EXPECT_EQ(line.find("Proposed Transfer Syntax(es):"), std::string::npos);
    }
    // 4 and -1 lie just outside the range of roles, one on each side.
    const struct
    {
        int role;
        const char* name;
    } roles[] = {{0, "Default"}, {1, "SCU"}, {2, "SCP"}, {3, "SCP/SCU"}, {4, "Unknown"}, {-1, "Unknown"}};
    for (const auto& r : roles)
        EXPECT_STREQ(ASC_roleName(static_cast<ASC_ScpScuRole>(r.role)), r.name);
}

// An acceptor network with a short time-out, for the association-level paths.
class AscAcceptorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DropConditions(true);
        // Port 0 lets the system pick a free one, which is then asked for, so runs side by side do
        // not collide.
        ASSERT_EQ(ASC_initializeNetwork(ASC_EntityAcceptor, 0, 1, &network), ASC_Normal);
        port = listeningPort(network);
    }
    void TearDown() override
    {
        // This also runs after tests that received no association or have disposed of theirs
        // already, so disposing must be harmless for a null handle. The association goes before
        // the network it came from.
        EXPECT_EQ(ASC_disposeAssociation(&assoc), ASC_Normal);
        EXPECT_EQ(ASC_disposeNetwork(&network), ASC_Normal);
        DropConditions(true);
    }

    // Prefers the explicit syntaxes, little endian first, and falls back to implicit; needs an
    // association that has been received.
    ConditionCode acceptPreferred()
    {
        const char* preference[] = {kExplicitLE, kExplicitBE, kImplicitLE};
        return ASC_acceptByPreferredTransferSyntaxes(assoc->associationParams, supported, 2, preference, 3,
                                                     ASC_RoleDefault);
    }

    ASC_NetworkHandle* network = nullptr;
    ASC_AssociationHandle* assoc = nullptr;
    int port = 0;
};

// Without a network the answer is false, not an error. A time-out of 0 asks without waiting; the 5
// gives the client time to connect.
TEST_F(AscAcceptorTest, PendingOnlyWhenAConnectionWaits)
{
    EXPECT_FALSE(ASC_isAssociationPending(nullptr, 0));
    EXPECT_FALSE(ASC_isAssociationPending(network, 0));
    RawClient client(port, [](RawClient& c) { c.seesClose(5000); });
    EXPECT_TRUE(ASC_isAssociationPending(network, 5));
    // The client has sent nothing, yet receiving must succeed: a connection is enough.
    ASSERT_EQ(ASC_receiveAssociation(network, &assoc, 16384), ASC_Normal);
    client.join();
}

TEST_F(AscAcceptorTest, AcceptedThenReleasedByThePeer)
{
    RawClient client(port, [](RawClient& c) {
        c.send(associateRQ({{1, kVerification, {kImplicitLE}},
                            {3, kWorklistFind, {kImplicitLE, kExplicitBE}},
                            {5, kPrintMeta, {kImplicitLE}}},
                           16384));
        // Goes on just when the answer is an A-ASSOCIATE-AC (type 2). It then asks for release
        // (type 5) and reads the reply before closing.
        ReceivedPdu ac;
        if (!c.readPdu(&ac) || ac.type != 0x02)
            return;
        c.send(shortPdu(0x05));
        c.readPdu();
        c.closeConnection();  // at once, as a requestor should
    });
    // 32768 is the length this side is ready to receive. It is announced to the peer, as checked
    // at the end, and is separate from the 16384 the peer announced.
    ASSERT_EQ(ASC_receiveAssociation(network, &assoc, 32768), ASC_Normal);
    ASC_AssociationParameters* params = assoc->associationParams;
    EXPECT_EQ(assoc->nextMessageID, 1);
    EXPECT_EQ(assoc->pdvSendLength, 0);
    EXPECT_STREQ(params->theirImplementationClassUID, "1.2.3.9");
    EXPECT_STREQ(params->theirImplementationVersionName, "MODALITY_9");
    EXPECT_EQ(params->theirMaxPDUReceiveSize, 16384);
    EXPECT_EQ(ASC_countRequestedContexts(params), 3);
    char called[17];
    ASC_readAPTitles(params, nullptr, called, nullptr);
    EXPECT_STREQ(called, "WORKLIST");

    ASSERT_EQ(acceptPreferred(), ASC_Normal);
    // Context 5 asks for an abstract syntax that is not in supported, so two of the three are
    // accepted.
    EXPECT_EQ(ASC_countAcceptedContexts(params), 2);
    ASSERT_EQ(ASC_acknowledgeAssociationRQ(assoc), ASC_Normal);
    // The peer's 16384 less 12 bytes. It was 0 before the acknowledgement, so the send buffer must
    // not be used earlier.
    EXPECT_EQ(assoc->pdvSendLength, 16372);
    ASSERT_NE(assoc->pdvSendBuffer, nullptr);
    EXPECT_STREQ(params->serviceParameters.acceptorImplementationClassUID, "1.2.999.0.4401882.3.0.3.4.1");

    DUL_PdvArray pdvs = {0, nullptr};
    // The release request comes out of the read as a condition, not as data, and is mapped from
    // the DUL to the ASC code here.
    EXPECT_EQ(ASC_mapUpperLayerCondition(DUL_ReadPDVs(&assoc->dulAssociation, &pdvs, 0, -1)),
              ASC_PeerRequestedRelease);
    EXPECT_EQ(ASC_acknowledgeReleaseRQ(assoc), ASC_Normal);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ASC_dropAcceptedAssociation(assoc), ASC_Normal);
    // The peer closed at once, so the wait for it ended at once too.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(assoc->dulAssociation, nullptr);
    // Dropping again finds no connection and must be harmless.
    EXPECT_EQ(ASC_dropAcceptedAssociation(assoc), ASC_Normal);
    // The client must have finished before the PDUs it collected are read.
    client.join();

    const std::vector<ReceivedPdu> got = client.pdus();
    ASSERT_EQ(got.size(), 2u);
    // What went over the wire, not what the parameters say: the refused context is in it too, in
    // the order proposed.
    const std::vector<AnsweredContext> answers = answeredContexts(got[0].body);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].id, 1);
    EXPECT_EQ(answers[0].result, 0);
    EXPECT_EQ(answers[0].transferSyntax, kImplicitLE);
    EXPECT_EQ(answers[1].id, 3);
    EXPECT_EQ(answers[1].result, 0);
    EXPECT_EQ(answers[1].transferSyntax, kExplicitBE);
    EXPECT_EQ(answers[2].id, 5);
    EXPECT_EQ(answers[2].result, 3);
    EXPECT_EQ(announcedMaxLength(got[0].body), 32768);
    EXPECT_EQ(got[1].type, 0x06);
}

// A request that announces no maximum leaves 0 as the peer's value. Taking 12 from that would go
// below zero; the send length is 131060 instead, which is 131072 less 12.
TEST_F(AscAcceptorTest, PeerWithoutMaximumGetsTheUnlimitedSendLength)
{
    RawClient client(port, [](RawClient& c) {
        c.send(verificationRQ(-1));
        c.readPdu();
        c.seesClose(3000);
    });
    ASSERT_EQ(ASC_receiveAssociation(network, &assoc, 16384), ASC_Normal);
    EXPECT_EQ(assoc->associationParams->theirMaxPDUReceiveSize, 0);
    ASSERT_EQ(acceptPreferred(), ASC_Normal);
    ASSERT_EQ(ASC_acknowledgeAssociationRQ(assoc), ASC_Normal);
    EXPECT_EQ(assoc->pdvSendLength, 131060);
    EXPECT_EQ(ASC_closeAssociation(assoc), ASC_Normal);
}

TEST_F(AscAcceptorTest, RejectionSendsTheLowByteOfTheReason)
{
    RawClient client(port, [](RawClient& c) {
        c.send(verificationRQ());
        c.readPdu();
        c.seesClose(3000);
    });
    ASSERT_EQ(ASC_receiveAssociation(network, &assoc, 16384), ASC_Normal);
    // The high byte of 0x302 does not fit the single reason byte of the PDU, so 2 is sent, the
    // last byte of the body. The result, 2, is the second byte, after a reserved one.
    const ASC_RejectionInfo info = {2, 3, 0x302};
    EXPECT_EQ(ASC_rejectAssociationRQ(assoc, &info), ASC_Normal);
    EXPECT_EQ(ASC_closeAssociation(assoc), ASC_Normal);
    client.join();
    const std::vector<ReceivedPdu> got = client.pdus();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 0x03);
    EXPECT_EQ(got[0].body, (Bytes{0, 2, 1, 2}));
}

TEST_F(AscAcceptorTest, APeerThatSaysNothingLeavesAnEmptyRequestThatCannotBeAnswered)
{
    RawClient client(port, [](RawClient& c) { c.closeConnection(); });
    // Success here does not mean that a request arrived. The empty application context name and
    // the count of 0 contexts are what tell the two apart.
    ASSERT_EQ(ASC_receiveAssociation(network, &assoc, 16384), ASC_Normal);
    char name[65] = "x";
    ASC_readApplicationContextName(assoc->associationParams, name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(ASC_countRequestedContexts(assoc->associationParams), 0);
    EXPECT_EQ(assoc->dulAssociation->state, DUL_Sta1);
    const ASC_RejectionInfo info = {2, 1, 0x102};
    // Captured so that output of the failing call does not clutter the test's; the text itself is
    // not checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ASC_rejectAssociationRQ(assoc, &info), ASC_NetworkLayerError);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ASC_closeAssociation(assoc), ASC_Normal);
    client.join();
}

TEST_F(AscAcceptorTest, AFailedReceiveLeavesAHandleToDispose)
{
    RawClient client(port, [](RawClient& c) {
        // The first byte, 0x16, is taken for a PDU type, and the message gives it in hexadecimal.
        c.send(textBytes("\x16\x03\x01 TLS hello, not DICOM"));
        c.readPdu();
        c.seesClose(3000);
    });
    EXPECT_EQ(ASC_receiveAssociation(network, &assoc, 16384), ASC_NetworkLayerError);
    // A failed receive still hands over the association, and the caller has to dispose of it.
    ASSERT_NE(assoc, nullptr);
    // The cause comes first, then the ASC error that was put on top of it.
    EXPECT_EQ(takeConditionTexts(),
              (std::vector<std::string>{"Unrecognized PDU type: 16", "ASC Network layer error"}));
    // The peer got an A-ABORT; disposing closes the connection and frees
    // everything.
    EXPECT_EQ(assoc->dulAssociation->state, DUL_Sta13);
    EXPECT_EQ(ASC_disposeAssociation(&assoc), ASC_Normal);
    client.join();
    ASSERT_EQ(client.pdus().size(), 1u);
    EXPECT_EQ(client.pdus()[0].type, 0x07);
}

// Descriptor 0 is a socket like any other ("none" is -1): an association
// whose connection lands on it, and a listening socket on it, both work.
TEST_F(AscAcceptorTest, DescriptorZeroIsAValidSocket)
{
    // Kept so that standard input can be put back at the end; -1 if it was closed already.
    const int savedStdin = dup(0);
    RawClient client(port, [](RawClient& c) {
        c.send(verificationRQ());
        c.readPdu();
        c.send(shortPdu(0x05));
        c.readPdu();
        c.closeConnection();
    });
    ASSERT_TRUE(ASC_isAssociationPending(network, 5));  // the client's own socket exists by now
    // A new descriptor is the lowest one free, so the connection accepted next gets 0. Closing it
    // before the client has its socket could give 0 to the client instead.
    close(0);
    ASSERT_EQ(ASC_receiveAssociation(network, &assoc, 16384), ASC_Normal);
    ASSERT_EQ(assoc->dulAssociation->socket, 0);
    ASSERT_EQ(acceptPreferred(), ASC_Normal);
    ASSERT_EQ(ASC_acknowledgeAssociationRQ(assoc), ASC_Normal);
    // The peer's release request, sent once it read the acknowledgement, is what is waiting.
    EXPECT_TRUE(ASC_isDataPending(assoc, 5));
    DUL_PdvArray pdvs = {0, nullptr};
    EXPECT_EQ(DUL_ReadPDVs(&assoc->dulAssociation, &pdvs, 0, -1), DUL_PeerRequestedRelease);
    EXPECT_EQ(ASC_acknowledgeReleaseRQ(assoc), ASC_Normal);
    EXPECT_EQ(ASC_dropAcceptedAssociation(assoc), ASC_Normal);
    client.join();
    ASSERT_EQ(client.pdus().size(), 2u);
    EXPECT_EQ(client.pdus()[1].type, 0x06);
    EXPECT_EQ(ASC_disposeAssociation(&assoc), ASC_Normal);

    // The old listening socket goes first, so that the network made next can take descriptor 0 for
    // its own.
    EXPECT_EQ(ASC_disposeNetwork(&network), ASC_Normal);
    ASSERT_EQ(fcntl(0, F_GETFD), -1);  // closed again with the connection
    ASSERT_EQ(ASC_initializeNetwork(ASC_EntityAcceptor, 0, 1, &network), ASC_Normal);
    EXPECT_EQ(DUL_ListenSocket(network->dulNetwork), 0);
    EXPECT_FALSE(ASC_isAssociationPending(network, 0));
    // The port is asked for again, since the port member still has the number of the network
    // disposed of above.
    RawClient second(listeningPort(network), [](RawClient& c) { c.seesClose(3000); });
    EXPECT_TRUE(ASC_isAssociationPending(network, 5));
    EXPECT_EQ(ASC_disposeNetwork(&network), ASC_Normal);
    second.join();
    // Done after the network has let go of 0, because dup2 would otherwise close the listening
    // socket under it.
    if (savedStdin >= 0) {
        dup2(savedStdin, 0);
        close(savedStdin);
    }
    // TearDown disposes of a network, so one is made again in place of the one used up here.
    ASSERT_EQ(ASC_initializeNetwork(ASC_EntityAcceptor, 0, 1, &network), ASC_Normal);
}

// A null handle and a zeroed one without a connection are treated alike. Answering on either gives
// ASC_NullKey, while dropping is normal because there is nothing left to drop. None of these calls
// pushes a condition.
TEST_F(AscAcceptorTest, NullHandles)
{
    ASC_AssociationHandle empty;
    std::memset(&empty, 0, sizeof empty);
    const ASC_RejectionInfo info = {1, 1, 1};
    EXPECT_EQ(ASC_acknowledgeAssociationRQ(nullptr), ASC_NullKey);
    EXPECT_EQ(ASC_acknowledgeAssociationRQ(&empty), ASC_NullKey);
    EXPECT_EQ(ASC_rejectAssociationRQ(&empty, &info), ASC_NullKey);
    EXPECT_EQ(ASC_rejectAssociationRQ(nullptr, nullptr), ASC_NullKey);
    EXPECT_EQ(ASC_acknowledgeReleaseRQ(&empty), ASC_NullKey);
    EXPECT_EQ(ASC_dropAcceptedAssociation(nullptr), ASC_Normal);
    EXPECT_EQ(ASC_dropAcceptedAssociation(&empty), ASC_Normal);
    EXPECT_EQ(ConditionCount(), 0);
    EXPECT_EQ(ASC_receiveAssociation(nullptr, &assoc, 16384), ASC_NullKey);
    // The output stays null when there is no network to receive from, so TearDown has no
    // association to close.
    EXPECT_EQ(assoc, nullptr);
}

} // namespace
