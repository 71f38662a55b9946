/*
 * Reads PDUs from an association's socket in two steps, the six-byte head and then the body.
 * holdPDUHead keeps a head in pduHead with headState set to DUL_HEAD_HELD, so callers can look at
 * the type first and choose how to consume the body later. readPDUContents, readPDU and
 * dropPDUContents each release the held head and then take exactly its length from the stream,
 * which keeps the next head in place. When a head or body breaks off part way, the transport is
 * shut, because the position in the stream is lost.
 */
#include "network/DulPduReader.h"

#include <cstdlib>
#include <cstring>

#include "network/DulAssociatePdu.h"
#include "network/DulCondition.h"
#include "network/DulTransport.h"
#include "network/NetByteOrder.h"

namespace {

// Size of the stack buffer that unwanted bodies pass through, so skipping a PDU costs the same
// memory whatever length the peer announced.
const Uint32 DROP_PIECE = 1024;

int waitSeconds(const DUL_AssociationKey* association, int timeout)
{
    return timeout == -1 ? association->timeout : timeout;
}

// Body reads always wait, however the head was read: a peer that stalls in
// the middle of a PDU must not hold the association for ever.
ConditionCode receiveBody(DUL_AssociationKey* association, void* buffer, Uint32 n, int timeout)
{
    Uint32 received = 0;
    // The 1 asks for a blocking read; timerStart and waitDeadline go along so that the
    // association's own limits bound this wait too.
    const ConditionCode cond = recvExactTCP(association->socket, 1, association->timerStart,
                                            waitSeconds(association, timeout), buffer, n, &received,
                                            association->waitDeadline);
    // A missing body cannot be resumed: the head is already released, and the next read would take
    // body bytes for a head.
    if (cond != DUL_Normal)
        shutTransport(association);
    return cond;
}

ConditionCode discardBody(DUL_AssociationKey* association, Uint32 length, int timeout)
{
    Uint8 piece[DROP_PIECE];
    while (length > 0) {
        // A body of 2500 bytes is taken as 1024, 1024 and 452; a length of 0 reads nothing and
        // succeeds.
        const Uint32 n = length < DROP_PIECE ? length : DROP_PIECE;
        const ConditionCode cond = receiveBody(association, piece, n, timeout);
        if (cond != DUL_Normal)
            return cond;
        length -= n;
    }
    return DUL_Normal;
}

ConditionCode holdPDUHead(DUL_AssociationKey* association, int block, int timeout);

} // namespace

ConditionCode readPDUTCPHead(DUL_AssociationKey* association, Uint8* buffer, Uint32 size, int block, int timeout,
                             DUL_PduHead* head)
{
    if (size < DUL_PDU_HEAD_LENGTH)
        return PushCondition(DUL_CodingError, DUL_CodingError_Text, "buffer too small in readPDUTCPHead");
    // Past the wait deadline no further PDU is begun, though one be waiting
    // already: a peer that keeps data waiting would never let a wait run out.
    if (deadlineMilliseconds(association->waitDeadline) == 0)
        return DUL_ReadTimeout;
    Uint32 received = 0;
    const int wait = waitSeconds(association, timeout);
    ConditionCode cond = recvExactTCP(association->socket, block, association->timerStart, wait, buffer,
                                      DUL_PDU_HEAD_LENGTH, &received, association->waitDeadline);
    // A second wait makes sense only if the first was shorter than the association's. With a wait
    // of 1 second, a time-out of 30 and two bytes received, the other four are awaited for up to
    // 30 seconds.
    if (cond == DUL_ReadTimeout && received > 0 && wait < association->timeout) {
        // The head has begun: like a body, its rest is awaited with the
        // network's time-out, however short the caller's own wait was.
        Uint32 more = 0;
        cond = recvExactTCP(association->socket, 1, association->timerStart, association->timeout,
                            buffer + received, DUL_PDU_HEAD_LENGTH - received, &more, association->waitDeadline);
        received += more;
    }
    if (cond != DUL_Normal) {
        // Part of a head read leaves the byte stream out of step.
        if (received > 0)
            shutTransport(association);
        // A time-out before the first byte leaves the connection open and the stream in step, so
        // the caller may simply try again.
        return cond;
    }
    if (buffer[0] < DUL_TYPE_ASSOCIATE_RQ || buffer[0] > DUL_TYPE_ABORT)
        return PushCondition(DUL_UnrecognizedPDUType, DUL_UnrecognizedPDUType_Text, static_cast<unsigned>(buffer[0]));
    // The raw bytes are kept beside the decoded fields because readPDU puts them in front of the
    // body it returns.
    std::memcpy(head->bytes, buffer, DUL_PDU_HEAD_LENGTH);
    head->type = buffer[0];
    head->reserved = buffer[1];
    head->length = netReadUint32(buffer + 2);
    return DUL_Normal;
}

namespace {

// Reads a head unless one is held, and holds it, without judging its length.
ConditionCode holdPDUHead(DUL_AssociationKey* association, int block, int timeout)
{
    // With a head held, nothing is read and block and timeout play no part, so repeated peeks see
    // the same PDU.
    if (association->headState == DUL_HEAD_HELD)
        return DUL_Normal;
    Uint8 buffer[DUL_PDU_HEAD_LENGTH];
    DUL_PduHead head;
    // Reads into locals, so a failure leaves the association's pduHead and headState as they were.
    const ConditionCode cond = readPDUTCPHead(association, buffer, sizeof buffer, block, timeout, &head);
    if (cond != DUL_Normal)
        return cond;
    association->pduHead = head;
    association->headState = DUL_HEAD_HELD;
    return DUL_Normal;
}

} // namespace

ConditionCode readPDUHead(DUL_AssociationKey* association, int block, int timeout, Uint8* type, Uint8* reserved,
                          Uint32* length)
{
    const ConditionCode cond = holdPDUHead(association, block, timeout);
    if (cond != DUL_Normal)
        return cond;
    const DUL_PduHead& head = association->pduHead;
    // The results are stored before the length checks, so a caller that gets DUL_IllegalPDULength
    // still learns the type and length. Null pointers mean the value is not wanted.
    if (type != nullptr)
        *type = head.type;
    if (reserved != nullptr)
        *reserved = head.reserved;
    if (length != nullptr)
        *length = head.length;
    // makeAssociationKey sizes pdataBuffer from ownMaxPDU, so a P-DATA body that passes this check
    // fits into it.
    if (head.type == DUL_TYPE_DATA && head.length > association->ownMaxPDU) {
        return PushCondition(DUL_IllegalPDULength, DUL_IllegalPDULength_Text, static_cast<int>(head.length),
                             static_cast<int>(association->ownMaxPDU), "readPDUHead");
    }
    if ((head.type == DUL_TYPE_ASSOCIATE_RQ || head.type == DUL_TYPE_ASSOCIATE_AC) &&
        head.length > DUL_MAX_ASSOCIATE_PDU_LENGTH) {
        return PushCondition(DUL_IllegalPDULength, DUL_IllegalPDULength_Text, static_cast<int>(head.length),
                             static_cast<int>(DUL_MAX_ASSOCIATE_PDU_LENGTH), "readPDUHead");
    }
    return DUL_Normal;
}

ConditionCode peekPDUType(DUL_AssociationKey* association, int block, int timeout, Uint8* type)
{
    return readPDUHead(association, block, timeout, type, nullptr, nullptr);
}

void forgetPDUHead(DUL_AssociationKey* association)
{
    // Changes only the state; the bytes and length in pduHead remain, and dropPDUContents reads
    // the length after this call. The body must be consumed next, or the following head would be
    // read from inside it.
    association->headState = DUL_HEAD_NONE;
}

ConditionCode readPDUContents(DUL_AssociationKey* association, Uint8* buffer, Uint32 size, int block, int timeout,
                              Uint32* length)
{
    Uint32 bodyLength = 0;
    ConditionCode cond = readPDUHead(association, block, timeout, nullptr, nullptr, &bodyLength);
    // After DUL_IllegalPDULength the head is still held, so dropPDUContents can be used to get
    // past that PDU.
    if (cond != DUL_Normal)
        return cond;
    // Released before the body is read, so that the next call starts on a new head however this
    // read ends.
    forgetPDUHead(association);
    if (length != nullptr)
        *length = bodyLength;
    if (bodyLength > size) {
        // Read past it, so that the next head is where it should be.
        cond = discardBody(association, bodyLength, timeout);
        if (cond != DUL_Normal)
            return cond;
        return PushCondition(DUL_IllegalPDULength, DUL_IllegalPDULength_Text, static_cast<int>(bodyLength),
                             static_cast<int>(size), "readPDUContentsTCP");
    }
    return receiveBody(association, buffer, bodyLength, timeout);
}

ConditionCode readPDU(DUL_AssociationKey* association, int block, int timeout, Uint8** buffer, Uint32* length)
{
    *buffer = nullptr;
    Uint32 bodyLength = 0;
    ConditionCode cond = readPDUHead(association, block, timeout, nullptr, nullptr, &bodyLength);
    if (cond != DUL_Normal)
        return cond;
    // The cast makes the sum in size_t rather than 32 bits. The six head bytes come out of the
    // extra 100: a body of 200 gets 300 bytes, of which 206 are filled.
    const size_t size = static_cast<size_t>(bodyLength) + 100;
    Uint8* pdu = static_cast<Uint8*>(std::malloc(size));
    // The head has not been released yet, so the PDU can still be dropped after this failure.
    if (pdu == nullptr)
        return PushCondition(DUL_MallocFailed, DUL_MallocFailed_Text, "readPDU", static_cast<int>(size));
    std::memcpy(pdu, association->pduHead.bytes, DUL_PDU_HEAD_LENGTH);
    forgetPDUHead(association);
    cond = receiveBody(association, pdu + DUL_PDU_HEAD_LENGTH, bodyLength, timeout);
    if (cond != DUL_Normal) {
        // The caller receives a buffer only on success; until then it belongs to this function,
        // and *buffer stays null.
        std::free(pdu);
        return cond;
    }
    *buffer = pdu;
    *length = bodyLength;
    return DUL_Normal;
}

ConditionCode dropPDUContents(DUL_AssociationKey* association, int block, int timeout)
{
    // However long the PDU is, nothing of it is kept.
    const ConditionCode cond = holdPDUHead(association, block, timeout);
    // holdPDUHead is used rather than readPDUHead, whose length checks would refuse the very PDUs
    // that most need dropping.
    if (cond != DUL_Normal)
        return cond;
    forgetPDUHead(association);
    return discardBody(association, association->pduHead.length, timeout);
}
