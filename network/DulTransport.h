#ifndef NETWORK_DULTRANSPORT_H
#define NETWORK_DULTRANSPORT_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "network/DulRecords.h"

struct DUL_DataPdu;
struct PlatformSendPiece;

// TCP transport of the upper layer: the requestor's connection, an
// acceptor's listening socket, the socket options, sending every kind of PDU
// and receiving bytes with the association's waits.

// Connects to params->calledPresentationAddress ("host:port") and applies
// the socket options; the association's transportState and socket tell the
// outcome.
ConditionCode requestAssociationTCP(DUL_ServiceParameters* params, DUL_AssociationKey* association);
// Opens the listening socket of a network with the acceptor bit.
ConditionCode openListenerTCP(DUL_NetworkKey* network, int port);

// The integer in an environment variable, read as "%d"; defaultValue when
// it is not set.  A value that does not read as one integer is reported as
// "<prefix>: cannot parse environment variable <name>=<value>" on out and
// defaultValue is kept.
int environmentSetting(const char* name, int defaultValue, const char* prefix, std::ostream& out);

// "TCP_BUFFER_LENGTH" (default 32768) as send and receive buffer size.
void applyBufferLength(int socket);
// "TCP_NODELAY" (default 1); a failure to set it is DUL_TCPInitializationError.
ConditionCode applyNoDelay(int socket);

ConditionCode sendAssociationRQTCP(DUL_ServiceParameters* params, DUL_AssociationKey* association);
ConditionCode ReplyAssociationTCP(DUL_ServiceParameters* params, DUL_AssociationKey* association);
ConditionCode sendAssociationRJTCP(DUL_AssociationKey* association, Uint8 result, Uint8 source, Uint8 reason);
ConditionCode sendAbortTCP(DUL_AssociationKey* association, Uint8 source, Uint8 reason);
ConditionCode sendReleaseRQTCP(DUL_AssociationKey* association);
ConditionCode sendReleaseRPTCP(DUL_AssociationKey* association);
ConditionCode writeDataPDU(DUL_AssociationKey* association, const DUL_DataPdu* pdu);
// Sends n bytes on the association; DUL_TCPIOError with the system's text
// and routine when they do not all go out.  A peer that takes nothing for
// the association's time-out, or until its wait deadline, ends the send as
// well.
ConditionCode sendBytesTCP(DUL_AssociationKey* association, const void* data, Uint32 n, const char* routine);
// The pieces one after the other, handed to the socket together.
ConditionCode sendPiecesTCP(DUL_AssociationKey* association, const PlatformSendPiece* pieces, std::size_t count,
                            const char* routine);

// How long a read may wait: the time-out, or while the ARTIM timer runs the
// rest of its time, and never past a wait deadline (0: none); never
// negative.
std::int64_t readWaitMilliseconds(std::int64_t timerStart, int timeout, std::int64_t deadline = 0);
// What is left until a wait deadline (never negative); -1 for no deadline.
std::int64_t deadlineMilliseconds(std::int64_t deadline);

// Receives exactly n bytes.  With block 1 it first waits for data as
// readWaitMilliseconds says (DUL_ReadTimeout when none comes); with block 0
// it waits for the first byte without limit, or up to the deadline when
// there is one.  Once bytes flow, a pause of that same length ends the read
// with DUL_ReadTimeout, so that a peer that stalls inside a PDU cannot hold
// the association for ever; nor can one that trickles it past the
// deadline.  A closed connection or a failed receive is DUL_NetworkClosed.
// Nothing is pushed.
ConditionCode recvExactTCP(int socket, int block, std::int64_t timerStart, int timeout, void* buffer, Uint32 n,
                           Uint32* received, std::int64_t deadline = 0);

// True when select reports the socket readable within the seconds (and
// before the deadline, when there is one).
bool socketReadable(int socket, int seconds, std::int64_t deadline = 0);

// Shuts down the sending side and closes the connection, once: the socket
// becomes -1, so that a later close cannot hit a descriptor reused by
// another file.
void shutTransport(DUL_AssociationKey* association);

#endif
