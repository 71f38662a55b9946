/*
 * Takes waiting connections from a listening socket, sorts accept failures into passing and
 * lasting ones, and resolves peer addresses to names. An accept loop can go on after -1 when
 * platformAcceptErrorIsTransient approves the errno. The address from the accept call can go
 * straight to platformPeerHostName, as both use network byte order.
 */
#include "platform/PlatformAcceptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

int platformSocketAcceptPending(int listenSocket, std::uint32_t* peerAddress)
{
    if (listenSocket < 0) {
        errno = EBADF;
        return -1;
    }
    const int flags = fcntl(listenSocket, F_GETFL);
    if (flags < 0)
        return -1;
    // The peer may give up after the wait reported it, and a blocking accept would then hang until
    // another one connects. The mode is switched only when the socket is not already non-blocking.
    if ((flags & O_NONBLOCK) == 0 && fcntl(listenSocket, F_SETFL, flags | O_NONBLOCK) != 0)
        return -1;
    struct sockaddr_in from;
    socklen_t len = sizeof from;
    std::memset(&from, 0, sizeof from);
    // The new connection blocks as usual: on Linux it does not inherit the
    // listening socket's O_NONBLOCK.
    const int s = accept4(listenSocket, reinterpret_cast<struct sockaddr*>(&from), &len, SOCK_CLOEXEC);
    // Saved because the fcntl that restores the mode may overwrite the errno of the accept.
    const int error = errno;
    if ((flags & O_NONBLOCK) == 0)
        fcntl(listenSocket, F_SETFL, flags);
    if (s < 0) {
        errno = error;
        return -1;
    }
    if (peerAddress != nullptr)
        *peerAddress = from.sin_addr.s_addr;
    return s;
}

bool platformAcceptErrorIsTransient(int error)
{
    switch (error) {
    case EINTR:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ, since a duplicate case label would not compile.
    case EWOULDBLOCK:
#endif
    case ECONNABORTED:
    case ECONNRESET:
    case EPROTO:
    case EPERM:  // a firewall rule refused this one connection
    case ENETDOWN:
    case ENETUNREACH:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENONET:
    case EOPNOTSUPP:
    case ETIMEDOUT:
        return true;
    default:
        return false;
    }
}

bool platformPeerHostName(std::uint32_t address, char* out, std::size_t size)
{
    if (out == nullptr || size == 0)
        return false;
    out[0] = '\0';
    struct sockaddr_in peer;
    std::memset(&peer, 0, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address;
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes a missing name a failure; without it the numeric address would come back
    // as if it were a name.
    if (getnameinfo(reinterpret_cast<const struct sockaddr*>(&peer), sizeof peer, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return false;
    // A name that does not fit is cut to size - 1 characters, leaving room for the terminator.
    std::size_t n = std::strlen(host);
    if (n >= size)
        n = size - 1;
    std::memcpy(out, host, n);
    out[n] = '\0';
    return true;
}
