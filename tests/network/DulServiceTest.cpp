/*
 * Checks the service calls of the upper layer from the caller's side, by the returned code, the
 * texts on the condition stack and the PDUs that a loopback peer records. The peer follows its
 * script beside the test, while request() connects to it and fills the shared association key.
 * Tests that look at the peer's PDUs first drop the association, so that the script sees the
 * close, then join the peer and only then read the list. The condition stack is shared too, so it
 * is emptied before a test compares it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "network/DulCondition.h"
#include "network/DulService.h"
#include "network/DulStateMachine.h"
#include "tests/network/DulLoopback.h"

namespace {

using namespace nettest;

TEST(OpenNetworkTest, OneNetworkPerProcessAndKnownModesOnly)
{
    DropConditions(true);
    // The non-null start value lets the null check below prove that a failed open clears the
    // caller's pointer.
    DUL_NetworkKey* key = reinterpret_cast<DUL_NetworkKey*>(0x1);
    EXPECT_EQ(DUL_OpenNetwork("NETWORK TCP", "AE PEER", nullptr, 0, 0, &key), DUL_UnrecognizedApplicationEntity);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(topText(), "Unrecognized Application Entity: AE PEER");
    EXPECT_EQ(DUL_OpenNetwork("NETWORK UDP", "AE REQUESTOR", nullptr, 0, 0, &key), DUL_UnsupportedNetworkType);
    EXPECT_EQ(topText(), "Unsupported network type: NETWORK UDP");

    ASSERT_EQ(DUL_OpenNetwork("NETWORK TCP", "AE REQUESTOR", nullptr, 0, 2, &key), DUL_Normal);
    // A time-out argument of 0 is replaced by 100, while the 1000 further down is kept as given.
    EXPECT_EQ(key->timeout, 100);
    EXPECT_EQ(key->roleBits, 2);
    EXPECT_EQ(key->listenSocket, -1);
    DUL_NetworkKey* second = nullptr;
    EXPECT_EQ(DUL_OpenNetwork("NETWORK TCP", "AE REQUESTOR", nullptr, 1000, 2, &second),
              DUL_NetworkAlreadyInitialized);
    EXPECT_EQ(topText(), "Network already initialized");
    EXPECT_EQ(second, nullptr);
    // The drop also ends the hold on the process: the open that was refused above succeeds right
    // after it.
    EXPECT_EQ(DUL_DropNetwork(&key), DUL_Normal);
    EXPECT_EQ(key, nullptr);
    ASSERT_EQ(DUL_OpenNetwork("NETWORK TCP", "AE REQUESTOR", nullptr, 1000, 2, &second), DUL_Normal);
    EXPECT_EQ(second->timeout, 1000);
    EXPECT_EQ(DUL_DropNetwork(&second), DUL_Normal);
    DropConditions(true);
}

TEST(OpenNetworkTest, AcceptorListensAndRefusesToRequest)
{
    DropConditions(true);
    DUL_NetworkKey* key = nullptr;
    int port = 0;
    ASSERT_EQ(DUL_OpenNetwork("NETWORK TCP", "AE ACCEPTOR", &port, 0, 2, &key), DUL_Normal);
    EXPECT_GE(key->listenSocket, 0);
    nettest::TestParams params;
    DUL_AssociationKey* association = nullptr;
    // The refusal follows from the role of the network alone: no peer is running and no address
    // has been set, yet the code is not a connection failure.
    EXPECT_EQ(DUL_RequestAssociation(&key, &params.p, &association), DUL_RequestByAcceptor);
    EXPECT_EQ(topText(), "Attempt to request by acceptor");
    EXPECT_EQ(association, nullptr);
    EXPECT_EQ(DUL_DropNetwork(&key), DUL_Normal);
    DropConditions(true);
}

using ServiceTest = UpperLayerTest;

TEST_F(ServiceTest, KeysAreCheckedFirst)
{
    struct Case
    {
        ConditionCode result;
        const char* text;
    };
    DUL_AssociationKey* none = nullptr;
    // Points at an association key where a network key is expected. The association has to exist
    // before the calls, since a pointer to a null key counts as DUL_NullKey and not as
    // DUL_IllegalKey.
    DUL_NetworkKey** wrongKind = reinterpret_cast<DUL_NetworkKey**>(&association);
    RawPeer peer(acceptThen([](RawPeer& p) { p.seesClose(3000); }));
    ASSERT_EQ(request(peer), DUL_Normal);
    // The elements of a braced list are evaluated from left to right, so the six calls run in this
    // order and their texts can be matched by index.
    const Case cases[] = {
        {DUL_ReleaseAssociation(&none), "NULL key passed to routine: DUL_ReleaseAssociation"},
        {DUL_AbortAssociation(nullptr), "NULL key passed to routine: DUL_AbortAssociation"},
        {DUL_WritePDVs(&none, nullptr), "NULL key passed to routine: DUL_WritePDVs"},
        {DUL_DropNetwork(wrongKind), "Illegal key passed to routine: DUL_DropNetwork"},
        {DUL_RequestAssociation(wrongKind, &params.p, &none), "Illegal key passed to routine: DUL_RequestAssociation"},
        {DUL_ReadPDVs(reinterpret_cast<DUL_AssociationKey**>(&network), nullptr, 1, 1),
         "Illegal key passed to routine: DUL_ReadPDVs"},
    };
    const ConditionCode expected[] = {DUL_NullKey, DUL_NullKey, DUL_NullKey, DUL_IllegalKey, DUL_IllegalKey,
                                      DUL_IllegalKey};
    const std::vector<std::string> texts = takeConditionTexts();
    ASSERT_EQ(texts.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(cases[i].result, expected[i]) << i;
        EXPECT_EQ(texts[i], cases[i].text);
    }
    EXPECT_EQ(DUL_AssociationSocket(nullptr), -1);
    EXPECT_EQ(DUL_AssociationSocket(association), association->socket);
    DUL_DropAssociation(&association);
}

TEST_F(ServiceTest, MaximumLengthMustLieBetween4096And131072)
{
    // 4095 and 131073 lie one outside the range. The parameter error shows that the length is
    // checked before a connection is tried.
    for (Uint32 maxPDU : {4095u, 131073u, 0u}) {
        params.p.maxPDU = maxPDU;
        dulCopyText(params.p.calledPresentationAddress, "127.0.0.1:1", sizeof params.p.calledPresentationAddress);
        EXPECT_EQ(DUL_RequestAssociation(&network, &params.p, &association), DUL_IllegalParameter);
        EXPECT_EQ(topText(), "DUL Illegal parameter (maxPDU) in function DUL_RequestAssociation");
        EXPECT_EQ(association, nullptr);
        DropConditions(true);
    }
    // Both limits are themselves valid. request() adds a context only while the list is null, so
    // the second pass reuses that of the first.
    for (Uint32 maxPDU : {4096u, 131072u}) {
        RawPeer peer(acceptThen([](RawPeer& p) { p.seesClose(3000); }));
        params.p.maxPDU = maxPDU;
        ASSERT_EQ(request(peer), DUL_Normal) << maxPDU;
        EXPECT_EQ(association->ownMaxPDU, maxPDU);
        DUL_DropAssociation(&association);
        peer.join();
        // The announced maximum is the own one.
        const std::vector<ReceivedPdu> got = peer.pdus();
        ASSERT_FALSE(got.empty());
        const Bytes& body = got[0].body;
        const Bytes maxItem = maxLengthItem(maxPDU);
        EXPECT_NE(std::search(body.begin(), body.end(), maxItem.begin(), maxItem.end()), body.end());
    }
}

TEST_F(ServiceTest, UnreachablePeerLeavesThreeConditions)
{
    // A bound socket that does not listen refuses connections.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    // The zeroed port asks the system for a free one, which getsockname then reports. The socket
    // stays open until the end so that nobody else can listen on that port meanwhile.
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    dulCopyText(params.p.calledPresentationAddress, address.c_str(), sizeof params.p.calledPresentationAddress);
    addContext(&params.p.requestedPresentationContexts, 1, kVerification, {kImplicitLE});
    EXPECT_EQ(DUL_RequestAssociation(&network, &params.p, &association), DUL_AssociationNotEstablished);
    EXPECT_EQ(association, nullptr);
    const std::vector<std::string> texts = takeConditionTexts();
    // The texts come oldest first, from the socket error up to the failure of the whole request.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "TCP Initialization Error: Connection refused");
    EXPECT_EQ(texts[1], "Peer aborted Association (or never connected)");
    EXPECT_EQ(texts[2], "Failed to establish association");
    ::close(holder);
}

TEST_F(ServiceTest, NoPDVsBeforeAnyData)
{
    RawPeer peer(acceptThen([](RawPeer& p) { p.seesClose(3000); }));
    ASSERT_EQ(request(peer), DUL_Normal);
    DUL_PdvRecord pdv;
    EXPECT_EQ(DUL_NextPDV(&association, &pdv), DUL_NoPDVs);
    EXPECT_EQ(ConditionCount(), 0);
    DUL_DropAssociation(&association);
}

TEST_F(ServiceTest, ReadTimeoutLeavesTheAssociationUsable)
{
    RawPeer peer(acceptThen([](RawPeer& p) {
        // Silent for longer than the first read waits, then data.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // The second number of an item is its control byte: bit 0 marks a command, bit 1 the last
        // fragment. So 3 is a last command fragment and 2 a last data fragment.
        p.send(pdataPdu({{1, 3, Bytes{1, 2, 3, 4}}, {1, 2, Bytes{5, 6}}}));
        p.seesClose(3000);
    }));
    ASSERT_EQ(request(peer), DUL_Normal);
    const auto start = std::chrono::steady_clock::now();
    // This read waits 1 second and the data comes after 1.5, so it is left to the next read, which
    // waits up to 5. The time-out changes neither the state nor the condition stack, so the caller
    // can simply read again.
    EXPECT_EQ(DUL_ReadPDVs(&association, nullptr, 1, 1), DUL_ReadTimeout);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 0.8);
    EXPECT_EQ(association->state, DUL_Sta6);
    EXPECT_EQ(ConditionCount(), 0);

    EXPECT_EQ(DUL_ReadPDVs(&association, nullptr, 1, 5), DUL_PDataArrived);
    DUL_PdvRecord pdv;
    ASSERT_EQ(DUL_NextPDV(&association, &pdv), DUL_Normal);
    EXPECT_EQ(pdv.fragmentLength, 4u);
    EXPECT_EQ(pdv.pdvType, DUL_PdvCommand);
    EXPECT_EQ(pdv.lastPDV, 1);
    EXPECT_EQ(static_cast<Uint8*>(pdv.data)[0], 1);
    ASSERT_EQ(DUL_NextPDV(&association, &pdv), DUL_Normal);
    EXPECT_EQ(pdv.fragmentLength, 2u);
    EXPECT_EQ(pdv.pdvType, DUL_PdvData);
    EXPECT_EQ(static_cast<Uint8*>(pdv.data)[1], 6);
    EXPECT_EQ(DUL_NextPDV(&association, &pdv), DUL_NoPDVs);
    DUL_DropAssociation(&association);
}

TEST_F(ServiceTest, DropSendsNothingAndCloses)
{
    RawPeer peer(acceptThen([](RawPeer& p) { p.seesClose(3000); }));
    ASSERT_EQ(request(peer), DUL_Normal);
    EXPECT_EQ(DUL_DropAssociation(&association), DUL_Normal);
    EXPECT_EQ(association, nullptr);
    peer.join();
    // The one PDU is the A-ASSOCIATE-RQ; no A-RELEASE-RQ or A-ABORT preceded the close.
    EXPECT_EQ(peer.pdus().size(), 1u);
}

TEST_F(ServiceTest, OutgoingDataFitsThePeerMaximum)
{
    RawPeer peer(acceptThen(
        [](RawPeer& p) {
            while (p.readPdu(nullptr, 2000)) {
            }
        },
        4096));
    ASSERT_EQ(request(peer), DUL_Normal);
    std::vector<Uint8> data(10000, 0x42);
    DUL_PdvRecord pdv = {10000, 1, DUL_PdvData, 1, data.data()};
    DUL_PdvArray array = {1, &pdv};
    EXPECT_EQ(DUL_WritePDVs(&association, &array), DUL_Normal);
    DUL_DropAssociation(&association);
    peer.join();
    const std::vector<ReceivedPdu> got = peer.pdus();
    // The maximum of 4096 covers the 6-byte head too, so a body has at most 4090 bytes. Item
    // length, context id and control byte take 6 of them, which leaves 4084 for data: 10000 goes
    // out as 4084, 4084 and 1832, and the last body has 1832 + 6 = 1838 bytes. The A-ASSOCIATE-RQ
    // makes it 4 PDUs.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].body.size(), 4090u);
    EXPECT_EQ(got[3].body.size(), 1838u);
    EXPECT_EQ(got[3].body[5], 2);
}

} // namespace
