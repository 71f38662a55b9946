/*
 * Handles the header in front of a data set: 128 preamble bytes, the magic and the elements of
 * group 0002. A transfer can stop when the stream has no more bytes or room and go on in the next
 * call; preambleState and preambleBytes keep the place in the first 132 bytes, transferState the
 * place in the whole. Reading runs through checkAndReadPreamble, which also detects the syntax,
 * then readGroupLength, which turns the first element into an end position, then readMetaElements,
 * which stops there or at another group. Writing sends preamble, magic and elements in that order.
 * endTransfer locks reading until beginTransfer resets the state.
 */
#include "datamodel/DcmMetaInfo.h"

#include <cstdint>
#include <cstring>
#include <iostream>
#include <typeinfo>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmTagConstants.h"

namespace {

// 128 + 4 = 132, the size of the preamble array and the count at which the preamble has been read
// in full.
const Uint32 PreambleAndMagic = DCM_PreambleLength + DCM_MagicLength;
// The extra byte holds the terminating zero of the literal; comparing and writing use
// DCM_MagicLength, so that zero never reaches a stream.
const char Magic[DCM_MagicLength + 1] = "DICM";
// The group length element in explicit VR little endian: an 8-byte header
// and a 4-byte value.
const Uint32 GroupLengthElementSize = 12;

void indent(std::ostream& out, int level)
{
    for (int i = 0; i < level; ++i)
        out << "    ";
}

} // namespace

DcmMetaInfo::DcmMetaInfo()
    : DcmItem(DcmTag(DCM_Item), 0), preambleUsed(false), preambleState(TRS_Init),
      metaSyntax(TS_LittleEndianExplicit), detectedSyntax(TS_LittleEndianExplicit), preambleBytes(0),
      groupLengthDone(false)
{
    // The array has no initializer, so its bytes are indeterminate until this call.
    clearPreamble();
}

// Progress counters are not taken over from the source, so a copy made in the middle of a transfer
// begins with no preamble bytes done and no group length read.
DcmMetaInfo::DcmMetaInfo(const DcmMetaInfo& other)
    : DcmItem(other), preambleUsed(other.preambleUsed), preambleState(TRS_Init),
      metaSyntax(other.metaSyntax), detectedSyntax(other.detectedSyntax), preambleBytes(0),
      groupLengthDone(false)
{
    std::memcpy(preamble, other.preamble, sizeof(preamble));
    // ident() is virtual, so a source of a derived class can report another VR. The copy then
    // falls back to the defaults of an empty header, while the item part copied by the base class
    // stays.
    if (other.ident() != EVR_metainfo) {
        std::cerr << "Warning: DcmMetaInfo: wrong use of Copy-Constructor" << std::endl;
        condition = DC_IllegalCall;
        clearPreamble();
        preambleUsed = false;
        metaSyntax = TS_LittleEndianExplicit;
        detectedSyntax = TS_LittleEndianExplicit;
    }
}

DcmMetaInfo::~DcmMetaInfo()
{
}

// Clears the four magic bytes as well, since the array holds both. preambleUsed is not touched;
// callers set it themselves.
void DcmMetaInfo::clearPreamble()
{
    std::memset(preamble, 0, sizeof(preamble));
}

void DcmMetaInfo::print(std::ostream& out, bool showFullData, int level,
                        const char* pixelFileName, Uint32* pixelCounter)
{
    out << '\n';
    indent(out, level);
    out << "# Dicom-Meta-Information-Header\n";
    indent(out, level);
    // After a read that found no meta header, metaSyntax is TS_Unknown and the name printed is the
    // one for that.
    out << "# Used TransferSyntax: " << DcmTransferSyntax(metaSyntax).getName() << '\n';
    printElements(out, showFullData, level, pixelFileName, pixelCounter);
}

// The syntax argument is unnamed because write() ignores its own in the same way: both use
// explicit VR little endian.
Uint32 DcmMetaInfo::getEncodedLength(DcmTransferSyntaxId, DcmLengthEncoding encoding)
{
    return getLength(TS_LittleEndianExplicit, encoding) + PreambleAndMagic;
}

void DcmMetaInfo::beginTransfer()
{
    DcmItem::beginTransfer();
    preambleState = TRS_Init;
    preambleBytes = 0;
    groupLengthDone = false;
}

// With preambleState at TRS_NotInitialized, read() answers DC_IllegalCall until beginTransfer() is
// called again.
void DcmMetaInfo::endTransfer()
{
    DcmItem::endTransfer();
    preambleState = TRS_NotInitialized;
}

DcmCondition DcmMetaInfo::checkAndReadPreamble(DcmStream& stream, DcmTransferSyntaxId& detected)
{
    if (preambleState == TRS_Init) {
        // The mark must be set before the first byte is taken: only later is it known whether
        // these bytes are a preamble or already the first elements.
        stream.setPutbackMark();
        preambleBytes = 0;
        preambleState = TRS_InWork;
    }
    if (preambleState == TRS_InWork) {
        // Asks just for what is still open. With 50 bytes present the first call takes 50 and asks
        // for more; the next call wants 132 - 50 = 82.
        const Uint32 wanted = PreambleAndMagic - preambleBytes;
        const Uint32 present = stream.available();
        const Uint32 n = wanted < present ? wanted : present;
        if (n > 0) {
            stream.readBytes(preamble + preambleBytes, n);
            // Counts what the stream really delivered, so a short read leaves no gap in the array.
            preambleBytes += stream.getLastTransferCount();
        }
        if (preambleBytes == PreambleAndMagic) {
            if (std::memcmp(preamble + DCM_PreambleLength, Magic, DCM_MagicLength) == 0) {
                stream.clearPutbackMark();
                preambleUsed = true;
            } else {
                // No preamble: the data start at the first byte.
                clearPreamble();
                stream.putbackToMark();
                preambleUsed = false;
            }
            // Once this state is reached, a call repeated because the detection below lacks bytes
            // skips the preamble part and does not take 132 bytes again.
            preambleState = TRS_Ready;
        } else if (dcmStreamAtEnd(stream) || stream.getCondition() != DC_Normal) {
            // Shorter than a preamble: whatever there is starts at the
            // first byte.
            stream.clearCondition();
            stream.putbackToMark();
            clearPreamble();
            preambleUsed = false;
            preambleState = TRS_Ready;
        } else {
            // The mark and preambleBytes stay as they are, so the next call continues in the
            // middle of the preamble.
            return DC_StreamMustBeProcessedByClient;
        }
    }
    // The syntax of the elements is guessed from their first bytes, once
    // they are there.
    const DcmCondition room = stream.checkAvailable(6);
    if (room == DC_StreamMustBeProcessedByClient)
        return room;
    detected = DcmDataset::checkTransferSyntax(stream);
    return stream.getCondition();
}

DcmCondition DcmMetaInfo::nextTagIsMeta(DcmStream& stream, bool& isMeta)
{
    isMeta = false;
    // The exact type is compared, so a class derived from DcmFileStream takes the general way
    // below.
    if (typeid(stream) == typeid(DcmFileStream)) {
        // The look at the next group, from a file stream's buffer: what the
        // mark, the read and the putback below leave is the mark cleared.
        DcmFileStream& file = static_cast<DcmFileStream&>(stream);
        Uint32 held = 0;
        const Uint8* group = file.heldBytes(held);
        if (held >= 2) {
            file.markSet = false;
            file.readSinceMark = 0;
            isMeta = beginsMetaGroup(group);
            return DC_Normal;
        }
    }
    const DcmCondition room = stream.checkAvailable(2);
    if (room != DC_Normal) {
        // A byte alone cannot begin an element: the data were cut short.
        if (room == DC_EndOfStream && stream.available() > 0)
            return DC_InvalidStream;
        // At a clean end this is DC_EndOfStream, which read() takes as a missing header when it
        // comes before the first element.
        return room;
    }
    Uint8 group[2] = {0, 0};
    stream.setPutbackMark();
    stream.readBytes(group, 2);
    // Goes back before the condition is examined, so the bytes are returned on both outcomes and
    // the next reader sees the whole tag.
    stream.putbackToMark();
    if (stream.getCondition() != DC_Normal)
        return stream.getCondition();
    isMeta = beginsMetaGroup(group);
    return DC_Normal;
}

// DC_TagNotFound means that nothing was consumed and the data set starts here. Once a tag of group
// 0002 has been seen, a failure to read it is reported as DC_InvalidStream.
DcmCondition DcmMetaInfo::readGroupLength(DcmStream& stream, DcmTransferSyntaxId syntax,
                                          DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength)
{
    bool isMeta = false;
    DcmCondition result = nextTagIsMeta(stream, isMeta);
    if (result != DC_Normal)
        return result;
    if (!isMeta)
        return DC_TagNotFound;

    DcmTag newTag;
    Uint32 newLength = 0;
    Uint32 headerBytes = 0;
    result = readTagAndLength(stream, syntax, newTag, newLength, headerBytes);
    if (result != DC_Normal)
        return DC_InvalidStream;
    lastElementComplete = false;
    result = readSubElement(stream, newTag, newLength, syntax, groupLengthMode, maxReadLength);
    if (result != DC_Normal) {
        if (!elementInProgress())
            lastElementComplete = true;
        return DC_InvalidStream;
    }
    lastElementComplete = true;
    // Counted from startPosition, which read() sets behind the magic, so the 132 bytes in front
    // are not included.
    transferredBytes = stream.tell() - startPosition;

    Uint32 groupLength = 0;
    DcmElement* first = (newTag == DCM_FileMetaInformationGroupLength) ? getElement(0) : nullptr;
    // The sum is formed in 64 bits so that a huge group length cannot wrap to a small end
    // position, and it must stay below the value that stands for an undefined length.
    if (first != nullptr && first->getTag() == DCM_FileMetaInformationGroupLength
        && first->getLength() > 0 && first->getUint32(groupLength, 0) == DC_Normal
        && static_cast<std::uint64_t>(groupLength) + transferredBytes < DCM_UndefinedLength) {
        // The group length counts the bytes after its own element. With 12 bytes read and a value
        // of 180, the header ends at 192.
        length = groupLength + transferredBytes;
    } else {
        std::cerr << "Warning: DcmMetaInfo::readGroupLength(): No Group Length available in Meta "
                     "Information Header"
                  << std::endl;
        // Without a usable value, only a tag of another group or the end of the stream marks the
        // end of the header.
        length = DCM_UndefinedLength;
    }
    return DC_Normal;
}

DcmCondition DcmMetaInfo::readMetaElements(DcmStream& stream, DcmGroupLengthMode groupLengthMode,
                                           Uint32 maxReadLength)
{
    DcmCondition result = DC_Normal;
    DcmFileStream* file =
        typeid(stream) == typeid(DcmFileStream) ? static_cast<DcmFileStream*>(&stream) : nullptr;
    const DcmTransferSyntax xfer(metaSyntax);
    while (result == DC_Normal) {
        if (stream.getCondition() != DC_Normal) {
            result = stream.getCondition();
            break;
        }
        // Tells an end of stream inside an element, which is an error, from one that left no
        // element in progress and is passed on unchanged.
        bool fromElement = true;
        if (lastElementComplete) {
            if (dcmStreamAtEnd(stream)) {
                result = DC_EndOfStream;
                break;
            }
            // Tested only between elements, so an element that crosses the announced end is still
            // read whole.
            if (length != DCM_UndefinedLength && transferredBytes >= length)
                break;
            // The meta header ends with group 0002, also where its group
            // length claims more: the elements after it belong to the data
            // set and are in the data set's syntax.
            bool isMeta = false;
            result = nextTagIsMeta(stream, isMeta);
            if (result != DC_Normal || !isMeta)
                break;
            Uint32 heldHeaderBytes = 0;
            if (file != nullptr
                && readHeldElement(*file, xfer, maxReadLength, heldHeaderBytes, result)) {
                // Anything the run stops at (the end of the group or of the
                // buffer, a group length reached) goes back to the steps above.
                readHeldElementsAfter(*file, xfer, maxReadLength, true, result);
            } else {
                if (!readHeaderAndSubElement(stream, metaSyntax, groupLengthMode, maxReadLength, result))
                    break;
                if (result != DC_Normal && !elementInProgress()) {
                    fromElement = false;
                    lastElementComplete = true;
                }
            }
        } else {
            // An element left open by an earlier call is finished first; looking for a tag here
            // would take value bytes for a header.
            result = continueSubElement(stream, metaSyntax, groupLengthMode, maxReadLength);
        }
        if (result == DC_Normal)
            lastElementComplete = true;
        else if (fromElement && result == DC_EndOfStream)
            result = DC_InvalidStream;
        // Taken from the stream position, so the three ways of reading above need no byte counts
        // of their own.
        transferredBytes = stream.tell() - startPosition;
    }
    return result;
}

DcmCondition DcmMetaInfo::read(DcmStream& stream, DcmTransferSyntaxId syntax,
                               DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength)
{
    if (transferState == TRS_NotInitialized || preambleState == TRS_NotInitialized) {
        condition = DC_IllegalCall;
        return condition;
    }
    // A finished header is not read twice; the call repeats the stored outcome.
    if (transferState == TRS_Ready)
        return condition;
    condition = stream.getCondition();
    if (condition != DC_Normal)
        return condition;

    if (transferState == TRS_Init) {
        if (preambleState == TRS_Init) {
            if (dcmStreamAtEnd(stream)) {
                condition = DC_EndOfStream;
                return condition;
            }
            if (syntax != TS_Unknown) {
                // The caller named the syntax: there is nothing to look for.
                metaSyntax = syntax;
                preambleState = TRS_Ready;
                transferState = TRS_Ready;
                condition = DC_Normal;
                return condition;
            }
        }
        // On an early return transferState is still TRS_Init, so the next call comes back here,
        // while the advanced preambleState skips the checks above.
        condition = checkAndReadPreamble(stream, detectedSyntax);
        if (condition != DC_Normal)
            return condition;
        metaSyntax = detectedSyntax;
        transferredBytes = 0;
        startPosition = stream.tell();
        length = 0;
        groupLengthDone = false;
        transferState = TRS_InWork;
    }

    DcmCondition result = DC_Normal;
    if (!groupLengthDone) {
        // readGroupLength() cannot resume halfway, so the whole first element must be present
        // before it starts. An end of stream is let through because a file without a header may be
        // shorter than this.
        const DcmCondition room = stream.checkAvailable(GroupLengthElementSize);
        if (room != DC_Normal && room != DC_EndOfStream) {
            condition = room;
            return condition;
        }
        result = readGroupLength(stream, metaSyntax, groupLengthMode, maxReadLength);
        if (result == DC_TagNotFound || (result == DC_EndOfStream && stream.available() == 0)) {
            // No meta header: the data set starts here.
            length = DCM_UndefinedLength;
            metaSyntax = TS_Unknown;
            transferState = TRS_Ready;
            condition = DC_Normal;
            return condition;
        }
        if (result != DC_Normal) {
            condition = result;
            return condition;
        }
        groupLengthDone = true;
    }

    result = readMetaElements(stream, groupLengthMode, maxReadLength);
    // For example, length 192 with the file ending after 150 bytes. With an undefined length the
    // end of the file is a normal end of the header.
    if (result == DC_EndOfStream && length != DCM_UndefinedLength && transferredBytes < length) {
        // The group length promised more than the file holds.
        std::cerr << "Error: DcmMetaInfo::read(): the file ends inside the Meta Information Header" << std::endl;
        result = DC_InvalidStream;
    }
    if (result == DC_EndOfStream || result == DC_ItemEnd)
        result = DC_Normal;
    if (result != DC_Normal) {
        condition = result;
        return condition;
    }
    // A wrong group length is only reported; the elements read are kept and the read succeeds.
    if (length != DCM_UndefinedLength && length != transferredBytes)
        std::cerr << "Warning: DcmMetaInfo::readBlock(): Group Length of Meta Information Header has "
                     "incorrect Value!"
                  << std::endl;
    transferState = TRS_Ready;
    condition = DC_Normal;
    return condition;
}

DcmCondition DcmMetaInfo::write(DcmStream& stream, DcmTransferSyntaxId, DcmLengthEncoding encoding)
{
    DcmCondition answer = DC_Normal;
    if (!writeMayProceed(stream, answer))
        return answer;

    if (transferState == TRS_Init) {
        // An empty header that had no preamble leaves no trace in the output, not even the magic.
        if (!preambleUsed && elementList.empty()) {
            transferState = TRS_Ready;
            condition = DC_Normal;
            return condition;
        }
        // TRS_InWork means that an earlier call was interrupted, and its count must be kept. Any
        // other state starts at the first byte.
        if (preambleState != TRS_InWork) {
            preambleBytes = 0;
            preambleState = TRS_InWork;
        }
        // Writes in pieces as room allows: with room for 100 bytes, 28 remain for the next call.
        while (preambleBytes < DCM_PreambleLength) {
            const Uint32 room = stream.available();
            if (room == 0) {
                condition = DC_StreamMustBeProcessedByClient;
                return condition;
            }
            const Uint32 wanted = DCM_PreambleLength - preambleBytes;
            stream.writeBytes(preamble + preambleBytes, wanted < room ? wanted : room);
            preambleBytes += stream.getLastTransferCount();
            if (stream.getCondition() != DC_Normal) {
                condition = stream.getCondition();
                return condition;
            }
        }
        // The magic goes out whole or not at all, as no counter covers a part of it. A repeated
        // call passes the loop above at once because preambleBytes is already 128.
        const DcmCondition room = stream.checkAvailable(DCM_MagicLength);
        if (room != DC_Normal) {
            condition = room == DC_IllegalCall ? room : DC_StreamMustBeProcessedByClient;
            return condition;
        }
        // Taken from the constant, since the last four bytes of the array are zero when no
        // preamble was read.
        stream.writeBytes(Magic, DCM_MagicLength);
        condition = stream.getCondition();
        if (condition != DC_Normal)
            return condition;
        preambleState = TRS_Ready;
        startWritingElements();
        transferState = TRS_InWork;
    }

    // Resumed calls arrive here directly once transferState is TRS_InWork. The syntax is fixed,
    // even if the elements were read in another one.
    condition = writeElements(stream, TS_LittleEndianExplicit, encoding);
    if (condition == DC_Normal)
        transferState = TRS_Ready;
    return condition;
}
