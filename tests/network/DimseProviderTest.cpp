/*
 * Runs the C-ECHO and C-FIND providers over a real association between two processes, and checks
 * the status, UID and request texts without a network. For an association test, run forks a
 * requestor that notes what it received as strings in a Report, while the test process accepts and
 * serve answers commands until a release, an abort or a failed find. A FindScript steers
 * findCallback and collects what it saw, and Served collects the provider's return codes. Both
 * stay in the test process, so the test compares them with the child's Report once run has
 * returned.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmTagConstants.h"
#include "network/AscAcceptor.h"
#include "network/AscAssociation.h"
#include "network/DimseProvider.h"
#include "tests/network/DimseTestSupport.h"

// The C-ECHO and C-FIND providers in this process, as the worklist server
// runs them, against our own requestor in a child process.

namespace {

using namespace dimsetest;

// What the find callback answers, and what it saw.
struct FindScript
{
    // Needs at least one entry before a find is served, because findCallback works out its index
    // from size() - 1.
    std::vector<Uint16> statuses;  // per call; the last one repeats
    bool withDetail = false;       // a status detail with a failure status
    int waitFrom = 0;              // from this call on, wait until the peer sent more
    // Filled in by run after the accept; the callback gets no association from the provider and
    // needs one to wait on.
    ASC_AssociationHandle* assoc = nullptr;

    int calls = 0;
    // One entry per call, so the position of a true value tells which call learned of the cancel.
    std::vector<bool> cancelled;
    std::string queriedName;
};

void findCallback(void* data, bool cancelled, CFindRQ* request, DcmDataset* requestIdentifiers, int responseCount,
                  CFindRSP* response, DcmDataset** responseIdentifiers, DcmDataset** statusDetail)
{
    FindScript* s = static_cast<FindScript*>(data);
    ++s->calls;
    s->cancelled.push_back(cancelled);
    // calls was raised just above, so this holds the provider to one call per response, counted
    // from 1 without gaps.
    EXPECT_EQ(responseCount, s->calls);
    // Holds as long as the find is the first message the requestor sends on its association.
    EXPECT_EQ(request->MessageID, 1);
    if (responseCount == 1)
        s->queriedName = textOf(requestIdentifiers, DCM_PatientsName);
    // Without this wait an endless pending script could send any number of responses before the
    // peer's message arrives. The result is ignored: after the timeout the callback simply
    // answers, and the test's call count shows it.
    if (s->waitFrom > 0 && responseCount >= s->waitFrom && !cancelled)
        ASC_isDataPending(s->assoc, 10);
    // Clamps to the last entry: with {0xFF00, 0x0000}, call 1 takes index 0, call 2 takes index 1,
    // and a call 3 would take index 1 again.
    const size_t i = std::min(static_cast<size_t>(responseCount - 1), s->statuses.size() - 1);
    // The scripted status is set even when cancelled is true, so a cancelled call still answers
    // 0xFF00. The cancel test expects the requestor to get 0xfe00, which therefore has to come
    // from the provider.
    response->Status = s->statuses[i];
    // Identifiers also with a cancel: the provider must drop them.
    if ((response->Status & 0xFF00) == 0xFF00 || cancelled) {
        *responseIdentifiers = new DcmDataset;
        putText(*responseIdentifiers, DCM_PatientsName, ("Patient^" + std::to_string(responseCount)).c_str());
    }
    // The first mask lets through the classes from 0xA000 up, such as 0xA900 and 0xC000. Pending
    // would pass it too, as 0xFF00 masks to 0xF000, so the second mask takes it out again.
    if (s->withDetail && (response->Status & 0xF000) >= 0xA000 && (response->Status & 0xFF00) != 0xFF00) {
        *statusDetail = new DcmDataset;
        // The element's value is itself a tag, the key complained about. Patient's name is
        // (0010,0010), which runFind prints as "(10,10)".
        DcmElement* offending = new DcmAttributeTag(DcmTag(DCM_OffendingElement), 0);
        offending->putTagId(DCM_PatientsName, 0);
        (*statusDetail)->insert(offending);
        putText(*statusDetail, DCM_ErrorComment, "Unsupported key");
    }
}

// The provider side of the worklist server's command loop: echoes, finds
// and the end of the association.  Answers how the loop ended.
struct Served
{
    // The condition that ended the loop: from the receive, or from the find when that failed.
    ConditionCode loop = 0;
    std::vector<ConditionCode> finds;
    std::vector<ConditionCode> echoes;
    std::string texts;  // the condition stack after a failed find
};

// Blocks on one command at a time until a receive or a find fails, then closes the association in
// the way that fits the reason. The caller's handle is disposed of here, so it must not be used
// for the association afterwards.
Served serve(ASC_AssociationHandle** assoc, FindScript* script)
{
    Served served;
    for (;;) {
        DIMSE_MessageRecord msg = zeroed();
        Uint8 id = 0;
        served.loop = DIMSE_receiveCommand(*assoc, DIMSE_WaitBlocking, 0, &id, &msg, nullptr);
        if (served.loop != DIMSE_Normal)
            break;
        if (msg.CommandField == DIMSE_CmdCEchoRQ) {
            // The result is only recorded; a failed echo response does not end the loop by itself.
            served.echoes.push_back(DIMSE_sendCEchoRSP(*assoc, id, &msg.msg.CEchoRQ, DIMSE_StatusSuccess, nullptr));
        } else if (msg.CommandField == DIMSE_CmdCFindRQ) {
            const ConditionCode cond = DIMSE_findProvider(*assoc, id, &msg.msg.CFindRQ, findCallback, script,
                                                          DIMSE_WaitBlocking, 0);
            served.finds.push_back(cond);
            if (cond != DIMSE_Normal) {
                // Has to be read before the abort and DropConditions below, which would change or
                // empty the stack.
                served.texts = conditionTexts();
                served.loop = cond;
                break;
            }
        }
    }
    // A release is the orderly end and needs an answer. After an abort by the peer nobody is left
    // to tell, and every other condition, a failed find included, makes this side abort.
    if (served.loop == DIMSE_PeerRequestedRelease) {
        ASC_acknowledgeReleaseRQ(*assoc);
        ASC_dropAcceptedAssociation(*assoc);
    } else if (served.loop != DIMSE_PeerAbortedAssociation) {
        ASC_sendAbort(*assoc);
    }
    ASC_disposeAssociation(assoc);
    DropConditions(true);
    return served;
}

// What the requestor does in the middle of a C-FIND, after a response.
enum Interruption
{
    None,
    CancelIt,
    CancelAnother,
    CancelOnAnotherContext,
    EchoInBetween
};

// The requestor's C-FIND: every response as "status|respondingTo|class|
// name|detail" in rsp1, rsp2...; "count" of them.
void runFind(ASC_AssociationHandle* a, Report& r, Interruption interruption, int after)
{
    // Sends one query and reads responses until a status that is not pending or a failed receive.
    // The interruption goes out once, right after response number "after"; the loop then reads on,
    // since further responses may already be under way.
    DcmDataset query;
    putText(&query, DCM_PatientsName, "Doe*");
    putText(&query, DCM_PatientID, "");
    DIMSE_MessageRecord rq = findRequest(a->nextMessageID++);
    r["send"] = hex(DIMSE_sendMessageObject(a, 3, &rq, nullptr, &query, nullptr, nullptr));
    int count = 0;
    for (;;) {
        DIMSE_MessageRecord rsp = zeroed();
        Uint8 id = 0;
        DcmDataset* detail = nullptr;
        const ConditionCode cond = DIMSE_receiveCommand(a, DIMSE_WaitNonBlocking, 20, &id, &rsp, &detail);
        if (cond != DIMSE_Normal) {
            // The presence of this key also tells run not to request a release.
            r["end"] = hex(cond);
            break;
        }
        ++count;
        const CFindRSP& p = rsp.msg.CFindRSP;
        std::string line = hex(p.Status) + "|" + std::to_string(p.MessageIDBeingRespondedTo) + "|" +
                           p.AffectedSOPClassUID + "|";
        if (rsp.CommandField != DIMSE_CmdCFindRSP)
            line = "command " + hex(rsp.CommandField);
        // The data set follows its command on the association, so it must be read before the next
        // receiveCommand.
        if (DIMSE_announcesDataSet(&rsp)) {
            DcmDataset* ids = nullptr;
            r["data" + std::to_string(count)] =
                hex(DIMSE_receiveDataSetInMemory(a, DIMSE_WaitBlocking, 0, &id, &ids, nullptr, nullptr));
            line += textOf(ids, DCM_PatientsName);
            delete ids;
        } else {
            line += "-";
        }
        line += "|";
        if (detail != nullptr) {
            // remove takes the element out of the data set, so it is deleted here apart from
            // detail.
            DcmElement* offending = detail->remove(DCM_OffendingElement);
            DcmTagId tag;
            if (offending != nullptr && offending->getTagId(tag, 0) == DC_Normal)
                line += "(" + hex(tag.getGroup()) + "," + hex(tag.getElement()) + ")";
            delete offending;
            line += " " + textOf(detail, DCM_ErrorComment);
            delete detail;
        }
        r["rsp" + std::to_string(count)] = line;
        // Both 0xFF00 and 0xFF01 mean that more responses follow; any other status is the final
        // one.
        if ((p.Status & 0xFF00) != 0xFF00)
            break;
        if (count == after && interruption != None) {
            // Only CancelAnother names a wrong message, 99. CancelOnAnotherContext carries the
            // find's own ID, so the context alone is what makes it wrong. An echo uses up a
            // message ID, a cancel does not.
            DIMSE_MessageRecord extra = interruption == EchoInBetween ? echoRequest(a->nextMessageID++)
                                                                      : cancelRequest(interruption == CancelAnother
                                                                                          ? 99
                                                                                          : rq.msg.CFindRQ.MessageID);
            // Message exchange does not tie commands to abstract syntaxes:
            // the echo goes on the C-FIND's context.
            const Uint8 context = interruption == CancelOnAnotherContext ? 1 : 3;
            r["interrupt"] = hex(DIMSE_sendMessageObject(a, context, &extra, nullptr, nullptr, nullptr, nullptr));
        }
    }
    r["count"] = std::to_string(count);
}

// A C-ECHO; its response as "status|respondingTo|class|data set".
std::string runEcho(ASC_AssociationHandle* a)
{
    // The result ends with a fifth field, the presentation context of the response, which should
    // equal the 1 used for sending. A failure gives "send" or "receive" with the condition
    // instead, so it can never match an expected response.
    DIMSE_MessageRecord rq = echoRequest(a->nextMessageID++);
    const ConditionCode sent = DIMSE_sendMessageObject(a, 1, &rq, nullptr, nullptr, nullptr, nullptr);
    if (sent != DIMSE_Normal)
        return "send " + hex(sent);
    DIMSE_MessageRecord rsp = zeroed();
    Uint8 id = 0;
    const ConditionCode cond = DIMSE_receiveCommand(a, DIMSE_WaitNonBlocking, 20, &id, &rsp, nullptr);
    if (cond != DIMSE_Normal)
        return "receive " + hex(cond);
    return hex(rsp.msg.CEchoRSP.Status) + "|" + std::to_string(rsp.msg.CEchoRSP.MessageIDBeingRespondedTo) + "|" +
           rsp.msg.CEchoRSP.AffectedSOPClassUID + "|" + (DIMSE_announcesDataSet(&rsp) ? "data" : "none") + "|" +
           std::to_string(id);
}

class DimseProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DropConditions(true);
        // Both roles are needed because the forked child requests through the same network handle
        // that this process accepts on. Port 0 leaves the choice of a free port to the system, and
        // listeningPort then finds it out.
        ASSERT_EQ(ASC_initializeNetwork(ASC_EntityBoth, 0, 10, &network), ASC_Normal);
        port = nettest::listeningPort(network);
    }
    void TearDown() override
    {
        ASC_disposeAssociation(&assoc);
        EXPECT_EQ(ASC_disposeNetwork(&network), ASC_Normal);
        DropConditions(true);
    }

    // Runs the requestor script in a child while this process serves.
    Report run(std::function<void(ASC_AssociationHandle*, Report&)> requestor, FindScript* script, Served* served)
    {
        // Copied to locals so that the lambda captures plain values rather than the fixture.
        const int acceptorPort = port;
        ASC_NetworkHandle* net = network;
        // The child has its own copy of the memory after the fork: whatever it changes in script
        // or served is lost here, and only the Report comes back. For that reason the requestors
        // record strings and leave the checks to the parent.
        ForkedPeer peer([net, acceptorPort, requestor](Report& r) {
            ASC_AssociationHandle* a = nullptr;
            r["request"] = hex(requestOwn(net, acceptorPort, &a));
            if (a == nullptr)
                return;
            requestor(a, r);
            // An association that the server ended is only dropped.
            if (r.count("end") == 0)
                r["release"] = hex(ASC_requestRelease(a));
            ASC_disposeAssociation(&a);
        });
        EXPECT_TRUE(peer.started());
        const ConditionCode accepted = acceptOwn(network, &assoc);
        EXPECT_EQ(accepted, ASC_Normal) << conditionTexts();
        if (accepted == ASC_Normal) {
            // Must come before serve, which may enter the callback with its first command.
            script->assoc = assoc;
            *served = serve(&assoc, script);
        }
        return peer.finish();
    }

    ASC_NetworkHandle* network = nullptr;
    ASC_AssociationHandle* assoc = nullptr;
    int port = 0;
};

TEST_F(DimseProviderTest, EchoIsAnsweredWithSuccess)
{
    FindScript script;
    Served served;
    // Two echoes on one association show that the loop goes on after the first; the message IDs 1
    // and 2 come back in the responses.
    Report r = run([](ASC_AssociationHandle* a, Report& rep) {
        rep["echo1"] = runEcho(a);
        rep["echo2"] = runEcho(a);
    }, &script, &served);
    EXPECT_EQ(r["request"], hex(ASC_Normal));
    EXPECT_EQ(r["echo1"], "0|1|1.2.840.10008.1.1|none|1");
    EXPECT_EQ(r["echo2"], "0|2|1.2.840.10008.1.1|none|1");
    EXPECT_EQ(r["release"], hex(ASC_Normal));
    EXPECT_EQ(served.echoes, (std::vector<ConditionCode>{DIMSE_Normal, DIMSE_Normal}));
    EXPECT_EQ(served.loop, DIMSE_PeerRequestedRelease);
}

TEST_F(DimseProviderTest, FindSendsOneResponsePerCallbackCall)
{
    const std::string w = nettest::kWorklistFind;
    struct Case
    {
        const char* name;
        std::vector<Uint16> statuses;
        bool withDetail;
        std::vector<std::string> responses;
    };
    const std::vector<Case> cases = {
        {"pending, pending with unsupported keys, success", {0xFF00, 0xFF01, 0x0000}, false,
         {"ff00|1|" + w + "|Patient^1|", "ff01|1|" + w + "|Patient^2|", "0|1|" + w + "|-|"}},
        {"success at once", {0x0000}, false, {"0|1|" + w + "|-|"}},
        {"failure with status detail", {0xA900}, true, {"a900|1|" + w + "|-|(10,10) Unsupported key"}},
        {"pending, then unable to process with detail", {0xFF00, 0xC000}, true,
         {"ff00|1|" + w + "|Patient^1|", "c000|1|" + w + "|-|(10,10) Unsupported key"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FindScript script;
        script.statuses = c.statuses;
        script.withDetail = c.withDetail;
        Served served;
        Report r = run([](ASC_AssociationHandle* a, Report& rep) { runFind(a, rep, None, 0); }, &script, &served);
        EXPECT_EQ(r["send"], hex(DIMSE_Normal));
        ASSERT_EQ(r["count"], std::to_string(c.responses.size()));
        for (size_t i = 0; i < c.responses.size(); ++i)
            EXPECT_EQ(r["rsp" + std::to_string(i + 1)], c.responses[i]) << i;
        EXPECT_EQ(r["release"], hex(ASC_Normal));
        // Also shows that the provider stops calling after the first status that is not pending.
        EXPECT_EQ(script.calls, static_cast<int>(c.responses.size()));
        EXPECT_EQ(script.queriedName, "Doe*");
        EXPECT_EQ(served.finds, std::vector<ConditionCode>{DIMSE_Normal});
        EXPECT_EQ(served.loop, DIMSE_PeerRequestedRelease);
    }
}

TEST_F(DimseProviderTest, ACancelDuringALongResultEndsItWithoutIdentifiers)
{
    FindScript script;
    script.statuses = {0xFF00};  // matches for ever
    // One more than the response that triggers the cancel. With 2, the second call would wait for
    // a cancel that the requestor sends only after receiving that call's response.
    script.waitFrom = 3;
    Served served;
    Report r = run([](ASC_AssociationHandle* a, Report& rep) {
        runFind(a, rep, CancelIt, 2);
        rep["echoAfter"] = runEcho(a);
    }, &script, &served);
    const std::string w = nettest::kWorklistFind;
    EXPECT_EQ(r["interrupt"], hex(DIMSE_Normal));
    // The cancel is sent after the second response.  The provider polls for
    // it before each call, so it is seen before the third call when it
    // arrives quickly, else before the fourth (the third call waits for it).
    const int calls = script.calls;
    ASSERT_TRUE(calls == 3 || calls == 4) << calls;
    ASSERT_EQ(r["count"], std::to_string(calls));
    for (int n = 1; n < calls; ++n)
        EXPECT_EQ(r["rsp" + std::to_string(n)], "ff00|1|" + w + "|Patient^" + std::to_string(n) + "|");
    EXPECT_EQ(r["rsp" + std::to_string(calls)], "fe00|1|" + w + "|-|") << "no identifiers with the cancel";
    // A cancel takes no message ID of its own.
    EXPECT_EQ(r["echoAfter"], "0|2|1.2.840.10008.1.1|none|1") << "the association goes on";
    // False for every call but the last: {false, false, true} for three calls.
    std::vector<bool> expected(static_cast<size_t>(calls), false);
    expected.back() = true;
    EXPECT_EQ(script.cancelled, expected);
    EXPECT_EQ(served.finds, std::vector<ConditionCode>{DIMSE_Normal});
    EXPECT_EQ(served.loop, DIMSE_PeerRequestedRelease);
}

TEST_F(DimseProviderTest, AnythingButItsCancelEndsTheFind)
{
    struct Case
    {
        const char* name;
        Interruption interruption;
        ConditionCode code;
        std::string text;
    };
    const Case cases[] = {
        {"cancel of another message", CancelAnother, DIMSE_UnexpectedRequest,
         "DIMSE: Checking for C-CANCEL-RQ, Protocol Error: msgId=99"},
        {"echo in between", EchoInBetween, DIMSE_UnexpectedRequest,
         "DIMSE: Checking for C-CANCEL-RQ, Protocol Error: Cmd=0x30"},
        {"cancel on another context", CancelOnAnotherContext, DIMSE_InvalidPresentationContextID,
         "DIMSE: Checking for C-CANCEL-RQ, bad presId"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FindScript script;
        script.statuses = {0xFF00};
        script.waitFrom = 3;
        Served served;
        const Interruption interruption = c.interruption;
        Report r = run([interruption](ASC_AssociationHandle* a, Report& rep) { runFind(a, rep, interruption, 2); },
                       &script, &served);
        // The provider must hand the protocol error back to its caller, not just stop sending.
        EXPECT_EQ(served.finds, std::vector<ConditionCode>{c.code});
        EXPECT_NE(served.texts.find(c.text), std::string::npos) << served.texts;
        // The wrong message is seen by the poll before the third call or,
        // when it arrives later, before the fourth: no call after it.
        EXPECT_TRUE(script.calls == 2 || script.calls == 3) << script.calls;
        // Each call's response is sent before the next poll, so calls and responses stay equal
        // even when the find fails.
        EXPECT_EQ(r["count"], std::to_string(script.calls)) << "no response after the protocol error";
        EXPECT_EQ(r["end"], hex(DIMSE_PeerAbortedAssociation)) << "the server aborts";
    }
}

TEST(DimseProviderTextTest, FindStatusTexts)
{
    struct Case
    {
        Uint16 status;
        const char* text;
    };
    // 0xC123 and 0xCFFF show that the whole 0xCxxx range shares one text, with 0xB000 and 0xD000
    // as neighbours outside it. 0x0001 shows that only zero is success and that unknown values
    // print without padding.
    const Case cases[] = {
        {0x0000, "Success"},
        {0xA700, "Refused: OutOfResources"},
        {0xA800, "Refused: SOPClassNotSupported"},
        {0xA900, "Failed: IdentifierDoesNotMatchSOPClass"},
        {0xFE00, "Cancel: MatchingTerminatedDueToCancelRequest"},
        {0xFF00, "Pending"},
        {0xFF01, "Pending: WarningUnsupportedOptionalKeys"},
        {0xC000, "Failed: UnableToProcess"},
        {0xC123, "Failed: UnableToProcess"},
        {0xCFFF, "Failed: UnableToProcess"},
        {0xB000, "Unknown Status: 0xb000"},
        {0xD000, "Unknown Status: 0xd000"},
        {0x0001, "Unknown Status: 0x1"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(DIMSE_findStatusText(c.status), c.text) << std::hex << c.status;
}

TEST(DimseProviderTextTest, UidNamesAndTheFindRequestPrintout)
{
    EXPECT_STREQ(DIMSE_uidName(nettest::kWorklistFind), "=FINDModalityWorklistInformationModel");
    // Unknown and null UIDs give a null pointer, not an empty string, so callers need a fallback;
    // the second printout below shows the bare UID.
    EXPECT_EQ(DIMSE_uidName("1.2.3.4.5"), nullptr);
    EXPECT_EQ(DIMSE_uidName(nullptr), nullptr);

    struct Case
    {
        const char* uid;
        DIMSE_DataSetType type;
        const char* printed;
    };
    const Case cases[] = {
        {nettest::kWorklistFind, DIMSE_DataSetPresent,
         "C-Find RQ: MsgID: 7\n  AffectedSOPClassUID: =FINDModalityWorklistInformationModel\n  Priority: 2\n"
         "  Data Set: Present\n"},
        {"1.2.3.4.5", DIMSE_DataSetNotPresent,
         "C-Find RQ: MsgID: 7\n  AffectedSOPClassUID: 1.2.3.4.5\n  Priority: 2\n  Data Set: Not Present\n"},
    };
    for (const Case& c : cases) {
        DIMSE_MessageRecord m = findRequest(7);
        std::snprintf(m.msg.CFindRQ.AffectedSOPClassUID, sizeof m.msg.CFindRQ.AffectedSOPClassUID, "%s", c.uid);
        m.msg.CFindRQ.Priority = 2;
        m.msg.CFindRQ.DataSetType = c.type;
        // The print function writes to a FILE, so its output is read back from a temporary one.
        // The rewind is required between writing and reading the same stream.
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        DIMSE_printFindRequest(f, &m.msg.CFindRQ);
        std::rewind(f);
        std::string text;
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
        EXPECT_EQ(text, c.printed);
    }
}

} // namespace
