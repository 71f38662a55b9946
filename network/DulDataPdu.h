#ifndef NETWORK_DULDATAPDU_H
#define NETWORK_DULDATAPDU_H

#include "network/DulAssociatePdu.h"
#include "network/DulRecords.h"

// P-DATA-TF with its PDV items, and the ten-byte A-RELEASE-RQ/RP and A-ABORT
// (and the writer they share with the A-ASSOCIATE-RJ).

// Bytes of a P-DATA-TF with one PDV item before its data: PDU head, item
// length, context ID and message control header.
const Uint32 DUL_DATA_PDU_HEAD_LENGTH = 12;
// The peer maximum assumed when the peer announced none (0 means "no limit").
const Uint32 DUL_UNLIMITED_PEER_MAX_PDU = 131072;

// A-ABORT source and reason that this side sends.
const Uint8 DUL_ABORT_SOURCE_USER = 0;
const Uint8 DUL_ABORT_SOURCE_PROVIDER = 2;
const Uint8 DUL_ABORT_REASON_NOT_SPECIFIED = 0;
const Uint8 DUL_ABORT_REASON_UNEXPECTED_PDU = 2;

struct DUL_DataPdu
{
    Uint8 type;
    Uint8 reserved;
    Uint32 length;               // data length + 6
    Uint32 pdvItemLength;        // data length + 2
    Uint8 presentationContextID;
    Uint8 messageControlHeader;  // bit 0 command, bit 1 last fragment
    const void* data;
};

ConditionCode streamRejectReleaseAbortPDU(const DUL_RejectReleaseAbortPdu* pdu, Uint8* buffer, Uint32 size,
                                          Uint32* written);
ConditionCode streamDataPDUHead(const DUL_DataPdu* pdu, Uint8* buffer, Uint32 size, Uint32* written);
void makeReleaseRQ(DUL_RejectReleaseAbortPdu* pdu);
void makeReleaseRP(DUL_RejectReleaseAbortPdu* pdu);
void makeAbort(Uint8 source, Uint8 reason, DUL_RejectReleaseAbortPdu* pdu);
void makeDataPDU(const void* data, Uint32 length, DUL_PdvKind pdvType, Uint8 presentationContextID, bool last,
                 DUL_DataPdu* pdu);

// Sends the PDVs as P-DATA-TF PDUs of one PDV item each, cut to fit the
// peer's maximum length.
ConditionCode writePDataTCP(DUL_AssociationKey* association, const DUL_PdvArray* pdvs);

// Checks the PDV items of the P-DATA-TF body held in the association's
// buffer (length bytes) and makes the first one current.
ConditionCode indicatePDataBody(DUL_AssociationKey* association, Uint32 length);
// Hands out the current PDV and moves to the next; DUL_NoPDVs when none.
ConditionCode nextPDVOfBody(DUL_AssociationKey* association, DUL_PdvRecord* pdv);

#endif
