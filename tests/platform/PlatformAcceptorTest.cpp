/*
 * Tests the non-blocking accept, the sorting of accept errors and the peer name lookup. The
 * fixture opens a real listener, and a test connects a loopback client to it when it wants a
 * connection pending. The error and name tests need no socket.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/PlatformAcceptor.h"
#include "platform/PlatformSocket.h"

namespace {

class ListeningSocket : public ::testing::Test
{
protected:
    // Port 0 lets the system choose a free port, so runs side by side do not collide. The chosen
    // port is read back for connectClient.
    void SetUp() override
    {
        listener = platformSocketOpenStream();
        ASSERT_GE(listener, 0);
        ASSERT_EQ(platformSocketBindAny(listener, 0), 0);
        ASSERT_EQ(platformSocketListen(listener, 4), 0);
        ASSERT_EQ(platformSocketLocalPort(listener, &port), 0);
    }
    void TearDown() override
    {
        if (client >= 0)
            close(client);
        platformSocketClose(listener);
    }

    // Returns without anyone accepting: the system completes the connection in the listen backlog.
    void connectClient()
    {
        client = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }

    int listener = -1;
    int client = -1;
    int port = 0;
};

TEST_F(ListeningSocket, AcceptNeverBlocksAndLeavesTheListenerAsItWas)
{
    const int flags = fcntl(listener, F_GETFL);
    // Cleared first, so that the value checked below comes from this call.
    errno = 0;
    EXPECT_EQ(platformSocketAcceptPending(listener, nullptr), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    EXPECT_EQ(fcntl(listener, F_GETFL), flags);

    connectClient();
    // Waits up to 5 seconds for the connection to show, since accepting does not wait.
    ASSERT_EQ(platformSocketWaitReadable(listener, 5000), 1);
    std::uint32_t peer = 0;
    const int s = platformSocketAcceptPending(listener, &peer);
    ASSERT_GE(s, 0);
    // The peer address is in network byte order.
    EXPECT_EQ(peer, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(fcntl(listener, F_GETFL), flags);
    EXPECT_EQ(fcntl(s, F_GETFL) & O_NONBLOCK, 0);  // the connection blocks as usual
    platformSocketClose(s);

    EXPECT_EQ(platformSocketAcceptPending(-1, nullptr), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(PlatformAcceptorTest, TransientAcceptErrors)
{
    // These concern one connection or a passing network state; the second list, such as EMFILE or
    // EBADF, must not count as transient.
    for (int e : {EINTR, EAGAIN, ECONNABORTED, EPROTO, ENETDOWN, EHOSTUNREACH, ENOPROTOOPT, EPERM})
        EXPECT_TRUE(platformAcceptErrorIsTransient(e)) << e;
    for (int e : {0, EBADF, EINVAL, EMFILE, ENFILE, ENOTSOCK, EFAULT, ENOMEM})
        EXPECT_FALSE(platformAcceptErrorIsTransient(e)) << e;
}

TEST(PlatformAcceptorTest, PeerNameFitsTheBuffer)
{
    char name[8];
    // Filled with 'x' so that an untouched buffer cannot pass for an empty name.
    std::memset(name, 'x', sizeof name);
    // Either a name cut to fit, or none: never past the buffer.
    if (platformPeerHostName(htonl(INADDR_LOOPBACK), name, sizeof name)) {
        EXPECT_LT(std::strlen(name), sizeof name);
    } else {
        EXPECT_STREQ(name, "");
    }
    EXPECT_FALSE(platformPeerHostName(htonl(INADDR_LOOPBACK), nullptr, 8));
}

} // namespace
