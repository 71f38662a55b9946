/*
 * Checks the socket calls: waiting with a bound, sending everything, receiving, resolving
 * addresses and binding a port. The stream tests run on a connected pair of local sockets which
 * the fixture opens and closes, so one test can play both peers. Where the data exceeds what the
 * sockets buffer, a second thread has to read while the first one sends. The address tests use no
 * pair and open their own socket where they need one.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/PlatformSocket.h"

namespace {

// The steady clock does not jump when the system time is set.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Gives each test a fresh connected pair. A test that closes an end itself must set its entry to
// -1, or TearDown closes that number a second time, when it may already belong to another file.
class SocketPair : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    void TearDown() override
    {
        for (int fd : fds) {
            if (fd >= 0)
                close(fd);
        }
    }
    // Starting at -1 keeps TearDown from closing anything when socketpair failed, since it runs
    // even after a failed SetUp.
    int fds[2] = {-1, -1};
};

TEST_F(SocketPair, NegativeWaitLooksOnceAndReturns)
{
    const auto start = std::chrono::steady_clock::now();
    // The peer has sent nothing yet, so looking once finds no data and gives 0 rather than an
    // error.
    EXPECT_EQ(platformSocketWaitReadable(fds[0], -5000), 0);
    EXPECT_LT(secondsSince(start), 0.5);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(platformSocketWaitReadable(fds[0], -1), 1);
    EXPECT_EQ(platformSocketWaitReadable(-1, 10), -1);
}

TEST_F(SocketPair, SendToAPeerThatStopsReadingEndsAfterTheStall)
{
    // 8 MiB is meant to exceed what the sockets buffer; as nobody reads the other end, the send
    // gets stuck and the 300 ms bound has to end it.
    const std::vector<char> big(8 * 1024 * 1024, 'a');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platformSocketSendAll(fds[0], big.data(), big.size(), 300), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_LT(secondsSince(start), 5.0);
}

TEST_F(SocketPair, SendToAClosedPeerFailsWithoutASignal)
{
    close(fds[1]);
    fds[1] = -1;
    // A SIGPIPE would end the test program here.
    EXPECT_EQ(platformSocketSendAll(fds[0], "abc", 3, -1), -1);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(platformSocketSendAll(fds[0], "abc", 3, 100), -1);
}

TEST_F(SocketPair, ReceiveReportsTheClose)
{
    ASSERT_EQ(platformSocketSendAll(fds[1], "hello", 5, 1000), 0);
    char buffer[16];
    EXPECT_EQ(platformSocketReceive(fds[0], buffer, sizeof buffer), 5);
    close(fds[1]);
    fds[1] = -1;
    // 0 marks the peer's orderly close, apart from the -1 of an error.
    EXPECT_EQ(platformSocketReceive(fds[0], buffer, sizeof buffer), 0);
}

TEST_F(SocketPair, GatheredPiecesArriveAsOneStreamInTheirOrder)
{
    // Pieces larger than the socket's buffer, so that sends end inside a
    // piece, with empty ones between them, and more pieces than one call
    // takes at a time.
    std::vector<std::vector<char>> data;
    std::vector<PlatformSendPiece> pieces;
    std::vector<char> expected;
    // Every third piece, from i = 1 on, is empty. The others vary in size: i = 0 gives 1 byte, i =
    // 2 gives 1 + 15838 = 15839 bytes.
    for (int i = 0; i < 40; ++i) {
        const std::size_t size = i % 3 == 1 ? 0 : static_cast<std::size_t>(1 + (i * 7919) % 300000);
        data.emplace_back(size);
        // The pattern starts at another value in neighbouring pieces, 62 for i = 2 and 93 for i =
        // 3, so pieces that arrive swapped or shifted show up in the comparison.
        for (std::size_t k = 0; k < size; ++k)
            data.back()[k] = static_cast<char>((i * 31 + k) & 0xFF);
    }
    // The pieces only point into data, which must stay unchanged until the last send.
    for (const std::vector<char>& d : data) {
        pieces.push_back({d.data(), d.size()});
        expected.insert(expected.end(), d.begin(), d.end());
    }
    std::vector<char> received;
    // Reading has to go on during the send, because the pieces do not fit into the socket's
    // buffers together.
    std::thread reader([&]() {
        char buffer[65536];
        for (;;) {
            const long n = platformSocketReceive(fds[1], buffer, sizeof buffer);
            if (n <= 0)
                break;
            received.insert(received.end(), buffer, buffer + n);
        }
    });
    EXPECT_EQ(platformSocketSendAllPieces(fds[0], pieces.data(), pieces.size(), 5000), 0);
    // Sends the first three pieces again, this time with a negative time bound, so their bytes
    // follow the full set in the stream.
    EXPECT_EQ(platformSocketSendAllPieces(fds[0], pieces.data(), 3, -1), 0);
    EXPECT_EQ(platformSocketSendAllPieces(fds[0], nullptr, 0, 100), 0);
    // Ends the stream, so that the reader receives 0 and leaves its loop; without it the join
    // would never return.
    shutdown(fds[0], SHUT_WR);
    reader.join();
    // The repeated pieces 0 and 2; piece 1 is empty and adds nothing.
    expected.insert(expected.end(), data[0].begin(), data[0].end());
    expected.insert(expected.end(), data[2].begin(), data[2].end());
    ASSERT_EQ(expected.size(), received.size());
    EXPECT_TRUE(expected == received);

    // A peer that is gone: an error, no signal.
    close(fds[1]);
    fds[1] = -1;
    EXPECT_EQ(platformSocketSendAllPieces(fds[0], pieces.data(), 2, 100), -1);
    EXPECT_EQ(errno, EPIPE);
}

TEST(SocketAddressTest, DottedAddressesAreNotLookedUp)
{
    std::uint32_t address = 0;
    // Starts as true, so the call has to clear it for a dotted address.
    bool lookedUp = true;
    ASSERT_EQ(platformSocketResolveIPv4("127.0.0.1", &address, &lookedUp), 0);
    EXPECT_FALSE(lookedUp);
    // The address is in network byte order, so its first octet lies at the lowest address on any
    // machine.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&address);
    EXPECT_EQ(b[0], 127);
    EXPECT_EQ(b[3], 1);
    // The top-level name "invalid" is reserved and never resolves, so this lookup is bound to
    // fail.
    EXPECT_EQ(platformSocketResolveIPv4("no-such-host.invalid", &address, &lookedUp), -1);
    EXPECT_TRUE(lookedUp);
}

TEST(SocketAddressTest, ListenerBindsAFreePortWhenAskedForZero)
{
    const int s = platformSocketOpenStream();
    ASSERT_GE(s, 0);
    ASSERT_EQ(platformSocketSetReuseAddress(s), 0);
    ASSERT_EQ(platformSocketBindAny(s, 0), 0);
    int port = 0;
    // Port 0 leaves the choice to the system, so the port has to be asked for after the bind.
    ASSERT_EQ(platformSocketLocalPort(s, &port), 0);
    EXPECT_GT(port, 0);
    // 70000 does not fit the 16 bits of a port; cut to size it would be 4464.
    EXPECT_EQ(platformSocketBindAny(s, 70000), -1);
    EXPECT_EQ(platformSocketClose(s), 0);
    EXPECT_EQ(platformSocketClose(-1), -1);
}

} // namespace
