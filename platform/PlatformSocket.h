#ifndef PLATFORM_PLATFORMSOCKET_H
#define PLATFORM_PLATFORMSOCKET_H

#include <cstddef>
#include <cstdint>

// The network library's only door to the system's TCP sockets (IPv4 stream
// sockets).  A socket is a descriptor; 0 is a valid one, "no socket" is -1.
// Every function that fails returns -1 and leaves the reason in errno, so
// that platformSocketErrorText() gives the system's text for it.  Interrupted
// system calls are repeated; nothing here raises SIGPIPE.

const int PLATFORM_NO_SOCKET = -1;

int platformSocketOpenStream();
int platformSocketClose(int socket);
void platformSocketShutdownSend(int socket);

// A host given as a dotted address is taken as it is, without a look-up; any
// other name is looked up (first IPv4 address).  The address is in network
// byte order.  Returns 0, or -1 when the host is unknown.
int platformSocketResolveIPv4(const char* host, std::uint32_t* address, bool* lookedUp);
// Blocking connect; a signal during the connect does not abandon it.
int platformSocketConnect(int socket, std::uint32_t address, int port);

int platformSocketSetLingerOff(int socket);
int platformSocketSetReuseAddress(int socket);
// Sets send and receive buffer sizes; -1 when either was refused.
int platformSocketSetBufferLength(int socket, int bytes);
int platformSocketGetBufferLengths(int socket, int* sendBytes, int* receiveBytes);
int platformSocketSetNoDelay(int socket, int value);
int platformSocketGetNoDelay(int socket, int* value);

int platformSocketBindAny(int socket, int port);
int platformSocketLocalPort(int socket, int* port);
int platformSocketListen(int socket, int backlog);
// One accept attempt (an interruption is returned, so that the caller can
// report each attempt); peerAddress may be null.
int platformSocketAccept(int socket, std::uint32_t* peerAddress);

// 1 when the socket is readable (data, end of stream or an error waiting)
// within the time-out, 0 when the time ran out, -1 on failure.  A negative
// time-out counts as 0: the socket is looked at once.
int platformSocketWaitReadable(int socket, std::int64_t timeoutMilliseconds);

// Sends all n bytes, however many calls it takes.  When stallMilliseconds is
// not negative, a peer that takes no byte for that long ends the send with
// ETIMEDOUT.  Returns 0 or -1.
int platformSocketSendAll(int socket, const void* data, std::size_t n,
                          std::int64_t stallMilliseconds);

// One piece of a gathered send.
struct PlatformSendPiece
{
    const void* data;
    std::size_t size;
};
// The same for count pieces sent one after the other as one byte stream,
// handed to the system together (a protocol header and the data it
// announces leave in one call, not two).
int platformSocketSendAllPieces(int socket, const PlatformSendPiece* pieces, std::size_t count,
                                std::int64_t stallMilliseconds);

// One receive: the byte count, 0 when the peer closed the connection, -1 on
// failure.
long platformSocketReceive(int socket, void* buffer, std::size_t n);

const char* platformSocketErrorText();

#endif
