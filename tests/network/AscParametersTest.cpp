/*
 * Exercises association parameters with no connection involved: creating and disposing of them,
 * setting titles and addresses, proposing contexts and applying answers to them, reading
 * rejections, computing send lengths and mapping conditions. The fixture keeps one params object
 * per test, while tests of free functions do without it. Conditions go onto a stack shared by the
 * whole process, so it is emptied around tests that depend on its count. In the table of proposals
 * the order of cases matters, because a context added by one case is still there for the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "network/AscAssociation.h"
#include "network/AscParameters.h"
#include "tests/network/AscTestSupport.h"
#include "tests/network/DulTestParams.h"

namespace {

using namespace nettest;

class AscParametersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stack outlives a test, so conditions left by an earlier one would spoil the counts
        // checked here.
        DropConditions(true);
        ASSERT_EQ(ASC_createAssociationParameters(&params, 16384), ASC_Normal);
    }
    void TearDown() override
    {
        // Disposing sets the pointer to null. One test has already done so by the time this runs,
        // so the call also meets a null params.
        ASC_disposeAssociationParameters(&params);
        DropConditions(true);
    }

    // Array and count come from the same vector and cannot disagree. An empty vector gives a count
    // of 0, which is how the missing transfer syntax case is made.
    ConditionCode add(int id, const char* abstractSyntax, std::vector<const char*> syntaxes,
                      ASC_ScpScuRole role = ASC_RoleDefault)
    {
        return ASC_addPresentationContext(params, id, abstractSyntax, syntaxes.data(),
                                          static_cast<int>(syntaxes.size()), role);
    }

    // Returns a pointer into the list owned by params, or null for an unknown id. Tests also write
    // through it to set a result by hand.
    DUL_PresentationCtx* requested(int id)
    {
        return ASC_findContextInList(params->serviceParameters.requestedPresentationContexts, id);
    }

    ASC_AssociationParameters* params = nullptr;
};

TEST_F(AscParametersTest, CreatedWithThisLibrarysIdentificationAndDefaults)
{
    const DUL_ServiceParameters& sp = params->serviceParameters;
    // The identification is written out here, so a change to the library's constants makes this
    // test fail. It is stored in params and again in the service parameters, and the two must
    // agree.
    EXPECT_STREQ(params->ourImplementationClassUID, "1.2.999.0.4401882.3.0.3.4.1");
    EXPECT_STREQ(params->ourImplementationVersionName, "TALEN_ORVIK_341");
    EXPECT_STREQ(sp.requestorImplementationClassUID, "1.2.999.0.4401882.3.0.3.4.1");
    EXPECT_STREQ(sp.requestorImplementationVersionName, "TALEN_ORVIK_341");
    EXPECT_STREQ(params->theirImplementationClassUID, "");
    EXPECT_STREQ(sp.applicationContextName, "1.2.840.10008.3.1.1.1");
    // Titles and addresses start as placeholder text, not as empty strings, until they are
    // assigned.
    EXPECT_STREQ(sp.callingAPTitle, "calling AP Title");
    EXPECT_STREQ(sp.calledAPTitle, "called AP Title");
    EXPECT_STREQ(sp.respondingAPTitle, "resp AP Title");
    EXPECT_STREQ(sp.callingPresentationAddress, "calling Presentation Address");
    EXPECT_STREQ(sp.calledPresentationAddress, "called Presentation Address");
    EXPECT_EQ(params->ourMaxPDUReceiveSize, 16384);
    EXPECT_EQ(sp.maxPDU, 16384u);
    // 0 as long as no peer has announced a maximum.
    EXPECT_EQ(params->theirMaxPDUReceiveSize, 0);
    // The lists start as null pointers and not as empty lists, so counting has to accept null.
    EXPECT_EQ(sp.requestedPresentationContexts, nullptr);
    EXPECT_EQ(sp.acceptedPresentationContexts, nullptr);
    EXPECT_EQ(ASC_countRequestedContexts(params), 0);
}

TEST(AscCreateParametersTest, ReceiveSizeIsMadeEvenAndAtLeast4096)
{
    struct Case
    {
        int given;
        int used;
        // The complete stderr output, so the order of the warnings and their newlines count too.
        std::string warnings;
    };
    const std::string odd = "ASSOC: Warning: PDV receive length ";
    const std::string small = "ASC_createAssociationParameters: Warning: maxReceivePDUSize ";
    // The size is first made even by rounding down and then raised to at least 4096, with a
    // warning for each step. So 4095 becomes 4094 and then 4096, with two warnings. Rounding goes
    // down for negative values as well: -3 becomes -4 before it is raised. 1048576 passes
    // unchanged, so no upper limit applies up to there.
    const Case cases[] = {
        {16384, 16384, ""},
        {16383, 16382, odd + "16383 is odd (using 16382)\n"},
        {1000, 4096, small + "1000 too small (using 4096)\n"},
        {4095, 4096, odd + "4095 is odd (using 4094)\n" + small + "4094 too small (using 4096)\n"},
        {4096, 4096, ""},
        {0, 4096, small + "0 too small (using 4096)\n"},
        {-3, 4096, odd + "-3 is odd (using -4)\n" + small + "-4 too small (using 4096)\n"},
        {1048576, 1048576, ""},
    };
    for (const Case& c : cases) {
        // Each case gets its own parameters, disposed of at the end of the round.
        ASC_AssociationParameters* p = nullptr;
        testing::internal::CaptureStderr();
        const ConditionCode cond = ASC_createAssociationParameters(&p, c.given);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings) << c.given;
        ASSERT_EQ(cond, ASC_Normal);
        EXPECT_EQ(p->ourMaxPDUReceiveSize, c.used) << c.given;
        // The size is kept twice, signed and unsigned, and both copies must hold the corrected
        // value.
        EXPECT_EQ(p->serviceParameters.maxPDU, static_cast<Uint32>(c.used)) << c.given;
        EXPECT_EQ(ASC_disposeAssociationParameters(&p), ASC_Normal);
        EXPECT_EQ(p, nullptr);
    }
    // A null argument is accepted as well as a pointer to null.
    EXPECT_EQ(ASC_disposeAssociationParameters(nullptr), ASC_Normal);
}

TEST_F(AscParametersTest, TitlesAndAddressesAreCutToTheirFields)
{
    // 25 characters are cut to the 16 that a title may have.
    ASSERT_EQ(ASC_assignAPTitles(params, "SPOOLER_WITH_A_LONG_TITLE", "PRINTER", nullptr), ASC_Normal);
    // A reference, so the later assignments are visible through it.
    const DUL_ServiceParameters& sp = params->serviceParameters;
    EXPECT_STREQ(sp.callingAPTitle, "SPOOLER_WITH_A_L");
    EXPECT_STREQ(sp.calledAPTitle, "PRINTER");
    EXPECT_STREQ(sp.respondingAPTitle, "resp AP Title");
    // A null title leaves that field as it was, so one title can be changed alone.
    ASSERT_EQ(ASC_assignAPTitles(params, nullptr, nullptr, "RESP"), ASC_Normal);
    EXPECT_STREQ(sp.callingAPTitle, "SPOOLER_WITH_A_L");
    EXPECT_STREQ(sp.respondingAPTitle, "RESP");

    // 80 characters are more than an address field holds; the first 63 are kept.
    const std::string longHost(80, 'h');
    ASSERT_EQ(ASC_assignPresentationAddresses(params, "localhost", longHost.c_str()), ASC_Normal);
    EXPECT_STREQ(sp.callingPresentationAddress, "localhost");
    EXPECT_EQ(std::string(sp.calledPresentationAddress), longHost.substr(0, 63));
    // A shorter address replaces the long one completely, with nothing of the old text left behind
    // it.
    ASSERT_EQ(ASC_assignPresentationAddresses(params, nullptr, "printer:104"), ASC_Normal);
    EXPECT_STREQ(sp.callingPresentationAddress, "localhost");
    EXPECT_STREQ(sp.calledPresentationAddress, "printer:104");
}

TEST_F(AscParametersTest, ProposingContexts)
{
    // One character over the limit of 64.
    const std::string longUid(65, '1');
    struct Case
    {
        int id;
        const char* abstractSyntax;
        std::vector<const char*> syntaxes;
        ConditionCode result;
        const char* pushed;  // null: nothing pushed
    };
    // Ids must be odd, so 2 and 0 fail. They are also reduced to one byte: 257 becomes 1 and
    // collides with the first case, while 259 becomes 3. That last case succeeds only because the
    // failed attempt with id 3 and no transfer syntaxes added nothing to the list.
    const Case cases[] = {
        {1, kVerification, {kExplicitLE, kImplicitLE}, ASC_Normal, nullptr},
        {2, kVerification, {kImplicitLE}, ASC_BadPresentationContextID, "ASC Bad presentation context ID: 2"},
        {0, kVerification, {kImplicitLE}, ASC_BadPresentationContextID, "ASC Bad presentation context ID: 0"},
        {257, kPrintMeta, {kImplicitLE}, ASC_DuplicatePresentationContextID,
         "ASC Duplicate presentation context ID: 1"},
        {1, kPrintMeta, {kImplicitLE}, ASC_DuplicatePresentationContextID,
         "ASC Duplicate presentation context ID: 1"},
        {3, kPrintMeta, {}, ASC_MissingTransferSyntax, "ASC Missing transfer syntax: ASC_addPresentationContext"},
        {5, longUid.c_str(), {kImplicitLE}, ASC_CodingError,
         "ASC Coding error in: ASC_addPresentationContext: abstract syntax missing or longer than 64 characters"},
        {5, kPrintMeta, {kImplicitLE, longUid.c_str()}, ASC_CodingError,
         "ASC Coding error in: ASC_addPresentationContext: transfer syntax missing or longer than 64 characters"},
        {5, nullptr, {kImplicitLE}, ASC_CodingError,
         "ASC Coding error in: ASC_addPresentationContext: abstract syntax missing or longer than 64 characters"},
        {259, kPrintMeta, {kImplicitLE}, ASC_Normal, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(add(c.id, c.abstractSyntax, c.syntaxes), c.result) << c.id;
        // Taking the texts also empties the stack, so each case sees only what it pushed itself.
        const std::vector<std::string> texts = takeConditionTexts();
        if (c.pushed == nullptr) {
            EXPECT_TRUE(texts.empty()) << c.id;
        } else {
            ASSERT_EQ(texts.size(), 1u) << c.id;
            EXPECT_EQ(texts[0], c.pushed);
        }
    }
    // Only the two good proposals are there, in order: 1, then 259 as 3.
    ASSERT_EQ(ASC_countRequestedContexts(params), 2);
    const NetList* list = params->serviceParameters.requestedPresentationContexts;
    // The cast from the list head relies on the link being at the start of the context structure.
    const DUL_PresentationCtx* first = reinterpret_cast<DUL_PresentationCtx*>(list->head);
    const DUL_PresentationCtx* second = reinterpret_cast<DUL_PresentationCtx*>(list->head->next);
    EXPECT_EQ(first->presentationContextID, 1);
    EXPECT_STREQ(first->abstractSyntax, kVerification);
    EXPECT_EQ(first->result, ASC_ContextProposed);
    ASSERT_EQ(first->proposedTransferSyntaxes->count, 2u);
    // The proposed order must survive, explicit before implicit as in the first case.
    EXPECT_STREQ(reinterpret_cast<DUL_TransferSyntaxNode*>(first->proposedTransferSyntaxes->head)->transferSyntax,
                 kExplicitLE);
    EXPECT_STREQ(
        reinterpret_cast<DUL_TransferSyntaxNode*>(first->proposedTransferSyntaxes->head->next)->transferSyntax,
        kImplicitLE);
    EXPECT_EQ(second->presentationContextID, 3);
    EXPECT_STREQ(second->abstractSyntax, kPrintMeta);
}

TEST_F(AscParametersTest, ProposedRolesAreNormalised)
{
    // Only 0 to 3 are kept as roles. Other values, negative ones included, fall back to 0, the
    // default role.
    const struct
    {
        int given;
        int kept;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {-1, 0}, {255, 0}};
    int id = 1;
    for (const auto& c : cases) {
        EXPECT_EQ(ASC_normalizeRole(c.given), c.kept) << c.given;
        // Adding succeeds even with an invalid role, since the role is normalised and not refused.
        // The same abstract syntax may be proposed repeatedly as long as the ids differ.
        ASSERT_EQ(add(id, kVerification, {kImplicitLE}, static_cast<ASC_ScpScuRole>(c.given)), ASC_Normal);
        EXPECT_EQ(requested(id)->proposedSCRole, c.kept) << c.given;
        EXPECT_EQ(requested(id)->acceptedSCRole, 0);
        // Steps of two keep the ids odd, from 1 to 13 for the seven cases.
        id += 2;
    }
    // Lookup reduces the id to one byte as adding does, so 257 finds the very same context as 1.
    EXPECT_EQ(requested(1 + 256), requested(1));
    EXPECT_EQ(ASC_findContextInList(nullptr, 1), nullptr);
    EXPECT_EQ(requested(99), nullptr);
}

TEST_F(AscParametersTest, AnswersAreAppliedToTheProposedContexts)
{
    ASSERT_EQ(add(1, kVerification, {kExplicitLE, kImplicitLE}, ASC_RoleSCU), ASC_Normal);
    ASSERT_EQ(add(3, kPrintMeta, {kImplicitLE}), ASC_Normal);
    ASSERT_EQ(add(5, kWorklistFind, {kImplicitLE}), ASC_Normal);
    DUL_ServiceParameters& sp = params->serviceParameters;
    // The last argument is the result given in the answer: 0 accepts the context, 3 refuses it.
    addContext(&sp.acceptedPresentationContexts, 1, kVerification, {kImplicitLE}, ASC_RoleSCU, 0);
    addContext(&sp.acceptedPresentationContexts, 3, kPrintMeta, {kImplicitLE}, 0, 3);
    addContext(&sp.acceptedPresentationContexts, 9, kPrintMeta, {kImplicitLE}, 0, 0);  // never proposed
    // The answer for id 9 matches no proposal and must be passed over without making the call
    // fail.
    ASSERT_EQ(ASC_applyAcceptedContexts(&sp), ASC_Normal);

    EXPECT_EQ(requested(1)->result, 0);
    EXPECT_STREQ(requested(1)->acceptedTransferSyntax, kImplicitLE);
    EXPECT_EQ(requested(1)->acceptedSCRole, ASC_RoleSCU);
    EXPECT_EQ(requested(3)->result, 3);
    // The answer named implicit little endian, but a refused context takes no transfer syntax from
    // it.
    EXPECT_STREQ(requested(3)->acceptedTransferSyntax, "");
    EXPECT_EQ(requested(5)->result, ASC_ContextProposed);  // not answered at all

    ASC_PresentationContextInfo info;
    ASSERT_EQ(ASC_findAcceptedPresentationContext(params, 1, &info), ASC_Normal);
    EXPECT_EQ(info.presentationContextID, 1);
    EXPECT_STREQ(info.abstractSyntax, kVerification);
    // Counts the syntaxes that were proposed, two here, and not the single one in the answer.
    EXPECT_EQ(info.transferSyntaxCount, 2);
    EXPECT_STREQ(info.proposedTransferSyntaxes[0], kExplicitLE);
    EXPECT_STREQ(info.proposedTransferSyntaxes[1], kImplicitLE);
    EXPECT_STREQ(info.acceptedTransferSyntax, kImplicitLE);
    EXPECT_EQ(info.result, 0);
    EXPECT_EQ(info.proposedSCRole, ASC_RoleSCU);
    EXPECT_EQ(info.acceptedSCRole, ASC_RoleSCU);

    // Refused, unanswered and unknown contexts are no accepted context, and
    // asking is no failure worth a condition.
    for (int id : {3, 5, 9, 11}) {
        // 3 was refused, 5 got no answer, 9 was answered but never proposed, and 11 is in neither
        // list.
        EXPECT_EQ(ASC_findAcceptedPresentationContext(params, id, &info), ASC_BadPresentationContextID) << id;
    }
    EXPECT_EQ(ConditionCount(), 0);
}

TEST_F(AscParametersTest, AnAcceptedContextWithMoreThanFiftyTransferSyntaxesIsACodingError)
{
    std::vector<std::string> uids;
    for (int i = 0; i < 51; ++i)
        uids.push_back("1.2.3." + std::to_string(i));
    // Pointers are taken only after uids is complete; had they been taken while it was still
    // growing, a reallocation could have left them dangling.
    std::vector<const char*> syntaxes;
    for (const std::string& u : uids)
        syntaxes.push_back(u.c_str());
    ASSERT_EQ(add(1, kVerification, syntaxes), ASC_Normal);
    // Adding 51 syntaxes works, so the limit belongs to the lookup. The result is set to 0 by hand
    // because the lookup considers accepted contexts only.
    requested(1)->result = 0;
    ASC_PresentationContextInfo info;
    EXPECT_EQ(ASC_findAcceptedPresentationContext(params, 1, &info), ASC_CodingError);
    EXPECT_EQ(topText(), "ASC Coding error in: ASC_findAcceptedPresentationContext: too many transfer syntaxes");
    // One fewer is exactly the limit of 50, with the last syntax at index 49. The context gets id
    // 3 because 1 is taken.
    syntaxes.pop_back();
    ASSERT_EQ(add(3, kVerification, syntaxes), ASC_Normal);
    requested(3)->result = 0;
    EXPECT_EQ(ASC_findAcceptedPresentationContext(params, 3, &info), ASC_Normal);
    EXPECT_EQ(info.transferSyntaxCount, 50);
    EXPECT_STREQ(info.proposedTransferSyntaxes[49], "1.2.3.49");
}

TEST_F(AscParametersTest, RejectionIsReadAndDescribed)
{
    struct Case
    {
        Uint16 result, source, reason;
        // The source moves into the high byte of the reason: source 3 and reason 2 give 0x302.
        int infoReason;
        const char* text;
    };
    // A reason means something only together with its source: 2 is an unsupported context name for
    // source 1, an unsupported protocol version for source 2 and an exceeded local limit for
    // source 3. Values outside the table are described as UNKNOWN; the case 1, 1, 4 shows this for
    // the reason alone.
    const Case cases[] = {
        {2, 3, 2, 0x302,
         "Result: Rejected Transient, Source: Service Provider (Presentation Related)\nReason: Local Limit Exceeded\n"},
        {1, 1, 1, 0x101, "Result: Rejected Permanent, Source: Service User\nReason: No Reason\n"},
        {1, 1, 2, 0x102, "Result: Rejected Permanent, Source: Service User\nReason: App Context Name Not Supported\n"},
        {1, 1, 3, 0x103,
         "Result: Rejected Permanent, Source: Service User\nReason: Calling AE Title Not Recognized\n"},
        {1, 1, 7, 0x107, "Result: Rejected Permanent, Source: Service User\nReason: Called AE Title Not Recognized\n"},
        {1, 2, 1, 0x201, "Result: Rejected Permanent, Source: Service Provider (ACSE Related)\nReason: No Reason\n"},
        {1, 2, 2, 0x202,
         "Result: Rejected Permanent, Source: Service Provider (ACSE Related)\nReason: Protocol Version Not "
         "Supported\n"},
        {2, 3, 1, 0x301,
         "Result: Rejected Transient, Source: Service Provider (Presentation Related)\nReason: Temporary "
         "Congestion\n"},
        {3, 4, 9, 0x409, "Result: UNKNOWN, Source: UNKNOWN\nReason: UNKNOWN\n"},
        {1, 1, 4, 0x104, "Result: Rejected Permanent, Source: Service User\nReason: UNKNOWN\n"},
    };
    for (const Case& c : cases) {
        params->serviceParameters.result = c.result;
        params->serviceParameters.source = c.source;
        params->serviceParameters.reason = c.reason;
        // Starting from -1 makes a field the call failed to fill show up as a mismatch.
        ASC_RejectionInfo info = {-1, -1, -1};
        ASSERT_EQ(ASC_readRejectParameters(params, &info), ASC_Normal);
        EXPECT_EQ(info.result, c.result);
        EXPECT_EQ(info.source, c.source);
        EXPECT_EQ(info.reason, c.infoReason);
        char* text = nullptr;
        size_t size = 0;
        FILE* stream = open_memstream(&text, &size);
        ASSERT_NE(stream, nullptr);
        ASC_describeRejectParameters(stream, &info);
        // Closing the stream is what makes text and size final, so it comes before the comparison.
        // The buffer was allocated by open_memstream and is freed by the test.
        std::fclose(stream);
        EXPECT_EQ(std::string(text, size), c.text);
        std::free(text);
    }
    // A null info is accepted and still reports success.
    EXPECT_EQ(ASC_readRejectParameters(params, nullptr), ASC_Normal);
}

TEST_F(AscParametersTest, DisposingFreesEveryListIncludingExtendedNegotiation)
{
    // LeakSanitizer reports whatever dispose leaves behind.
    ASSERT_EQ(add(1, kVerification, {kExplicitLE, kImplicitLE}), ASC_Normal);
    DUL_ServiceParameters& sp = params->serviceParameters;
    addContext(&sp.acceptedPresentationContexts, 1, kVerification, {kImplicitLE}, 0, 0);
    const Uint8 info[] = {1, 0, 1};
    // Both extended negotiation lists are allocated here but belong to the parameters from then
    // on, so disposing must free the lists as well as their items.
    sp.requestedExtNegList = new DUL_ExtNegList();
    sp.requestedExtNegList->push_back(DUL_MakeExtNegItem(kWorklistFind, info, sizeof info));
    sp.acceptedExtNegList = new DUL_ExtNegList();
    sp.acceptedExtNegList->push_back(DUL_MakeExtNegItem(kWorklistFind, info, 1));
    EXPECT_EQ(ASC_disposeAssociationParameters(&params), ASC_Normal);
    EXPECT_EQ(params, nullptr);

    // The first addContext creates the list, starting from a null pointer.
    NetList* list = nullptr;
    addContext(&list, 1, kVerification, {kImplicitLE, kExplicitLE});
    addContext(&list, 3, kVerification, {kImplicitLE});
    ASC_freeContextList(&list);
    EXPECT_EQ(list, nullptr);
    // Freeing has set the pointer to null, so a second call finds nothing to do; a null argument
    // is accepted too.
    ASC_freeContextList(&list);
    ASC_freeContextList(nullptr);
}

TEST(AscSendLengthTest, LargestPdvFollowsThePeersMaximum)
{
    struct Case
    {
        std::int64_t peerMax;
        Sint32 length;
        std::string warnings;
    };
    const std::string send = "ASSOC: Warning: PDV send length ";
    // 12 is subtracted from the peer's maximum, which is taken as 131072 when it is zero, negative
    // or larger than that. Odd values are rounded down first. If too little remains, the default
    // of 4084 applies: 20 leaves 8 and falls back, whereas 24 leaves 12 and is used. For 1,
    // rounding gives 0 and then -12, so the test for "no limit" looks at the value before
    // rounding.
    const Case cases[] = {
        {16384, 16372, ""},
        {0, 131060, ""},  // no limit announced
        {200000, 131060, ""},
        {131072, 131060, ""},
        {0x7FFFFFFF, 131060, ""},
        {-5, 131060, ""},
        {4097, 4084, send + "4097 is odd (using 4096)\n"},
        {20, 4084, send + "too small, using DUL to split larger PDVs.\n"},
        {12, 4084, send + "0 (using default)\n"},
        {13, 4084, send + "13 is odd (using 12)\n" + send + "0 (using default)\n"},
        {1, 4084, send + "1 is odd (using 0)\n" + send + "-12 (using default)\n"},
        {24, 12, ""},
        {4096, 4084, ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const Sint32 length = ASC_computePdvSendLength(c.peerMax);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings) << c.peerMax;
        EXPECT_EQ(length, c.length) << c.peerMax;
    }
    EXPECT_EQ(ascPeerMaxPDU(0), 0);
    EXPECT_EQ(ascPeerMaxPDU(16384), 16384);
    // The announced maximum is an unsigned 32-bit number. Values too large for a signed one are
    // capped, as a plain conversion would turn this one into -1.
    EXPECT_EQ(ascPeerMaxPDU(0xFFFFFFFFu), 0x7FFFFFFF);
}

TEST(AscConditionMapTest, UpperLayerOutcomesAndTheRest)
{
    // This test has no fixture to empty the stack, so it does that itself, before and after.
    DropConditions(true);
    const struct
    {
        ConditionCode dul;
        ConditionCode asc;
    } cases[] = {
        {DUL_Normal, ASC_Normal},
        {DUL_PeerAbortedAssociation, ASC_PeerAbortedAssociation},
        {DUL_PeerDroppedAssociation, ASC_PeerDroppedAssociation},
        {DUL_AssociationNotEstablished, ASC_AssociationNotEstablished},
        {DUL_ProviderAbort, ASC_ProviderAbort},
        {DUL_AssociationRejected, ASC_AssociationRejected},
        {DUL_ReleaseConfirmed, ASC_ReleaseConfirmed},
        {DUL_PeerRequestedRelease, ASC_PeerRequestedRelease},
        {DUL_ReadTimeout, ASC_ReadTimeout},
    };
    // These outcomes each have a counterpart and are translated without pushing a condition, as
    // the count of 0 below confirms.
    for (const auto& c : cases)
        EXPECT_EQ(ASC_mapUpperLayerCondition(c.dul), c.asc) << std::hex << c.dul;
    EXPECT_EQ(ConditionCount(), 0);
    // Other upper layer failures all become one general error, and each pushes its own condition.
    // Nothing takes them off in between, so three remain after the loop.
    for (ConditionCode other : {DUL_IllFormedPDU, DUL_StateMachineError, DUL_NullKey}) {
        EXPECT_EQ(ASC_mapUpperLayerCondition(other), ASC_NetworkLayerError);
        EXPECT_EQ(topText(), "ASC Network layer error");
    }
    EXPECT_EQ(ConditionCount(), 3);
    DropConditions(true);
}

} // namespace
