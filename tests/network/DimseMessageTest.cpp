/*
 * Checks how DIMSE commands and data sets are cut into PDVs and put together again. In
 * DimseRawPeerTest a scripted peer stands on the other side: servePdus() plays prepared PDUs to
 * the receiving code, while collect() records what the sending code emits, to be taken apart with
 * receivedPdvs() and join() once the peer has been joined. DimseLoopbackTest forks a process that
 * uses the library itself and hands its results back as strings in a Report. Each fixture holds
 * one association at a time, so tests that loop over cases dispose it before the next one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmTagConstants.h"
#include "network/AscAcceptor.h"
#include "network/AscAssociation.h"
#include "network/DimseMessage.h"
#include "tests/network/DimseTestSupport.h"

// Message exchange against a peer speaking raw PDUs (what a peer may send,
// byte by byte) and between our own requestor and acceptor in two
// processes (messages cut into many PDVs of every length).

namespace {

using namespace dimsetest;
using nettest::RawPeer;
using nettest::ReceivedPdu;

// A peer that answers the request with accept, sends pdus and waits for
// the connection to close.
std::function<void(RawPeer&)> servePdus(const Bytes& accept, std::vector<Bytes> pdus, int pauseMs = 0)
{
    // The function runs after servePdus() has returned, so it holds copies of everything it needs.
    return [accept, pdus, pauseMs](RawPeer& p) {
        // The first PDU is the association request; without it there is nothing to answer.
        if (!p.readPdu())
            return;
        p.send(accept);
        for (const Bytes& pdu : pdus) {
            p.send(pdu);
            if (pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        // Staying until the other side closes keeps the connection up, so the receiver reacts to
        // the PDUs and not to a lost connection.
        p.seesClose();
    };
}

// A peer that answers the request and records what follows until it has
// seen lasts PDVs with the last-fragment flag (a command, or a command and
// its data set), or nothing came for waitMs.
std::function<void(RawPeer&)> collect(const Bytes& accept, int lasts, int waitMs = 10000)
{
    return [accept, lasts, waitMs](RawPeer& p) {
        if (!p.readPdu())
            return;
        p.send(accept);
        int seen = 0;
        ReceivedPdu pdu;
        // With lasts 0 the count never ends the loop, only a failing readPdu() does: the peer then
        // records until nothing has come for waitMs. This is how a test can show that nothing was
        // sent.
        while (seen < lasts || lasts == 0) {
            if (!p.readPdu(&pdu, waitMs))
                return;
            // One PDU may carry several PDVs, so the flags are counted per PDV and not per PDU.
            for (const Pdv& v : pdvsOf(pdu.body))
                seen += v.last ? 1 : 0;
        }
    };
}

// The PDVs of every P-DATA-TF a peer received.
std::vector<Pdv> receivedPdvs(RawPeer& peer)
{
    // Callers join the peer first, so that the recording is complete and no longer growing.
    std::vector<Pdv> all;
    for (const ReceivedPdu& pdu : peer.pdus()) {
        // Type 0x04 is P-DATA-TF; other PDUs, such as the association request, have no PDVs in
        // their body.
        if (pdu.type != 0x04)
            continue;
        for (const Pdv& p : pdvsOf(pdu.body))
            all.push_back(p);
    }
    return all;
}

// Puts the fragments of one kind, command or data, back together in the order they came. Fragments
// of the other kind are passed over, so the order between the two has to be checked separately.
Bytes join(const std::vector<Pdv>& pdvs, bool command)
{
    Bytes out;
    for (const Pdv& p : pdvs) {
        if (p.command == command)
            out.insert(out.end(), p.data.begin(), p.data.end());
    }
    return out;
}

// Accepts context 1 (Verification) and 3 with the syntax.
Bytes acceptWith(const char* syntax, std::uint32_t maxLength = 16384)
{
    using namespace nettest;
    // The peer names one syntax for both contexts whatever was proposed, which lets a test accept
    // with a syntax that the library does not know.
    Bytes items = cat({textItem(0x10, kAppContext), acContext(1, 0, {syntax}), acContext(3, 0, {syntax}),
                       userInfo(cat({maxLengthItem(maxLength), textItem(0x52, "1.2.3.4"), textItem(0x55, "PEER_1")}))});
    // Type 0x02 is the A-ASSOCIATE-AC.
    return pdu(0x02, associateBody(1, "CALLED", "CALLING", items));
}

// Each test scripts a RawPeer, connects to it with associate() and calls the DIMSE functions on
// assoc.
class DimseRawPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DropConditions(true);
        ASSERT_EQ(ASC_initializeNetwork(ASC_EntityRequestor, 0, 5, &network), ASC_Normal);
    }
    void TearDown() override
    {
        // Also reached after a failed ASSERT or when the test has disposed assoc itself, so there
        // may be no association left.
        ASC_disposeAssociation(&assoc);
        EXPECT_EQ(ASC_disposeNetwork(&network), ASC_Normal);
        DropConditions(true);
    }

    // Context 1 Verification and 3 worklist FIND, implicit VR little endian.
    void associate(RawPeer& peer)
    {
        ASC_AssociationParameters* params = nullptr;
        ASSERT_EQ(ASC_createAssociationParameters(&params, 16384), ASC_Normal);
        ASC_assignAPTitles(params, "MODALITY", "WORKLIST", nullptr);
        ASC_assignPresentationAddresses(params, "localhost", peer.address().c_str());
        // With a single syntax proposed, the bytes on the wire can be compared with what encoded()
        // gives for implicit VR little endian.
        const char* syntaxes[] = {nettest::kImplicitLE};
        ASC_addPresentationContext(params, 1, nettest::kVerification, syntaxes, 1, ASC_RoleDefault);
        ASC_addPresentationContext(params, 3, nettest::kWorklistFind, syntaxes, 1, ASC_RoleDefault);
        ASSERT_EQ(ASC_requestAssociation(network, params, &assoc), ASC_Normal) << conditionTexts();
    }

    // By default this waits without limit and asks for no status detail. The context ID is
    // dropped; tests that need it call DIMSE_receiveCommand directly.
    ConditionCode receive(DIMSE_MessageRecord* msg, DcmDataset** detail = nullptr,
                          DIMSE_WaitMode mode = DIMSE_WaitBlocking, int timeout = 0)
    {
        Uint8 id = 0;
        return DIMSE_receiveCommand(assoc, mode, timeout, &id, msg, detail);
    }

    ASC_NetworkHandle* network = nullptr;
    ASC_AssociationHandle* assoc = nullptr;
};

// However a command is spread over PDVs and PDUs, the same record has to come out. Each case cuts
// the same echo response in its own way.
TEST_F(DimseRawPeerTest, ACommandCutAnywhereIsReadWhole)
{
    const Bytes command = echoResponseBytes(7);
    // The cases cut at odd places, but the whole has to be even, because a command of odd total
    // length is refused.
    ASSERT_EQ(command.size() % 2, 0u);
    struct Case
    {
        const char* name;
        // Sizes of the leading pieces; the bytes they do not cover follow as the last piece.
        std::vector<size_t> cuts;  // one PDU per piece
        bool onePdu;               // all pieces as PDVs of one PDU instead
    };
    // Single pieces may be odd or even empty. For example {3, 5, 7, 9, 1} takes 25 bytes and
    // leaves an odd rest, so the reader has to carry bytes over from one fragment to the next.
    const std::vector<Case> cases = {
        {"whole", {}, false},
        {"one byte each", std::vector<size_t>(command.size(), 1), false},
        {"odd pieces", {3, 5, 7, 9, 1}, false},
        {"odd pieces in one PDU", {1, 3, 3, 5}, true},
        {"even pieces", {2, 4, 6}, false},
        {"empty pieces", {0, 5, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> pdus;
        if (c.onePdu) {
            std::vector<nettest::PdvItemBytes> items;
            size_t at = 0;
            for (size_t n : c.cuts) {
                // Control value 0x01 is a command fragment that is not the last. With cuts {1, 3,
                // 3, 5} the pieces start at 0, 1, 4 and 7, and the closing one at 12.
                items.push_back({1, 0x01, Bytes(command.begin() + long(at), command.begin() + long(at + n))});
                at += n;
            }
            // 0x03 adds the last-fragment flag, which ends the command; without it the receiver
            // would go on waiting.
            items.push_back({1, 0x03, Bytes(command.begin() + long(at), command.end())});
            pdus.push_back(nettest::pdataPdu(items));
        } else {
            pdus = cutIntoPdus(1, true, command, c.cuts);
        }
        // The peer has to exist first, since associate() connects to its address.
        RawPeer peer(servePdus(nettest::simpleAccept(), pdus));
        associate(peer);
        DIMSE_MessageRecord msg = zeroed();
        // Starts as a non-null pointer that must never be followed, so the check for nullptr below
        // proves that the receive really wrote it.
        DcmDataset* detail = reinterpret_cast<DcmDataset*>(&msg);
        ASSERT_EQ(receive(&msg, &detail), DIMSE_Normal) << conditionTexts();
        EXPECT_EQ(msg.CommandField, DIMSE_CmdCEchoRSP);
        EXPECT_EQ(msg.msg.CEchoRSP.MessageIDBeingRespondedTo, 7);
        EXPECT_EQ(msg.msg.CEchoRSP.Status, 0);
        EXPECT_STREQ(msg.msg.CEchoRSP.AffectedSOPClassUID, nettest::kVerification);
        EXPECT_EQ(msg.msg.CEchoRSP.DataSetType, DIMSE_DataSetNotPresent);
        EXPECT_EQ(detail, nullptr) << "no elements left over, no status detail";
        // Closing the connection lets the peer's seesClose() return and frees assoc for the next
        // case.
        ASC_disposeAssociation(&assoc);
    }
}

// Each case breaks one rule and expects its own condition code and text, so that an error cannot
// be taken for a different one.
TEST_F(DimseRawPeerTest, MalformedCommandsAreRefusedWithTheirConditions)
{
    const Bytes echo = echoResponseBytes(7);
    // One byte too many makes the total odd while the elements before it stay intact.
    Bytes oddTotal = echo;
    oddTotal.push_back(0);
    // The second element announces 18 bytes, but only the 10 bytes of the following element come
    // after it. The total of 28 is even, so the parser has to find the fault and not the length
    // check.
    const Bytes truncated = CommandBytes().us(0x0100, 0x8030).header(0x0120, 18).us(0x0800, 0x0101).bytes;
    const Bytes noCommandField = CommandBytes().us(0x0120, 1).us(0x0800, 0x0101).us(0x0900, 0).withGroupLength();
    const Bytes unknownCommand = CommandBytes().us(0x0100, 0x0042).us(0x0110, 1).us(0x0800, 0x0101).withGroupLength();
    // A data set type other than 0x0101 announces a data set, which an echo request must not have.
    const Bytes echoWithData = CommandBytes()
                                   .uid(0x0002, nettest::kVerification)
                                   .us(0x0100, 0x0030)
                                   .us(0x0110, 3)
                                   .us(0x0800, 0x0001)
                                   .withGroupLength();
    // The element is there but has length zero, which is a different case from a missing element.
    const Bytes emptyMessageID =
        CommandBytes().uid(0x0002, nettest::kVerification).us(0x0100, 0x0030).raw(0x0110, {}).us(0x0800, 0x0101)
            .withGroupLength();
    // Never ending: PDVs without the last flag beyond the command bound.
    std::vector<Bytes> endless;
    // Five pieces of 16000 bytes make 80000. Four of them, 64000, still stay under the bound of
    // 65536, so the fifth is the one that crosses it. The header in the first piece announces
    // 400000 bytes, so the element is never complete before that.
    for (int i = 0; i < 5; ++i) {
        Bytes piece = i == 0 ? CommandBytes().us(0x0100, 0x0030).header(0x1005, 400000).bytes : Bytes();
        piece.resize(16000, 0);
        endless.push_back(nettest::pdataPdu({{1, 0x01, piece}}));
    }
    struct Case
    {
        const char* name;
        std::vector<Bytes> pdus;
        ConditionCode code;
        std::string text;
    };
    // The fixture proposes contexts 1 and 3. Changing from one to the other inside a command is
    // therefore an error of its own, apart from the use of context 5, which was never negotiated.
    const std::vector<Case> cases = {
        {"context changes inside the command",
         {nettest::pdataPdu({{1, 0x01, Bytes(echo.begin(), echo.begin() + 10)}}),
          nettest::pdataPdu({{3, 0x03, Bytes(echo.begin() + 10, echo.end())}})},
         DIMSE_ReceiveFailed, "DIMSE: Different PIDs inside Command Set: 1 != 3"},
        {"odd length as a whole", cutIntoPdus(1, true, oddTotal, {5}), DIMSE_ReceiveFailed,
         "DIMSE: Odd Fragment Length: " + std::to_string(oddTotal.size() - 4)},
        {"data where the command belongs", {nettest::pdataPdu({{1, 0x02, echo}})}, DIMSE_ReceiveFailed,
         "DIMSE: Command PDV Expected"},
        {"cut short", cutIntoPdus(1, true, truncated, {}), DIMSE_ReceiveFailed,
         "DIMSE: receiveCommand: cmdSet->read() Failed"},
        {"no command field", cutIntoPdus(1, true, noCommandField, {}), DIMSE_ParseFailed,
         "DIMSE_parseCmdObject: Missing CommandField"},
        {"unknown command field", cutIntoPdus(1, true, unknownCommand, {}), DIMSE_BadCommandType,
         "DIMSE_parseCmdObject: Invalid Command Message: 0x42"},
        {"echo request announcing data", cutIntoPdus(1, true, echoWithData, {}), DIMSE_BadlyFormedMessage,
         "Invalid Message: DIMSE Badly formed message"},
        {"message ID without value", cutIntoPdus(1, true, emptyMessageID, {}), DIMSE_ParseFailed,
         "DIMSE: Command Parse Failed: Element: (0,110) MessageID"},
        {"context never accepted", cutIntoPdus(5, true, echo, {}), DIMSE_ReceiveFailed,
         "DIMSE Invalid presentation Context ID"},
        {"endless command set", endless, DIMSE_ReceiveFailed,
         "DIMSE: receiveCommand: command set longer than 65536 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(servePdus(nettest::simpleAccept(), c.pdus));
        associate(peer);
        DIMSE_MessageRecord msg = zeroed();
        // Keeps the messages that these failures print out of the test output; the captured text
        // itself is not checked.
        testing::internal::CaptureStderr();
        const ConditionCode cond = receive(&msg);
        testing::internal::GetCapturedStderr();
        // EXPECT and not ASSERT, so that the association is disposed below even when a case fails.
        // Comparing through hex() makes a mismatch readable as condition codes.
        EXPECT_EQ(hex(cond), hex(c.code));
        const std::string texts = conditionTexts();
        EXPECT_NE(texts.find(c.text), std::string::npos) << texts;
        ASC_disposeAssociation(&assoc);
    }
}

// The three ways a peer can leave while a command is awaited. Each is reported through the return
// code of the receive and not as a message.
TEST_F(DimseRawPeerTest, ReleaseAbortAndCloseWhileWaitingForACommand)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> pdus;
        ConditionCode code;
    };
    // Type 0x05 is the release request and 0x07 the abort.
    const std::vector<Case> cases = {
        {"release", {nettest::shortPdu(0x05)}, DIMSE_PeerRequestedRelease},
        {"abort", {nettest::shortPdu(0x07, 0, 2, 0)}, DIMSE_PeerAbortedAssociation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(servePdus(nettest::simpleAccept(), c.pdus));
        associate(peer);
        DIMSE_MessageRecord msg = zeroed();
        EXPECT_EQ(hex(receive(&msg)), hex(c.code));
        // A release request leaves the association standing until it is acknowledged; after an
        // abort there is nothing to answer.
        if (c.code == DIMSE_PeerRequestedRelease) {
            EXPECT_EQ(ASC_acknowledgeReleaseRQ(assoc), ASC_Normal);
        }
        ASC_disposeAssociation(&assoc);
        DropConditions(true);
    }
    // A peer that just closes the connection.
    RawPeer closer([](RawPeer& p) {
        if (!p.readPdu())
            return;
        p.send(nettest::simpleAccept());
        p.closeConnection();
    });
    associate(closer);
    DIMSE_MessageRecord msg = zeroed();
    EXPECT_EQ(hex(receive(&msg)), hex(DIMSE_PeerAbortedAssociation));
}

// The error comment has no place in the message record, so it is handed to the caller in a data
// set of its own.
TEST_F(DimseRawPeerTest, LeftOverCommandElementsBecomeTheStatusDetail)
{
    const Bytes withComment = CommandBytes()
                                  .uid(0x0002, nettest::kVerification)
                                  .us(0x0100, 0x8030)
                                  .us(0x0120, 9)
                                  .us(0x0800, 0x0101)
                                  .us(0x0900, 0xC001)
                                  .text(0x0902, "Out of paper")
                                  .withGroupLength();
    // The same response twice on one association, first in two fragments and then in one, for a
    // call that asks for the detail and one that does not.
    std::vector<Bytes> twice = cutIntoPdus(1, true, withComment, {7});
    twice.push_back(nettest::pdataPdu({{1, 0x03, withComment}}));
    RawPeer peer(servePdus(nettest::simpleAccept(), twice));
    associate(peer);
    DIMSE_MessageRecord msg = zeroed();
    DcmDataset* detail = nullptr;
    ASSERT_EQ(receive(&msg, &detail), DIMSE_Normal) << conditionTexts();
    // The detail belongs to the caller, who has to delete it.
    std::unique_ptr<DcmDataset> owner(detail);
    EXPECT_EQ(msg.msg.CEchoRSP.Status, 0xC001);
    ASSERT_NE(detail, nullptr);
    // Elements that went into the record are no longer here; the comment alone is left.
    EXPECT_EQ(detail->getElementCount(), 1u);
    EXPECT_EQ(textOf(detail, DCM_ErrorComment), "Out of paper");
    // A caller that asks for none gets none (and nothing is kept).
    msg = zeroed();
    // The detail of this second response must not disturb the parsing, although nobody takes it.
    ASSERT_EQ(receive(&msg), DIMSE_Normal) << conditionTexts();
    EXPECT_EQ(msg.msg.CEchoRSP.MessageIDBeingRespondedTo, 9);
    ASC_disposeAssociation(&assoc);
}

TEST_F(DimseRawPeerTest, TheDebugSwitchShowsWhatGoesOutAndComesIn)
{
    // One cut at 10 gives two fragments, which the trace reports as 2 pdv's.
    RawPeer peer(servePdus(nettest::simpleAccept(), cutIntoPdus(1, true, echoResponseBytes(1), {10})));
    associate(peer);
    // The level is global to the process. The results are kept in variables and checked after it
    // is back at 0, so that a failing check cannot leave tracing on for later tests.
    DIMSE_setDebugLevel(1);
    testing::internal::CaptureStdout();
    DIMSE_MessageRecord msg = echoRequest(1);
    const ConditionCode sent = DIMSE_sendMessageObject(assoc, 1, &msg, nullptr, nullptr, nullptr, nullptr);
    const ConditionCode received = receive(&msg);
    const std::string out = testing::internal::GetCapturedStdout();
    DIMSE_setDebugLevel(0);
    EXPECT_EQ(sent, DIMSE_Normal);
    EXPECT_EQ(received, DIMSE_Normal);
    // The line with the byte count is searched in two parts, before and after the number, so the
    // test does not depend on the size.
    for (const char* line : {"DIMSE Command To Send:\n", "DIMSE sendDcmDataset: sending ", "DIMSE receiveCommand\n",
                             "DIMSE receiveCommand: 2 pdv's (", " bytes), presID=1\n", "DIMSE Command Received:\n",
                             "MessageIDBeingRespondedTo"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    ASC_disposeAssociation(&assoc);
}

// The counterpart for data sets: any cut has to give the same content, and the progress callback
// has to follow the fragments.
TEST_F(DimseRawPeerTest, ADataSetCutAnywhereIsReadWhole)
{
    std::unique_ptr<DcmDataset> sample(sampleDataset());
    const Bytes data = encoded(sample.get(), TS_LittleEndianImplicit);
    // The third case below cuts off 2013 bytes in all (1 + 2 + 3 + 4 + 999 + 1001 + 3), so the
    // data set must be longer to leave a rest.
    ASSERT_GT(data.size(), 5000u);
    struct Case
    {
        const char* name;
        std::vector<size_t> cuts;
    };
    // As many pieces of seven as fit; 5000 bytes would give 714 pieces and leave 2 bytes over.
    std::vector<size_t> sevens(data.size() / 7, 7);
    const std::vector<Case> cases = {{"whole", {}}, {"sevens", sevens}, {"odd and even", {1, 2, 3, 4, 999, 1001, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(servePdus(nettest::simpleAccept(), cutIntoPdus(1, false, data, c.cuts)));
        associate(peer);
        DcmDataset* received = nullptr;
        Uint8 id = 0;
        unsigned long calls = 0;
        unsigned long lastTotal = 0;
        // The callback is a plain function pointer and cannot capture anything, so its state
        // travels through the context pointer.
        struct Progress
        {
            unsigned long* calls;
            unsigned long* total;
        } progress = {&calls, &lastTotal};
        // The byte count passed in is the running total, so it replaces the stored value and is
        // not added to it.
        auto onProgress = [](void* context, unsigned long bytes) {
            Progress* p = static_cast<Progress*>(context);
            ++*p->calls;
            *p->total = bytes;
        };
        ASSERT_EQ(DIMSE_receiveDataSetInMemory(assoc, DIMSE_WaitBlocking, 0, &id, &received, onProgress, &progress),
                  DIMSE_Normal)
            << conditionTexts();
        std::unique_ptr<DcmDataset> owner(received);
        EXPECT_EQ(id, 1);
        // Compares the content and not the pointers or the fragment layout.
        EXPECT_EQ(digest(received), digest(sample.get()));
        // One call for each PDV: a data set in one piece gives 1, otherwise there are as many
        // calls as PDUs were cut.
        EXPECT_EQ(calls, c.cuts.empty() ? 1u : cutIntoPdus(1, false, data, c.cuts).size());
        EXPECT_EQ(lastTotal, data.size());
        ASC_disposeAssociation(&assoc);
    }
}

// Besides the right condition, a failed receive has to leave the caller's variables in a defined
// state.
TEST_F(DimseRawPeerTest, MalformedDataSetsAreRefused)
{
    std::unique_ptr<DcmDataset> sample(sampleDataset(1000));
    const Bytes data = encoded(sample.get(), TS_LittleEndianImplicit);
    // Ten bytes less keep the length even, so this case is found as an incomplete data set and not
    // as an odd one.
    const Bytes cut(data.begin(), data.end() - 10);
    std::vector<Bytes> tooLong;
    // 300 pieces of 16000 bytes make 4800000. The bound of 4194304 is crossed by the 263rd,
    // because 262 pieces make 4192000. None of them has the last flag, so nothing else would end
    // the data set.
    for (int i = 0; i < 300; ++i)
        tooLong.push_back(nettest::pdataPdu({{1, 0x00, Bytes(16000, 0)}}));
    struct Case
    {
        const char* name;
        std::vector<Bytes> pdus;
        ConditionCode code;
        std::string text;
    };
    // Control value 0x00 is a data fragment and 0x02 the last one. A command in place of data has
    // its own code, DIMSE_UnexpectedPDVType, whereas data in place of a command is reported as
    // DIMSE_ReceiveFailed.
    const std::vector<Case> cases = {
        {"a command where data belong", cutIntoPdus(1, true, echoResponseBytes(1), {}), DIMSE_UnexpectedPDVType,
         "DIMSE Unexpected PDV type"},
        {"context changes inside the data set",
         {nettest::pdataPdu({{1, 0x00, Bytes(data.begin(), data.begin() + 20)}}),
          nettest::pdataPdu({{3, 0x02, Bytes(data.begin() + 20, data.end())}})},
         DIMSE_ReceiveFailed, "DIMSE: Different PIDs inside Data Set: 1 != 3"},
        {"cut short", cutIntoPdus(1, false, cut, {100}), DIMSE_ReceiveFailed, "DIMSE Failed to receive message"},
        {"odd length", cutIntoPdus(1, false, Bytes(data.begin(), data.end() - 1), {}), DIMSE_ReceiveFailed,
         "DIMSE: Odd Fragment Length"},
        {"beyond the bound", tooLong, DIMSE_ReceiveFailed,
         "DIMSE_receiveDataSetInMemory: data set longer than 4194304 bytes"},
        {"context never accepted", cutIntoPdus(7, false, data, {}), DIMSE_ReceiveFailed,
         "DIMSE Invalid presentation Context ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(servePdus(nettest::simpleAccept(), c.pdus));
        associate(peer);
        DcmDataset* received = nullptr;
        // A value that no context here has; finding it unchanged shows that the ID is written on
        // success only.
        Uint8 id = 99;
        testing::internal::CaptureStderr();
        const ConditionCode cond = DIMSE_receiveDataSetInMemory(assoc, DIMSE_WaitBlocking, 0, &id, &received, nullptr,
                                                                nullptr);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(hex(cond), hex(c.code));
        EXPECT_EQ(received, nullptr) << "nothing is handed out on failure";
        EXPECT_EQ(id, 99);
        const std::string texts = conditionTexts();
        EXPECT_NE(texts.find(c.text), std::string::npos) << texts;
        ASC_disposeAssociation(&assoc);
    }
}

// In non-blocking mode the timeout limits the wait for the start of a command. Once a command has
// begun, its rest is awaited even with a timeout of 0.
TEST_F(DimseRawPeerTest, NonBlockingWaits)
{
    const Bytes echo = echoResponseBytes(1);
    // Two whole commands in one P-DATA-TF, then one cut over two PDUs that
    // arrive apart.
    const Bytes both = nettest::pdataPdu({{1, 0x03, echo}, {1, 0x03, echoResponseBytes(2)}});
    const std::vector<Bytes> split = cutIntoPdus(1, true, echoResponseBytes(3), {11});
    // Counted from the accept, the two whole commands come after 1 s, the first part of the third
    // after 1.6 s and its rest after 2.3 s.
    RawPeer peer([&](RawPeer& p) {
        if (!p.readPdu())
            return;
        p.send(nettest::simpleAccept());
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        p.send(both);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        p.send(split[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        p.send(split[1]);
        p.seesClose();
    });
    associate(peer);
    DIMSE_MessageRecord msg = zeroed();

    // Nothing yet: at once, with nothing read.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(hex(receive(&msg, nullptr, DIMSE_WaitNonBlocking, 0)), hex(DIMSE_NoDataAvailable));
    // The first data come after 1000 ms, so returning within 800 ms shows that the call did not
    // wait for them.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
    // The whole text is compared, so there must be exactly this one condition.
    EXPECT_EQ(conditionTexts(), "DIMSE No data available (timout in non-blocking mode)");

    // Up to 5 seconds are allowed for the command that is due after about one.
    ASSERT_EQ(receive(&msg, nullptr, DIMSE_WaitNonBlocking, 5), DIMSE_Normal) << conditionTexts();
    EXPECT_EQ(msg.msg.CEchoRSP.MessageIDBeingRespondedTo, 1);
    // The second command arrived with the first, and nothing more is on
    // the connection for now: it is handed out all the same.
    ASSERT_EQ(receive(&msg, nullptr, DIMSE_WaitNonBlocking, 0), DIMSE_Normal) << conditionTexts();
    EXPECT_EQ(msg.msg.CEchoRSP.MessageIDBeingRespondedTo, 2);
    // The third began already; its rest comes 0.7 s later and is awaited.
    ASSERT_TRUE(ASC_isDataPending(assoc, 5));
    ASSERT_EQ(receive(&msg, nullptr, DIMSE_WaitNonBlocking, 0), DIMSE_Normal) << conditionTexts();
    EXPECT_EQ(msg.msg.CEchoRSP.MessageIDBeingRespondedTo, 3);
    ASC_disposeAssociation(&assoc);
}

// A peer's TCP segments may end anywhere, also inside the six bytes of a
// PDU head: once the head has begun, a non-blocking receive awaits its rest
// as it awaits the rest of a body, rather than breaking the connection off.
TEST_F(DimseRawPeerTest, APduHeadCutApartIsAwaitedInANonBlockingReceive)
{
    const Bytes whole = nettest::pdataPdu({{1, 0x03, echoResponseBytes(4)}});
    // The head is one byte of type, one reserved byte and four of length. The cuts fall after the
    // type, after the first length byte and before the last one.
    for (size_t cut : {1u, 3u, 5u}) {
        SCOPED_TRACE(cut);
        const Bytes first(whole.begin(), whole.begin() + long(cut));
        const Bytes rest(whole.begin() + long(cut), whole.end());
        // The parts are captured by reference, which works because they are declared before the
        // peer and so outlive it.
        RawPeer peer([&](RawPeer& p) {
            if (!p.readPdu())
                return;
            p.send(nettest::simpleAccept());
            p.send(first);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            p.send(rest);
            p.seesClose();
        });
        associate(peer);
        // Already true with the first bytes of the head, well before a whole PDU is there.
        ASSERT_TRUE(ASC_isDataPending(assoc, 5));
        DIMSE_MessageRecord msg = zeroed();
        ASSERT_EQ(hex(receive(&msg, nullptr, DIMSE_WaitNonBlocking, 0)), hex(DIMSE_Normal)) << conditionTexts();
        EXPECT_EQ(msg.msg.CEchoRSP.MessageIDBeingRespondedTo, 4);
        ASC_disposeAssociation(&assoc);
        DropConditions(true);
    }
}

// Reads the stream back as the peer got it: small even pieces, the command before the data, and
// the last flag exactly at the end of each.
TEST_F(DimseRawPeerTest, WhatIsSentIsCutIntoPdvsOfTheSendLength)
{
    // Two last flags end the recording, one for the command and one for the data set.
    RawPeer peer(collect(nettest::simpleAccept(), 2));
    associate(peer);
    // Set by hand after negotiation, so that even a small message needs many PDVs.
    assoc->pdvSendLength = 100;
    std::unique_ptr<DcmDataset> data(sampleDataset(1001));
    DIMSE_MessageRecord msg = zeroed();
    msg.CommandField = DIMSE_CmdNSetRQ;
    msg.msg.NSetRQ.MessageID = 5;
    std::strcpy(msg.msg.NSetRQ.RequestedSOPClassUID, "1.2.840.10008.5.1.1.4");
    // This UID of 50 characters takes the command set beyond 100 bytes, so the command has to be
    // cut as well.
    std::strcpy(msg.msg.NSetRQ.RequestedSOPInstanceUID, "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20");
    msg.msg.NSetRQ.DataSetType = DIMSE_DataSetPresent;
    ASSERT_EQ(DIMSE_sendMessageObject(assoc, 1, &msg, nullptr, data.get(), nullptr, nullptr), DIMSE_Normal)
        << conditionTexts();
    // Waits until the peer has seen everything; its recording is read after that.
    peer.join();

    const std::vector<Pdv> pdvs = receivedPdvs(peer);
    ASSERT_GT(pdvs.size(), 10u);
    size_t commands = 0;
    for (size_t i = 0; i < pdvs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(pdvs[i].data.size(), 100u);
        EXPECT_EQ(pdvs[i].id, 1);
        // Pieces of odd length would be allowed on reading, as other tests show, but the library
        // itself sends even ones here.
        EXPECT_EQ(pdvs[i].data.size() % 2, 0u);
        if (pdvs[i].command)
            ++commands;
        // A fragment is the last of its kind when the list ends or when the next one is of the
        // other kind. The flag must be set there and nowhere else.
        const bool lastOfItsKind = i + 1 == pdvs.size() || pdvs[i + 1].command != pdvs[i].command;
        EXPECT_EQ(pdvs[i].last, lastOfItsKind);
    }
    EXPECT_GE(commands, 2u);
    EXPECT_TRUE(pdvs.front().command) << "the command goes first";

    // The command set carries its true group length, and the data set is
    // exactly what the data model writes.
    const Bytes command = join(pdvs, true);
    // The group length element takes the first 12 bytes: 4 of tag, 4 of length and 4 of value, the
    // value at 8 to 11 with the low byte first. It counts what follows the element, hence the size
    // less 12.
    ASSERT_GE(command.size(), 12u);
    const Uint32 groupLength = Uint32(command[8]) | Uint32(command[9]) << 8 | Uint32(command[10]) << 16 |
                               Uint32(command[11]) << 24;
    EXPECT_EQ(groupLength, command.size() - 12);
    EXPECT_EQ(join(pdvs, false), encoded(data.get(), TS_LittleEndianImplicit));
}

// The sending side of the status detail: the caller's extra elements are merged into the command
// set and counted in its group length.
TEST_F(DimseRawPeerTest, StatusDetailGoesIntoTheCommandSet)
{
    RawPeer peer(collect(nettest::simpleAccept(), 1));
    associate(peer);
    DIMSE_MessageRecord msg = zeroed();
    msg.CommandField = DIMSE_CmdCEchoRSP;
    msg.msg.CEchoRSP.MessageIDBeingRespondedTo = 4;
    msg.msg.CEchoRSP.Status = 0x0122;
    msg.msg.CEchoRSP.DataSetType = DIMSE_DataSetNotPresent;
    DcmDataset detail;
    putText(&detail, DCM_ErrorComment, "Refused by policy");
    ASSERT_EQ(DIMSE_sendMessageObject(assoc, 1, &msg, &detail, nullptr, nullptr, nullptr), DIMSE_Normal);
    // The send empties the caller's data set, so the same detail cannot be sent a second time.
    EXPECT_EQ(detail.getElementCount(), 0u) << "moved, not copied";
    peer.join();
    const std::vector<Pdv> pdvs = receivedPdvs(peer);
    ASSERT_EQ(pdvs.size(), 1u);
    // The record's SOP class UID was left empty, and an empty optional field is not written: the
    // expected bytes have no element 0x0002.
    const Bytes expected = CommandBytes()
                               .us(0x0100, 0x8030)
                               .us(0x0120, 4)
                               .us(0x0800, 0x0101)
                               .us(0x0900, 0x0122)
                               .text(0x0902, "Refused by policy")
                               .withGroupLength();
    EXPECT_EQ(pdvs[0].data, expected);
}

// The command has promised a data set, so the receiver waits for a data fragment with the last
// flag. An empty data set must still send that one fragment, with no bytes in it.
TEST_F(DimseRawPeerTest, AnEmptyDataSetStillEndsTheMessage)
{
    RawPeer peer(collect(nettest::simpleAccept(), 2));
    associate(peer);
    DcmDataset empty;
    DIMSE_MessageRecord msg = zeroed();
    msg.CommandField = DIMSE_CmdNSetRQ;
    msg.msg.NSetRQ.MessageID = 6;
    std::strcpy(msg.msg.NSetRQ.RequestedSOPClassUID, "1.2.840.10008.5.1.1.4");
    std::strcpy(msg.msg.NSetRQ.RequestedSOPInstanceUID, "1.2.3");
    msg.msg.NSetRQ.DataSetType = DIMSE_DataSetPresent;
    ASSERT_EQ(DIMSE_sendMessageObject(assoc, 1, &msg, nullptr, &empty, nullptr, nullptr), DIMSE_Normal);
    peer.join();
    const std::vector<Pdv> pdvs = receivedPdvs(peer);
    ASSERT_EQ(pdvs.size(), 2u);
    EXPECT_FALSE(pdvs[1].command);
    EXPECT_TRUE(pdvs[1].last);
    EXPECT_TRUE(pdvs[1].data.empty());
}

// A message that cannot be completed has to be refused before its first byte goes out; a command
// without its promised data would leave the peer waiting.
TEST_F(DimseRawPeerTest, RefusedSendsSendNothing)
{
    // The directory does not exist, so opening the file fails.
    const std::string missingFile = std::string(PROJECT_BINARY_DIR) + "/no-such-dir/none.dcm";
    struct Case
    {
        const char* name;
        std::function<void(DIMSE_MessageRecord&)> fill;
        Uint8 context;
        bool withFile;
        ConditionCode code;
        std::string warning;
    };
    auto echo = [](DIMSE_MessageRecord& m) { m = echoRequest(1); };
    auto find = [](DIMSE_MessageRecord& m) { m = findRequest(2); };
    // Each case fails at another check: the record itself, the context, the command type, and the
    // source of the data. The find request announces a data set, so sending it with neither an
    // object nor a readable file is an error.
    const std::vector<Case> cases = {
        {"echo announcing data", [](DIMSE_MessageRecord& m) {
             m = echoRequest(1);
             m.msg.CEchoRQ.DataSetType = DIMSE_DataSetPresent;
         }, 1, false, DIMSE_BadlyFormedMessage, "): CEchoRQ: DataSetType != NULL\n"},
        {"context not accepted", echo, 5, false, DIMSE_InvalidPresentationContextID, ""},
        {"unknown command", [](DIMSE_MessageRecord& m) { m.CommandField = static_cast<DIMSE_CommandKind>(0x7777); },
         1, false, DIMSE_BadCommandType, ""},
        {"no data set", find, 3, false, DIMSE_SendFailed,
         "): sendMessage: no dataset to send\n\n"},
        {"file that cannot be opened", find, 3, true, DIMSE_SendFailed, "sendMessage: cannot open dicom file ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records until 500 ms pass without a PDU, since no number of fragments could mark the end
        // of sending nothing.
        RawPeer peer(collect(acceptWith(nettest::kImplicitLE), 0, 500));
        associate(peer);
        DIMSE_MessageRecord msg = zeroed();
        c.fill(msg);
        testing::internal::CaptureStderr();
        const ConditionCode cond = DIMSE_sendMessage(assoc, c.context, &msg, nullptr, nullptr,
                                                     c.withFile ? missingFile.c_str() : nullptr, nullptr, nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(hex(cond), hex(c.code));
        EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        peer.join();
        // Not even the command may have arrived, although the data set was the part that could not
        // be had.
        EXPECT_TRUE(receivedPdvs(peer).empty());
        EXPECT_FALSE(conditionTexts().empty());
        ASC_disposeAssociation(&assoc);
    }
}

// DIMSE_sendMessage can take the data from a file by name. The file is written in explicit VR
// while the context has implicit VR, so the data set has to be converted.
TEST_F(DimseRawPeerTest, ADataSetIsSentFromAFile)
{
    const std::string name = std::string(PROJECT_BINARY_DIR) + "/dimse-message-test.dcm";
    {
        // The scope ends the output stream, and with it the writing of the file, before the send
        // reads it.
        DcmFileFormat file;
        DcmDataset* ds = file.getDataset();
        putText(ds, DCM_SOPClassUID, nettest::kWorklistFind);
        putText(ds, DCM_SOPInstanceUID, "1.2.3.4.5");
        putText(ds, DCM_PatientsName, "Doe^Jane");
        putText(ds, DCM_PatientID, "ID-12345");
        // An odd length on purpose: the element is padded to 9002 bytes, which is checked after
        // the round trip.
        putBytes(ds, DCM_EncapsulatedDocument, patternBytes(9001));
        DcmFileStream out(name.c_str(), DCM_WriteMode, false);
        file.beginTransfer();
        ASSERT_EQ(file.write(out, TS_LittleEndianExplicit, LEN_Explicit), DC_Normal);
        file.endTransfer();
    }
    RawPeer peer(collect(acceptWith(nettest::kImplicitLE), 2));
    associate(peer);
    DIMSE_MessageRecord msg = findRequest(8);
    // No data set object is passed, so the file name is the source.
    ASSERT_EQ(DIMSE_sendMessage(assoc, 3, &msg, nullptr, nullptr, name.c_str(), nullptr, nullptr), DIMSE_Normal)
        << conditionTexts();
    peer.join();
    // Converted to the context's implicit VR little endian on the way.
    DcmDataset back;
    // Has to stay alive until the read is done, as the stream is attached to this buffer.
    Bytes data = join(receivedPdvs(peer), false);
    DcmMemoryStream in(DCM_ReadMode);
    back.beginTransfer();
    in.attachBuffer(data.data(), static_cast<Uint32>(data.size()));
    // Tells the stream that no further buffer follows, so that the read can finish.
    in.markEndOfData();
    ASSERT_EQ(back.read(in, TS_LittleEndianImplicit, GL_NoChange, 0xFFFFFFFF), DC_Normal);
    back.endTransfer();
    EXPECT_EQ(textOf(&back, DCM_PatientsName), "Doe^Jane");
    EXPECT_EQ(textOf(&back, DCM_SOPInstanceUID), "1.2.3.4.5");
    // Removing the element takes it out of the data set and makes the test its owner, so it is
    // deleted below.
    DcmElement* binary = back.remove(DCM_EncapsulatedDocument);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->getLength(), 9002u);
    delete binary;
    std::remove(name.c_str());
}

// The association itself is still set up when the peer accepts with an unknown syntax. The error
// appears with the first message on the context, in either direction.
TEST_F(DimseRawPeerTest, AContextOfAnUnknownTransferSyntaxCannotCarryMessages)
{
    const Bytes echo = echoResponseBytes(1);
    RawPeer peer(servePdus(acceptWith("1.2.3.4.99"), cutIntoPdus(1, true, echo, {})));
    associate(peer);
    DIMSE_MessageRecord msg = echoRequest(1);
    EXPECT_EQ(hex(DIMSE_sendMessageObject(assoc, 1, &msg, nullptr, nullptr, nullptr, nullptr)),
              hex(DIMSE_ReceiveFailed));
    EXPECT_NE(conditionTexts().find("DIMSE Unsupported transfer syntax: 1.2.3.4.99"), std::string::npos);
    EXPECT_EQ(hex(receive(&msg)), hex(DIMSE_ReceiveFailed));
    EXPECT_NE(conditionTexts().find("DIMSE Unsupported transfer syntax: 1.2.3.4.99"), std::string::npos);
    ASC_disposeAssociation(&assoc);
}

// ---- our requestor and acceptor, in two processes

class DimseLoopbackTest : public ::testing::Test
{
protected:
    // Port 0 lets the system choose a free port, which is then read back from the listening
    // network for the requestor to connect to.
    void SetUp() override
    {
        DropConditions(true);
        ASSERT_EQ(ASC_initializeNetwork(ASC_EntityBoth, 0, 10, &network), ASC_Normal);
        port = nettest::listeningPort(network);
    }
    void TearDown() override
    {
        ASC_disposeAssociation(&assoc);
        EXPECT_EQ(ASC_disposeNetwork(&network), ASC_Normal);
        DropConditions(true);
    }

    ASC_NetworkHandle* network = nullptr;
    ASC_AssociationHandle* assoc = nullptr;
    int port = 0;
};

// The PDVs that a data set of length bytes becomes: message exchange cuts
// it into pieces of sendLength, the upper layer each piece to the peer's
// maximum.
unsigned long expectedPdvs(unsigned long length, unsigned long sendLength, unsigned long peerMax)
{
    // Twelve bytes of the maximum go to the heads of the PDU and the PDV, six each, so peerMax has
    // to be 0 or at least 13. With peerMax 19 a piece holds 7 bytes.
    const unsigned long piece = (peerMax == 0 ? 131072ul : peerMax) - 12;
    // Rounded up: 30 bytes in pieces of 7 need 5 PDVs.
    const unsigned long perFull = (sendLength + piece - 1) / piece;
    const unsigned long rest = length % sendLength;
    // Full pieces first, then the remainder. A length of 100 with sendLength 30 and peerMax 19
    // gives 3 * 5 + 2 = 17.
    return (length / sendLength) * perFull + (rest + piece - 1) / piece;
}

// Progress state for DIMSE_receiveDataSetInMemory. The callback is static because a plain function
// pointer is needed; the object comes back through the context.
struct Counter
{
    unsigned long calls = 0;
    unsigned long bytes = 0;
    static void count(void* context, unsigned long total)
    {
        Counter* c = static_cast<Counter*>(context);
        ++c->calls;
        // The total is already cumulative, so it is assigned.
        c->bytes = total;
    }
};

TEST_F(DimseLoopbackTest, CommandsAndDataSetsCrossAnyPdvLength)
{
    struct Case
    {
        Uint32 peerMax;     // the maximum PDU the sender's upper layer cuts to
        Sint32 sendLength;  // 0: what negotiation gives for peerMax
    };
    // With 13, 14, 15 and 17 a PDV holds 1, 2, 3 and 5 bytes. The cases with 12 and 22 make the
    // message exchange do the fine cutting, and {19, 30} makes both layers cut.
    const Case cases[] = {{0, 0}, {13, 0}, {14, 0}, {15, 0}, {17, 0}, {4096, 0}, {16384, 12}, {16384, 22},
                          {19, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE("peer max " + std::to_string(c.peerMax) + ", send length " + std::to_string(c.sendLength));
        // Local copies, so that the lambda does not have to capture the fixture.
        const int acceptorPort = port;
        ASC_NetworkHandle* net = network;
        // The sender runs in a forked process, where a failing test macro would not reach this
        // one. It therefore notes every result as text for the parent to check.
        ForkedPeer sender([net, acceptorPort, c](Report& r) {
            ASC_AssociationHandle* a = nullptr;
            r["request"] = hex(requestOwn(net, acceptorPort, &a));
            if (a == nullptr)
                return;
            // As negotiation would have made them for a peer announcing
            // peerMax (with the send buffer to match).
            a->dulAssociation->peerMaxPDU = c.peerMax;
            a->pdvSendLength = c.sendLength > 0 ? c.sendLength : ASC_computePdvSendLength(c.peerMax);
            // The buffer has to be as long as the send length just set. It is replaced with malloc
            // to match the way the old one is released.
            std::free(a->pdvSendBuffer);
            a->pdvSendBuffer = static_cast<Uint8*>(std::malloc(static_cast<size_t>(a->pdvSendLength)));
            r["sendLength"] = std::to_string(a->pdvSendLength);
            std::unique_ptr<DcmDataset> data(sampleDataset());
            DIMSE_MessageRecord msg = findRequest(a->nextMessageID++);
            r["send"] = hex(DIMSE_sendMessageObject(a, 3, &msg, nullptr, data.get(), nullptr, nullptr));
            r["release"] = hex(ASC_requestRelease(a));
            ASC_disposeAssociation(&a);
        });
        ASSERT_TRUE(sender.started());
        // The child waits in its request until the association is accepted here.
        ASSERT_EQ(acceptOwn(network, &assoc), ASC_Normal) << conditionTexts();

        DIMSE_MessageRecord msg = zeroed();
        Uint8 id = 0;
        ASSERT_EQ(DIMSE_receiveCommand(assoc, DIMSE_WaitBlocking, 0, &id, &msg, nullptr), DIMSE_Normal)
            << conditionTexts();
        EXPECT_EQ(id, 3);
        EXPECT_EQ(msg.CommandField, DIMSE_CmdCFindRQ);
        // The first ID that a new association gives out is 1.
        EXPECT_EQ(msg.msg.CFindRQ.MessageID, 1);
        EXPECT_STREQ(msg.msg.CFindRQ.AffectedSOPClassUID, nettest::kWorklistFind);
        EXPECT_EQ(msg.msg.CFindRQ.DataSetType, DIMSE_DataSetPresent);
        DcmDataset* data = nullptr;
        Counter counter;
        ASSERT_EQ(DIMSE_receiveDataSetInMemory(assoc, DIMSE_WaitBlocking, 0, &id, &data, Counter::count, &counter),
                  DIMSE_Normal)
            << conditionTexts();
        std::unique_ptr<DcmDataset> owner(data);
        std::unique_ptr<DcmDataset> sample(sampleDataset());
        EXPECT_EQ(digest(data), digest(sample.get()));
        // Proposed in implicit VR little endian only.
        EXPECT_EQ(counter.bytes, encoded(sample.get(), TS_LittleEndianImplicit).size());
        // Has to come before finish(): the child waits for the answer to its release request and
        // would not end without it.
        EXPECT_EQ(answerRelease(&assoc), DIMSE_PeerRequestedRelease);

        Report r = sender.finish();
        EXPECT_EQ(r["request"], hex(ASC_Normal));
        EXPECT_EQ(r["send"], hex(DIMSE_Normal));
        EXPECT_EQ(r["release"], hex(ASC_Normal));
        // Pieces of the send length are full but where an element header
        // does not fit any more.
        const unsigned long sendLength = std::stoul(r["sendLength"]);
        // The exact number is known for long pieces. Short ones may go out partly filled, so there
        // are two lower bounds: the whole length cut to the peer's maximum, and the length divided
        // by the send length, rounded up. For 100 bytes and a send length of 12 the second gives
        // 9.
        if (sendLength >= 1024)
            EXPECT_EQ(counter.calls, expectedPdvs(counter.bytes, sendLength, c.peerMax));
        else
            EXPECT_GE(counter.calls, std::max(expectedPdvs(counter.bytes, counter.bytes, c.peerMax),
                                              (counter.bytes + sendLength - 1) / sendLength));
        DropConditions(true);
    }
}

// The other direction: here the accepting side sends a response with data and the forked requestor
// receives it.
TEST_F(DimseLoopbackTest, TheAcceptorSendsInTinyPdvsToo)
{
    for (Uint32 peerMax : {13u, 15u}) {
        SCOPED_TRACE(peerMax);
        const int acceptorPort = port;
        ASC_NetworkHandle* net = network;
        ForkedPeer receiver([net, acceptorPort](Report& r) {
            ASC_AssociationHandle* a = nullptr;
            // Proposes explicit VR little endian, so the data set crosses in the other encoding
            // than in the test before.
            r["request"] = hex(requestOwn(net, acceptorPort, &a, nettest::kExplicitLE));
            if (a == nullptr)
                return;
            DIMSE_MessageRecord msg = zeroed();
            Uint8 id = 0;
            r["command"] = hex(DIMSE_receiveCommand(a, DIMSE_WaitBlocking, 0, &id, &msg, nullptr));
            r["status"] = std::to_string(msg.msg.CFindRSP.Status);
            DcmDataset* data = nullptr;
            r["data"] = hex(DIMSE_receiveDataSetInMemory(a, DIMSE_WaitBlocking, 0, &id, &data, nullptr, nullptr));
            // The data set cannot leave the child process, so a digest of it is compared instead.
            r["digest"] = digest(data);
            delete data;
            r["release"] = hex(ASC_requestRelease(a));
            ASC_disposeAssociation(&a);
        });
        ASSERT_TRUE(receiver.started());
        ASSERT_EQ(acceptOwn(network, &assoc), ASC_Normal) << conditionTexts();
        // The send length stays as negotiated, so the cutting into 1 or 3 bytes (peer maximum less
        // 12) is left to the upper layer alone.
        assoc->dulAssociation->peerMaxPDU = peerMax;
        std::unique_ptr<DcmDataset> data(sampleDataset(777));
        DIMSE_MessageRecord msg = zeroed();
        msg.CommandField = DIMSE_CmdCFindRSP;
        msg.msg.CFindRSP.MessageIDBeingRespondedTo = 1;
        // 0xFF00 is the pending status, which comes with a data set for each match.
        msg.msg.CFindRSP.Status = 0xFF00;
        msg.msg.CFindRSP.DataSetType = DIMSE_DataSetPresent;
        // EXPECT lets the test go on to the release after a failure, so that the child gets its
        // answer and can end.
        EXPECT_EQ(DIMSE_sendMessageObject(assoc, 3, &msg, nullptr, data.get(), nullptr, nullptr), DIMSE_Normal);
        EXPECT_EQ(answerRelease(&assoc), DIMSE_PeerRequestedRelease);
        Report r = receiver.finish();
        EXPECT_EQ(r["command"], hex(DIMSE_Normal));
        EXPECT_EQ(r["status"], std::to_string(0xFF00));
        EXPECT_EQ(r["data"], hex(DIMSE_Normal));
        EXPECT_EQ(r["digest"], digest(data.get()));
        EXPECT_EQ(r["release"], hex(ASC_Normal));
        DropConditions(true);
    }
}

} // namespace
