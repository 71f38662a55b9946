/*
 * Ties a meta header and a data set together as the two children of one sequence-like object and
 * reads, writes, prints and measures them as a file. The meta header must be child 0 and the data
 * set child 1, because the accessors look by position and check the kind found there. Reading
 * finishes the meta header first, takes the transfer syntax from it and hands that to the data
 * set; writing first brings the meta header up to date, then writes both parts in the same order.
 * Either transfer can stop part way and be called again: the transfer states of this object and
 * its two parts say where to go on. The sequence operations that would disturb the pair are
 * refused.
 */
#include "datamodel/DcmFileFormat.h"

#include <cstdio>
#include <iostream>
#include <new>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmMetaInfo.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmOtherByteOtherWord.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"
#include "datamodel/DcmUid.h"

namespace {

// What this system writes into the meta headers of its files.
const char* const ImplementationClassUID = "1.2.999.0.4401882.3.0.3.4.1";
const char* const ImplementationVersionName = "TALEN_ORVIK_341";
// Fallback for the media storage SOP class, used when neither the meta header nor the data set
// supplies one.
const char* const DefaultSOPClassUID = "1.2.999.0.4401882.3.1.0.1";
// The meta header version this system writes: bytes 00 01.
const Uint8 SupportedVersion[2] = {0x00, 0x01};

// Four spaces a level, so level 2 gives eight; zero or a negative level writes nothing.
void indent(std::ostream& out, int level)
{
    for (int i = 0; i < level; ++i)
        out << "    ";
}

// A new empty element of the VR in the meta header, replacing any other
// with that tag; null when none can be made.
DcmElement* insertNewMetaElement(DcmMetaInfo& meta, const DcmTagId& id, DcmVRCode vr)
{
    DcmElement* made = nullptr;
    if (dcmCreateElement(made, DcmTag(id, DcmValueRepresentation(vr)), 0) != DC_Normal || made == nullptr)
        return nullptr;
    // Once inserted, the element belongs to the meta header. After a failed insert it still
    // belongs here and has to be deleted.
    if (meta.insert(made, true) != DC_Normal) {
        delete made;
        return nullptr;
    }
    return made;
}

// The meta header's own element with that tag, made with the VR when it is
// missing; null when none can be made.
DcmElement* metaElement(DcmMetaInfo& meta, const DcmTagId& id, DcmVRCode vr)
{
    // Looks only at the header's direct elements. The VR of an element found is not compared with
    // the one asked for, so callers test ident() before they put a value of a given type.
    for (Uint32 i = 0; i < meta.getElementCount(); ++i) {
        DcmElement* e = meta.getElement(i);
        if (e->getTag() == id)
            return e;
    }
    return insertNewMetaElement(meta, id, vr);
}

// The meta header's element with that tag for a value that is always
// written: one of another class (read under a non-standard VR, say) would
// keep a stale value, and a stale transfer syntax UID makes the file
// unreadable in the syntax it is written in, so it is replaced by a new one
// of the VR.
DcmElement* metaElementOfVR(DcmMetaInfo& meta, const DcmTagId& id, DcmVRCode vr)
{
    DcmElement* e = metaElement(meta, id, vr);
    if (e == nullptr || e->ident() == vr)
        return e;
    // The new element takes the place of e, so only the pointer returned here may be used
    // afterwards.
    return insertNewMetaElement(meta, id, vr);
}

// The trimmed text of the first element with that tag anywhere in the data
// set; null when there is none or it holds no text.
const char* findString(DcmDataset& dataset, const DcmTagId& id)
{
    DcmObjectStack stack;
    if (dataset.search(id, stack, SM_FromHere, true) != DC_Normal)
        return nullptr;
    DcmObject* found = stack.top();
    if (found == nullptr || !found->isLeafNode())
        return nullptr;
    char* text = nullptr;
    // An empty text counts as not found, which lets callers choose their fallback on a null test
    // alone. The text is not the caller's to free.
    if (static_cast<DcmElement*>(found)->getString(text) != DC_Normal || text == nullptr || text[0] == '\0')
        return nullptr;
    return text;
}

} // namespace

DcmFileFormat::DcmFileFormat()
    : DcmSequenceOfItems(DcmTag(DcmTagId(0xFFFE, 0xFFFE)), 0)
{
    // The order of these two calls fixes the positions that getMetaInfo and getDataset rely on.
    appendChild(new DcmMetaInfo);
    appendChild(new DcmDataset);
}

DcmFileFormat::DcmFileFormat(const DcmFileFormat& other)
    : DcmSequenceOfItems(other)
{
    // The base copy brought the copies of the meta header and the data set.
    // Should the source lack either, the copy still gets its two parts, so
    // that every file object has them.
    DcmObject* first = childAt(0);
    DcmObject* second = childAt(1);
    // The count is tested first, so first and second are dereferenced only when both children
    // exist.
    if (childCount() == 2 && first->ident() == EVR_metainfo && second->ident() == EVR_dataset)
        return;
    DcmMetaInfo* meta = nullptr;
    DcmDataset* dataset = nullptr;
    // Keeps the first child of each kind, wherever it stands; further ones of the same kind stay
    // in the list and are deleted with the rest below.
    for (Uint32 i = 0; i < childCount(); ++i) {
        DcmObject* child = childAt(i);
        if (meta == nullptr && child->ident() == EVR_metainfo)
            meta = static_cast<DcmMetaInfo*>(child);
        else if (dataset == nullptr && child->ident() == EVR_dataset)
            dataset = static_cast<DcmDataset*>(child);
    }
    // The parts to keep are taken out of the list before deleteChildren, which would otherwise
    // destroy them too. Appending them again afterwards also puts them in the right order if they
    // were swapped.
    if (meta != nullptr)
        unlinkChild(meta);
    if (dataset != nullptr)
        unlinkChild(dataset);
    deleteChildren();
    appendChild(meta != nullptr ? meta : new DcmMetaInfo);
    appendChild(dataset != nullptr ? dataset : new DcmDataset);
}

DcmFileFormat::~DcmFileFormat()
{
}

// A missing or misplaced meta header gives null and also sets the object's condition to
// DC_IllegalCall. Success leaves the condition as it was, so an earlier error is not reset here.
DcmMetaInfo* DcmFileFormat::getMetaInfo()
{
    DcmObject* first = childAt(0);
    if (first == nullptr || first->ident() != EVR_metainfo) {
        condition = DC_IllegalCall;
        return nullptr;
    }
    return static_cast<DcmMetaInfo*>(first);
}

DcmDataset* DcmFileFormat::getDataset()
{
    DcmObject* second = childAt(1);
    if (second == nullptr || second->ident() != EVR_dataset) {
        condition = DC_IllegalCall;
        return nullptr;
    }
    return static_cast<DcmDataset*>(second);
}

void DcmFileFormat::print(std::ostream& out, bool showFullData, int level,
                          const char* pixelFileName, Uint32* pixelCounter)
{
    out << '\n';
    indent(out, level);
    if (childCount() == 0) {
        out << "# Dicom-File-Format has been erased\n";
        return;
    }
    out << "# Dicom-File-Format\n";
    // Both parts are printed at this object's own level, not one deeper, and share pixelCounter,
    // so its count runs on from one part to the next.
    for (DcmObject* o = nextInContainer(nullptr); o != nullptr; o = nextInContainer(o))
        o->print(out, showFullData, level, pixelFileName, pixelCounter);
}

// A missing part counts as zero bytes, though the accessor has then set the condition to
// DC_IllegalCall.
Uint32 DcmFileFormat::getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    Uint32 sum = 0;
    DcmMetaInfo* meta = getMetaInfo();
    DcmDataset* dataset = getDataset();
    if (meta != nullptr)
        sum += meta->getEncodedLength(syntax, encoding);
    if (dataset != nullptr)
        sum += dataset->getEncodedLength(syntax, encoding);
    return sum;
}

bool DcmFileFormat::canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId oldSyntax)
{
    // Only the data set decides; the meta header is not asked. Without a data set the answer is
    // false.
    DcmDataset* dataset = getDataset();
    return dataset != nullptr && dataset->canWriteInSyntax(newSyntax, oldSyntax);
}

DcmCondition DcmFileFormat::read(DcmStream& stream, DcmTransferSyntaxId syntax,
                                 DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength)
{
    if (!readMayProceed(stream))
        return condition;
    const bool firstCall = (transferState == TRS_Init);
    // The end of the stream is an error only before anything was read. A call that resumes leaves
    // that judgement to the part being read.
    if (firstCall && dcmStreamAtEnd(stream)) {
        condition = DC_EndOfStream;
        return condition;
    }

    DcmMetaInfo* meta = getMetaInfo();
    // A missing meta header is made only at the start of a read, and put in front so that a data
    // set already present moves to position 1. The DC_IllegalCall left by getMetaInfo is
    // overwritten by the result of meta->read.
    if (meta == nullptr && firstCall) {
        meta = new (std::nothrow) DcmMetaInfo;
        if (meta == nullptr) {
            condition = DC_MemoryExhausted;
            return condition;
        }
        prepend(meta);
    }
    if (meta == nullptr) {
        condition = DC_IllegalCall;
        return condition;
    }
    transferState = TRS_InWork;
    if (meta->getTransferState() != TRS_Ready) {
        condition = meta->read(stream, syntax, groupLengthMode, maxReadLength);
        if (condition != DC_Normal)
            return condition;
        // A header that reports success without being complete must not let the data set start,
        // since the next bytes still belong to the header. The caller gets a condition telling it
        // to deal with the stream and call again.
        if (meta->getTransferState() != TRS_Ready) {
            condition = DC_StreamMustBeProcessedByClient;
            return condition;
        }
    }

    // Worked out anew on every call from the finished header, so a resumed read passes the data
    // set the same syntax without storing it. If the header has no usable UID, TS_Unknown is
    // passed on.
    DcmTransferSyntaxId datasetSyntax = TS_Unknown;
    DcmObjectStack stack;
    if (meta->search(DCM_TransferSyntaxUID, stack, SM_FromHere, false) == DC_Normal) {
        char* uid = nullptr;
        DcmElement* element = static_cast<DcmElement*>(stack.top());
        if (element->getString(uid) == DC_Normal && uid != nullptr)
            datasetSyntax = DcmTransferSyntax(uid).getId();
    }

    DcmDataset* dataset = getDataset();
    // Appending puts the data set at position 1 only if the meta header is the sole child; with
    // any other count the read is refused below.
    if (dataset == nullptr && childCount() == 1) {
        dataset = new (std::nothrow) DcmDataset;
        if (dataset == nullptr) {
            condition = DC_MemoryExhausted;
            return condition;
        }
        appendChild(dataset);
    }
    if (dataset == nullptr) {
        condition = DC_IllegalCall;
        return condition;
    }
    if (dataset->getTransferState() != TRS_Ready)
        condition = dataset->read(stream, datasetSyntax, groupLengthMode, maxReadLength);
    // The whole is ready only when the data set is. Otherwise the state stays TRS_InWork and a
    // further call continues with the data set, skipping the finished header.
    if (condition == DC_Normal && dataset->getTransferState() == TRS_Ready)
        transferState = TRS_Ready;
    return condition;
}

DcmCondition DcmFileFormat::write(DcmStream& stream, DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    return write(stream, syntax, encoding, GL_Recalc, PAD_NoChange, 0, 0, 0);
}

DcmCondition DcmFileFormat::write(DcmStream& stream, DcmTransferSyntaxId syntax, DcmLengthEncoding encoding,
                                  DcmGroupLengthMode gl, DcmPaddingMode pad, Uint32 padLength,
                                  Uint32 subPadLength, Uint32 instanceLength)
{
    if (transferState == TRS_NotInitialized) {
        condition = DC_IllegalCall;
        return condition;
    }
    DcmMetaInfo* meta = getMetaInfo();
    DcmDataset* dataset = getDataset();
    // An unknown syntax means the one the data set came with; if that is unknown too, the write is
    // refused below.
    if (syntax == TS_Unknown && dataset != nullptr)
        syntax = dataset->getOriginalXfer();
    if (syntax == TS_VirtualBigEndianImplicit)
        std::cerr << "Error: DcmFileFormat::write() illegal TransferSyntax(BI) used" << std::endl;
    if (syntax == TS_Unknown || syntax == TS_VirtualBigEndianImplicit) {
        condition = DC_IllegalCall;
        return condition;
    }
    if (meta == nullptr || dataset == nullptr) {
        condition = DC_CorruptedData;
        return condition;
    }
    if (stream.getCondition() != DC_Normal)
        return stream.getCondition();
    // A call after everything was written writes nothing more and repeats the last condition.
    if (transferState == TRS_Ready)
        return condition;

    // Done once, before the first byte goes out. Changing the header again on a resumed call could
    // alter values already partly written.
    if (transferState == TRS_Init) {
        validateMetaInfo(syntax);
        transferState = TRS_InWork;
    }
    if (meta->getTransferState() != TRS_Ready) {
        condition = meta->write(stream, syntax, encoding);
        if (condition != DC_Normal)
            return condition;
    }
    // The data set is told how many bytes precede it: the caller's instanceLength plus the meta
    // header. With 0 and a header of 340 bytes it gets 340. The sum is formed again on each call,
    // so a resumed write passes the same figure as long as the header is unchanged.
    const Uint32 metaLength = meta->getEncodedLength(syntax, encoding);
    condition = dataset->write(stream, syntax, encoding, gl, pad, padLength, subPadLength,
                               instanceLength + metaLength);
    if (condition == DC_Normal)
        transferState = TRS_Ready;
    return condition;
}

// Completes the meta header for a write in the given syntax. Group length, version and the two
// media storage UIDs are filled in only when empty; transfer syntax and implementation values are
// overwritten every time. An element that cannot be made, or a group length that cannot be set,
// does not change the result: only a missing part gives an error.
DcmCondition DcmFileFormat::validateMetaInfo(DcmTransferSyntaxId syntax)
{
    DcmMetaInfo* meta = getMetaInfo();
    DcmDataset* dataset = getDataset();
    if (meta == nullptr || dataset == nullptr)
        return DC_CorruptedData;

    // A zero holds the place of the group length until the last step below computes it.
    DcmElement* e = metaElement(*meta, DCM_FileMetaInformationGroupLength, EVR_UL);
    if (e != nullptr && e->ident() == EVR_UL && e->getLength() == 0)
        e->putUint32(0, 0);

    e = metaElement(*meta, DCM_FileMetaInformationVersion, EVR_OB);
    if (e != nullptr && e->ident() == EVR_OB) {
        if (e->getLength() == 0)
            e->putUint8Array(SupportedVersion, 2);
        Uint8* version = nullptr;
        // Tests the version bit in the second byte. Bytes 00 01 pass; 00 02 do not, are reported
        // as 0200 against 0100 (second byte first), and become 00 03, since the supported bit is
        // added and the others are kept. A version just put above passes.
        if (e->getUint8Array(version) == DC_Normal && version != nullptr && e->getLength() >= 2
            && (version[1] & SupportedVersion[1]) == 0) {
            char text[8];
            std::snprintf(text, sizeof(text), "%2.2x%2.2x", version[1], version[0]);
            char supported[8];
            std::snprintf(supported, sizeof(supported), "%2.2x%2.2x", SupportedVersion[1],
                          SupportedVersion[0]);
            std::cerr << "Warning: dcfilefo: unknown Version of MetaHeader detected: 0x" << text
                      << " supported: 0x" << supported << std::endl;
            const Uint8 merged[2] = {static_cast<Uint8>(version[0] | SupportedVersion[0]),
                                     static_cast<Uint8>(version[1] | SupportedVersion[1])};
            e->putUint8Array(merged, 2);
        }
    }

    e = metaElement(*meta, DCM_MediaStorageSOPClassUID, EVR_UI);
    if (e != nullptr && e->ident() == EVR_UI && e->getLength() == 0) {
        const char* uid = findString(*dataset, DCM_SOPClassUID);
        e->putString(uid != nullptr ? uid : DefaultSOPClassUID);
    }

    e = metaElement(*meta, DCM_MediaStorageSOPInstanceUID, EVR_UI);
    if (e != nullptr && e->ident() == EVR_UI && e->getLength() == 0) {
        const char* uid = findString(*dataset, DCM_SOPInstanceUID);
        if (uid != nullptr) {
            e->putString(uid);
        } else {
            // Reached when neither the header nor the data set names an instance. Once stored, the
            // new UID makes the length non-zero, so a later validation keeps it.
            char generated[DCM_UID_BUFFER_SIZE];
            e->putString(dcmGenerateUniqueIdentifier(generated, DCM_SITE_UID_ROOT));
        }
    }

    // Written even when a value is present: read picks the data set's syntax from this element, so
    // it must name the syntax of this write, not that of the file the data came from.
    e = metaElementOfVR(*meta, DCM_TransferSyntaxUID, EVR_UI);
    if (e != nullptr && e->ident() == EVR_UI)
        e->putString(DcmTransferSyntax(syntax).getUID());

    e = metaElementOfVR(*meta, DCM_ImplementationClassUID, EVR_UI);
    if (e != nullptr && e->ident() == EVR_UI)
        e->putString(ImplementationClassUID);

    e = metaElementOfVR(*meta, DCM_ImplementationVersionName, EVR_SH);
    if (e != nullptr && e->ident() == EVR_SH)
        e->putString(ImplementationVersionName);

    // Has to come last, because the group length counts the values put above. The header is
    // measured in little endian explicit, whatever syntax the data set is written in.
    if (meta->addGroupLengthElements(GL_With, PAD_NoChange, TS_LittleEndianExplicit, LEN_Undefined, 0, 0, 0)
        != DC_Normal)
        std::cerr << "Error: DcmFileFormat::validateMetaInfo(): group length of Meta Information Header "
                     "not adapted."
                  << std::endl;
    return DC_Normal;
}

// Emptying the object would take away the two parts that the other methods expect, so nothing is
// changed and only the condition is set.
DcmCondition DcmFileFormat::clear()
{
    std::cerr << "Warning: illegal call of DcmFileFormat::clear()" << std::endl;
    condition = DC_IllegalCall;
    return condition;
}

DcmItem* DcmFileFormat::remove(DcmItem*)
{
    std::cerr << "Warning: illegal call of DcmFileFormat::remove(DcmItem*)" << std::endl;
    condition = DC_IllegalCall;
    return nullptr;
}

// Nothing is detached, so the null result leaves the caller nothing to delete.
DcmItem* DcmFileFormat::remove(Uint32)
{
    std::cerr << "Warning: illegal call of DcmFileFormat::remove(Uint32)" << std::endl;
    condition = DC_IllegalCall;
    return nullptr;
}

// The item is neither stored nor deleted; it stays with the caller.
DcmCondition DcmFileFormat::insert(DcmItem*, Uint32)
{
    std::cerr << "Warning: illegal call of DcmFileFormat::insert(DcmItem*,Uin32)" << std::endl;
    condition = DC_IllegalCall;
    return condition;
}
