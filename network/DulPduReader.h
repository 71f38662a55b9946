#ifndef NETWORK_DULPDUREADER_H
#define NETWORK_DULPDUREADER_H

#include "network/DulRecords.h"

// Reading received PDUs on an association: the six-byte head, which is read
// ahead and held until its PDU is consumed, and the body.  block and timeout
// as for recvExactTCP; a timeout of -1 stands for the association's own.
// Whatever the peer announces is checked before anything is allocated.

// Bytes of a PDU head.
const Uint32 DUL_PDU_HEAD_LENGTH = 6;
// The buffer for the bodies of A-ASSOCIATE-RJ and A-RELEASE PDUs.
const Uint32 DUL_SHORT_BODY_BUFFER = 128;

ConditionCode readPDUTCPHead(DUL_AssociationKey* association, Uint8* buffer, Uint32 size, int block, int timeout,
                             DUL_PduHead* head);
// Reads a head unless one is held, and holds it.  A P-DATA-TF longer than
// the own maximum, or an A-ASSOCIATE longer than any real one, is
// DUL_IllegalPDULength (the head stays held).
ConditionCode readPDUHead(DUL_AssociationKey* association, int block, int timeout, Uint8* type, Uint8* reserved,
                          Uint32* length);
ConditionCode peekPDUType(DUL_AssociationKey* association, int block, int timeout, Uint8* type);
void forgetPDUHead(DUL_AssociationKey* association);
// Receives the body of the (held) PDU into buffer; the PDU is consumed
// afterwards in every case.  A body longer than the buffer is read and
// dropped, then refused with DUL_IllegalPDULength.  A body that does not
// arrive leaves the byte stream out of step, so the connection is closed.
ConditionCode readPDUContents(DUL_AssociationKey* association, Uint8* buffer, Uint32 size, int block, int timeout,
                              Uint32* length);
// The whole PDU, head included, in a new buffer of length + 100 bytes that
// the caller frees; *length is the PDU length field.
ConditionCode readPDU(DUL_AssociationKey* association, int block, int timeout, Uint8** buffer, Uint32* length);
// Reads and drops the body of the (held) PDU in pieces of 1024 bytes.
ConditionCode dropPDUContents(DUL_AssociationKey* association, int block, int timeout);

#endif
