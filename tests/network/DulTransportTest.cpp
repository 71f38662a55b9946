/*
 * Exercises the TCP transport and PDU reader with real sockets. The fixture builds an association
 * key; a test then either connects it through requestAssociationTCP or puts one end of a socket
 * pair into it and plays the peer on the other end. Results are judged by the returned code, the
 * text on top of the condition stack and the state left in the key, above all a socket of -1 once
 * a connection is gone. Several tests also measure elapsed time, with margins for a slow machine.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "network/DulCondition.h"
#include "network/DulPduReader.h"
#include "network/DulTransport.h"
#include "platform/PlatformClock.h"
#include "tests/network/DulTestParams.h"
#include "tests/network/NetTestSupport.h"

namespace {

using namespace nettest;

// Reads the newest condition text without removing it; an empty stack gives an empty string. The
// extra byte holds the terminator of a text of full length.
std::string topText()
{
    char text[CONDITION_TEXT_LENGTH + 1];
    PeekCondition(nullptr, text, sizeof text);
    return text;
}

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    // A null value removes the variable for the scope. The name is kept as a pointer, not copied,
    // so it must outlive the object; string literals do.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        // Tells a variable that was unset from one that was set but empty, so the destructor can
        // restore either.
        hadOld_ = old != nullptr;
        // The text is copied because the pointer from getenv may no longer be valid after setenv
        // or unsetenv.
        if (hadOld_)
            old_ = old;
        if (value == nullptr)
            unsetenv(name);
        else
            setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (hadOld_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool hadOld_ = false;
    std::string old_;
};

class TransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The condition stack outlives a test, so entries from an earlier one would upset topText
        // and ConditionCount.
        DropConditions(true);
        std::memset(&network, 0, sizeof network);
        std::strcpy(network.keyTag, DUL_KEY_NETWORK);
        std::strcpy(network.networkType, DUL_NETWORK_TCP);
        network.roleBits = DUL_ROLE_REQUESTOR;
        network.initialState = 1;
        // One second bounds the stalled body read in PeerClosingOrStallingInsideABodyEndsTheRead,
        // which passes -1 as its own wait.
        network.timeout = 1;
        // The 4096 is the own maximum PDU length that the head checks report in their error text.
        ASSERT_EQ(makeAssociationKey(&network, "", 4096, &key), DUL_Normal);
    }
    void TearDown() override
    {
        destroyAssociationKey(&key);
        if (peer >= 0)
            close(peer);
        DropConditions(true);
    }

    // Connects the key to the test without any TCP connect. It overwrites both descriptors, so a
    // test that calls it again must first have closed the old pair.
    void overSocketPair()
    {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        key->socket = pair[0];
        peer = pair[1];
    }

    // The number of bytes written is checked too, since a short write would leave the reader
    // waiting for the wrong reason.
    void peerSends(const Bytes& b) { ASSERT_EQ(write(peer, b.data(), b.size()), static_cast<ssize_t>(b.size())); }

    DUL_NetworkKey network;
    DUL_AssociationKey* key = nullptr;
    // The test's end of the socket pair, or -1 for none. A test that closes it sets it back to -1,
    // otherwise TearDown would close the number a second time.
    int peer = -1;
};

TEST_F(TransportTest, BadAddressIsRefusedBeforeAnySocket)
{
    // In turn: no port, a port that is no number, no host, a port above 65535, a negative port,
    // and nothing at all.
    const char* addresses[] = {"printer", "printer:abc", ":104", "printer:70000", "printer:-1", ""};
    for (const char* address : addresses) {
        TestParams params;
        dulCopyText(params.p.calledPresentationAddress, address, sizeof params.p.calledPresentationAddress);
        key->transportState = 0;
        EXPECT_EQ(requestAssociationTCP(&params.p, key), DUL_IllegalServiceParameter) << address;
        EXPECT_EQ(topText(), std::string("Illegal service parameter: ") + address);
        EXPECT_EQ(key->socket, -1);
        // The state stays at 0, whereas a connect that was tried and refused leaves 2, as
        // RefusedConnectionLeavesNoSocket expects.
        EXPECT_EQ(key->transportState, 0);
        DropConditions(true);
    }
}

TEST_F(TransportTest, UnknownHostLeavesNoSocket)
{
    TestParams params;
    // The top-level name "invalid" is reserved and never resolves, so the test does not depend on
    // which hosts exist.
    dulCopyText(params.p.calledPresentationAddress, "no-such-host.invalid:104",
                sizeof params.p.calledPresentationAddress);
    EXPECT_EQ(requestAssociationTCP(&params.p, key), DUL_UnknownHost);
    // The text names the host alone; the port has already been split off.
    EXPECT_EQ(topText(), "Attempt to connect to unknown host: no-such-host.invalid");
    EXPECT_EQ(key->socket, -1);

}

TEST_F(TransportTest, RefusedConnectionLeavesNoSocket)
{
    // Bind a socket without listening: connects to its port are refused.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 from the memset, so the system picks a free one. It is read back below
    // to build the address, and the holder stays open so that no other program takes the port
    // meanwhile.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
    TestParams params;
    const std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    dulCopyText(params.p.calledPresentationAddress, address.c_str(), sizeof params.p.calledPresentationAddress);
    EXPECT_EQ(requestAssociationTCP(&params.p, key), DUL_TCPInitializationError);
    EXPECT_EQ(topText(), "TCP Initialization Error: Connection refused");
    EXPECT_EQ(key->transportState, 2);
    EXPECT_EQ(key->socket, -1);
    ::close(holder);
}

// Reads one integer socket option; -1 remains if the call fails.
int optionOf(int socket, int level, int name)
{
    int v = -1;
    socklen_t len = sizeof v;
    getsockopt(socket, level, name, &v, &len);
    return v;
}

// What the system reports for a buffer size that was set to bytes.
int reportedBufferSize(int bytes)
{
    // Systems may change the size they are given: Linux, for one, reports twice the value set.
    // Asking a scratch socket gives the figure to compare with, instead of the raw 32768 or 65536.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    const int v = optionOf(s, SOL_SOCKET, SO_SNDBUF);
    ::close(s);
    return v;
}

TEST_F(TransportTest, SocketOptionsComeFromTheEnvironment)
{
    struct Case
    {
        const char* noDelay;
        const char* bufferLength;
        int expectNoDelay;
        int expectBuffer;
        const char* out;
        const char* err;
    };
    // Unset variables give no-delay on and 32768 bytes, valid ones are taken over, and unreadable
    // ones fall back to the same defaults with a message. The message for TCP_NODELAY goes to
    // stdout, the one for TCP_BUFFER_LENGTH to stderr.
    const Case cases[] = {
        {nullptr, nullptr, 1, 32768, "", ""},
        {"0", "65536", 0, 65536, "", ""},
        {"abc", "xyz", 1, 32768, "DULFSM: cannot parse environment variable TCP_NODELAY=abc\n",
         "DULFSM: cannot parse environment variable TCP_BUFFER_LENGTH=xyz\n"},
    };
    for (const Case& c : cases) {
        // Both variables must be set before the request below, which reads them while it opens the
        // connection.
        ScopedEnv noDelay("TCP_NODELAY", c.noDelay);
        ScopedEnv buffer("TCP_BUFFER_LENGTH", c.bufferLength);
        RawPeer peerSide([](RawPeer& p) { p.seesClose(5000); });
        TestParams params;
        dulCopyText(params.p.calledPresentationAddress, peerSide.address().c_str(),
                    sizeof params.p.calledPresentationAddress);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const ConditionCode cond = requestAssociationTCP(&params.p, key);
        // Both captures end before the ASSERT below, so a failure there does not leave the output
        // redirected.
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(cond, DUL_Normal);
        EXPECT_EQ(key->transportState, 3);
        // Compared as truth values, because a system may report an enabled option as some nonzero
        // number other than 1.
        EXPECT_EQ(optionOf(key->socket, IPPROTO_TCP, TCP_NODELAY) != 0, c.expectNoDelay != 0);
        EXPECT_EQ(optionOf(key->socket, SOL_SOCKET, SO_SNDBUF), reportedBufferSize(c.expectBuffer));
        EXPECT_EQ(optionOf(key->socket, SOL_SOCKET, SO_RCVBUF) > 0, true);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        // The peer's script waits for this close, so it has to happen before peerSide leaves
        // scope. It also frees the key for the next case.
        shutTransport(key);
    }
}

TEST_F(TransportTest, ReadWaitIsTheRestOfTheTimerAndNeverNegative)
{
    // A start of 0 means that no timer runs, so the full 1000 seconds remain, given in
    // milliseconds.
    EXPECT_EQ(readWaitMilliseconds(0, 1000), 1000000);
    const std::int64_t now = platformMonotonicMilliseconds();
    // Started 990 seconds ago out of 1000, the timer has at most 10000 ms left. The lower bound
    // allows for time passing between the two clock readings.
    const std::int64_t rest = readWaitMilliseconds(now - 990000, 1000);
    EXPECT_LE(rest, 10000);
    EXPECT_GT(rest, 9000);
    // The timer ran out 4000 seconds ago; the result is held at 0 instead of going negative.
    EXPECT_EQ(readWaitMilliseconds(now - 5000000, 1000), 0);
}

// With the timer long expired, a read still takes bytes that have already arrived and times out
// only when there are none.
TEST_F(TransportTest, ExpiredTimerStillLooksOnce)
{
    overSocketPair();
    key->timerStart = platformMonotonicMilliseconds() - 5000;
    Uint8 buffer[6];
    Uint32 received = 0;
    EXPECT_EQ(recvExactTCP(key->socket, 1, key->timerStart, 1, buffer, 6, &received), DUL_ReadTimeout);
    peerSends(Bytes{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(recvExactTCP(key->socket, 1, key->timerStart, 1, buffer, 6, &received), DUL_Normal);
    EXPECT_EQ(received, 6u);
}

TEST_F(TransportTest, TimerRunningWaitsOnlyItsRest)
{
    overSocketPair();
    // Started 999.5 seconds ago with a time-out of 1000: half a second left.
    key->timerStart = platformMonotonicMilliseconds() - 999500;
    const auto start = std::chrono::steady_clock::now();
    Uint8 buffer[6];
    Uint32 received = 0;
    EXPECT_EQ(recvExactTCP(key->socket, 1, key->timerStart, 1000, buffer, 6, &received), DUL_ReadTimeout);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound shows that the read did wait, the upper one that it did not start the 1000
    // seconds afresh.
    EXPECT_GE(seconds, 0.3);
    EXPECT_LT(seconds, 3.0);
}

// A wait deadline caps every wait for the peer: the rest of a read's
// time-out, the first byte of a read that has no time-out of its own, the
// pauses of a peer that trickles a body, and a send the peer does not take.
TEST_F(TransportTest, WaitDeadlineEndsEveryWaitForThePeer)
{
    const std::int64_t now = platformMonotonicMilliseconds();
    // The smaller limit wins: 500 ms to the deadline against 1000000 ms of time-out here, and the
    // one-second time-out against a deadline 5000 ms away two lines below.
    EXPECT_LE(readWaitMilliseconds(0, 1000, now + 500), 500);
    EXPECT_EQ(readWaitMilliseconds(0, 1000, now - 10), 0);
    EXPECT_EQ(readWaitMilliseconds(0, 1, now + 5000), 1000);
    // A deadline of 0 stands for none and comes back as -1.
    EXPECT_EQ(deadlineMilliseconds(0), -1);

    overSocketPair();
    // Far above the limits checked below, so only the deadline can end these waits in time.
    key->timeout = 30;
    // Nothing comes: even a read without a wait of its own ends.
    key->waitDeadline = platformMonotonicMilliseconds() + 300;
    Uint8 type = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(peekPDUType(key, 0, -1, &type), DUL_ReadTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

    // A body of 40 bytes, one byte every 100 ms: each pause is short, the
    // whole is not.
    peerSends(Bytes{4, 0, 0, 0, 0, 40});
    // Lifts the deadline, which has passed by now, so that the head can be read. The peek keeps
    // that head, and readPDUContents carries on with the body.
    key->waitDeadline = 0;
    ASSERT_EQ(peekPDUType(key, 1, -1, &type), DUL_Normal);
    const int writer = peer;
    std::thread trickle([writer] {
        for (int i = 0; i < 40; ++i) {
            const char b = 0;
            // The reader closes its end when it gives up, so a later send fails. MSG_NOSIGNAL
            // turns that into an error return; without it SIGPIPE would end the test program.
            if (send(writer, &b, 1, MSG_NOSIGNAL) != 1)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    key->waitDeadline = platformMonotonicMilliseconds() + 1000;
    start = std::chrono::steady_clock::now();
    Uint8 body[100];
    Uint32 length = 0;
    EXPECT_EQ(readPDUContents(key, body, sizeof body, 0, -1, &length), DUL_ReadTimeout);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The thread still uses the peer's descriptor, so it must finish before that is closed below.
    trickle.join();
    EXPECT_GE(seconds, 0.8);
    // The whole body would take about 4 seconds, so staying under 3 shows that the deadline of one
    // second cut it short.
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(key->socket, -1);

    // A peer that takes nothing: the send ends at the deadline, not after
    // the 30 seconds of the time-out.
    close(peer);
    peer = -1;
    overSocketPair();
    // More than the socket buffers take in while nobody reads, so the send has to wait.
    const Bytes lots(8 * 1024 * 1024, 'x');
    key->waitDeadline = platformMonotonicMilliseconds() + 500;
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(sendBytesTCP(key, lots.data(), static_cast<Uint32>(lots.size()), "writeDataPDU"), DUL_TCPIOError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(topText(), "TCP I/O Error (Connection timed out) occurred in routine: writeDataPDU");
}

TEST_F(TransportTest, PeerClosingOrStallingInsideABodyEndsTheRead)
{
    overSocketPair();
    // Half a body, then silence: the read ends within the time-out.
    peerSends(Bytes{4, 0, 0, 0, 0, 20, 0, 0});
    Uint8 type = 0;
    Uint32 length = 0;
    ASSERT_EQ(readPDUHead(key, 0, -1, &type, nullptr, &length), DUL_Normal);
    EXPECT_EQ(length, 20u);
    Uint8 body[100];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readPDUContents(key, body, sizeof body, 0, -1, &length), DUL_ReadTimeout);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);
    // The stream is out of step: the connection is closed.
    EXPECT_EQ(key->socket, -1);
    EXPECT_EQ(key->headState, DUL_HEAD_NONE);

    // A peer that closes inside the body.
    close(peer);
    peer = -1;
    overSocketPair();
    peerSends(Bytes{4, 0, 0, 0, 0, 20, 0, 0});
    close(peer);
    peer = -1;
    // No head was read beforehand this time: the call reads it itself, gets 2 of the 20 bytes and
    // then meets the end of the stream.
    EXPECT_EQ(readPDUContents(key, body, sizeof body, 0, -1, &length), DUL_NetworkClosed);
    // Neither the time-out nor the close pushes a condition; the return code alone reports them.
    EXPECT_EQ(ConditionCount(), 0);
}

TEST_F(TransportTest, HeadsAreCheckedBeforeAnythingIsRead)
{
    struct Case
    {
        const char* what;
        Bytes head;
        ConditionCode code;
        const char* text;
    };
    // 0x1001 is 4097, one more than the key allows. The length 0xFFFFFFFF appears as -1 because
    // the text prints it as a signed number.
    const Case cases[] = {
        {"P-DATA-TF over the own maximum", Bytes{4, 0, 0, 0, 0x10, 0x01}, DUL_IllegalPDULength,
         "DUL Illegal PDU Length 4097.  Max expected 4096 in readPDUHead"},
        {"A-ASSOCIATE-AC of 4 GB", Bytes{2, 0, 0xFF, 0xFF, 0xFF, 0xFF}, DUL_IllegalPDULength,
         "DUL Illegal PDU Length -1.  Max expected 1048576 in readPDUHead"},
        {"type 8", Bytes{8, 0, 0, 0, 0, 4}, DUL_UnrecognizedPDUType, "Unrecognized PDU type:  8"},
        {"type 0", Bytes{0, 0, 0, 0, 0, 4}, DUL_UnrecognizedPDUType, "Unrecognized PDU type:  0"},
    };
    for (const Case& c : cases) {
        overSocketPair();
        peerSends(c.head);
        Uint8 type = 0;
        EXPECT_EQ(peekPDUType(key, 0, -1, &type), c.code) << c.what;
        EXPECT_EQ(topText(), c.text) << c.what;
        if (c.code == DUL_IllegalPDULength) {
            // The head stays held: asked again, nothing more is read.
            EXPECT_EQ(key->headState, DUL_HEAD_HELD) << c.what;
            // The peer sent just the six bytes of the head, so a second read would find nothing.
            // The same code again shows that the answer comes from the held head.
            EXPECT_EQ(peekPDUType(key, 1, 0, &type), c.code) << c.what;
        }
        shutTransport(key);
        close(peer);
        peer = -1;
        // A head still held would answer for the next case, which runs on a new socket pair.
        forgetPDUHead(key);
        DropConditions(true);
    }
}

// A 200-byte body does not fit the caller's buffer of 128. It is refused but still read off the
// stream; otherwise its zero bytes would be taken for the next head instead of the type 6 PDU.
TEST_F(TransportTest, LongShortBodyIsDroppedSoTheNextHeadIsFound)
{
    overSocketPair();
    Bytes release = pdu(5, Bytes(200, 0));
    Bytes rp = shortPdu(6);
    peerSends(cat({release, rp}));
    Uint8 body[DUL_SHORT_BODY_BUFFER];
    Uint32 length = 0;
    EXPECT_EQ(readPDUContents(key, body, sizeof body, 0, -1, &length), DUL_IllegalPDULength);
    EXPECT_EQ(topText(), "DUL Illegal PDU Length 200.  Max expected 128 in readPDUContentsTCP");
    Uint8 type = 0;
    EXPECT_EQ(peekPDUType(key, 1, 1, &type), DUL_Normal);
    EXPECT_EQ(type, 6);
}

TEST_F(TransportTest, ClosingTwiceTouchesNoOtherDescriptor)
{
    overSocketPair();
    const int was = key->socket;
    shutTransport(key);
    EXPECT_EQ(key->socket, -1);
    // A descriptor handed out again with the old number stays open.
    const int reused = dup(peer);
    shutTransport(key);
    if (reused == was) {
        EXPECT_NE(fcntl(reused, F_GETFD), -1);
    }
    close(reused);
    // With the socket at -1, sending gives an I/O error with a text, and receiving reports a
    // closed network.
    EXPECT_EQ(sendBytesTCP(key, "x", 1, "sendAbortTCP"), DUL_TCPIOError);
    EXPECT_EQ(topText(), "TCP I/O Error (Transport endpoint is not connected) occurred in routine: sendAbortTCP");
    Uint8 b;
    Uint32 received = 0;
    EXPECT_EQ(recvExactTCP(key->socket, 0, 0, 1, &b, 1, &received), DUL_NetworkClosed);
}

} // namespace
