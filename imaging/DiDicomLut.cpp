/*
 * Turns a LUT descriptor and its data words into a table of 16-bit entries. Both constructors
 * follow the same path: read three descriptor values, let takeDescriptor set the count and first
 * input value, fetch the words and hand them to checkData. That last step settles the count, the
 * bits and the smallest and largest entry, in this order, because each depends on the one before.
 * It alone marks the table valid, so every early return skips that.
 */
#include "imaging/DiDicomLut.h"

#include <new>

#include "datamodel/DcmByteOrder.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiMessage.h"

namespace {

// A 16-bit descriptor value cannot express this count, which is why 0 stands for it.
const Uint32 MaxEntries = 65536;

} // namespace

DiDicomLut::DiDicomLut(const DiDocumentWrapper* document, const DcmTagId& sequenceTag,
                       const DcmTagId& descriptorTag, const DcmTagId& dataTag, const DcmTagId& explanationTag,
                       Uint32 pos, Uint32* itemCount)
    : DiLutBase(), dataBitsAllocated(16), originalData(nullptr)
{
    if (document == nullptr)
        return;
    DcmSequenceOfItems* sequence = nullptr;
    const Uint32 items = document->getSequence(sequenceTag, sequence);
    // Stored before the position is checked, so a caller gets the number of items even when pos is
    // beyond the last one.
    if (itemCount != nullptr)
        *itemCount = items;
    if (sequence == nullptr || items <= pos)
        return;
    DcmItem* item = sequence->getItem(pos);
    if (item == nullptr)
        return;

    Uint16 descriptor[3] = {0, 0, 0};
    Uint32 valueCount = 0;
    // Only the result of the last read is kept; takeDescriptor requires it to be at least 3.
    for (Uint32 i = 0; i < 3; ++i)
        valueCount = document->getValue(descriptorTag, descriptor[i], i, item);
    if (!takeDescriptor(valueCount, descriptor, nullptr))
        return;
    const Uint16* words = nullptr;
    const Uint32 dataCount = document->getValue(dataTag, words, item);
    originalData = words;
    data = words;
    // The explanation of this table, not the first one anywhere in the file.
    if (explanationTag != DcmTagId(0x0000, 0x0000))
        document->getValue(explanationTag, explanation, 0, item);
    checkData(dataCount, descriptor[2], nullptr);
}

// The status is written only on a fault, so the caller must set it to a good value beforehand.
DiDicomLut::DiDicomLut(DcmElement* lutData, DcmElement* descriptorElement, DcmElement* lutExplanation,
                       Sint32 forcedFirstEntry, DiImageStatus* status)
    : DiLutBase(), dataBitsAllocated(16), originalData(nullptr)
{
    Uint16 descriptor[3] = {0, 0, 0};
    Uint32 valueCount = 0;
    for (Uint32 i = 0; i < 3; ++i)
        valueCount = DiDocumentWrapper::getElemValue(descriptorElement, descriptor[i], i);
    if (!takeDescriptor(valueCount, descriptor, status))
        return;
    // Both sides are compared as 16-bit values, so a forced 65535 agrees with a descriptor holding
    // -1 and gives no warning. A negative argument means that nothing is forced.
    if (forcedFirstEntry >= 0 &&
        static_cast<Sint16>(firstEntry) != static_cast<Sint16>(static_cast<Uint16>(forcedFirstEntry))) {
        DiMessageLine(DiMsgWarnings) << "invalid value for 'First input value mapped' ("
                                     << static_cast<Sint16>(firstEntry) << ") "
                                     << "... assuming " << forcedFirstEntry << " !";
        firstEntry = static_cast<Uint16>(forcedFirstEntry);
    }
    const Uint16* words = nullptr;
    const Uint32 dataCount = DiDocumentWrapper::getElemValue(lutData, words);
    originalData = words;
    data = words;
    if (lutExplanation != nullptr)
        DiDocumentWrapper::getElemValue(lutExplanation, explanation, 0);
    checkData(dataCount, descriptor[2], status);
}

DiDicomLut::~DiDicomLut()
{
}

bool DiDicomLut::equals(const DiDicomLut* other) const
{
    return compare(other) == 0;
}

bool DiDicomLut::takeDescriptor(Uint32 valueCount, const Uint16 values[3], DiImageStatus* status)
{
    if (valueCount < 3) {
        if (status != nullptr) {
            *status = DiStatusMissingAttribute;
            DiMessageLine(DiMsgErrors) << "incomplete or missing 'LookupTableDescriptor' !";
        } else {
            DiMessageLine(DiMsgWarnings) << "incomplete or missing  'LookupTableDescriptor' ... ignoring LUT !";
        }
        return false;
    }
    count = values[0] == 0 ? MaxEntries : values[0];
    firstEntry = values[1];
    return true;
}

void DiDicomLut::checkData(Uint32 dataCount, Uint16 descriptorBits, DiImageStatus* status)
{
    const Uint16* words = data;
    // Cleared first, so that a return on empty data or failed allocation leaves no entries behind;
    // it is set again only at the end.
    data = nullptr;
    if (dataCount == 0 || words == nullptr) {
        if (status != nullptr) {
            *status = DiStatusBadValue;
            DiMessageLine(DiMsgErrors) << "empty 'LookupTableData' attribute !";
        } else {
            DiMessageLine(DiMsgWarnings) << "empty 'LookupTableData' attribute ... ignoring LUT !";
        }
        return;
    }
    if (dataCount > MaxEntries)
        dataCount = MaxEntries;

    bool unpacked = false;
    if (dataCount != count) {
        // Rounding up covers an odd count: 5 entries fill 3 words, and the last high byte is not
        // used. A count of 1 with one word is already equal above and is not taken as packed.
        if (dataCount == (count + 1) / 2) {
            // Two 8-bit entries per word, the first in the low byte: the
            // byte stream order of the value.  The words are in this
            // machine's order, so taking the bytes by value keeps that order
            // on either kind of machine.
            dataBitsAllocated = 8;
            DiMessageLine(DiMsgInfo) << "lookup table uses 8 bits allocated ... converting to 16 bits.";
            if (dcmLocalByteOrder == BO_BigEndian)
                DiMessageLine(DiMsgInfo)
                    << "local machine has big endian byte ordering ... swapping 8 bit LUT entries.";
            ownedData = new (std::nothrow) Uint16[count];
            if (ownedData == nullptr)
                return;
            for (Uint32 k = 0; k < count; ++k) {
                // A word of 0x0201 gives entry 0x01 for even k and 0x02 for the odd k after it.
                const Uint16 word = words[k / 2];
                ownedData[k] = (k & 1) == 0 ? static_cast<Uint16>(word & 0xFF) : static_cast<Uint16>(word >> 8);
            }
            unpacked = true;
        } else {
            DiMessageLine(DiMsgWarnings) << "invalid value for 'NumberOfTableEntries' (" << count << ") "
                                         << "... assuming " << dataCount << " !";
            // The data decide in both directions: 256 declared entries become 200 or 300 if that
            // many words are there. The loops below rely on this to stay within the words.
            count = dataCount;
        }
    }
    const Uint16* entries = unpacked ? ownedData : words;

    // Starting from the opposite ends makes the first entry replace both values.
    minValue = 0xFFFF;
    maxValue = 0;
    bool wideEntries = false;
    for (Uint32 i = 0; i < count; ++i) {
        const Uint16 e = entries[i];
        if (e < minValue)
            minValue = e;
        if (e > maxValue)
            maxValue = e;
        // An entry whose high byte is not a copy of its low byte cannot be
        // an 8-bit entry stored in a 16-bit word.
        if (!unpacked && e >= 256 && (e >> 8) != (e & 0xFF))
            wideEntries = true;
    }

    bits = descriptorBits;
    if (descriptorBits < 8 || descriptorBits > 16) {
        // A declared 0 becomes 8 and a declared 20 becomes 16. In-range values such as 12 are
        // kept.
        bits = descriptorBits >= 8 ? 16 : 8;
        DiMessageLine(DiMsgWarnings) << "unsuitable value for 'BitsPerTableEntry' (" << descriptorBits
                                     << ") ... should be between " << 8 << " and " << 16 << " inclusive !";
    } else if (!unpacked) {
        // The entries overrule the descriptor only between 8 and 16. An entry of 0x0100 under 8
        // bits raises them to 16; a table with nothing but entries like 0x0012 or 0x1212 under 16
        // bits drops to 8. Unpacked tables keep the declared bits.
        if (wideEntries && descriptorBits == 8)
            bits = 16;
        else if (!wideEntries && descriptorBits == 16)
            bits = 8;
        if (bits != descriptorBits)
            DiMessageLine(DiMsgWarnings) << "unsuitable value for 'BitsPerTableEntry' (" << descriptorBits << ") "
                                         << "... assuming " << bits << " !";
    }

    // For 12 bits the mask is 0x0FFF. The shift is done in unsigned int, so 16 bits give 0xFFFF.
    const Uint16 mask = static_cast<Uint16>((1u << bits) - 1);
    // The largest entry has a bit above the mask if any entry does, so no further pass is needed
    // to find out. Unpacked entries do not get in here, being at most 0xFF with at least 8 bits.
    if (((minValue | maxValue) & ~mask) != 0) {
        if (ownedData == nullptr) {
            // The words belong to the data element and are read-only here, so masked entries go to
            // an array of this table's own. With 12 bits 0x1005 becomes 0x0005, while originalData
            // still leads to the unmasked word.
            ownedData = new (std::nothrow) Uint16[count];
            if (ownedData == nullptr)
                return;
        }
        // Masking can change which entry is the smallest and the largest:
        // both are taken again over the masked entries.
        minValue = 0xFFFF;
        maxValue = 0;
        for (Uint32 i = 0; i < count; ++i) {
            const Uint16 e = static_cast<Uint16>(entries[i] & mask);
            ownedData[i] = e;
            if (e < minValue)
                minValue = e;
            if (e > maxValue)
                maxValue = e;
        }
        entries = ownedData;
    }
    data = entries;
    valid = data != nullptr;
}
