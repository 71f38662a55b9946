/*
 * Keeps one pixel value in several forms at once: a native one in the inherited buffer and
 * encapsulated ones in a list ordered by transfer syntax. Reading or putting a value discards the
 * old forms, and selecting a form reuses an existing entry or converts through a registered codec,
 * starting from the form that was read or from the native value. Writing picks the form that fits
 * the syntax and never converts. The forms share one tag, so its VR has to follow the current
 * form, and the native VR is remembered separately. Reads and writes may stop unfinished and be
 * called again between beginTransfer and endTransfer, with transferState telling where to go on.
 */
#include "datamodel/DcmPixelData.h"

#include <new>

#include "datamodel/DcmObjectStack.h"

namespace {

bool isEncapsulated(DcmTransferSyntaxId syntax)
{
    return DcmTransferSyntax(syntax).isEncapsulated();
}

// No parameter on either side, or the second accepts the first.
bool sameParameters(const DcmCodecParameter* first, const DcmCodecParameter* second)
{
    if (first == nullptr || second == nullptr)
        return first == nullptr && second == nullptr;
    return second->equals(first);
}

} // namespace

// The caller keeps its own parameter but must not delete the sequence afterwards, because the
// destructor here does.
DcmPixelRepresentation::DcmPixelRepresentation(DcmTransferSyntaxId type, const DcmCodecParameter* param,
                                               DcmPixelSequence* sequence)
    : repType(type), repParam(param == nullptr ? nullptr : param->clone()), pixSeq(sequence)
{
}

// If the sequence cannot be allocated, the copy ends up with a null pixSeq although the source has
// one. The caller has to compare the two, as the copy constructor of DcmPixelData does.
DcmPixelRepresentation::DcmPixelRepresentation(const DcmPixelRepresentation& other)
    : repType(other.repType), repParam(other.repParam == nullptr ? nullptr : other.repParam->clone()),
      pixSeq(other.pixSeq == nullptr ? nullptr : new (std::nothrow) DcmPixelSequence(*other.pixSeq))
{
}

DcmPixelRepresentation::~DcmPixelRepresentation()
{
    delete repParam;
    delete pixSeq;
}

bool DcmPixelRepresentation::operator==(const DcmPixelRepresentation& other) const
{
    return repType == other.repType && sameParameters(repParam, other.repParam);
}

// ---------------------------------------------------------------------------

DcmPixelData::DcmPixelData(const DcmTag& aTag, Uint32 aLength)
    : DcmSwitchingOtherByteOtherWord(aTag, aLength), representations(), baseRep(representations.end()),
      currentRep(representations.end()), existUnencapsulated(false), unencapsulatedVR(tag.getEVR()),
      pixSeqForWrite(nullptr)
{
}

// The iterators of the other object point into its list and cannot be taken over. Both start at
// this list's end() and are moved when the loop copies the entry they stand for, so an entry that
// could not be copied leaves them at the native form.
DcmPixelData::DcmPixelData(const DcmPixelData& other)
    : DcmSwitchingOtherByteOtherWord(other), representations(), baseRep(representations.end()),
      currentRep(representations.end()), existUnencapsulated(other.existUnencapsulated),
      unencapsulatedVR(other.unencapsulatedVR), pixSeqForWrite(nullptr)
{
    // The copy starts out as native. makeCurrent in the loop changes the VR to OB if the source
    // had an encapsulated entry current.
    tag.setVR(DcmValueRepresentation(unencapsulatedVR));
    for (DcmRepresentationIterator it = other.representations.begin(); it != other.representations.end(); ++it) {
        DcmPixelRepresentation* copy = new (std::nothrow) DcmPixelRepresentation(**it);
        // A null sequence counts as a failure only where the source entry has one. The loop goes
        // on with the remaining entries, and condition keeps the error.
        if (copy == nullptr || ((*it)->pixSeq != nullptr && copy->pixSeq == nullptr)) {
            delete copy;
            condition = DC_MemoryExhausted;
            continue;
        }
        // Appending keeps the ascending order of the source list, on which
        // findConformingRepresentation relies.
        const DcmRepresentationIterator inserted = representations.insert(representations.end(), copy);
        // A default-constructed iterator is how the list reports a failed insertion. The entry
        // then still belongs to this code and must be deleted here.
        if (inserted == DcmRepresentationIterator()) {
            delete copy;
            condition = DC_MemoryExhausted;
            continue;
        }
        if (it == other.baseRep)
            baseRep = inserted;
        if (it == other.currentRep)
            makeCurrent(inserted);
    }
}

DcmPixelData::~DcmPixelData()
{
    deleteRepresentations();
}

// Empties the encapsulated side without touching the native buffer or existUnencapsulated, which
// the callers set themselves. The tag's VR also stays, so callers follow up with makeNativeCurrent
// or makeCurrent.
void DcmPixelData::deleteRepresentations()
{
    // The list holds plain pointers, so the entries are deleted one by one before it is cleared.
    for (DcmRepresentationIterator it = representations.begin(); it != representations.end(); ++it)
        delete *it;
    representations.clear();
    // Both iterators and the write pointer would otherwise refer to deleted entries.
    baseRep = representations.end();
    currentRep = representations.end();
    pixSeqForWrite = nullptr;
}

void DcmPixelData::makeNativeCurrent()
{
    currentRep = representations.end();
    tag.setVR(DcmValueRepresentation(unencapsulatedVR));
}

// Encapsulated pixel data have the VR OB in DICOM, whatever the native value uses.
// unencapsulatedVR is left alone, so makeNativeCurrent can bring back OW, for example.
void DcmPixelData::makeCurrent(DcmRepresentationIterator entry)
{
    currentRep = entry;
    tag.setVR(DcmValueRepresentation(EVR_OB));
}

// The second case is an element with no form at all, which can still be written as an empty native
// value. As soon as an encapsulated entry exists, existUnencapsulated alone decides.
bool DcmPixelData::nativeAvailable()
{
    return existUnencapsulated || (representations.empty() && !hasValue() && !valueInFile());
}

DcmPixelRepresentation* DcmPixelData::getCurrentRepresentation()
{
    return currentRep == representations.end() ? nullptr : *currentRep;
}

// The loose search: with a null repParam the syntax alone decides, while a given repParam needs an
// entry that has a parameter and accepts it. With two entries of one syntax and a null repParam,
// the current one wins, otherwise the first in the list.
DcmCondition DcmPixelData::findRepresentationEntry(DcmTransferSyntaxId syntax, const DcmCodecParameter* repParam,
                                                   DcmRepresentationIterator& found)
{
    auto matches = [syntax, repParam](const DcmPixelRepresentation* r) {
        return r->repType == syntax
            && (repParam == nullptr || (r->repParam != nullptr && r->repParam->equals(repParam)));
    };
    found = representations.end();
    if (currentRep != representations.end() && matches(*currentRep)) {
        found = currentRep;
        return DC_Normal;
    }
    for (DcmRepresentationIterator it = representations.begin(); it != representations.end(); ++it) {
        if (matches(*it)) {
            found = it;
            return DC_Normal;
        }
    }
    return DC_RepresentationNotFound;
}

// The strict search, used for selecting. An entry made with a parameter is not found for a null
// repParam, so selectRepresentation goes on to a conversion where findRepresentationEntry would
// have accepted the entry.
DcmCondition DcmPixelData::findConformingRepresentation(DcmTransferSyntaxId syntax,
                                                        const DcmCodecParameter* repParam,
                                                        DcmRepresentationIterator& found)
{
    found = representations.end();
    for (DcmRepresentationIterator it = representations.begin(); it != representations.end(); ++it) {
        if ((*it)->repType < syntax)
            continue;
        // The list is in ascending order, so no later entry can have the wanted syntax.
        if ((*it)->repType > syntax)
            break;
        if (sameParameters((*it)->repParam, repParam)) {
            found = it;
            return DC_Normal;
        }
    }
    return DC_RepresentationNotFound;
}

// pixSeq is used up on every path: it is deleted directly if no entry can be made, and through the
// entry's destructor if the insertion fails. Callers must not delete it after a failure.
DcmCondition DcmPixelData::insertRepresentation(DcmTransferSyntaxId repType, const DcmCodecParameter* repParam,
                                                DcmPixelSequence* pixSeq)
{
    DcmPixelRepresentation* entry = new (std::nothrow) DcmPixelRepresentation(repType, repParam, pixSeq);
    if (entry == nullptr) {
        delete pixSeq;
        return DC_MemoryExhausted;
    }
    DcmRepresentationIterator pos = representations.begin();
    // The new entry goes behind those of the same syntax. With syntaxes 4, 7, 7, 9 in the list, a
    // new 7 is put before the 9.
    while (pos != representations.end() && (*pos)->repType <= repType)
        ++pos;
    const DcmRepresentationIterator inserted = representations.insert(pos, entry);
    if (inserted == DcmRepresentationIterator()) {
        delete entry;
        return DC_MemoryExhausted;
    }
    // Only now that the new entry is in does an equal old one go.
    for (DcmRepresentationIterator it = representations.begin(); it != representations.end(); ++it) {
        if (it == inserted || !(**it == *entry))
            continue;
        // If the replaced entry was the source for conversions, the new one takes over that role.
        // currentRep needs no such step, as makeCurrent below sets it in any case.
        if (it == baseRep)
            baseRep = inserted;
        delete *it;
        representations.erase(it);
        // The erased iterator must not be advanced. One pass is enough, since each insertion
        // already removes the equal entry it finds.
        break;
    }
    makeCurrent(inserted);
    return DC_Normal;
}

void DcmPixelData::print(std::ostream& out, bool showFullData, int level,
                         const char* pixelFileName, Uint32* pixelCounter)
{
    if (currentRep == representations.end())
        DcmSwitchingOtherByteOtherWord::print(out, showFullData, level, pixelFileName, pixelCounter);
    else
        (*currentRep)->pixSeq->print(out, showFullData, level, pixelFileName, pixelCounter);
}

// Which entry a write will use is not known until write sees the syntax, so all sequences are
// prepared. Clearing pixSeqForWrite keeps a new transfer from going on with the sequence of an
// earlier one.
void DcmPixelData::beginTransfer()
{
    DcmSwitchingOtherByteOtherWord::beginTransfer();
    pixSeqForWrite = nullptr;
    for (DcmRepresentationIterator it = representations.begin(); it != representations.end(); ++it)
        if ((*it)->pixSeq != nullptr)
            (*it)->pixSeq->beginTransfer();
}

void DcmPixelData::endTransfer()
{
    DcmSwitchingOtherByteOtherWord::endTransfer();
    for (DcmRepresentationIterator it = representations.begin(); it != representations.end(); ++it)
        if ((*it)->pixSeq != nullptr)
            (*it)->pixSeq->endTransfer();
}

// The VR is recorded as the native one even while an encapsulated entry is current, so a later
// makeNativeCurrent applies it.
DcmCondition DcmPixelData::setVR(DcmVRCode vr)
{
    unencapsulatedVR = vr;
    return DcmSwitchingOtherByteOtherWord::setVR(vr);
}

// A null entry together with DC_Normal means the native value, so callers check the result before
// they look at entry.
DcmCondition DcmPixelData::findWrittenRepresentation(DcmTransferSyntaxId syntax, DcmPixelRepresentation*& entry)
{
    entry = nullptr;
    if (isEncapsulated(syntax)) {
        DcmRepresentationIterator found;
        if (findRepresentationEntry(syntax, nullptr, found) != DC_Normal) {
            condition = DC_RepresentationNotFound;
            return condition;
        }
        entry = *found;
        return DC_Normal;
    }
    if (!nativeAvailable()) {
        condition = DC_RepresentationNotFound;
        return condition;
    }
    return DC_Normal;
}

Uint32 DcmPixelData::getLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    DcmPixelRepresentation* entry = nullptr;
    if (findWrittenRepresentation(syntax, entry) != DC_Normal)
        return 0;
    if (entry != nullptr)
        return entry->pixSeq->getLength(syntax, encoding);
    // Without any value the element is written empty.
    if (!hasValue() && !valueInFile())
        return 0;
    return length;
}

Uint32 DcmPixelData::getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    DcmPixelRepresentation* entry = nullptr;
    if (findWrittenRepresentation(syntax, entry) != DC_Normal)
        return 0;
    if (entry != nullptr)
        return entry->pixSeq->getEncodedLength(syntax, encoding);
    // The header is sized for the native VR and not for the tag's present one, which is OB while
    // an encapsulated entry is current. A value of 512 bytes with a 12-byte header gives 524.
    return getLength(syntax, encoding) + DcmTransferSyntax(syntax).getTagHeaderSize(unencapsulatedVR);
}

// Looks for the same forms as findWrittenRepresentation but leaves condition unchanged, so asking
// does not mark the element as failed. The old syntax plays no part.
bool DcmPixelData::canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId)
{
    if (newSyntax == TS_Unknown)
        return false;
    if (isEncapsulated(newSyntax)) {
        DcmRepresentationIterator found;
        return findRepresentationEntry(newSyntax, nullptr, found) == DC_Normal;
    }
    return nativeAvailable();
}

DcmCondition DcmPixelData::read(DcmStream& stream, DcmTransferSyntaxId syntax,
                                DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength)
{
    if (transferState == TRS_NotInitialized) {
        condition = DC_IllegalCall;
        return condition;
    }
    if (transferState == TRS_Ready)
        return condition;

    // The forms are dropped and the kind of value is chosen once per transfer. A repeated call
    // after an unfinished encapsulated read finds TRS_InWork and goes straight on with the same
    // sequence.
    if (transferState == TRS_Init) {
        deleteRepresentations();
        // Encapsulated data are delimited; a value of explicit length is
        // native data whatever the syntax says, and is read as such rather
        // than taken apart as fragments.
        if (isEncapsulated(syntax) && length == DCM_UndefinedLength) {
            DcmPixelSequence* sequence = new (std::nothrow) DcmPixelSequence(tag, length);
            if (sequence == nullptr) {
                condition = DC_MemoryExhausted;
                return condition;
            }
            // After a failure there is nothing to clean up, because insertRepresentation has
            // already deleted the sequence.
            condition = insertRepresentation(syntax, nullptr, sequence);
            if (condition != DC_Normal)
                return condition;
            // insertRepresentation has just made the new entry current. As the form that was read,
            // it also becomes the source of later conversions.
            baseRep = currentRep;
            existUnencapsulated = false;
            // The sequence was created after this element's own beginTransfer, so it has to be
            // started here before it can be read.
            sequence->beginTransfer();
            transferState = TRS_InWork;
        } else {
            // The VR that came with the tag becomes the native one, and makeNativeCurrent then
            // keeps it. transferState is left for the inherited read to advance.
            unencapsulatedVR = tag.getEVR();
            makeNativeCurrent();
            existUnencapsulated = true;
        }
    }

    if (currentRep != representations.end()) {
        condition = (*currentRep)->pixSeq->read(stream, syntax, groupLengthMode, maxReadLength);
        if (condition == DC_Normal)
            transferState = TRS_Ready;
        return condition;
    }
    return DcmSwitchingOtherByteOtherWord::read(stream, syntax, groupLengthMode, maxReadLength);
}

DcmCondition DcmPixelData::write(DcmStream& stream, DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    if (transferState == TRS_NotInitialized) {
        condition = DC_IllegalCall;
        return condition;
    }
    if (isEncapsulated(syntax)) {
        if (transferState == TRS_Ready)
            return condition;
        if (transferState == TRS_Init) {
            DcmRepresentationIterator found;
            if (findRepresentationEntry(syntax, nullptr, found) != DC_Normal) {
                condition = DC_RepresentationNotFound;
                return condition;
            }
            // Writing also makes the entry current, so a later print shows the form that was
            // written.
            makeCurrent(found);
            // Kept for repeated calls: when the stream stops the write, the next call finds
            // TRS_InWork and goes on with this sequence without searching again.
            pixSeqForWrite = (*found)->pixSeq;
            transferState = TRS_InWork;
        }
        if (pixSeqForWrite == nullptr) {
            condition = DC_IllegalCall;
            return condition;
        }
        condition = pixSeqForWrite->write(stream, syntax, encoding);
        if (condition == DC_Normal)
            transferState = TRS_Ready;
        return condition;
    }
    // Done at the start only, because the inherited write may switch the tag's VR from OB to OW
    // for an implicit VR syntax, and setting the VR again midway would undo that.
    if (transferState == TRS_Init) {
        if (!nativeAvailable()) {
            condition = DC_RepresentationNotFound;
            return condition;
        }
        makeNativeCurrent();
    }
    return DcmSwitchingOtherByteOtherWord::write(stream, syntax, encoding);
}

DcmCondition DcmPixelData::loadAllValues()
{
    if (currentRep == representations.end())
        return DcmSwitchingOtherByteOtherWord::loadAllValues();
    return (*currentRep)->pixSeq->loadAllValues();
}

// The shared steps of both put methods. The native VR is set before put runs, since the tag may
// still say OB for an encapsulated entry, and the previous VR comes back if nothing was stored.
template <typename Put>
DcmCondition DcmPixelData::putNative(Put put)
{
    const DcmVRCode previousVR = tag.getEVR();
    tag.setVR(DcmValueRepresentation(unencapsulatedVR));
    // Only a value that was really stored replaces the representations.
    if (put() != DC_Normal) {
        tag.setVR(DcmValueRepresentation(previousVR));
        return condition;
    }
    // This also resets baseRep, so later conversions start from the new native value and not from
    // fragments of the old one.
    deleteRepresentations();
    makeNativeCurrent();
    existUnencapsulated = true;
    return condition;
}

DcmCondition DcmPixelData::putUint8Array(const Uint8* bytes, Uint32 count)
{
    // The qualified name calls the inherited method directly. An unqualified virtual call would
    // come back to this override without end.
    return putNative([&] { return DcmSwitchingOtherByteOtherWord::putUint8Array(bytes, count); });
}

DcmCondition DcmPixelData::putUint16Array(const Uint16* words, Uint32 count)
{
    return putNative([&] { return DcmSwitchingOtherByteOtherWord::putUint16Array(words, count); });
}

// An existing form is simply made current. Otherwise the source is the base entry, or the native
// value if there is none, and the target decides between encodeTo and decodeFrom.
DcmCondition DcmPixelData::selectRepresentation(DcmTransferSyntaxId repType, const DcmCodecParameter* repParam,
                                                DcmObjectStack& pixelStack)
{
    if (repType == TS_Unknown) {
        condition = DC_CannotChangeRepresentation;
        return condition;
    }
    const bool toEncapsulated = isEncapsulated(repType);
    if (toEncapsulated) {
        DcmRepresentationIterator found;
        if (findConformingRepresentation(repType, repParam, found) == DC_Normal) {
            makeCurrent(found);
            return DC_Normal;
        }
    } else if (existUnencapsulated) {
        makeNativeCurrent();
        return DC_Normal;
    }

    // A native target can also get here, when there is neither a native value nor a base entry.
    // encodeTo refuses it because the target is not encapsulated.
    if (baseRep == representations.end())
        return encodeTo(TS_LittleEndianExplicit, nullptr, nullptr, repType, repParam, pixelStack);
    const DcmPixelRepresentation* base = *baseRep;
    if (toEncapsulated)
        return encodeTo(base->repType, base->repParam, base->pixSeq, repType, repParam, pixelStack);
    return decodeFrom(base->repType, base->repParam, base->pixSeq, pixelStack);
}

// Tries the direct way first: recode from an encapsulated source, encode from the native value. If
// that fails for an encapsulated source, it decodes to native and calls itself once more with a
// native source, which ends the recursion.
DcmCondition DcmPixelData::encodeTo(DcmTransferSyntaxId fromType, const DcmCodecParameter* fromParam,
                                    DcmPixelSequence* fromPixSeq, DcmTransferSyntaxId toType,
                                    const DcmCodecParameter* toParam, DcmObjectStack& pixelStack)
{
    if (!isEncapsulated(toType))
        return DC_CannotChangeRepresentation;
    const DcmCodecRegistration* registration = dcmFindCodecRegistration(toType);
    if (registration == nullptr || registration->codec == nullptr)
        return DC_CannotChangeRepresentation;
    DcmPixelCodec* codec = registration->codec;
    const DcmCodecParameter* parameter = (toParam != nullptr) ? toParam : registration->defaultParameter;
    const bool fromEncapsulated = isEncapsulated(fromType);

    DcmCondition result = DC_CannotChangeRepresentation;
    if (codec->canChangeCoding(fromType, toType)) {
        DcmPixelSequence* made = nullptr;
        if (fromEncapsulated) {
            result = codec->recode(fromType, fromParam, fromPixSeq, parameter, made, registration->setting,
                                   pixelStack);
        } else {
            Uint16* words = nullptr;
            DcmSwitchingOtherByteOtherWord::getUint16Array(words);
            // The codec expects bytes, and length counts bytes: 1000 words are passed as 2000.
            // Without a buffer the count is 0, whatever length says.
            result = codec->encode(words, words == nullptr ? 0 : length, parameter, made,
                                   registration->setting, pixelStack);
        }
        // insertRepresentation clones the parameter and takes over the sequence, so nothing is
        // left to release on this path.
        if (result == DC_Normal && made != nullptr)
            return insertRepresentation(toType, parameter, made);
        // A codec may have made a sequence and still reported failure. Deleting null is harmless
        // when it made none.
        delete made;
        if (result == DC_Normal)
            result = DC_CannotChangeRepresentation; // success without fragments
    }
    if (!fromEncapsulated)
        return result;
    // The direct way was refused or failed: through the native form.
    const DcmCondition decoded = decodeFrom(fromType, fromParam, fromPixSeq, pixelStack);
    if (decoded != DC_Normal)
        return decoded;
    // The caller's toParam is passed on and not the parameter chosen above, so a null again
    // selects the registration's default.
    return encodeTo(TS_LittleEndianExplicit, nullptr, nullptr, toType, toParam, pixelStack);
}

// Fills the native buffer from one encapsulated form. The entries stay in the list, unlike after
// putNative, so baseRep remains the source for later conversions. An existing native value is kept
// and not decoded again.
DcmCondition DcmPixelData::decodeFrom(DcmTransferSyntaxId fromType, const DcmCodecParameter* fromParam,
                                      DcmPixelSequence* fromPixSeq, DcmObjectStack& pixelStack)
{
    if (existUnencapsulated)
        return DC_Normal;
    // The codec is looked up by the source syntax, since native syntaxes are not what
    // registrations stand for.
    const DcmCodecRegistration* registration = dcmFindCodecRegistration(fromType);
    if (registration == nullptr || registration->codec == nullptr
        || !registration->codec->canChangeCoding(fromType, TS_LittleEndianExplicit))
        return DC_CannotChangeRepresentation;
    Uint16* words = nullptr;
    Uint32 wordCount = 0;
    DcmCondition result = registration->codec->decode(fromParam, fromPixSeq, words, wordCount,
                                                      registration->setting, pixelStack);
    if (result == DC_Normal) {
        const DcmVRCode previousVR = tag.getEVR();
        // As in putNative, the value is stored under the native VR, and the previous VR returns if
        // storing fails.
        tag.setVR(DcmValueRepresentation(unencapsulatedVR));
        result = DcmSwitchingOtherByteOtherWord::putUint16Array(words, wordCount);
        if (result == DC_Normal) {
            existUnencapsulated = true;
            makeNativeCurrent();
        } else {
            tag.setVR(DcmValueRepresentation(previousVR));
        }
    }
    // The buffer belongs to this method whether or not decoding and storing succeeded, and it is
    // still null if the codec allocated nothing.
    delete[] words;
    return result;
}
