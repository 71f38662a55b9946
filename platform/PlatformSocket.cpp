/*
 * Wraps the system's IPv4 stream socket calls, mostly returning -1 with the reason in errno on
 * failure. Addresses pass through in network byte order, while ports are taken and given in host
 * order and converted here. Timed waits share waitFor(), which polls against a deadline; the
 * sending code calls it before each sendmsg when a stall limit is set. Descriptors handed out stay
 * the caller's to close.
 */
#include "platform/PlatformSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/PlatformClock.h"

namespace {

// poll() takes an int of milliseconds; larger waits are done in rounds.
int pollTimeout(std::int64_t milliseconds)
{
    // A negative timeout would make poll wait without end, so a deadline already passed becomes 0.
    if (milliseconds <= 0)
        return 0;
    // A wait of 2500000000 ms thus takes two rounds of 1000000000 and one of about 500000000 in
    // waitFor().
    if (milliseconds > 1000000000)
        return 1000000000;
    return static_cast<int>(milliseconds);
}

// Waits for the events until the deadline; a signal does not shorten the wait.
int waitFor(int socket, short events, std::int64_t timeoutMilliseconds)
{
    if (socket < 0) {
        errno = EBADF;
        return -1;
    }
    // A timeout of 0 or less sets the deadline to now, so the socket is looked at without waiting.
    const std::int64_t deadline = platformMonotonicMilliseconds() + (timeoutMilliseconds > 0 ? timeoutMilliseconds : 0);
    for (;;) {
        const std::int64_t rest = deadline - platformMonotonicMilliseconds();
        struct pollfd p;
        p.fd = socket;
        p.events = events;
        p.revents = 0;
        const int r = poll(&p, 1, pollTimeout(rest));
        if (r > 0) {
            if (p.revents & POLLNVAL) {
                errno = EBADF;
                return -1;
            }
            // poll also reports errors and hang-ups that were not asked for; they count as ready,
            // and the caller's next socket call meets them.
            return 1;
        }
        if (r < 0 && errno != EINTR)
            return -1;
        // A result of 0 may only mean the end of one capped round, so the clock decides whether
        // time is up.
        if (r == 0 && deadline - platformMonotonicMilliseconds() <= 0)
            return 0;
    }
}

int setIntOption(int socket, int level, int name, int value)
{
    return setsockopt(socket, level, name, &value, sizeof value) == 0 ? 0 : -1;
}

int getIntOption(int socket, int level, int name, int* value)
{
    socklen_t len = sizeof *value;
    return getsockopt(socket, level, name, value, &len) == 0 ? 0 : -1;
}

} // namespace

int platformSocketOpenStream()
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return s < 0 ? -1 : s;
}

int platformSocketClose(int socket)
{
    if (socket < 0) {
        errno = EBADF;
        return -1;
    }
    // A close interrupted by a signal has released the descriptor on Linux;
    // repeating it could close a descriptor that another open just got.
    return close(socket) == 0 || errno == EINTR ? 0 : -1;
}

void platformSocketShutdownSend(int socket)
{
    // Only the sending side ends: the peer sees the end of the stream, and data can still be
    // received.
    if (socket >= 0)
        shutdown(socket, SHUT_WR);
}

// On failure *address is left as it was. *lookedUp becomes true as soon as the resolver is needed,
// even if the lookup then fails.
int platformSocketResolveIPv4(const char* host, std::uint32_t* address, bool* lookedUp)
{
    if (lookedUp != nullptr)
        *lookedUp = false;
    if (host == nullptr || address == nullptr)
        return -1;
    struct in_addr a;
    // inet_aton takes numeric forms without a lookup, also short ones: "127.1" gives 127.0.0.1.
    if (inet_aton(host, &a) != 0) {
        *address = a.s_addr;
        return 0;
    }
    if (lookedUp != nullptr)
        *lookedUp = true;
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        return -1;
    // The hints allow only AF_INET results, which makes this cast valid; the first result is used.
    const struct sockaddr_in* in = reinterpret_cast<const struct sockaddr_in*>(found->ai_addr);
    *address = in->sin_addr.s_addr;
    freeaddrinfo(found);
    return 0;
}

int platformSocketConnect(int socket, std::uint32_t address, int port)
{
    if (port < 0 || port > 65535) {
        errno = EINVAL;
        return -1;
    }
    struct sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = address;
    if (connect(socket, reinterpret_cast<struct sockaddr*>(&to), sizeof to) == 0)
        return 0;
    if (errno != EINTR)
        return -1;
    // The interrupted connect goes on in the background: wait for its end.
    for (;;) {
        struct pollfd p;
        p.fd = socket;
        p.events = POLLOUT;
        p.revents = 0;
        const int r = poll(&p, 1, -1 /* blocking, as a plain connect */);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        break;
    }
    // Poll returning shows only that the connect has ended. SO_ERROR tells how, and its value goes
    // into errno as a plain connect would have left it.
    int error = 0;
    if (getIntOption(socket, SOL_SOCKET, SO_ERROR, &error) != 0)
        return -1;
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

int platformSocketSetLingerOff(int socket)
{
    struct linger l;
    // With lingering off, close returns at once and the system goes on sending what is still
    // queued.
    l.l_onoff = 0;
    l.l_linger = 0;
    return setsockopt(socket, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : -1;
}

int platformSocketSetReuseAddress(int socket)
{
    return setIntOption(socket, SOL_SOCKET, SO_REUSEADDR, 1);
}

int platformSocketSetBufferLength(int socket, int bytes)
{
    // Both sizes are tried even if the first fails, so after -1 one of them may still have
    // changed.
    const int a = setIntOption(socket, SOL_SOCKET, SO_SNDBUF, bytes);
    const int b = setIntOption(socket, SOL_SOCKET, SO_RCVBUF, bytes);
    return a == 0 && b == 0 ? 0 : -1;
}

int platformSocketGetBufferLengths(int socket, int* sendBytes, int* receiveBytes)
{
    // Linux doubles a requested size for its own bookkeeping, so the lengths read here can differ
    // from those set.
    if (getIntOption(socket, SOL_SOCKET, SO_SNDBUF, sendBytes) != 0)
        return -1;
    return getIntOption(socket, SOL_SOCKET, SO_RCVBUF, receiveBytes);
}

int platformSocketSetNoDelay(int socket, int value)
{
    return setIntOption(socket, IPPROTO_TCP, TCP_NODELAY, value);
}

int platformSocketGetNoDelay(int socket, int* value)
{
    return getIntOption(socket, IPPROTO_TCP, TCP_NODELAY, value);
}

int platformSocketBindAny(int socket, int port)
{
    if (port < 0 || port > 65535) {
        errno = EINVAL;
        return -1;
    }
    struct sockaddr_in at;
    std::memset(&at, 0, sizeof at);
    at.sin_family = AF_INET;
    // Port 0 lets the system choose a free port, which platformSocketLocalPort() can then report.
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    return bind(socket, reinterpret_cast<struct sockaddr*>(&at), sizeof at) == 0 ? 0 : -1;
}

int platformSocketLocalPort(int socket, int* port)
{
    struct sockaddr_in at;
    socklen_t len = sizeof at;
    if (getsockname(socket, reinterpret_cast<struct sockaddr*>(&at), &len) != 0)
        return -1;
    if (port != nullptr)
        *port = ntohs(at.sin_port);
    return 0;
}

int platformSocketListen(int socket, int backlog)
{
    return listen(socket, backlog) == 0 ? 0 : -1;
}

int platformSocketAccept(int socket, std::uint32_t* peerAddress)
{
    struct sockaddr_in from;
    socklen_t len = sizeof from;
    std::memset(&from, 0, sizeof from);
    // The accepted descriptor does not inherit close-on-exec from the listening socket, so it is
    // asked for here.
    const int s = accept4(socket, reinterpret_cast<struct sockaddr*>(&from), &len, SOCK_CLOEXEC);
    if (s < 0)
        return -1;
    if (peerAddress != nullptr)
        *peerAddress = from.sin_addr.s_addr;
    return s;
}

int platformSocketWaitReadable(int socket, std::int64_t timeoutMilliseconds)
{
    // The end of the stream also counts as readable; platformSocketReceive() then returns 0.
    return waitFor(socket, POLLIN, timeoutMilliseconds);
}

int platformSocketSendAll(int socket, const void* data, std::size_t n,
                          std::int64_t stallMilliseconds)
{
    const PlatformSendPiece piece = {data, n};
    return platformSocketSendAllPieces(socket, &piece, 1, stallMilliseconds);
}

// Sends the pieces in order as one run of bytes. The stall limit applies to each wait for room,
// not to the whole transfer: with 5000, a peer that makes room every 4 seconds never causes a
// timeout. A negative limit skips the waiting and leaves any blocking to sendmsg. After -1 some
// bytes may already have gone out, and the caller is not told how many.
int platformSocketSendAllPieces(int socket, const PlatformSendPiece* pieces, std::size_t count,
                                std::int64_t stallMilliseconds)
{
    const std::size_t MaxPieces = 16;
    if (count > MaxPieces) {
        // Longer lists go out in groups that fit the fixed iov array: 40 pieces become 16, 16 and
        // 8.
        for (std::size_t i = 0; i < count; i += MaxPieces) {
            const std::size_t n = count - i < MaxPieces ? count - i : MaxPieces;
            if (platformSocketSendAllPieces(socket, pieces + i, n, stallMilliseconds) != 0)
                return -1;
        }
        return 0;
    }
    struct iovec iov[MaxPieces];
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Empty pieces are dropped, so each iov entry has bytes left to send; if none remain, the
        // loop below is skipped and the result is 0.
        if (pieces[i].size == 0)
            continue;
        // iovec has no const pointer, but sendmsg only reads from the data.
        iov[used].iov_base = const_cast<void*>(pieces[i].data);
        iov[used].iov_len = pieces[i].size;
        ++used;
    }
    // The pieces not yet sent: iov[first] onward, the first one cut to what
    // is left of it.
    std::size_t first = 0;
    while (first < used) {
        if (stallMilliseconds >= 0) {
            const int w = waitFor(socket, POLLOUT, stallMilliseconds);
            if (w < 0)
                return -1;
            if (w == 0) {
                errno = ETIMEDOUT;
                return -1;
            }
        }
        struct msghdr message;
        std::memset(&message, 0, sizeof message);
        message.msg_iov = iov + first;
        message.msg_iovlen = used - first;
        // MSG_NOSIGNAL turns a send to a closed connection into EPIPE instead of a SIGPIPE that
        // could end the program. MSG_DONTWAIT keeps sendmsg from blocking past the stall limit
        // when there is room for only part of the data.
        const int flags = MSG_NOSIGNAL | (stallMilliseconds >= 0 ? MSG_DONTWAIT : 0);
        const ssize_t sent = sendmsg(socket, &message, flags);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return -1;
        }
        // A partial send may end inside a piece. With pieces of 10 and 20 bytes and 15 sent, the
        // first is passed, rest becomes 5, and the second continues at offset 5 with 15 bytes
        // left.
        std::size_t rest = static_cast<std::size_t>(sent);
        while (first < used && rest >= iov[first].iov_len) {
            rest -= iov[first].iov_len;
            ++first;
        }
        if (first < used) {
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + rest;
            iov[first].iov_len -= rest;
        }
    }
    return 0;
}

long platformSocketReceive(int socket, void* buffer, std::size_t n)
{
    for (;;) {
        // One successful recv ends the loop, so fewer than n bytes may arrive; 0 for a nonzero n
        // means that the peer has finished sending.
        const ssize_t got = recv(socket, buffer, n, 0);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno != EINTR)
            return -1;
    }
}

const char* platformSocketErrorText()
{
    // Reads errno as it stands, so call this before anything else can change it; a later strerror
    // call may overwrite the text.
    return std::strerror(errno);
}
