/*
 * Drives the state machine through its table, over loopback connections and over a socket pair,
 * and checks the returned codes, the key's state, socket and timer, the condition stack and the
 * PDUs that went out. In the loopback tests a scripted peer plays the far end while the test calls
 * the service, with a network time-out of 1 second. The peer's PDU list is read after join(), when
 * the script has ended. The acceptor tests need no second thread: they write the peer's bytes
 * first and then run the event that reads them.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "network/DulCondition.h"
#include "network/DulService.h"
#include "network/DulStateMachine.h"
#include "network/DulTransport.h"
#include "tests/network/DulLoopback.h"

namespace {

using namespace nettest;

// Events count from 0 to 18 and states from 1 to 13, which gives 19 * 13 = 247 cells, 124 of them
// with an action. The others exist too, with event and state filled in, while an index outside the
// table gives a null pointer.
TEST(StateTableTest, HoldsTheTransitionsWithTheirNames)
{
    ASSERT_EQ(PRV_InitStateTable(), DUL_Normal);
    int defined = 0;
    for (int e = 0; e < DUL_NUMBER_OF_EVENTS; ++e) {
        for (int s = 1; s <= DUL_NUMBER_OF_STATES; ++s) {
            const PRV_StateTableEntry* entry = PRV_StateTableEntryFor(e, s);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->event, e);
            EXPECT_EQ(entry->state, s);
            if (entry->action != DUL_NO_ACTION) {
                ++defined;
                EXPECT_NE(entry->actionFunction, nullptr);
            }
        }
    }
    EXPECT_EQ(defined, 124);
    EXPECT_EQ(PRV_StateTableEntryFor(19, 1), nullptr);
    EXPECT_EQ(PRV_StateTableEntryFor(0, 0), nullptr);

    struct Case
    {
        int event;
        int state;
        const char* eventName;
        const char* actionName;
        int next;
    };
    // A next state of -1 is left to the action: event 11 in Sta7, a release collision, leads to
    // Sta9 on a requestor network but to Sta10 on one of both roles. 0 belongs to a cell without
    // an action, like event 8 in Sta1.
    const Case cases[] = {
        {5, 2, "A-ASSOCIATE-RQ PDU (on tranport)", "AE 6 Examine Associate Request", -1},
        {5, 5, "A-ASSOCIATE-RQ PDU (on tranport)", "AE 4 Associate Confirmation Reject", 1},
        {17, 7, "ARTIM timer expired (rej/rel)", "AA 2 Close Transport (Read Timeout)", 1},
        {11, 7, "A-RELEASE-RQ PDU (on transport)", "AR 8 Indicate A RELEASE", -1},
        {9, 6, "P-DATA-TF PDU (on transport)", "DT 2 Indicate P DATA PDU Received", 6},
        {16, 13, "Transport connection closed", "AR 5 Stop ARTIM timer", 1},
        {18, 13, "Unrecognized/invalid PDU", "AA 7 State 13 Send Abort", 13},
        {12, 10, "A-RELEASE-RP PDU (on transport)", "AR 10 Confirm Release", 12},
        {8, 1, "P-DATA request primitive", "", 0},
    };
    for (const Case& c : cases) {
        const PRV_StateTableEntry* entry = PRV_StateTableEntryFor(c.event, c.state);
        EXPECT_STREQ(entry->eventName, c.eventName);
        EXPECT_STREQ(entry->actionName, c.actionName);
        EXPECT_EQ(entry->nextState, c.next) << c.event << "/" << c.state;
    }
}

TEST(StateTableTest, EventsOutsideTheTableAreCodingErrors)
{
    PRV_InitStateTable();
    DropConditions(true);
    DUL_NetworkKey network;
    std::memset(&network, 0, sizeof network);
    std::strcpy(network.networkType, DUL_NETWORK_TCP);
    network.initialState = 1;
    network.timeout = 1;
    DUL_AssociationKey* key = nullptr;
    ASSERT_EQ(makeAssociationKey(&network, "", 4096, &key), DUL_Normal);
    struct Case
    {
        int event;
        int state;
        const char* err;
        const char* text;
    };
    // Two kinds of error share one code and one form of condition text, and stderr tells them
    // apart. An index outside the table is reported as a bad event or state; event 8 in Sta1 lies
    // inside it but has no action.
    const Case cases[] = {
        {20, 1, "Bad event: 20\nThis must be a coding error of some kind.\n",
         "DUL Finite State Machine Error, State: 1 Event 20"},
        {-1, 1, "Bad event: -1\nThis must be a coding error of some kind.\n",
         "DUL Finite State Machine Error, State: 1 Event -1"},
        {3, 0, "Bad state: 0\nThis must be a coding error of some kind.\n",
         "DUL Finite State Machine Error, State: 0 Event 3"},
        {3, 14, "Bad state: 14\nThis must be a coding error of some kind.\n",
         "DUL Finite State Machine Error, State: 14 Event 3"},
        {8, 1, "PRV_StateMachine: No action defined, state: 1 event 8\n",
         "DUL Finite State Machine Error, State: 1 Event 8"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        // The errors are found before the network is needed, so its argument can be null.
        EXPECT_EQ(PRV_StateMachine(nullptr, &key, c.event, c.state, nullptr), DUL_StateMachineError);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(topText(), c.text);
    }
    // The state in the calls is an argument of its own: 0 and 14 were passed without being stored
    // in the key, and a refused event makes no transition.
    EXPECT_EQ(key->state, 1);
    destroyAssociationKey(&key);
    DropConditions(true);
}

using StateMachineTest = UpperLayerTest;

TEST_F(StateMachineTest, AcceptedThenReleased)
{
    RawPeer peer(acceptThen([](RawPeer& p) {
        ReceivedPdu rq;
        if (p.readPdu(&rq) && rq.type == 5)
            p.send(shortPdu(6));
        p.seesClose();
    }));
    ASSERT_EQ(request(peer), DUL_Normal);
    // The peer's answer lands in two places: the key takes the state and the peer's maximum, 16384
    // by default in acceptThen(), while the caller's parameters take the titles, names and
    // accepted contexts.
    EXPECT_EQ(association->state, DUL_Sta6);
    EXPECT_EQ(association->established, 1);
    EXPECT_EQ(association->peerMaxPDU, 16384u);
    EXPECT_STREQ(params.p.respondingAPTitle, "CALLED");
    EXPECT_STREQ(params.p.acceptorImplementationClassUID, "1.2.3.4");
    EXPECT_STREQ(params.p.acceptorImplementationVersionName, "PEER_1");
    ASSERT_EQ(NetList_count(&params.p.acceptedPresentationContexts), 1u);

    EXPECT_EQ(DUL_ReleaseAssociation(&association), DUL_ReleaseConfirmed);
    // The release closes the connection but leaves the key to the caller, who still has to drop
    // it; here TearDown() does.
    EXPECT_EQ(association->state, DUL_Sta1);
    EXPECT_EQ(association->socket, -1);
    EXPECT_EQ(ConditionCount(), 0);
    peer.join();
    const std::vector<ReceivedPdu> got = peer.pdus();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, 1);
    EXPECT_EQ(got[1].type, 5);
    EXPECT_EQ(got[1].body, (Bytes{0, 0, 0, 0}));
}

TEST_F(StateMachineTest, RejectionFillsResultSourceReason)
{
    RawPeer peer([](RawPeer& p) {
        p.readPdu();
        p.send(shortPdu(3, 2, 3, 2));
        p.seesClose();
    });
    EXPECT_EQ(request(peer), DUL_AssociationRejected);
    // Unlike a release, a failed request leaves no key to drop. What the peer said is handed over
    // in the parameters.
    EXPECT_EQ(association, nullptr);
    EXPECT_EQ(params.p.result, 2);
    EXPECT_EQ(params.p.source, 3);
    EXPECT_EQ(params.p.reason, 2);
    EXPECT_EQ(topText(), "DUL Association Rejected");
}

TEST_F(StateMachineTest, AnswersInSta5OtherThanAcceptOrReject)
{
    // This request stays within the 128 bytes that are read in this state, so it is refused for
    // its type. The second case exceeds them: 68 fixed bytes, a 4-byte item head and 64 characters
    // make 136.
    const Bytes foreignRequest = pdu(1, associateBody(1, "X", "Y", textItem(0x10, kAppContext)));
    struct Case
    {
        const char* what;
        Bytes answer;
        ConditionCode code;
        const char* text;
        bool abortSent;
    };
    // The oversized answer is a bare head with the length 0x7F000000 = 2130706432, refused without
    // waiting for a body. The item 0x21 that runs past the end declares 0x0100 = 256 bytes and has
    // none behind it.
    const Case cases[] = {
        // The own request is still open: the stray request is noted, not aborted.
        {"A-ASSOCIATE-RQ", foreignRequest, DUL_UnexpectedPDU, "Received unexpected PDU", false},
        {"A-ASSOCIATE-RQ longer than 128", pdu(1, associateBody(1, "X", "Y", textItem(0x10, std::string(64, '1')))),
         DUL_IllegalPDULength, "DUL Illegal PDU Length 136.  Max expected 128 in readPDUContentsTCP", true},
        {"P-DATA-TF", pdataPdu({{1, 3, Bytes{1, 2}}}), DUL_UnexpectedPDU, "Received unexpected PDU", true},
        {"A-RELEASE-RQ", shortPdu(5), DUL_UnexpectedPDU, "Received unexpected PDU", true},
        {"A-ABORT", shortPdu(7, 0, 2, 0), DUL_PeerAbortedAssociation, "Peer aborted Association (or never connected)",
         false},
        {"type 9", pdu(9, Bytes{0, 0, 0, 0}), DUL_UnrecognizedPDUType, "Unrecognized PDU type:  9", true},
        {"oversized A-ASSOCIATE-AC", Bytes{2, 0, 0x7F, 0, 0, 0}, DUL_IllegalPDULength,
         "DUL Illegal PDU Length 2130706432.  Max expected 1048576 in readPDUHead", true},
        {"A-ASSOCIATE-AC whose item runs past its end",
         pdu(2, associateBody(1, "X", "Y", cat({textItem(0x10, kAppContext), Bytes{0x21, 0, 1, 0}}))),
         DUL_IllFormedPDU, "DUL Illegal or ill-formed pdu of type: 02", true},
        {"accepted context with two transfer syntaxes",
         pdu(2, associateBody(1, "X", "Y",
                              cat({textItem(0x10, kAppContext), acContext(1, 0, {kImplicitLE, kExplicitLE}),
                                   userInfo(cat({maxLengthItem(0), textItem(0x52, "1.2")}))}))),
         DUL_IllegalTransferSyntaxCount, "DUL Peer supplied illegal number of transfer syntaxes (2)", true},
    };
    for (const Case& c : cases) {
        DropConditions(true);
        const Bytes answer = c.answer;
        RawPeer peer([answer](RawPeer& p) {
            p.readPdu();
            p.send(answer);
            // After an abort the peer still waits for the close; without one, this read already
            // ends at the close. The script finishes either way.
            if (p.readPdu(nullptr, 3000))
                p.seesClose(3000);
        });
        EXPECT_EQ(request(peer), c.code) << c.what;
        EXPECT_EQ(association, nullptr) << c.what;
        EXPECT_EQ(topText(), c.text) << c.what;
        peer.join();
        const std::vector<ReceivedPdu> got = peer.pdus();
        // Source 2 is the service provider. The reason is 2 in each case that aborts, even for the
        // unknown type.
        const bool aborted = got.size() == 2 && got[1].type == 7 && got[1].body == (Bytes{0, 0, 2, 2});
        EXPECT_EQ(aborted, c.abortSent) << c.what;
        EXPECT_LE(got.size(), 2u) << c.what;
    }
}

TEST_F(StateMachineTest, ReleaseWithoutAnswerTimesOut)
{
    RawPeer peer(acceptThen([](RawPeer& p) {
        p.readPdu();
        // The peer holds the connection longer than the release may take, so the end comes from
        // our time-out and not from its close.
        p.seesClose(5000);
    }));
    ASSERT_EQ(request(peer), DUL_Normal);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DUL_ReleaseAssociation(&association), DUL_ReadTimeout);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 0.8);
    EXPECT_LT(seconds, 4.0);
    // A timed out release is over for good: state and socket are the same as after a confirmed
    // one, and only the code and the condition tell the difference.
    EXPECT_EQ(association->state, DUL_Sta1);
    EXPECT_EQ(association->socket, -1);
    EXPECT_EQ(topText(), "DUL network read timeout");
}

// The PDU types the peer received after its A-ASSOCIATE-RQ.
std::vector<int> typesAfterRequest(RawPeer& peer)
{
    std::vector<int> types;
    const std::vector<ReceivedPdu> got = peer.pdus();
    for (size_t i = 1; i < got.size(); ++i)
        types.push_back(got[i].type);
    return types;
}

// A release collision on a requestor network: the peer's A-RELEASE-RQ is
// answered at once (Sta9, Sta11) and the peer's A-RELEASE-RP then confirms
// the own request.  A peer that never sends it is given up with an abort
// within the network time-out.
TEST_F(StateMachineTest, ReleaseCollisionOnRequestorNetwork)
{
    for (const bool peerAnswers : {true, false}) {
        SCOPED_TRACE(peerAnswers ? "answered" : "never answered");
        DropConditions(true);
        RawPeer peer(acceptThen([peerAnswers](RawPeer& p) {
            p.send(shortPdu(5));
            ReceivedPdu rq, rp;
            // The peer's own request is already sent, so it must see our request and then our
            // answer, and that before it has sent any A-RELEASE-RP.
            if (!p.readPdu(&rq) || rq.type != 5 || !p.readPdu(&rp) || rp.type != 6)
                return;
            if (peerAnswers)
                p.send(shortPdu(6));
            else
                p.readPdu(nullptr, 5000);
            p.seesClose(5000);
        }));
        ASSERT_EQ(request(peer), DUL_Normal);
        // The peer's request is on its way before ours goes out.
        ASSERT_TRUE(socketReadable(association->socket, 5));
        const auto start = std::chrono::steady_clock::now();
        const ConditionCode cond = DUL_ReleaseAssociation(&association);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 4.0);
        if (peerAnswers) {
            EXPECT_EQ(cond, DUL_ReleaseConfirmed);
            EXPECT_EQ(association->state, DUL_Sta1);
            EXPECT_EQ(ConditionCount(), 0) << topText();
        } else {
            EXPECT_EQ(cond, DUL_ReadTimeout);
            EXPECT_EQ(topText(), "DUL network read timeout");
        }
        DUL_DropAssociation(&association);
        peer.join();
        // Both runs send our A-RELEASE-RQ and A-RELEASE-RP; the 7 is the A-ABORT that ends the
        // wait for the silent peer.
        const std::vector<int> expected =
            peerAnswers ? std::vector<int>{5, 6} : std::vector<int>{5, 6, 7};
        EXPECT_EQ(typesAfterRequest(peer), expected);
    }
}

// Data that the peer sends after its last answer, or after our
// A-RELEASE-RQ and before its A-RELEASE-RP (an N-EVENT-REPORT of a
// printer), is read and dropped; the A-RELEASE-RP confirms the release.
TEST_F(StateMachineTest, DataAroundTheReleaseIsDroppedAndTheAnswerConfirmsIt)
{
    struct Case
    {
        const char* what;
        Bytes before;  // sent before the release starts, and waiting
        Bytes after;   // sent between our request and the answer
    };
    const Bytes small = pdataPdu({{1, 3, Bytes{7, 7}}});
    // The body has 10000 + 300 bytes of data and 6 more per item, 10312 in all. That is long but
    // still below the 16385 that PeerEventsInSta6 shows as refused.
    const Bytes large = pdataPdu({{1, 2, Bytes(10000, 1)}, {1, 3, Bytes(300, 2)}});
    const Case cases[] = {
        {"waiting before the release", small, Bytes()},
        {"between request and answer", Bytes(), small},
        {"several, long ones too", large, cat({small, large, small})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropConditions(true);
        const Bytes before = c.before;
        const Bytes after = c.after;
        RawPeer peer(acceptThen([before, after](RawPeer& p) {
            if (!before.empty())
                p.send(before);
            ReceivedPdu rq;
            if (!p.readPdu(&rq) || rq.type != 5)
                return;
            // Data and answer leave in one send and may arrive together. Each P-DATA-TF has to be
            // consumed to its last byte, or the rest would be taken for the head of the next PDU.
            p.send(cat({after, shortPdu(6)}));
            p.seesClose(3000);
        }));
        ASSERT_EQ(request(peer), DUL_Normal);
        if (!before.empty()) {
            ASSERT_TRUE(socketReadable(association->socket, 5));
        }
        EXPECT_EQ(DUL_ReleaseAssociation(&association), DUL_ReleaseConfirmed);
        EXPECT_EQ(association->state, DUL_Sta1);
        EXPECT_EQ(association->socket, -1);
        EXPECT_EQ(ConditionCount(), 0) << topText();
        DUL_DropAssociation(&association);
        peer.join();
        EXPECT_EQ(typesAfterRequest(peer), std::vector<int>{5});
    }
}

// A peer that keeps sending data and never answers: the release ends within
// the network time-out (1 second here) as a whole, however often data came,
// and also when the peer floods it so that a PDU is always waiting.
TEST_F(StateMachineTest, ReleaseEndsWithinTheTimeOutWhateverThePeerSends)
{
    struct Case
    {
        const char* what;
        int pdusPerSend;
        int pauseMs;
    };
    const Case cases[] = {
        {"one P-DATA-TF every 200 ms", 1, 200},
        {"P-DATA-TF without a pause", 4096, 0},
    };
    for (const Case& c : cases) {
        DropConditions(true);
        // Written by the test and read by the peer's script, hence atomic. It is declared before
        // the peer because the script keeps a reference to it.
        std::atomic<bool> stop{false};
        RawPeer peer(acceptThen([&stop, c](RawPeer& p) {
            // One P-DATA-TF has 14 bytes here: 6 of head, 4 of item length, 2 for context id and
            // control byte, 2 of data. The flood sends 4096 of them at once, 57344 bytes, to keep
            // the next PDU waiting.
            Bytes burst;
            for (int i = 0; i < c.pdusPerSend; ++i) {
                const Bytes one = pdataPdu({{1, 2, Bytes{1, 2}}});
                burst.insert(burst.end(), one.begin(), one.end());
            }
            // Ends the script after 8 seconds even if the flag is not set.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
            while (!stop && std::chrono::steady_clock::now() < until) {
                p.send(burst);
                std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
            }
        }));
        ASSERT_EQ(request(peer), DUL_Normal) << c.what;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(DUL_ReleaseAssociation(&association), DUL_ReadTimeout) << c.what;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Has to come before join(), which would otherwise last until the script's own 8 seconds
        // are over.
        stop = true;
        EXPECT_GE(seconds, 0.8) << c.what;
        // If each PDU started the wait anew, data every 200 ms would hold the release open for as
        // long as the peer sends, well past this bound.
        EXPECT_LT(seconds, 3.0) << c.what;
        EXPECT_EQ(association->socket, -1) << c.what;
        EXPECT_EQ(topText(), "DUL network read timeout") << c.what;
        DUL_DropAssociation(&association);
        peer.join();
    }
}

TEST_F(StateMachineTest, PeerEventsInSta6)
{
    struct Case
    {
        const char* what;
        Bytes sent;
        bool closeAfter;
        ConditionCode code;
        int state;
        int peerGetsAbort;  // 1 provider abort expected
    };
    // 0x4001 is 16385, one more than 16384, and a bare head is enough to refuse it. The ill-formed
    // PDU declares an item of 9 bytes with 3 left. A second A-ASSOCIATE-AC gives DUL_Normal
    // although it is answered with an abort, so the code alone does not tell that the association
    // is over; the state does.
    const Case cases[] = {
        {"A-RELEASE-RQ", shortPdu(5), false, DUL_PeerRequestedRelease, DUL_Sta8, 0},
        {"A-ABORT", shortPdu(7, 0, 0, 0), false, DUL_PeerAbortedAssociation, DUL_Sta1, 0},
        {"connection closed", Bytes(), true, DUL_PeerAbortedAssociation, DUL_Sta1, 0},
        {"A-ASSOCIATE-AC again", simpleAccept(), false, DUL_Normal, DUL_Sta13, 1},
        {"P-DATA-TF over the own maximum", Bytes{4, 0, 0, 0, 0x40, 0x01}, false, DUL_IllegalPDULength, DUL_Sta13, 1},
        {"P-DATA-TF whose items do not add up", pdu(4, Bytes{0, 0, 0, 9, 1, 2, 3}), false, DUL_IllFormedPDU,
         DUL_Sta13, 1},
        {"unknown PDU type", pdu(0x0A, Bytes{0, 0, 0, 0}), false, DUL_UnrecognizedPDUType, DUL_Sta13, 1},
    };
    for (const Case& c : cases) {
        DropConditions(true);
        const Bytes sent = c.sent;
        const bool closeAfter = c.closeAfter;
        RawPeer peer(acceptThen([sent, closeAfter](RawPeer& p) {
            if (!sent.empty())
                p.send(sent);
            if (closeAfter) {
                p.closeConnection();
                return;
            }
            if (p.readPdu(nullptr, 3000))
                p.seesClose(3000);
        }));
        ASSERT_EQ(request(peer), DUL_Normal) << c.what;
        testing::internal::CaptureStderr();
        EXPECT_EQ(DUL_ReadPDVs(&association, nullptr, 1, 5), c.code) << c.what;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(association->state, c.state) << c.what;
        // In Sta13 the connection is still open and the peer waits for its end, so the drop has to
        // come before join().
        DUL_DropAssociation(&association);
        peer.join();
        const std::vector<ReceivedPdu> got = peer.pdus();
        const bool aborted = got.size() == 2 && got[1].type == 7 && got[1].body == (Bytes{0, 0, 2, 2});
        EXPECT_EQ(aborted, c.peerGetsAbort == 1) << c.what;
    }
}

TEST_F(StateMachineTest, PeerReleaseAnsweredStartsTheTimer)
{
    RawPeer peer(acceptThen([](RawPeer& p) {
        p.send(shortPdu(5));
        p.readPdu();
        p.closeConnection();
    }));
    ASSERT_EQ(request(peer), DUL_Normal);
    ASSERT_EQ(DUL_ReadPDVs(&association, nullptr, 1, 5), DUL_PeerRequestedRelease);
    // The event goes straight to the machine. In Sta8 it sends the A-RELEASE-RP and moves to
    // Sta13, where the peer is expected to close and the timer limits the wait for that.
    EXPECT_EQ(PRV_StateMachine(&network, &association, DUL_EV_ReleaseResponse, association->state, nullptr),
              DUL_Normal);
    EXPECT_EQ(association->state, DUL_Sta13);
    // A start value of 0 means that no timer runs.
    EXPECT_NE(association->timerStart, 0);
    // The peer closes: the timer stops, Sta1.
    EXPECT_EQ(DUL_ReadPDVs(&association, nullptr, 1, 5), DUL_Normal);
    // The close that counts as an abort in Sta6 is the regular end here: event 16 in Sta13 stops
    // the timer, hence DUL_Normal.
    EXPECT_EQ(association->state, DUL_Sta1);
    EXPECT_EQ(association->timerStart, 0);
    peer.join();
    ASSERT_EQ(peer.pdus().size(), 2u);
    EXPECT_EQ(peer.pdus()[1].type, 6);
}

TEST_F(StateMachineTest, AbortDropsWhatFollowsUntilThePeerAborts)
{
    RawPeer peer(acceptThen([](RawPeer& p) {
        p.readPdu();
        p.send(cat({pdataPdu({{1, 2, Bytes(3000, 1)}}), shortPdu(7, 0, 0, 0)}));
        p.seesClose(3000);
    }));
    ASSERT_EQ(request(peer), DUL_Normal);
    // Sends the A-ABORT and takes in the P-DATA-TF that follows, then returns. The peer's A-ABORT
    // is left to the next read, which leads to Sta1.
    EXPECT_EQ(DUL_AbortAssociation(&association), DUL_Normal);
    // The P-DATA-TF was read and dropped whole: the next head is the A-ABORT.
    EXPECT_EQ(association->state, DUL_Sta13);
    EXPECT_EQ(association->headState, DUL_HEAD_NONE);
    EXPECT_EQ(DUL_ReadPDVs(&association, nullptr, 1, 2), DUL_Normal);
    EXPECT_EQ(association->state, DUL_Sta1);
    peer.join();
    ASSERT_EQ(peer.pdus().size(), 2u);
    EXPECT_EQ(peer.pdus()[1].type, 7);
    // Source 0 is the user of the service; the aborts that the machine sends on its own carry 2
    // and 2.
    EXPECT_EQ(peer.pdus()[1].body, (Bytes{0, 0, 0, 0}));
}

TEST_F(StateMachineTest, AbortEndsWhenThePeerClosesOrTheTimerRunsOut)
{
    for (bool peerCloses : {true, false}) {
        DropConditions(true);
        RawPeer peer(acceptThen([peerCloses](RawPeer& p) {
            p.readPdu();
            if (peerCloses)
                p.closeConnection();
            else
                p.seesClose(5000);
        }));
        ASSERT_EQ(request(peer), DUL_Normal);
        const auto start = std::chrono::steady_clock::now();
        // Gives DUL_Normal in both runs: for an abort the end of the timer is no error, as it is
        // for a release.
        EXPECT_EQ(DUL_AbortAssociation(&association), DUL_Normal);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(association->state, DUL_Sta1);
        EXPECT_EQ(association->timerStart, 0);
        // Less than 0.9 seconds shows that the close ended the wait, since the timer is set to a
        // full second.
        if (peerCloses)
            EXPECT_LT(seconds, 0.9);
        else
            EXPECT_GE(seconds, 0.8);
        EXPECT_LT(seconds, 4.0);
        DUL_DropAssociation(&association);
    }
}

TEST_F(StateMachineTest, DataOnlyWhereTheTableAllowsIt)
{
    RawPeer peer(acceptThen([](RawPeer& p) {
        p.readPdu();
        ReceivedPdu rq;
        if (p.readPdu(&rq) && rq.type == 5)
            p.send(shortPdu(6));
        p.seesClose(3000);
    }));
    ASSERT_EQ(request(peer), DUL_Normal);
    Uint8 data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    DUL_PdvRecord pdv = {10, 1, DUL_PdvCommand, 1, data};
    DUL_PdvArray array = {1, &pdv};
    EXPECT_EQ(DUL_WritePDVs(&association, &array), DUL_Normal);
    EXPECT_EQ(DUL_ReleaseAssociation(&association), DUL_ReleaseConfirmed);
    testing::internal::CaptureStderr();
    // The key outlives the release but stands in Sta1, where event 8 has no action. The write is
    // refused and nothing is sent, so the peer's count below stays at 3.
    EXPECT_EQ(DUL_WritePDVs(&association, &array), DUL_StateMachineError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "PRV_StateMachine: No action defined, state: 1 event 8\n");
    peer.join();
    const std::vector<ReceivedPdu> got = peer.pdus();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].type, 4);
    // The item length 12 covers the context id 1, the control byte 3 for a last command fragment,
    // and the 10 data bytes.
    EXPECT_EQ(got[1].body, (Bytes{0, 0, 0, 12, 1, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// Opens a network that both listens and requests. Its SetUp() replaces that of the base without
// calling it, because the process can have only one network open; the inherited TearDown() drops
// it.
class BothRolesTest : public UpperLayerTest
{
protected:
    void SetUp() override
    {
        DropConditions(true);
        int port = 0;
        ASSERT_EQ(DUL_OpenNetwork("NETWORK TCP", "AE BOTH", &port, 1, 2, &network), DUL_Normal);
        EXPECT_GE(network->listenSocket, 0);
    }
};

// On a network of both roles a release collision takes the acceptor's
// states: the peer's A-RELEASE-RP comes first (Sta10, Sta12), then the
// peer's request is answered and the connection left to close (Sta13).
TEST_F(BothRolesTest, ReleaseCollisionGoesToSta10)
{
    RawPeer peer(acceptThen([](RawPeer& p) {
        p.send(shortPdu(5));
        ReceivedPdu rq;
        if (!p.readPdu(&rq) || rq.type != 5)
            return;
        // The peer confirms our request before it has an answer to its own. On a requestor network
        // the order is the reverse: there our A-RELEASE-RP goes out first.
        p.send(shortPdu(6));
        p.readPdu(nullptr, 3000);
        p.seesClose(3000);
    }));
    ASSERT_EQ(request(peer), DUL_Normal);
    ASSERT_TRUE(socketReadable(association->socket, 5));
    EXPECT_EQ(DUL_ReleaseAssociation(&association), DUL_ReleaseConfirmed);
    // The release counts as confirmed while the connection is still open; the key waits in Sta13
    // for a close, and the drop below cuts that short.
    EXPECT_EQ(association->state, DUL_Sta13);
    DUL_DropAssociation(&association);
    peer.join();
    EXPECT_EQ(typesAfterRequest(peer), (std::vector<int>{5, 6}));
}

} // namespace

namespace {

using namespace nettest;

// The acceptor's actions, driven directly on a key over a socket pair (the
// calls that feed them come with the acceptor side).
class AcceptorActionsTest : public ::testing::Test
{
protected:
    // No network is opened here, so the state table and the network's tag, type, role and time-out
    // are set by hand. The key gets one end of the socket pair as its connection, and the test
    // keeps the other as the peer.
    void SetUp() override
    {
        DropConditions(true);
        PRV_InitStateTable();
        std::memset(&network, 0, sizeof network);
        std::strcpy(network.keyTag, DUL_KEY_NETWORK);
        std::strcpy(network.networkType, DUL_NETWORK_TCP);
        network.roleBits = DUL_ROLE_ACCEPTOR;
        network.initialState = 1;
        network.timeout = 2;
        ASSERT_EQ(makeAssociationKey(&network, "", 16384, &key), DUL_Normal);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        key->socket = pair[0];
        peer = pair[1];
        networkKey = &network;
    }
    void TearDown() override
    {
        destroyAssociationKey(&key);
        close(peer);
        DropConditions(true);
    }

    // Runs the event in the state that the key has reached, so that calls in a row walk through
    // the table from Sta1 on.
    ConditionCode run(int event, void* parameter)
    {
        return PRV_StateMachine(&networkKey, &key, event, key->state, parameter);
    }

    // Runs on the same thread as the machine that reads the bytes later, so they have to fit into
    // the socket buffer.
    void peerSends(const Bytes& b) { ASSERT_EQ(write(peer, b.data(), b.size()), static_cast<ssize_t>(b.size())); }

    // A stream may deliver in pieces, so this reads on until n bytes are there. A shorter result
    // means end of stream or an error; while the other end stays open, asking for more than was
    // sent blocks.
    Bytes peerReceives(size_t n)
    {
        Bytes b(n);
        size_t got = 0;
        while (got < n) {
            const ssize_t r = read(peer, b.data() + got, n - got);
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        b.resize(got);
        return b;
    }

    DUL_NetworkKey network;
    DUL_NetworkKey* networkKey = nullptr;
    DUL_AssociationKey* key = nullptr;
    int peer = -1;
};

// Builds a whole A-ASSOCIATE-RQ with one context, a maximum length of 8192 and a role item. Only
// the version varies, so a refused request differs from an accepted one in nothing else.
Bytes requestFromPeer(std::uint16_t version)
{
    Bytes role;
    put16(role, static_cast<std::uint16_t>(std::strlen(kVerification)));
    const Bytes uid = textBytes(kVerification);
    role.insert(role.end(), uid.begin(), uid.end());
    // After the UID come the SCU role, 0, and the SCP role, 1: the peer offers to be the provider
    // only. Decoding turns this into proposedSCRole 2 on the context with that UID.
    role.push_back(0);
    role.push_back(1);
    Bytes context = {1, 0, 0, 0};
    const Bytes a = textItem(0x30, kVerification);
    const Bytes t = textItem(0x40, kImplicitLE);
    context.insert(context.end(), a.begin(), a.end());
    context.insert(context.end(), t.begin(), t.end());
    const Bytes items = cat({textItem(0x10, kAppContext), item(0x20, context),
                             userInfo(cat({maxLengthItem(8192), textItem(0x52, "1.2.3.9"), item(0x54, role)}))});
    return pdu(0x01, associateBody(version, "WORKLIST", "MODALITY", items));
}

TEST_F(AcceptorActionsTest, RequestExaminedThenAnswered)
{
    ASSERT_EQ(run(DUL_EV_TransportConnIndication, nullptr), DUL_Normal);
    EXPECT_EQ(key->state, DUL_Sta2);
    peerSends(requestFromPeer(1));
    TestParams params;
    // The action reads the PDU from the socket and unpacks it into the parameters. The peer's
    // maximum of 8192 is stored in the key as well.
    ASSERT_EQ(run(DUL_EV_AssociateRQPdu, &params.p), DUL_Normal);
    EXPECT_EQ(key->state, DUL_Sta3);
    EXPECT_STREQ(params.p.calledAPTitle, "WORKLIST");
    EXPECT_STREQ(params.p.callingAPTitle, "MODALITY");
    EXPECT_EQ(params.p.peerMaxPDU, 8192u);
    EXPECT_EQ(key->requestorMaxPDU, 8192u);
    EXPECT_STREQ(params.p.requestorImplementationClassUID, "1.2.3.9");
    ASSERT_EQ(NetList_count(&params.p.requestedPresentationContexts), 1u);
    const DUL_PresentationCtx* ctx =
        reinterpret_cast<DUL_PresentationCtx*>(params.p.requestedPresentationContexts->head);
    EXPECT_EQ(ctx->proposedSCRole, 2);

    // The accepted contexts go into the same parameters that hold the request, from which the
    // answer also repeats both titles.
    addContext(&params.p.acceptedPresentationContexts, 1, kVerification, {kImplicitLE}, 0, 0);
    ASSERT_EQ(run(DUL_EV_AssociateResponseAccept, &params.p), DUL_Normal);
    EXPECT_EQ(key->state, DUL_Sta6);
    const Bytes head = peerReceives(6);
    ASSERT_EQ(head.size(), 6u);
    EXPECT_EQ(head[0], 2);
    // Bytes 2 to 5 of the head hold the body length, so exactly one PDU is read and the call does
    // not block.
    const Bytes body = peerReceives(get32(&head[2]));
    const Bytes expected = cat({textItem(0x10, kAppContext), acContext(1, 0, {kImplicitLE}),
                                userInfo(cat({maxLengthItem(16384), textItem(0x52, "1.2.999.0.4401882.3.0.3.4.1"),
                                              textItem(0x55, "TALEN_ORVIK_341")}))});
    EXPECT_EQ(cat({head, body}), pdu(0x02, associateBody(1, "WORKLIST", "MODALITY", expected)));
}

TEST_F(AcceptorActionsTest, UnsupportedProtocolIsRejectedFromSta3)
{
    run(DUL_EV_TransportConnIndication, nullptr);
    // The version field is a set of bits, and 2 lacks bit 0, which stands for version 1.
    peerSends(requestFromPeer(2));
    TestParams params;
    EXPECT_EQ(run(DUL_EV_AssociateRQPdu, &params.p), DUL_UnsupportedPeerProtocol);
    // The state is Sta3 as after a good request: the PDU has been read, and the peer is still owed
    // an answer, which the reject event below gives.
    EXPECT_EQ(key->state, DUL_Sta3);
    DUL_AbortRejectParameters rj = {1, 2, 2};
    ASSERT_EQ(run(DUL_EV_AssociateResponseReject, &rj), DUL_Normal);
    EXPECT_EQ(key->state, DUL_Sta13);
    // Type 3, a reserved byte, the length 4, another reserved byte, then result 1, source 2 and
    // reason 2 from the structure.
    EXPECT_EQ(peerReceives(10), (Bytes{3, 0, 0, 0, 0, 4, 0, 1, 2, 2}));
}

TEST_F(AcceptorActionsTest, DebugSwitchDumpsTheRequest)
{
    run(DUL_EV_TransportConnIndication, nullptr);
    const Bytes rq = requestFromPeer(1);
    peerSends(rq);
    TestParams params;
    // The switch holds beyond this test, so it is turned off again, and the capture ended, before
    // the assertion that could return early.
    PRV_SetStateMachineDebug(1);
    testing::internal::CaptureStdout();
    const ConditionCode cond = run(DUL_EV_AssociateRQPdu, &params.p);
    const std::string out = testing::internal::GetCapturedStdout();
    PRV_SetStateMachineDebug(0);
    ASSERT_EQ(cond, DUL_Normal);
    const std::string first = "PDU Type: Associate Request PDU Length: " + std::to_string(rq.size()) + "\n";
    EXPECT_EQ(out.substr(0, first.size()), first);
    // A row shows 16 bytes. The 32 reserved bytes lie at 42 to 73 of the PDU, behind the 6-byte
    // head, 4 bytes with the version and two titles of 16, so the row from 48 to 63 is all zero.
    EXPECT_NE(out.find("\n  00  00  00  00  00  00  00  00  00  00  00  00  00  00  00  00\n"), std::string::npos);
    // A byte prints as two spaces and two digits, so 20 characters are 5 bytes: the type, a
    // reserved byte and the upper three bytes of the length, which are 0 as the body is shorter
    // than 256.
    EXPECT_EQ(out.substr(first.size(), 20), "  01  00  00  00  00");
}

} // namespace
