#ifndef PLATFORM_PLATFORMACCEPTOR_H
#define PLATFORM_PLATFORMACCEPTOR_H

#include <cstddef>
#include <cstdint>

// What an acceptor needs of the system beyond the plain socket calls: taking
// a waiting connection without ever blocking, telling which accept failures
// concern only the one connection, and the reverse look-up of a peer's name.

// Takes one waiting connection off a listening socket; -1 with errno EAGAIN
// when none waits any more (the peer gave up between the wait and the
// accept), or -1 with the failure in errno.  The listening socket keeps its
// own blocking mode.  peerAddress (network byte order) may be null.
int platformSocketAcceptPending(int listenSocket, std::uint32_t* peerAddress);

// True for accept failures that end only the connection that was being
// taken (an interruption, a connection aborted or reset before it was taken,
// network trouble on its path), after which the listening socket is fine.
bool platformAcceptErrorIsTransient(int error);

// The host name of an IPv4 address (network byte order) by reverse look-up,
// cut to fit and always terminated; false (and an empty text) when the
// address has no name.
bool platformPeerHostName(std::uint32_t address, char* out, std::size_t size);

#endif
