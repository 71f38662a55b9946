/*
 * Opens client and listening TCP connections, sends PDUs over them, reads exact byte counts and
 * closes them again. The association's socket field is the shared state: a successful connect
 * stores the descriptor there, and -1 means there is no connection. requestAssociationTCP must
 * therefore succeed before sendAssociationRQTCP has anything to write to. PDUs are first built as
 * structures, then serialized into a local buffer, and all of them leave through sendPiecesTCP,
 * which bounds the wait. Reads and writes alike take the shorter of a time-out in seconds and an
 * absolute deadline on the monotonic clock, where a deadline of 0 means none.
 */
#include "network/DulTransport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "network/DulAssociatePdu.h"
#include "network/DulCondition.h"
#include "network/DulDataPdu.h"
#include "network/DulService.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformSocket.h"

namespace {

const int DEFAULT_BUFFER_LENGTH = 32768;
const int DEFAULT_NO_DELAY = 1;
const int LISTEN_BACKLOG = 50;
const Uint32 ASSOCIATE_BUFFER_SIZE = 4096;
const Uint32 SHORT_PDU_BUFFER_SIZE = 64;

// The error text is fetched at the moment of the call, so a caller that cleans up first has to
// save errno and put it back before coming here.
ConditionCode tcpInitializationError()
{
    return PushCondition(DUL_TCPInitializationError, DUL_TCPInitializationError_Text, platformSocketErrorText());
}

// The reject, release and abort PDUs are 10 bytes each, a 6-byte head and 4 bytes of body, so a
// small stack buffer is enough. Only the count reported in written is sent, not the whole buffer.
ConditionCode sendShortPDU(DUL_AssociationKey* association, const DUL_RejectReleaseAbortPdu& pdu,
                           const char* routine)
{
    Uint8 buffer[SHORT_PDU_BUFFER_SIZE];
    Uint32 written = 0;
    const ConditionCode cond = streamRejectReleaseAbortPDU(&pdu, buffer, sizeof buffer, &written);
    if (cond != DUL_Normal)
        return cond;
    return sendBytesTCP(association, buffer, written, routine);
}

// Builds an RQ or AC, writes it into a buffer big enough and sends it.
ConditionCode sendAssociatePDU(DUL_ServiceParameters* params, Uint8 type, DUL_AssociationKey* association,
                               const char* bufferRoutine, const char* sendRoutine)
{
    DUL_AssociatePdu pdu;
    ConditionCode cond = constructAssociatePDU(params, type, &pdu);
    if (cond != DUL_Normal)
        return cond;
    // The length field of a PDU leaves out its own head of 6 bytes (type, reserved byte, four
    // length bytes). A length of 4090 gives 4096 and still fits the stack buffer; 4091 gives 4097
    // and goes to the heap.
    const Uint32 size = pdu.length + 6;
    Uint8 local[ASSOCIATE_BUFFER_SIZE];
    // Memory from malloc has to go back through free, hence the deleter. It stays empty when the
    // stack buffer is used, and otherwise releases the block on every return below.
    std::unique_ptr<Uint8, decltype(&std::free)> allocated(nullptr, &std::free);
    Uint8* buffer = local;
    if (size > sizeof local) {
        allocated.reset(static_cast<Uint8*>(std::malloc(size)));
        if (!allocated) {
            freeAssociatePDULists(&pdu, false);
            return PushCondition(DUL_MallocFailed, DUL_MallocFailed_Text, bufferRoutine, static_cast<int>(size));
        }
        buffer = allocated.get();
    }
    Uint32 written = 0;
    cond = serializeAssociatePDU(&pdu, buffer, size, &written);
    // The lists are released before the result is tested, so a failed serialization gives them
    // back too. The send needs only the bytes in buffer.
    freeAssociatePDULists(&pdu, false);
    if (cond != DUL_Normal)
        return cond;
    return sendBytesTCP(association, buffer, written, sendRoutine);
}

} // namespace

// An unset variable gives the default silently; one that does not start with a number, including
// an empty one, gives the default with a message on out. Parsing stops at the first character that
// is not a digit, so "64k" yields 64.
int environmentSetting(const char* name, int defaultValue, const char* prefix, std::ostream& out)
{
    const char* env = std::getenv(name);
    if (env == nullptr)
        return defaultValue;
    int value = 0;
    if (std::sscanf(env, "%d", &value) != 1) {
        out << prefix << ": cannot parse environment variable " << name << "=" << env << std::endl;
        return defaultValue;
    }
    return value;
}

void applyBufferLength(int socket)
{
    platformSocketSetBufferLength(socket,
                                  environmentSetting("TCP_BUFFER_LENGTH", DEFAULT_BUFFER_LENGTH, "DULFSM", std::cerr));
}

ConditionCode applyNoDelay(int socket)
{
    const int noDelay = environmentSetting("TCP_NODELAY", DEFAULT_NO_DELAY, "DULFSM", std::cout);
    // A setting of 0 skips the socket call and leaves the system's own behaviour in place.
    if (noDelay != 0 && platformSocketSetNoDelay(socket, noDelay) != 0)
        return tcpInitializationError();
    return DUL_Normal;
}

ConditionCode requestAssociationTCP(DUL_ServiceParameters* params, DUL_AssociationKey* association)
{
    char host[64];
    int port = -1;
    const char* address = params->calledPresentationAddress;
    // The address has the form host:port, so "server:104" gives "server" and 104, while "server"
    // alone converts one field and is refused. The width of 63 leaves room for the terminating
    // null in host. The check comes before the socket is opened, so this return has nothing to
    // close.
    if (std::sscanf(address, "%63[^:]:%d", host, &port) != 2 || port < 0 || port > 65535)
        return PushCondition(DUL_IllegalServiceParameter, DUL_IllegalServiceParameter_Text, address);

    const int s = platformSocketOpenStream();
    if (s < 0)
        return tcpInitializationError();

    Uint32 ip = 0;
    bool lookedUp = false;
    if (platformSocketResolveIPv4(host, &ip, &lookedUp) != 0) {
        platformSocketClose(s);
        association->transportState = 2;
        association->socket = -1;
        return PushCondition(DUL_UnknownHost, DUL_UnknownHost_Text, host);
    }
    if (platformSocketConnect(s, ip, port) != 0) {
        // Shutdown and close can overwrite errno, so the connect error is kept across them for the
        // message.
        const int error = errno;
        platformSocketShutdownSend(s);
        platformSocketClose(s);
        association->transportState = 2;
        association->socket = -1;
        errno = error;
        return tcpInitializationError();
    }
    // The socket is recorded before its options are set, so that shutTransport can still find and
    // close it if one of them fails.
    association->transportState = 3;
    association->socket = s;
    if (platformSocketSetLingerOff(s) != 0)
        return tcpInitializationError();
    applyBufferLength(s);
    return applyNoDelay(s);
}

ConditionCode openListenerTCP(DUL_NetworkKey* network, int port)
{
    network->listenPort = port;
    const int s = platformSocketOpenStream();
    if (s < 0)
        return tcpInitializationError();
    int bound = 0;
    // Address reuse only affects a bind that comes after it. The chain stops at the first failing
    // step, so errno belongs to that step.
    if (platformSocketSetReuseAddress(s) != 0 || platformSocketBindAny(s, port) != 0 ||
        platformSocketLocalPort(s, &bound) != 0 || platformSocketSetLingerOff(s) != 0) {
        const int error = errno;
        platformSocketClose(s);
        errno = error;
        return tcpInitializationError();
    }
    network->listenSocket = s;
    if (dulUpperLayerDebug())
        std::cout << "\n\n\n***BEFORE LISTEN***" << std::endl;
    platformSocketListen(s, LISTEN_BACKLOG);
    if (dulUpperLayerDebug())
        std::cout << "***AFTER LISTEN***\n\n\n" << std::flush;
    return DUL_Normal;
}

ConditionCode sendAssociationRQTCP(DUL_ServiceParameters* params, DUL_AssociationKey* association)
{
    return sendAssociatePDU(params, DUL_TYPE_ASSOCIATE_RQ, association, "sendAssociationRQTCP",
                            "requestAssociationTCP");
}

ConditionCode ReplyAssociationTCP(DUL_ServiceParameters* params, DUL_AssociationKey* association)
{
    // The answer is built from a copy, so that building cannot disturb what
    // the caller negotiated.
    DUL_ServiceParameters copy = *params;
    return sendAssociatePDU(&copy, DUL_TYPE_ASSOCIATE_AC, association, "ReplyAssociationTCP",
                            "ReplyAssociationTCP");
}

ConditionCode sendAssociationRJTCP(DUL_AssociationKey* association, Uint8 result, Uint8 source, Uint8 reason)
{
    DUL_RejectReleaseAbortPdu pdu;
    makeAssociateRJ(result, source, reason, &pdu);
    return sendShortPDU(association, pdu, "sendAssociationRJTCP");
}

ConditionCode sendAbortTCP(DUL_AssociationKey* association, Uint8 source, Uint8 reason)
{
    DUL_RejectReleaseAbortPdu pdu;
    makeAbort(source, reason, &pdu);
    return sendShortPDU(association, pdu, "sendAbortTCP");
}

ConditionCode sendReleaseRQTCP(DUL_AssociationKey* association)
{
    DUL_RejectReleaseAbortPdu pdu;
    makeReleaseRQ(&pdu);
    return sendShortPDU(association, pdu, "sendReleaseRQTCP");
}

ConditionCode sendReleaseRPTCP(DUL_AssociationKey* association)
{
    DUL_RejectReleaseAbortPdu pdu;
    makeReleaseRP(&pdu);
    return sendShortPDU(association, pdu, "sendReleaseRPTCP");
}

ConditionCode writeDataPDU(DUL_AssociationKey* association, const DUL_DataPdu* pdu)
{
    Uint8 head[DUL_DATA_PDU_HEAD_LENGTH];
    Uint32 written = 0;
    ConditionCode cond = streamDataPDUHead(pdu, head, sizeof head, &written);
    if (cond != DUL_Normal)
        return cond;
    // The head and the data it announces go to the socket together.
    const Uint32 dataLength = pdu->pdvItemLength - 2;
    const PlatformSendPiece pieces[2] = {{head, written}, {pdu->data, dataLength}};
    return sendPiecesTCP(association, pieces, dataLength == 0 ? 1 : 2, "writeDataPDU");
}

ConditionCode sendBytesTCP(DUL_AssociationKey* association, const void* data, Uint32 n, const char* routine)
{
    const PlatformSendPiece piece = {data, n};
    return sendPiecesTCP(association, &piece, 1, routine);
}

ConditionCode sendPiecesTCP(DUL_AssociationKey* association, const PlatformSendPiece* pieces, std::size_t count,
                            const char* routine)
{
    if (association->socket < 0) {
        errno = ENOTCONN;
        return PushCondition(DUL_TCPIOError, DUL_TCPIOError_Text, platformSocketErrorText(), routine);
    }
    // A time-out of 0 or less counts as one second. With a time-out of 30 and a deadline 5 seconds
    // away, the limit is 5000 ms; without a deadline it is 30000 ms.
    std::int64_t stall = static_cast<std::int64_t>(association->timeout > 0 ? association->timeout : 1) * 1000;
    const std::int64_t left = deadlineMilliseconds(association->waitDeadline);
    if (left >= 0 && left < stall)
        stall = left;
    if (platformSocketSendAllPieces(association->socket, pieces, count, stall) != 0)
        return PushCondition(DUL_TCPIOError, DUL_TCPIOError_Text, platformSocketErrorText(), routine);
    return DUL_Normal;
}

// A timerStart of 0 grants the full time-out; otherwise the time since then is taken off. With a
// time-out of 30 started 12 seconds ago, 18000 ms remain, or 10000 if the deadline is that close.
// The result is never negative, so an expired timer becomes a wait of zero.
std::int64_t readWaitMilliseconds(std::int64_t timerStart, int timeout, std::int64_t deadline)
{
    std::int64_t wait = static_cast<std::int64_t>(timeout) * 1000;
    if (timerStart != 0)
        wait -= platformMonotonicMilliseconds() - timerStart;
    const std::int64_t left = deadlineMilliseconds(deadline);
    if (left >= 0 && left < wait)
        wait = left;
    return wait > 0 ? wait : 0;
}

// Returns -1 for no deadline but 0 for one that has passed. Callers test for left >= 0, so the two
// must stay distinct.
std::int64_t deadlineMilliseconds(std::int64_t deadline)
{
    if (deadline == 0)
        return -1;
    const std::int64_t left = deadline - platformMonotonicMilliseconds();
    return left > 0 ? left : 0;
}

// Reads until n bytes have arrived, and received holds the partial count even on failure. A
// nonzero timerStart makes all waits share one time-out; with 0, each pause gets the full one.
// With block other than 1 and no deadline, the first receive is made without a wait before it.
ConditionCode recvExactTCP(int socket, int block, std::int64_t timerStart, int timeout, void* buffer, Uint32 n,
                           Uint32* received, std::int64_t deadline)
{
    *received = 0;
    if (socket < 0)
        return DUL_NetworkClosed;
    // Without a time-out of its own, the first byte is still awaited no
    // longer than the deadline allows.
    const bool waitFirst = block == 1 || deadline != 0;
    const std::int64_t firstWait =
        block == 1 ? readWaitMilliseconds(timerStart, timeout, deadline) : deadlineMilliseconds(deadline);
    if (waitFirst && platformSocketWaitReadable(socket, firstWait) != 1)
        return DUL_ReadTimeout;
    // The test follows the wait, so a call with n of 0 can be used just to wait for data.
    if (n == 0)
        return DUL_Normal;
    Uint8* into = static_cast<Uint8*>(buffer);
    // The first receive follows the wait just made (when there was one).
    bool readable = waitFirst;
    while (*received < n) {
        if ((*received > 0 || waitFirst) && !readable) {
            // Once the PDU has begun, a pause longer than the association's
            // wait ends the read instead of blocking for ever.
            if (platformSocketWaitReadable(socket, readWaitMilliseconds(timerStart, timeout, deadline)) != 1)
                return DUL_ReadTimeout;
        }
        // One successful wait covers one receive. If 4 of 10 bytes arrive, the next pass waits
        // again and then asks for the remaining 6 at offset 4.
        readable = false;
        const long got = platformSocketReceive(socket, into + *received, n - *received);
        if (got <= 0)
            return DUL_NetworkClosed;
        *received += static_cast<Uint32>(got);
    }
    return DUL_Normal;
}

// Zero or negative seconds, or a deadline already passed, turn this into a poll. A failed wait
// counts as not readable.
bool socketReadable(int socket, int seconds, std::int64_t deadline)
{
    if (socket < 0)
        return false;
    return platformSocketWaitReadable(socket, readWaitMilliseconds(0, seconds > 0 ? seconds : 0, deadline)) == 1;
}

void shutTransport(DUL_AssociationKey* association)
{
    if (association == nullptr || association->socket < 0)
        return;
    platformSocketShutdownSend(association->socket);
    platformSocketClose(association->socket);
    // Makes a second call do nothing, and makes later sends fail with ENOTCONN instead of reaching
    // a descriptor number the system may have given out again.
    association->socket = -1;
}
