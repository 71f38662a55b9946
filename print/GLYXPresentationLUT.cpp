/*
 * Turns the presentation LUT of a data set item into one shape value plus table elements, and
 * turns that state back into data set elements or into settings of an image. Loading settles the
 * shape last, and storing, rendering and the two print checks then branch on it, so the table
 * elements count for nothing under a named shape. The list reads its LUTs through the same loading
 * code with the UID required, because references are resolved by comparing UIDs. New elements are
 * held by smart pointers until a container accepts them.
 */
#include "print/GLYXPresentationLUT.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "datamodel/DcmOtherByteOtherWord.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiImageHandle.h"
#include "imaging/DiMonochromeImage.h"
#include "print/GLYXDatasetAccess.h"

// A LUT that was never loaded is a usable IDENTITY: it passes isLegalForPrint() and
// fitsPrintDepth() and is stored as a shape without touching the empty table elements.
GLYXPresentationLUTObject::GLYXPresentationLUTObject()
    : shape(LUTShape_identity), lutDescriptor(DcmTag(DCM_LUTDescriptor), 0),
      lutExplanation(DcmTag(DCM_LUTExplanation), 0), lutData(DcmTag(DCM_LUTData), 0),
      sopInstanceUIDElement(DcmTag(DCM_SOPInstanceUID), 0), logStream(&std::cerr)
{
}

GLYXPresentationLUTObject::~GLYXPresentationLUTObject()
{
}

namespace {

// The most entries a US element holds in explicit VR, whose length field
// has 16 bits.
const Uint32 MaxUSEntries = 0xFFFF / 2;

// Reads a LUT's 16-bit words into member: from a US element as it is, or
// from an element of the one other VR the attribute may have (OW for the
// data, SS for the descriptor), word for word.  Any other element counts
// as missing; false then, and for a value that cannot be had.
bool readWords(DcmItem& item, DcmUnsignedShort& member, DcmVRCode alternative)
{
    // The US reading comes first; the other VR is looked at after it fails, so a proper US element
    // never goes through the conversion below.
    if (glyxReadAttribute(item, member))
        return true;
    DcmElement* found = glyxFindElement(item, member.getTag().getTagId());
    if (found == nullptr || found->ident() != alternative)
        return false;
    // The length is in bytes, two per word: a descriptor of 6 bytes gives 3 words. An empty
    // element stops here and counts as missing.
    const Uint32 count = found->getLength() / 2;
    if (count == 0)
        return false;
    std::vector<Uint16> words(count);
    if (alternative == EVR_OW) {
        Uint16* values = nullptr;
        if (found->getUint16Array(values) != DC_Normal || values == nullptr)
            return false;
        std::copy(values, values + count, words.begin());
    } else {
        Sint16* values = nullptr;
        if (found->getSint16Array(values) != DC_Normal || values == nullptr)
            return false;
        // Signed words keep their bit pattern: -1024 becomes 64512 and -1 becomes 65535. A
        // descriptor's first mapped value can be negative as SS, so code that reads it back from
        // the member sees the unsigned form.
        for (Uint32 i = 0; i < count; ++i)
            words[i] = static_cast<Uint16>(values[i]);
    }
    return member.putUint16Array(words.data(), count) == DC_Normal;
}

} // namespace

// A broken rule does not end the reading; later checks still run and may replace the condition. On
// a shape that is unknown or has several values, the shape member keeps what it held before, so
// callers must go by the returned condition and not by getShape().
DcmCondition GLYXPresentationLUTObject::loadFromDataset(DcmItem& item, bool withSOPInstanceUID)
{
    DcmCondition result = DC_Normal;
    reason.clear();
    // The shape element lives for this call alone; what stays is the enum value, from which
    // storeInDataset() writes the text again.
    DcmCodeString shapeElement(DcmTag(DCM_PresentationLUTShape), 0);
    glyxReadAttribute(item, shapeElement);

    // Without the request the UID is emptied, so that one from an earlier reading cannot pass for
    // this item's.
    if (withSOPInstanceUID)
        glyxReadAttribute(item, sopInstanceUIDElement);
    else
        sopInstanceUIDElement.clear();

    DcmSequenceOfItems* table = glyxFindSequence(item, DCM_PresentationLUTSequence);
    DcmItem* tableItem = nullptr;
    if (table != nullptr) {
        tableItem = glyxSingleItem(*table);
        if (tableItem == nullptr) {
            result = DC_TagNotFound;
            reason.noteItemCount(DCM_PresentationLUTSequence, table->getItemCount());
        } else {
            // The results of these three readings are not looked at here: whether descriptor and
            // data are good enough is decided below, and that matters only if no shape is given. A
            // missing explanation is no error.
            readWords(*tableItem, lutDescriptor, EVR_SS);
            glyxReadAttribute(*tableItem, lutExplanation);
            readWords(*tableItem, lutData, EVR_OW);
        }
    }

    // A shape with a value wins over a table in the same item. An absent shape and one present
    // without a value both lead to the table.
    if (!glyxHasValue(shapeElement)) {
        shape = LUTShape_table;
        // The three values are entry count, first input value mapped and bits per entry, as in
        // 4096, 0, 12. Later checks read them by index 0, 1 and 2, hence the exact count.
        const bool descriptorValid = glyxHasValue(lutDescriptor) && lutDescriptor.getVM() == 3;
        if (!descriptorValid || !glyxHasValue(lutData)) {
            result = DC_IllegalCall;
            // The message follows what the item contains: a table item gets its faulty attributes
            // named inside the sequence, a shape without a value is named itself, and otherwise
            // neither was usable.
            if (tableItem != nullptr) {
                GLYXLoadReason inner;
                if (!descriptorValid)
                    inner.noteAttribute(*tableItem, lutDescriptor, 3, EVR_SS);
                inner.noteAttribute(*tableItem, lutData, 0, EVR_OW);
                reason.note(GLYXLoadReason::attributeName(DCM_PresentationLUTSequence), inner);
            } else if (glyxFindElement(item, DCM_PresentationLUTShape) != nullptr) {
                reason.noteAttribute(item, shapeElement, 1);
            } else {
                reason.note("neither " + GLYXLoadReason::attributeName(DCM_PresentationLUTShape) + " nor " +
                            GLYXLoadReason::attributeName(DCM_PresentationLUTSequence) + " is given");
            }
        }
    } else if (shapeElement.getVM() != 1) {
        // Two values such as IDENTITY\INVERSE are refused rather than the first one taken.
        result = DC_IllegalCall;
        reason.noteAttribute(item, shapeElement, 1);
    } else {
        const FndString name = glyxFirstValue(shapeElement);
        if (name == "IDENTITY")
            shape = LUTShape_identity;
        else if (name == "INVERSE")
            shape = LUTShape_inverse;
        else if (name == "LIN OD")
            shape = LUTShape_linOD;
        else {
            result = DC_IllegalCall;
            reason.note(GLYXLoadReason::attributeName(DCM_PresentationLUTShape) + " is " + glyxQuoted(name) +
                        ", not IDENTITY, INVERSE or LIN OD");
        }
    }

    // Checked last and whatever the shape gave, so a missing or multiple UID turns even a good LUT
    // into DC_IllegalCall.
    if (withSOPInstanceUID && !glyxHasSingleValue(sopInstanceUIDElement)) {
        result = DC_IllegalCall;
        reason.noteAttribute(item, sopInstanceUIDElement, 1);
    }
    return result;
}

DcmCondition GLYXPresentationLUTObject::insertData(DcmItem& item)
{
    // The limit is 32767 entries: they take 65534 bytes, which a 16-bit length can express, while
    // 32768 entries would need 65536. A table of 4096 entries thus stays US and one of 65536 goes
    // as OW.
    const Uint32 entries = lutData.getLength() / 2;
    if (entries <= MaxUSEntries)
        return glyxInsertCopy(item, lutData);
    // The same words as OW, whose length field has 32 bits.  Words that
    // cannot be had (a value that was never read whole) leave the element
    // to go as it stands, as every table did before.
    Uint16* words = nullptr;
    if (lutData.getUint16Array(words) != DC_Normal || words == nullptr)
        return glyxInsertCopy(item, lutData);
    std::unique_ptr<DcmOtherByteOtherWord> data(
        new (std::nothrow) DcmOtherByteOtherWord(DcmTag(DCM_LUTData, DcmValueRepresentation(EVR_OW)), 0));
    if (!data || data->putUint16Array(words, entries) != DC_Normal)
        return DC_MemoryExhausted;
    // The item takes ownership only if the insertion succeeds. If it is refused, for instance
    // because the element exists already and replacing is off, the smart pointer deletes the new
    // element and the result is still DC_Normal.
    if (item.insert(data.get(), false) == DC_Normal)
        data.release();
    return DC_Normal;
}

DcmCondition GLYXPresentationLUTObject::storeTable(DcmItem& dataset)
{
    std::unique_ptr<DcmItem> item(new (std::nothrow) DcmItem());
    std::unique_ptr<DcmSequenceOfItems> sequence(
        new (std::nothrow) DcmSequenceOfItems(DcmTag(DCM_PresentationLUTSequence), 0));
    if (item == nullptr || sequence == nullptr)
        return DC_MemoryExhausted;
    // Descriptor and data are both required, and any failure to insert them is reported as
    // exhausted memory. Nothing has reached the data set yet, so it stays unchanged on these early
    // returns.
    if (glyxInsertCopy(*item, lutDescriptor) != DC_Normal || insertData(*item) != DC_Normal)
        return DC_MemoryExhausted;
    if (glyxHasValue(lutExplanation) && glyxInsertCopy(*item, lutExplanation) != DC_Normal)
        return DC_MemoryExhausted;
    if (sequence->append(item.get()) != DC_Normal)
        return DC_MemoryExhausted;
    // From here the sequence owns the item. Releasing it before the sequence is inserted matters:
    // should the data set refuse the sequence, deleting the sequence deletes the item too, and a
    // pointer still held here would delete it twice.
    item.release();
    if (dataset.insert(sequence.get(), false) == DC_Normal)
        sequence.release();
    return DC_Normal;
}

DcmCondition GLYXPresentationLUTObject::storeInDataset(DcmItem& dataset, bool withSOPInstanceUID)
{
    DcmCondition result = DC_Normal;
    if (shape == LUTShape_table) {
        result = storeTable(dataset);
    } else {
        std::unique_ptr<DcmCodeString> shapeElement(
            new (std::nothrow) DcmCodeString(DcmTag(DCM_PresentationLUTShape), 0));
        if (shapeElement == nullptr) {
            result = DC_MemoryExhausted;
        } else {
            // The texts must match those loadFromDataset() compares with, or a stored LUT could
            // not be read back.
            const char* name = "IDENTITY";
            if (shape == LUTShape_inverse)
                name = "INVERSE";
            else if (shape == LUTShape_linOD)
                name = "LIN OD";
            shapeElement->putString(name);
            if (dataset.insert(shapeElement.get(), false) == DC_Normal)
                shapeElement.release();
        }
    }
    // The UID is added after the LUT itself was stored without error, so a failed LUT does not
    // leave a UID behind.
    if (withSOPInstanceUID && result == DC_Normal)
        result = glyxInsertCopy(dataset, sopInstanceUIDElement);
    return result;
}

const char* GLYXPresentationLUTObject::sopInstanceUID()
{
    return glyxValueText(sopInstanceUIDElement);
}

bool GLYXPresentationLUTObject::applyToImage(DiImageHandle* image)
{
    // A null image and an image without a monochrome form end up in the same refusal.
    DiMonochromeImage* mono = image != nullptr ? image->monochromeImage() : nullptr;
    if (mono == nullptr)
        return false;
    switch (shape) {
    case LUTShape_identity:
        return mono->setPresentationShape(DiShapeIdentity) != 0;
    case LUTShape_inverse:
        return mono->setPresentationShape(DiShapeInverse) != 0;
    case LUTShape_table:
        return mono->setPresentationLut(&lutData, &lutDescriptor, &lutExplanation) != 0;
    case LUTShape_linOD:
        break;
    }
    return false;
}

// INVERSE falls to the default and is refused. A descriptor of 4096, 0, 12 passes, while 256, 0, 8
// fails for its 8 bits although fitsPrintDepth(false) accepts it: the two checks are independent.
// A descriptor without a third value fails as well.
bool GLYXPresentationLUTObject::isLegalForPrint()
{
    switch (shape) {
    case LUTShape_identity:
    case LUTShape_linOD:
        return true;
    case LUTShape_table: {
        Uint16 bitsPerEntry = 0;
        return lutDescriptor.getUint16(bitsPerEntry, 2) == DC_Normal && bitsPerEntry >= 10 &&
               bitsPerEntry <= 16;
    }
    default:
        return false;
    }
}

bool GLYXPresentationLUTObject::fitsPrintDepth(bool twelveBit)
{
    switch (shape) {
    case LUTShape_identity:
    case LUTShape_linOD:
        return true;
    case LUTShape_table: {
        Uint16 entries = 0;
        Uint16 firstMapped = 0;
        if (lutDescriptor.getUint16(entries, 0) != DC_Normal ||
            lutDescriptor.getUint16(firstMapped, 1) != DC_Normal)
            return false;
        // The table must cover the whole input range from 0: 4096 is 2 to the power 12 and 256 is
        // 2 to the power 8. An entry count of 0 fits neither depth.
        return firstMapped == 0 && entries == (twelveBit ? 4096 : 256);
    }
    default:
        return false;
    }
}

void GLYXPresentationLUTObject::setLogStream(std::ostream* stream)
{
    if (stream != nullptr)
        logStream = stream;
}

GLYXPresentationLUTList::GLYXPresentationLUTList()
{
}

// Nothing to do here: the base class destructor deletes the LUTs.
GLYXPresentationLUTList::~GLYXPresentationLUTList()
{
}

DcmCondition GLYXPresentationLUTList::loadFromDataset(DcmItem& dataset)
{
    // Cleared here as well as in appendFromItems(), which is not reached when the sequence is
    // absent; the reason of an earlier reading would otherwise survive a good result. LUTs already
    // in the list stay, and new ones go behind them.
    listReason().clear();
    DcmSequenceOfItems* content = glyxFindSequence(dataset, DCM_PresentationLUTContentSequence);
    if (content == nullptr)
        return DC_Normal;
    return appendFromItems(*content, [](GLYXPresentationLUTObject& lut, DcmItem& item) {
        return lut.loadFromDataset(item, true);
    });
}

GLYXPresentationLUTObject* GLYXPresentationLUTList::findByUID(const char* uid)
{
    if (uid == nullptr)
        return nullptr;
    for (iterator it = begin(); it != end(); ++it) {
        const char* own = (*it)->sopInstanceUID();
        // LUTs whose reading failed remain in the list and may have no UID, so null has to be
        // ruled out before the comparison.
        if (own != nullptr && std::strcmp(own, uid) == 0)
            return *it;
    }
    return nullptr;
}

// The list must be loaded before references are read, since they are looked up in it.
DcmCondition GLYXPresentationLUTList::readReference(DcmItem& item, DcmUniqueIdentifier& reference,
                                                    GLYXLoadReason& reason)
{
    DcmSequenceOfItems* sequence = glyxFindSequence(item, DCM_ReferencedPresentationLUTSequence);
    if (sequence == nullptr)
        return DC_Normal;
    DcmItem* referenceItem = glyxSingleItem(*sequence);
    if (referenceItem == nullptr) {
        reason.noteItemCount(DCM_ReferencedPresentationLUTSequence, sequence->getItemCount());
        return DC_TagNotFound;
    }
    glyxReadAttribute(*referenceItem, reference);
    const FndString uid = glyxFirstValue(reference);
    // An empty or absent UID in the reference item is accepted and gives DC_Normal; callers learn
    // from reference itself whether a LUT was named.
    if (glyxHasValue(reference) && findByUID(uid.c_str()) == nullptr) {
        reason.note(GLYXLoadReason::attributeName(DCM_ReferencedPresentationLUTSequence) + ": " +
                    GLYXLoadReason::attributeName(DCM_ReferencedSOPInstanceUID) + " " + glyxQuoted(uid) +
                    " names no presentation LUT of " +
                    GLYXLoadReason::attributeName(DCM_PresentationLUTContentSequence));
        return DC_IllegalCall;
    }
    return DC_Normal;
}
