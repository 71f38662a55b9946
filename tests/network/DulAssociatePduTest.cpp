/*
 * Checks how associate request and accept PDUs are built from service parameters, written to
 * bytes, parsed and turned back into lists of presentation contexts. The build() helper takes
 * parameters through construction and serialising. Its bytes are either compared with a PDU put
 * together from item helpers or handed to Parsed, whose PDU then feeds the translate functions.
 * Refusals are checked twice, by the returned code and by the text on top of the condition stack.
 * That stack outlives a single call, so the fixture and the loops over failing cases empty it
 * before the next check.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "network/DulAssociatePdu.h"
#include "network/DulCondition.h"
#include "tests/network/DulTestParams.h"
#include "tests/network/NetTestSupport.h"

namespace {

using namespace nettest;

const char* const kWorklist = "1.2.840.10008.5.1.4.31";
// The implementation class UID expected from TestParams, for the requestor as well as the
// acceptor, so it has to stay equal to the value set there.
const char* const kOurUID = "1.2.999.0.4401882.3.0.3.4.1";

// The UID carries its own two-byte length inside the sub-item, because the two role bytes follow
// it directly. For kWorklist, 22 characters long, the body is 2 + 22 + 2 = 26 bytes.
Bytes roleSubItem(const std::string& uid, std::uint8_t scu, std::uint8_t scp)
{
    Bytes body;
    put16(body, static_cast<std::uint16_t>(uid.size()));
    body.insert(body.end(), uid.begin(), uid.end());
    body.push_back(scu);
    body.push_back(scp);
    return item(0x54, body);
}

// Only the UID has an inner length; the information is whatever remains of the sub-item after it.
// With kWorklist and three bytes of information the body is 2 + 22 + 3 = 27 bytes, and empty
// information is a valid input.
Bytes extNegSubItem(const std::string& uid, const Bytes& info)
{
    Bytes body;
    put16(body, static_cast<std::uint16_t>(uid.size()));
    body.insert(body.end(), uid.begin(), uid.end());
    body.insert(body.end(), info.begin(), info.end());
    return item(0x56, body);
}

// Lays out the context ID with three zero bytes, then one abstract syntax, then the transfer
// syntaxes in the order given. An empty list yields a context without any, which the last test
// relies on.
Bytes rqContext(std::uint8_t id, const std::string& abstractSyntax, const std::vector<std::string>& syntaxes)
{
    Bytes body = {id, 0, 0, 0};
    Bytes a = textItem(0x30, abstractSyntax);
    body.insert(body.end(), a.begin(), a.end());
    for (const std::string& ts : syntaxes) {
        Bytes t = textItem(0x40, ts);
        body.insert(body.end(), t.begin(), t.end());
    }
    return item(0x20, body);
}

// Serialises what constructAssociatePDU built from the parameters.
ConditionCode build(DUL_ServiceParameters* params, Uint8 type, Bytes* out)
{
    DUL_AssociatePdu pdu;
    ConditionCode cond = constructAssociatePDU(params, type, &pdu);
    // A failed construction leaves *out untouched, so the caller's buffer stays empty.
    if (cond != DUL_Normal)
        return cond;
    // The PDU's length leaves out its six-byte header, hence the + 6. Filling with 0xEE instead of
    // zero makes a reserved byte that the serialiser forgets to write show up in a comparison.
    out->assign(pdu.length + 6, 0xEE);
    Uint32 written = 0;
    cond = serializeAssociatePDU(&pdu, out->data(), static_cast<Uint32>(out->size()), &written);
    // Runs before the status is looked at, so the lists are released after a failed write too.
    freeAssociatePDULists(&pdu, false);
    // Cuts the buffer to the count reported, so a short or refused write cannot pass as a full PDU
    // padded with 0xEE.
    if (written != out->size())
        out->resize(written);
    return cond;
}

// Parses from a buffer of exactly the PDU's size, so that the sanitizer sees
// any read past it.
struct Parsed
{
    DUL_AssociatePdu pdu;
    ConditionCode cond;
    explicit Parsed(const Bytes& bytes)
    {
        // The copy lives only as long as the constructor. Checks made on pdu afterwards would
        // therefore read freed memory if the parser had kept a pointer into its input.
        std::unique_ptr<Uint8[]> exact(new Uint8[bytes.size()]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        // The parser gets the whole PDU but a length without the six-byte header. The input must
        // hold at least six bytes, or the subtraction wraps round.
        cond = parseAssociate(exact.get(), static_cast<Uint32>(bytes.size() - 6), &pdu);
    }
    // Runs after a failed parse as well, which is why the malformed cases also check that the
    // lists were left null.
    ~Parsed() { freeAssociatePDULists(&pdu, true); }
};

// Passes null for the code because only the message is wanted; callers compare the code from the
// function's own return value.
std::string topText()
{
    char text[CONDITION_TEXT_LENGTH + 1];
    PeekCondition(nullptr, text, sizeof text);
    return text;
}

// Empties the condition stack on both sides of a test, so topText() cannot pick up a message left
// by an earlier one.
class AssociatePduTest : public ::testing::Test
{
protected:
    void SetUp() override { DropConditions(true); }
    void TearDown() override { DropConditions(true); }
};

// The last argument of addContext is the proposed role, and it decides the role sub-items: 1
// becomes the bytes 1, 0, then 2 becomes 0, 1, and 3 becomes 1, 1, while 0 writes none. Contexts 3
// and 5 share kWorklist but differ in role, so two sub-items are expected for that one UID.
TEST_F(AssociatePduTest, RequestIsWrittenAsOnTheWire)
{
    TestParams params;
    addContext(&params.p.requestedPresentationContexts, 1, kVerification, {kImplicitLE}, 1);
    addContext(&params.p.requestedPresentationContexts, 3, kWorklist, {kExplicitLE, kImplicitLE}, 2);
    addContext(&params.p.requestedPresentationContexts, 5, kWorklist, {kImplicitLE}, 3);
    addContext(&params.p.requestedPresentationContexts, 7, kVerification, {kImplicitLE}, 0);
    params.p.requestedExtNegList = new DUL_ExtNegList();
    const Uint8 info[] = {1, 0, 1};
    params.p.requestedExtNegList->push_back(DUL_MakeExtNegItem(kWorklist, info, sizeof info));
    // Replaces the default calling title, SPOOL, to show that the title is taken from the
    // parameters.
    dulCopyText(params.p.callingAPTitle, "ABC", sizeof params.p.callingAPTitle);

    Bytes wire;
    ASSERT_EQ(build(&params.p, DUL_TYPE_ASSOCIATE_RQ, &wire), DUL_Normal);

    // The comparison covers the whole PDU, so the order counts: application context, presentation
    // contexts in list order, then user information with maximum length, implementation class,
    // version name, roles and extended negotiation.
    const Bytes items = cat({textItem(0x10, kAppContext), rqContext(1, kVerification, {kImplicitLE}),
                             rqContext(3, kWorklist, {kExplicitLE, kImplicitLE}),
                             rqContext(5, kWorklist, {kImplicitLE}), rqContext(7, kVerification, {kImplicitLE}),
                             userInfo(cat({maxLengthItem(16384), textItem(0x52, kOurUID),
                                           textItem(0x55, "TALEN_ORVIK_341"), roleSubItem(kVerification, 1, 0),
                                           roleSubItem(kWorklist, 0, 1), roleSubItem(kWorklist, 1, 1),
                                           extNegSubItem(kWorklist, Bytes{1, 0, 1})}))});
    EXPECT_EQ(wire, pdu(0x01, associateBody(1, "PRINTER", "ABC", items)));
}

// Sends built bytes back through the parser, so a mistake made the same way in both directions
// would pass here; the byte comparison in the test before covers that side.
TEST_F(AssociatePduTest, RequestRoundTripsThroughTheParser)
{
    TestParams params;
    addContext(&params.p.requestedPresentationContexts, 1, kVerification, {kImplicitLE}, 1);
    addContext(&params.p.requestedPresentationContexts, 3, kWorklist, {kExplicitLE, kImplicitLE}, 0);
    params.p.requestedExtNegList = new DUL_ExtNegList();
    const Uint8 info[] = {9, 8};
    params.p.requestedExtNegList->push_back(DUL_MakeExtNegItem(kWorklist, info, sizeof info));
    Bytes wire;
    ASSERT_EQ(build(&params.p, DUL_TYPE_ASSOCIATE_RQ, &wire), DUL_Normal);

    Parsed parsed(wire);
    ASSERT_EQ(parsed.cond, DUL_Normal);
    const DUL_AssociatePdu& p = parsed.pdu;
    EXPECT_EQ(p.type, DUL_TYPE_ASSOCIATE_RQ);
    EXPECT_STREQ(p.calledAETitle, "PRINTER");
    EXPECT_STREQ(p.callingAETitle, "SPOOL");
    EXPECT_STREQ(p.applicationContext.text, kAppContext);
    EXPECT_EQ(p.userInfo.maxLength.maxLength, 16384u);
    EXPECT_STREQ(p.userInfo.implementationClassUID.text, kOurUID);
    EXPECT_STREQ(p.userInfo.implementationVersionName.text, "TALEN_ORVIK_341");
    ASSERT_NE(p.userInfo.extNegList, nullptr);
    ASSERT_EQ(p.userInfo.extNegList->size(), 1u);
    const DUL_ExtNegItem* ext = *p.userInfo.extNegList->begin();
    EXPECT_EQ(ext->sopClassUID, kWorklist);
    ASSERT_EQ(ext->applicationInfoLength, 2u);
    EXPECT_EQ(ext->applicationInfo[0], 9);
    EXPECT_EQ(ext->applicationInfo[1], 8);

    NetList* contexts = nullptr;
    // Roles travel apart from the contexts, in the user information, and are joined to them here
    // by abstract syntax. The role bytes 1, 0 for kVerification come back as role 1 on context 1.
    ASSERT_EQ(translatePresentationContextList(&parsed.pdu.presentationContexts, &parsed.pdu.userInfo.roleList,
                                               &contexts),
              DUL_Normal);
    ASSERT_EQ(NetList_count(&contexts), 2u);
    // List entries are reached through their nodes, and the cast relies on the node standing at
    // the start of the context structure.
    const DUL_PresentationCtx* first = reinterpret_cast<DUL_PresentationCtx*>(contexts->head);
    const DUL_PresentationCtx* second = reinterpret_cast<DUL_PresentationCtx*>(contexts->head->next);
    EXPECT_EQ(first->presentationContextID, 1);
    EXPECT_STREQ(first->abstractSyntax, kVerification);
    EXPECT_EQ(first->proposedSCRole, 1);
    EXPECT_EQ(second->presentationContextID, 3);
    // No role item names the worklist class here.
    EXPECT_EQ(second->proposedSCRole, 0);
    // NetList_count takes a pointer to a non-const list pointer, so the const view of the context
    // has to be cast away although nothing is changed.
    ASSERT_EQ(NetList_count(const_cast<NetList**>(&second->proposedTransferSyntaxes)), 2u);
    EXPECT_STREQ(reinterpret_cast<DUL_TransferSyntaxNode*>(second->proposedTransferSyntaxes->head)->transferSyntax,
                 kExplicitLE);
    // The translated list is separate from the PDU's own lists, which Parsed releases later.
    DUL_FreePresentationCtxList(&contexts);
}

// An accept item carries an ID, a result and a transfer syntax but no abstract syntax. The
// requested contexts are set up as well so that translation can find the names by ID: answer 3
// gets kWorklist from the request.
TEST_F(AssociatePduTest, AcceptIsWrittenAndReadBack)
{
    TestParams params;
    addContext(&params.p.requestedPresentationContexts, 1, kVerification, {kImplicitLE}, 2);
    addContext(&params.p.requestedPresentationContexts, 3, kWorklist, {kExplicitLE}, 0);
    addContext(&params.p.acceptedPresentationContexts, 1, kVerification, {kImplicitLE}, 2, 0);
    addContext(&params.p.acceptedPresentationContexts, 3, kWorklist, {kImplicitLE}, 0, 4);
    params.p.acceptorImplementationVersionName[0] = '\0';

    Bytes wire;
    ASSERT_EQ(build(&params.p, DUL_TYPE_ASSOCIATE_AC, &wire), DUL_Normal);
    const Bytes items = cat({textItem(0x10, kAppContext), acContext(1, 0, {kImplicitLE}),
                             acContext(3, 4, {kImplicitLE}),
                             userInfo(cat({maxLengthItem(16384), textItem(0x52, kOurUID),
                                           roleSubItem(kVerification, 0, 1)}))});
    // An empty version name gives no 0x55 sub-item.
    EXPECT_EQ(wire, pdu(0x02, associateBody(1, "PRINTER", "SPOOL", items)));

    Parsed parsed(wire);
    ASSERT_EQ(parsed.cond, DUL_Normal);
    NetList* accepted = nullptr;
    // The proposed role of context 1 comes from the request held in the parameters, the accepted
    // one from the role sub-item 0, 1 on the wire. Both read as 2 here.
    ASSERT_EQ(translateAcceptedContextList(&parsed.pdu, &params.p, &accepted), DUL_Normal);
    ASSERT_EQ(NetList_count(&accepted), 2u);
    const DUL_PresentationCtx* one = reinterpret_cast<DUL_PresentationCtx*>(accepted->head);
    const DUL_PresentationCtx* three = reinterpret_cast<DUL_PresentationCtx*>(accepted->head->next);
    EXPECT_EQ(one->result, 0);
    EXPECT_STREQ(one->abstractSyntax, kVerification);
    EXPECT_STREQ(one->acceptedTransferSyntax, kImplicitLE);
    EXPECT_EQ(one->proposedSCRole, 2);
    EXPECT_EQ(one->acceptedSCRole, 2);
    // A refused context is kept without a transfer syntax.
    EXPECT_EQ(three->result, 4);
    EXPECT_STREQ(three->abstractSyntax, kWorklist);
    // The wire did name kImplicitLE for context 3, so the empty text follows from the result 4 and
    // not from a missing sub-item.
    EXPECT_STREQ(three->acceptedTransferSyntax, "");
    DUL_FreePresentationCtxList(&accepted);
}

TEST_F(AssociatePduTest, RejectIsTenBytes)
{
    DUL_RejectReleaseAbortPdu rj;
    makeAssociateRJ(1, 2, 3, &rj);
    EXPECT_EQ(rj.type, DUL_TYPE_ASSOCIATE_RJ);
    // The length counts what follows the six-byte header, so 4 means ten bytes in all.
    EXPECT_EQ(rj.length, 4u);
    EXPECT_EQ(rj.result, 1);
    EXPECT_EQ(rj.source, 2);
    EXPECT_EQ(rj.reason, 3);
}

// Each case starts from parameters that would build and spoils one thing, so the expected message
// can only stem from that change. In the last case the good context 1 is still present, and the
// added context 9 alone causes the refusal.
TEST_F(AssociatePduTest, BuildRefusesBadParameters)
{
    struct Case
    {
        const char* what;
        // The lambdas capture nothing, which lets them convert to a plain function pointer.
        void (*spoil)(DUL_ServiceParameters*);
        ConditionCode code;
        const char* text;
    };
    // The called title has 17 letters, one more than an AE title may have. Its strcpy needs a
    // field of at least 18 bytes, counting the terminator.
    const Case cases[] = {
        {"called title of 17", [](DUL_ServiceParameters* p) { std::strcpy(p->calledAPTitle, "ABCDEFGHIJKLMNOPQ"); },
         DUL_IllegalServiceParameter, "Illegal service parameter: Called AP Title"},
        {"empty calling title", [](DUL_ServiceParameters* p) { p->callingAPTitle[0] = '\0'; },
         DUL_IllegalServiceParameter, "Illegal service parameter: Calling AP Title"},
        {"empty application context", [](DUL_ServiceParameters* p) { p->applicationContextName[0] = '\0'; },
         DUL_IllegalServiceParameter, "Illegal service parameter: "},
        {"empty implementation class", [](DUL_ServiceParameters* p) { p->requestorImplementationClassUID[0] = '\0'; },
         DUL_IllegalServiceParameter, "Illegal service parameter: "},
        {"context without transfer syntax",
         [](DUL_ServiceParameters* p) { addContext(&p->requestedPresentationContexts, 9, kWorklist, {}); },
         DUL_ListError, "DUL List error occurred in function constructPresentationContext"},
    };
    for (const Case& c : cases) {
        TestParams params;
        addContext(&params.p.requestedPresentationContexts, 1, kVerification, {kImplicitLE});
        c.spoil(&params.p);
        Bytes wire;
        EXPECT_EQ(build(&params.p, DUL_TYPE_ASSOCIATE_RQ, &wire), c.code) << c.what;
        EXPECT_EQ(topText(), c.text) << c.what;
        // Without this a case that failed to push a message would be compared with the text of the
        // case before it.
        DropConditions(true);
    }
}

// build() returns one status for two steps, and the function named in the text tells which of them
// refused the empty context list.
TEST_F(AssociatePduTest, WriteRefusesRequestWithoutContexts)
{
    TestParams params;
    Bytes wire;
    EXPECT_EQ(build(&params.p, DUL_TYPE_ASSOCIATE_RQ, &wire), DUL_ListError);
    EXPECT_EQ(topText(), "DUL List error occurred in function streamPresentationContext");
}

// Calls the two steps directly, because build() sizes its buffer to fit. The buffer here is the
// length plus 5, one byte short of the whole PDU.
TEST_F(AssociatePduTest, WriteRefusesTooSmallBuffer)
{
    TestParams params;
    addContext(&params.p.requestedPresentationContexts, 1, kVerification, {kImplicitLE});
    DUL_AssociatePdu pdu;
    ASSERT_EQ(constructAssociatePDU(&params.p, DUL_TYPE_ASSOCIATE_RQ, &pdu), DUL_Normal);
    std::vector<Uint8> small(pdu.length + 5);
    // Starts at a value other than zero, so the check below shows that the refusal itself sets the
    // count.
    Uint32 written = 99;
    EXPECT_EQ(serializeAssociatePDU(&pdu, small.data(), static_cast<Uint32>(small.size()), &written), DUL_CodingError);
    EXPECT_EQ(written, 0u);
    freeAssociatePDULists(&pdu, false);
}

// PRINTER must lose the blanks that fill up its field, while the two blanks ahead of LEAD belong
// to the title and are kept.
TEST_F(AssociatePduTest, TitlesAreTrimmedOfTrailingBlanksOnly)
{
    const Bytes items = cat({textItem(0x10, kAppContext), acContext(1, 0, {kImplicitLE}),
                             userInfo(cat({maxLengthItem(0), textItem(0x52, "1.2")}))});
    Parsed parsed(pdu(0x02, associateBody(1, "PRINTER", "  LEAD", items)));
    ASSERT_EQ(parsed.cond, DUL_Normal);
    EXPECT_STREQ(parsed.pdu.calledAETitle, "PRINTER");
    EXPECT_STREQ(parsed.pdu.callingAETitle, "  LEAD");
}

// A received PDU whose items do not fit, or whose texts are longer than
// their fields, is refused without reading past it.
TEST_F(AssociatePduTest, MalformedPdusAreRefused)
{
    const Bytes goodUser = userInfo(cat({maxLengthItem(16384), textItem(0x52, "1.2.3")}));
    const Bytes goodItems = cat({textItem(0x10, kAppContext), acContext(1, 0, {kImplicitLE}), goodUser});
    Bytes shortFixed = associateBody(1, "A", "B", Bytes());
    // The fixed part takes 68 bytes: version and reserved bytes 4, two titles 32, reserved 32.
    // Cutting to 60 leaves the PDU's own length consistent but the part itself incomplete.
    shortFixed.resize(60);
    Bytes roleTooLong;
    // The inner UID length claims 40 bytes but only five follow, while the sub-item around it
    // states its true size of 7. A parser that checks outer lengths alone would read on past the
    // end.
    put16(roleTooLong, 40);
    roleTooLong.insert(roleTooLong.end(), 5, '1');
    Bytes extTooLong;
    // The same trick for extended negotiation: 20 bytes claimed, three present.
    put16(extTooLong, 20);
    extTooLong.insert(extTooLong.end(), 3, '1');

    struct Case
    {
        const char* what;
        Bytes wire;
        ConditionCode code;
        const char* text;
    };
    // Texts of 65 and 17 characters are one over the limits of 64 for a UID and 16 for a version
    // name. Version 2 is refused because its lowest bit is clear. The maximum length sub-item must
    // hold exactly four bytes, so both 2 and 6 fail. The number at the end of an ill-formed
    // message follows the PDU's type, 01 or 02.
    const Case cases[] = {
        {"shorter than its fixed part", pdu(0x02, shortFixed), DUL_IllFormedPDU,
         "DUL Illegal or ill-formed pdu of type: 02"},
        {"protocol version 2", pdu(0x02, associateBody(2, "A", "B", goodItems)), DUL_UnsupportedPeerProtocol,
         "DUL Unsupported peer protocol 0002; expected 0001 in parseAssociate"},
        {"item longer than the PDU",
         pdu(0x02, associateBody(1, "A", "B", cat({textItem(0x10, kAppContext), Bytes{0x21, 0, 0, 200, 1, 0}}))),
         DUL_IllFormedPDU, "DUL Illegal or ill-formed pdu of type: 02"},
        {"item head cut short", pdu(0x01, associateBody(1, "A", "B", cat({goodItems, Bytes{0x10, 0, 0}}))),
         DUL_IllFormedPDU, "DUL Illegal or ill-formed pdu of type: 01"},
        {"application context of 65", pdu(0x02, associateBody(1, "A", "B", textItem(0x10, std::string(65, '1')))),
         DUL_IllFormedPDU, "DUL Illegal or ill-formed pdu of type: 02"},
        {"context item of 2 bytes", pdu(0x02, associateBody(1, "A", "B", item(0x21, Bytes{1, 0}))),
         DUL_IllFormedPDU, "DUL Illegal or ill-formed pdu of type: 02"},
        {"sub-item beyond its context",
         pdu(0x02, associateBody(1, "A", "B", item(0x21, Bytes{1, 0, 0, 0, 0x40, 0, 0, 30, '1', '2'}))),
         DUL_IllFormedPDU, "DUL Illegal or ill-formed pdu of type: 02"},
        {"transfer syntax of 65", pdu(0x02, associateBody(1, "A", "B", acContext(1, 0, {std::string(65, '1')}))),
         DUL_IllFormedPDU, "DUL Illegal or ill-formed pdu of type: 02"},
        {"abstract syntax of 65", pdu(0x01, associateBody(1, "A", "B", rqContext(1, std::string(65, '1'), {"1"}))),
         DUL_IllFormedPDU, "DUL Illegal or ill-formed pdu of type: 01"},
        {"max length sub-item of 2 bytes", pdu(0x02, associateBody(1, "A", "B", userInfo(item(0x51, Bytes{0, 1})))),
         DUL_IllFormedPDU, "DUL Illegal or ill-formed pdu of type: 02"},
        {"max length sub-item of 6 bytes",
         pdu(0x02, associateBody(1, "A", "B", userInfo(item(0x51, Bytes{0, 0, 0x40, 0, 0, 0})))), DUL_IllFormedPDU,
         "DUL Illegal or ill-formed pdu of type: 02"},
        {"sub-item beyond the user information",
         pdu(0x02, associateBody(1, "A", "B", userInfo(Bytes{0x52, 0, 0, 9, '1', '2'}))), DUL_IllFormedPDU,
         "DUL Illegal or ill-formed pdu of type: 02"},
        {"implementation class of 65",
         pdu(0x02, associateBody(1, "A", "B", userInfo(textItem(0x52, std::string(65, '1'))))), DUL_IllFormedPDU,
         "DUL Illegal or ill-formed pdu of type: 02"},
        {"version name of 17", pdu(0x02, associateBody(1, "A", "B", userInfo(textItem(0x55, std::string(17, 'V'))))),
         DUL_IllFormedPDU, "DUL Illegal or ill-formed pdu of type: 02"},
        {"role UID beyond its sub-item", pdu(0x02, associateBody(1, "A", "B", userInfo(item(0x54, roleTooLong)))),
         DUL_IllFormedPDU, "DUL Illegal or ill-formed pdu of type: 02"},
        {"role UID of 65",
         pdu(0x02, associateBody(1, "A", "B", userInfo(roleSubItem(std::string(65, '1'), 1, 0)))), DUL_IllFormedPDU,
         "DUL Illegal or ill-formed pdu of type: 02"},
        {"extended negotiation UID beyond its sub-item",
         pdu(0x01, associateBody(1, "A", "B", userInfo(item(0x56, extTooLong)))), DUL_IllFormedPDU,
         "DUL Illegal or ill-formed pdu of type: 01"},
        {"two user information items", pdu(0x02, associateBody(1, "A", "B", cat({goodItems, goodUser}))),
         DUL_IllFormedPDU, "DUL Illegal or ill-formed pdu of type: 02"},
    };
    for (const Case& c : cases) {
        // In some cases, such as the repeated user information, a complete context stands ahead of
        // the fault. The null checks below then show that lists already gathered were released and
        // reset.
        Parsed parsed(c.wire);
        EXPECT_EQ(parsed.cond, c.code) << c.what;
        EXPECT_EQ(topText(), c.text) << c.what;
        // Nothing of the failed parse is left to free.
        EXPECT_EQ(parsed.pdu.presentationContexts, nullptr) << c.what;
        EXPECT_EQ(parsed.pdu.userInfo.extNegList, nullptr) << c.what;
        DropConditions(true);
    }
}

TEST_F(AssociatePduTest, ToleratedContentIsReadPast)
{
    // The sub-items 0x53 and 0x5F stand before the implementation class, so reading 1.2.3
    // correctly proves they were stepped over by their length. The 0x7A item does the same ahead
    // of the application context.
    const Bytes user = userInfo(cat({maxLengthItem(32768), item(0x53, Bytes{0, 1, 0, 1}), item(0x5F, Bytes{1, 2, 3}),
                                     textItem(0x52, "1.2.3"), roleSubItem(kVerification, 0, 0),
                                     extNegSubItem(kWorklist, Bytes())}));
    const Bytes items = cat({item(0x7A, Bytes{1, 2}), textItem(0x10, kAppContext), acContext(1, 0, {kImplicitLE}),
                             acContext(3, 3, {}), user});
    // Any protocol version with its first bit set is spoken.
    Parsed parsed(pdu(0x02, associateBody(3, "A", "B", items)));
    ASSERT_EQ(parsed.cond, DUL_Normal);
    EXPECT_EQ(parsed.pdu.userInfo.maxLength.maxLength, 32768u);
    EXPECT_STREQ(parsed.pdu.userInfo.implementationClassUID.text, "1.2.3");
    // Context 3 has no transfer syntax and still counts, since parsing does not judge how many
    // there are.
    EXPECT_EQ(NetList_count(&parsed.pdu.presentationContexts), 2u);
    const DUL_RoleSelectionItem* role = findRoleItem(&parsed.pdu.userInfo.roleList, kVerification);
    ASSERT_NE(role, nullptr);
    // SCU 0 and SCP 0 read as both roles.
    EXPECT_EQ(roleFromBytes(role->scuRole, role->scpRole), 3);
    // The reverse of the mapping used when a request is written.
    EXPECT_EQ(roleFromBytes(1, 0), 1);
    EXPECT_EQ(roleFromBytes(0, 1), 2);
    ASSERT_NE(parsed.pdu.userInfo.extNegList, nullptr);
    // A sub-item that ends right after its UID gives an entry with zero bytes of information
    // instead of an error.
    EXPECT_EQ((*parsed.pdu.userInfo.extNegList->begin())->applicationInfoLength, 0u);
}

// Parsing lets two transfer syntaxes through; the count is enforced only when the accept is
// translated for a context with result 0.
TEST_F(AssociatePduTest, AcceptedContextNeedsExactlyOneTransferSyntax)
{
    TestParams params;
    addContext(&params.p.requestedPresentationContexts, 1, kVerification, {kImplicitLE});
    const Bytes items = cat({textItem(0x10, kAppContext), acContext(1, 0, {kImplicitLE, kExplicitLE}),
                             userInfo(cat({maxLengthItem(0), textItem(0x52, "1.2")}))});
    Parsed parsed(pdu(0x02, associateBody(1, "A", "B", items)));
    ASSERT_EQ(parsed.cond, DUL_Normal);
    // A dummy value that must not be followed. It shows that translation sets the output to null
    // on failure instead of leaving it alone.
    NetList* accepted = reinterpret_cast<NetList*>(0x1);
    EXPECT_EQ(translateAcceptedContextList(&parsed.pdu, &params.p, &accepted), DUL_IllegalTransferSyntaxCount);
    EXPECT_EQ(topText(), "DUL Peer supplied illegal number of transfer syntaxes (2)");
    EXPECT_EQ(accepted, nullptr);
}

// A request may offer several transfer syntaxes, as the round trip does with two, but not none. As
// with the accept, the parse succeeds and the translation refuses.
TEST_F(AssociatePduTest, RequestedContextNeedsATransferSyntax)
{
    const Bytes items = cat({textItem(0x10, kAppContext), rqContext(1, kVerification, {}),
                             userInfo(cat({maxLengthItem(0), textItem(0x52, "1.2")}))});
    Parsed parsed(pdu(0x01, associateBody(1, "A", "B", items)));
    ASSERT_EQ(parsed.cond, DUL_Normal);
    NetList* contexts = nullptr;
    EXPECT_EQ(translatePresentationContextList(&parsed.pdu.presentationContexts, &parsed.pdu.userInfo.roleList,
                                               &contexts),
              DUL_IllegalTransferSyntaxCount);
    EXPECT_EQ(topText(), "DUL Peer supplied illegal number of transfer syntaxes (0)");
    EXPECT_EQ(contexts, nullptr);
}

} // namespace
