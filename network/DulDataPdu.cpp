/*
 * Builds and encodes the P-DATA-TF head and the ten-byte release and abort PDUs, sends PDVs in
 * pieces the peer can take, and splits received P-DATA bodies into PDVs. On the way out,
 * writePDataTCP cuts a fragment, makeDataPDU fills a record for the piece and writeDataPDU sends
 * it. On the way in, indicatePDataBody must first accept the body lying in the association's
 * pdataBuffer; nextPDVOfBody then yields one PDV per call. These two share the cursor kept in
 * pdvCount, pdvIndex, pdvItem and currentPDV.
 */
#include "network/DulDataPdu.h"

#include <iostream>

#include "network/DulCondition.h"
#include "network/DulTransport.h"
#include "network/NetByteOrder.h"

namespace {

const Uint32 SHORT_PDU_LENGTH = 10;
const Uint32 PDV_ITEM_HEAD_LENGTH = 4;  // the item length field
const Uint32 PDV_ITEM_MIN_LENGTH = 2;   // context ID and message control header

void makeShort(Uint8 type, DUL_RejectReleaseAbortPdu* pdu)
{
    pdu->type = type;
    pdu->reserved = 0;
    // The length counts only what follows the six-byte head: reserved1, result, source and reason.
    // Head and body make up SHORT_PDU_LENGTH, 6 + 4 = 10.
    pdu->length = 4;
    pdu->reserved1 = 0;
    pdu->result = 0;
    pdu->source = 0;
    pdu->reason = 0;
}

// Decodes the PDV item at item (whose length has already been checked).
void decodePDV(Uint8* item, DUL_PdvRecord* pdv)
{
    const Uint32 length = netReadUint32(item);
    // Cannot wrap below zero, because indicatePDataBody refuses items shorter than two bytes
    // before any is decoded. An item length of 2 gives an empty fragment.
    pdv->fragmentLength = length - PDV_ITEM_MIN_LENGTH;
    pdv->presentationContextID = item[4];
    const Uint8 header = item[5];
    // The two header bits are independent: 0x03 is the last piece of a command, 0x02 the last
    // piece of data, 0x00 data with more to come.
    pdv->pdvType = (header & 0x01) ? DUL_PdvCommand : DUL_PdvData;
    pdv->lastPDV = (header & 0x02) ? 1 : 0;
    // Points into the received body and copies nothing, so the data lasts only until the buffer is
    // overwritten or the key is freed.
    pdv->data = item + 6;
}

} // namespace

ConditionCode streamRejectReleaseAbortPDU(const DUL_RejectReleaseAbortPdu* pdu, Uint8* buffer, Uint32 size,
                                          Uint32* written)
{
    *written = 0;
    if (size < SHORT_PDU_LENGTH)
        return PushCondition(DUL_CodingError, DUL_CodingError_Text, "buffer too short in streamRejectReleaseAbortPDU");
    // Fields go out one by one at fixed offsets, since the structure in memory may hold padding
    // and keeps its numbers in host byte order.
    buffer[0] = pdu->type;
    buffer[1] = pdu->reserved;
    netWriteUint32(buffer + 2, pdu->length);
    buffer[6] = pdu->reserved1;
    buffer[7] = pdu->result;
    buffer[8] = pdu->source;
    buffer[9] = pdu->reason;
    *written = SHORT_PDU_LENGTH;
    return DUL_Normal;
}

// Encodes just the twelve bytes ahead of the data; pdu->data is not touched, so the sender has to
// put it out after them.
ConditionCode streamDataPDUHead(const DUL_DataPdu* pdu, Uint8* buffer, Uint32 size, Uint32* written)
{
    *written = 0;
    if (size < DUL_DATA_PDU_HEAD_LENGTH)
        return PushCondition(DUL_CodingError, DUL_CodingError_Text, "buffer too short in streamDataPDUHead");
    buffer[0] = pdu->type;
    buffer[1] = pdu->reserved;
    netWriteUint32(buffer + 2, pdu->length);
    netWriteUint32(buffer + 6, pdu->pdvItemLength);
    buffer[10] = pdu->presentationContextID;
    buffer[11] = pdu->messageControlHeader;
    *written = DUL_DATA_PDU_HEAD_LENGTH;
    return DUL_Normal;
}

void makeReleaseRQ(DUL_RejectReleaseAbortPdu* pdu)
{
    makeShort(DUL_TYPE_RELEASE_RQ, pdu);
}

void makeReleaseRP(DUL_RejectReleaseAbortPdu* pdu)
{
    makeShort(DUL_TYPE_RELEASE_RP, pdu);
}

void makeAbort(Uint8 source, Uint8 reason, DUL_RejectReleaseAbortPdu* pdu)
{
    // makeShort zeroes source and reason, so they must be set after it.
    makeShort(DUL_TYPE_ABORT, pdu);
    pdu->source = source;
    pdu->reason = reason;
}

void makeDataPDU(const void* data, Uint32 length, DUL_PdvKind pdvType, Uint8 presentationContextID, bool last,
                 DUL_DataPdu* pdu)
{
    pdu->type = DUL_TYPE_DATA;
    pdu->reserved = 0;
    // Counts the item length field (4), the context ID and the control header (2); the item length
    // below leaves out its own four bytes. For 100 data bytes the two are 106 and 102.
    pdu->length = length + 6;
    pdu->pdvItemLength = length + 2;
    pdu->presentationContextID = presentationContextID;
    pdu->messageControlHeader = static_cast<Uint8>((pdvType == DUL_PdvCommand ? 1 : 0) | (last ? 2 : 0));
    pdu->data = data;
}

ConditionCode writePDataTCP(DUL_AssociationKey* association, const DUL_PdvArray* pdvs)
{
    // A peer that announced no maximum set no limit; the pieces then take
    // the largest PDV that message exchange ever hands down.
    Uint32 maximum = association->peerMaxPDU;
    if (maximum == 0)
        maximum = DUL_UNLIMITED_PEER_MAX_PDU;
    // At exactly 12 a piece would be empty and the loop below would never finish; below 12 the
    // subtraction would wrap to a huge piece.
    if (maximum <= DUL_DATA_PDU_HEAD_LENGTH) {
        return PushCondition(DUL_IllegalPDULength,
                             "DUL Cannot send P-DATA PDU because receiver's max PDU size of %lu is illegal (must be > 12)",
                             static_cast<unsigned long>(maximum));
    }
    const Uint32 piece = maximum - DUL_DATA_PDU_HEAD_LENGTH;
    if (pdvs == nullptr)
        return DUL_Normal;
    for (Uint32 i = 0; i < pdvs->count; ++i) {
        const DUL_PdvRecord& pdv = pdvs->pdv[i];
        const Uint8* data = static_cast<const Uint8*>(pdv.data);
        Uint32 left = pdv.fragmentLength;
        // The body runs at least once, so a PDV with no data still goes out as one PDU and its
        // last-fragment mark is not lost.
        do {
            const Uint32 n = left < piece ? left : piece;
            // Only the final piece may carry the caller's last mark. With a maximum of 16384 a
            // piece is 16372 bytes, so 40000 bytes go out as 16372, 16372 and 7256, and only the
            // third can be marked last.
            const bool final = n == left;
            DUL_DataPdu pdu;
            makeDataPDU(data, n, pdv.pdvType, pdv.presentationContextID, final && pdv.lastPDV != 0, &pdu);
            // On a failure the pieces already sent stay sent; the remaining pieces and PDVs are
            // given up.
            const ConditionCode cond = writeDataPDU(association, &pdu);
            if (cond != DUL_Normal)
                return cond;
            data += n;
            left -= n;
        } while (left > 0);
    }
    return DUL_Normal;
}

ConditionCode indicatePDataBody(DUL_AssociationKey* association, Uint32 length)
{
    // The caller must already have received length bytes into this buffer; the walk checks the
    // items against length, not against the buffer's size.
    Uint8* body = association->pdataBuffer;
    Uint32 rest = length;
    Uint32 count = 0;
    bool fits = true;
    // Every item must hold its context ID and message control header and lie
    // wholly inside the body; together they must use it up exactly.
    while (rest > 0) {
        if (rest < PDV_ITEM_HEAD_LENGTH) {
            fits = false;
            break;
        }
        const Uint32 itemLength = netReadUint32(body + (length - rest));
        // The subtraction is sound because rest is at least 4 here, and comparing this way avoids
        // adding to a peer's number that could overflow. With rest 20, an item length of 6 uses
        // ten bytes and leaves 10, while 17 is refused.
        if (itemLength < PDV_ITEM_MIN_LENGTH || itemLength > rest - PDV_ITEM_HEAD_LENGTH) {
            fits = false;
            break;
        }
        rest -= itemLength + PDV_ITEM_HEAD_LENGTH;
        ++count;
    }
    if (!fits) {
        // Clears the cursor, so that nextPDVOfBody reports DUL_NoPDVs instead of PDVs from an
        // earlier body.
        association->pdvCount = 0;
        association->pdvIndex = -1;
        association->pdataLength = 0;
        std::cerr << "PDV Lengths don't add up correctly: " << count << " pdvs" << std::endl;
        std::cerr << "In DT_2_IndicatePData.  This probably indicates a" << " malformed P DATA PDU." << std::endl;
        return PushCondition(DUL_IllFormedPDU, DUL_IllFormedPDU_Text, static_cast<unsigned>(DUL_TYPE_DATA));
    }
    association->pdataLength = length;
    association->pdvCount = count;
    // An empty body is accepted with no PDVs; the index of -1 makes the next call return
    // DUL_NoPDVs.
    association->pdvIndex = count > 0 ? 0 : -1;
    association->pdvItem = body;
    if (count > 0)
        decodePDV(body, &association->currentPDV);
    return DUL_Normal;
}

ConditionCode nextPDVOfBody(DUL_AssociationKey* association, DUL_PdvRecord* pdv)
{
    if (association->pdvIndex < 0)
        return DUL_NoPDVs;
    *pdv = association->currentPDV;
    association->pdvIndex++;
    // The last PDV has been copied out already, so this call still succeeds; the one after it
    // returns DUL_NoPDVs.
    if (static_cast<Uint32>(association->pdvIndex) >= association->pdvCount) {
        association->pdvIndex = -1;
        return DUL_Normal;
    }
    // The walk in indicatePDataBody has checked every item up to pdvCount.
    association->pdvItem += association->currentPDV.fragmentLength + 6;
    decodePDV(association->pdvItem, &association->currentPDV);
    return DUL_Normal;
}
