/*
 * Reads, writes and prints a whole data set as an item without a length of its own. A read first
 * settles the transfer syntax, judging by the first six bytes if the caller names none, keeps it
 * in sourceTransferSyntax and leaves the elements to DcmItem. A write falls back on that syntax
 * and runs the group length and padding pass before the first element goes out. Both can be called
 * again to continue, and transferState tells whether the opening steps are done.
 */
#include "datamodel/DcmDataset.h"

#include <ostream>

#include "datamodel/DcmTagConstants.h"

namespace {

bool isLetter(Uint8 c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void indent(std::ostream& out, int level)
{
    for (int i = 0; i < level; ++i)
        out << "    ";
}

} // namespace

DcmDataset::DcmDataset()
    : DcmItem(DcmTag(DCM_Item), DCM_UndefinedLength), sourceTransferSyntax(TS_Unknown)
{
}

DcmDataset::DcmDataset(const DcmDataset& other)
    : DcmItem(other), sourceTransferSyntax(other.sourceTransferSyntax)
{
}

DcmDataset::~DcmDataset()
{
}

void DcmDataset::print(std::ostream& out, bool showFullData, int level,
                       const char* pixelFileName, Uint32* pixelCounter)
{
    out << '\n';
    indent(out, level);
    out << "# Dicom-Data-Set\n";
    indent(out, level);
    out << "# Used TransferSyntax: " << DcmTransferSyntax(sourceTransferSyntax).getName() << '\n';
    printElements(out, showFullData, level, pixelFileName, pixelCounter);
}

Uint32 DcmDataset::getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    return getLength(syntax, encoding);
}

bool DcmDataset::canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId oldSyntax)
{
    if (newSyntax == TS_Unknown)
        return false;
    // The syntax the data was read in outranks the caller's oldSyntax, which counts only while no
    // source syntax is known.
    return DcmItem::canWriteInSyntax(newSyntax,
                                     sourceTransferSyntax != TS_Unknown ? sourceTransferSyntax : oldSyntax);
}

DcmTransferSyntaxId DcmDataset::checkTransferSyntax(DcmStream& stream)
{
    if (stream.checkAvailable(6) != DC_Normal)
        return TS_LittleEndianImplicit;
    Uint8 b[6] = {0, 0, 0, 0, 0, 0};
    // The bytes are only looked at: the mark lets them be put back for the real read.
    stream.setPutbackMark();
    stream.readBytes(b, 6);
    stream.putbackToMark();

    const DcmTag little(static_cast<Uint16>(b[0] | (b[1] << 8)), static_cast<Uint16>(b[2] | (b[3] << 8)));
    const DcmTag big(static_cast<Uint16>((b[0] << 8) | b[1]), static_cast<Uint16>((b[2] << 8) | b[3]));
    const bool littleKnown = little.getEntry() != nullptr;
    const bool bigKnown = big.getEntry() != nullptr;

    bool explicitVR = false;
    // Two letters alone prove little, since without a VR these bytes belong to the length; the
    // name must also be a standard VR.
    if (isLetter(b[4]) && isLetter(b[5])) {
        const char name[3] = {static_cast<char>(b[4]), static_cast<char>(b[5]), '\0'};
        DcmValueRepresentation vr;
        vr.setFromName(name);
        explicitVR = vr.isStandard();
    }
    // Little endian wins unless only the big endian reading is known, or both are and only the big
    // one has a group up to 0x00FF. The bytes 00 08 00 00 read as (0800,0000) or (0008,0000), both
    // within the generic group length range, and the low group decides for big endian.
    const bool bigEndian = (!littleKnown && bigKnown)
                           || (littleKnown && bigKnown && little.getGroup() > 0x00FF
                               && big.getGroup() <= 0x00FF);
    if (explicitVR)
        return bigEndian ? TS_BigEndianExplicit : TS_LittleEndianExplicit;
    return bigEndian ? TS_VirtualBigEndianImplicit : TS_LittleEndianImplicit;
}

DcmCondition DcmDataset::read(DcmStream& stream, DcmTransferSyntaxId syntax,
                              DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength)
{
    if (transferState == TRS_NotInitialized) {
        condition = DC_IllegalCall;
        return condition;
    }
    if (transferState == TRS_Ready)
        return condition;

    DcmCondition result = stream.getCondition();
    if (result == DC_Normal && transferState == TRS_Init && dcmStreamAtEnd(stream)) {
        // Nothing at all: an empty data set, and nothing to detect.
        result = DC_EndOfStream;
    } else if (result == DC_Normal) {
        if (transferState == TRS_Init) {
            // Read up to the end of the stream, whatever a verify left here.
            length = DCM_UndefinedLength;
            if (syntax == TS_Unknown) {
                const DcmCondition room = stream.checkAvailable(6);
                if (room == DC_EndOfStream) {
                    // Fewer bytes than any element header.
                    condition = DC_InvalidStream;
                    return condition;
                }
                // More bytes may still come: state and condition stay as they were, so the next
                // call tries the detection again.
                if (room != DC_Normal)
                    return room;
                syntax = checkTransferSyntax(stream);
            }
            sourceTransferSyntax = syntax;
        }
        // Later calls use the stored syntax, whatever argument they pass.
        result = DcmItem::read(stream, sourceTransferSyntax, groupLengthMode, maxReadLength);
    }

    // With no length to reach, the end of the stream is the proper end of the data set.
    if (result == DC_Normal || result == DC_EndOfStream) {
        condition = DC_Normal;
        addGroupLengthElements(groupLengthMode, PAD_NoChange, sourceTransferSyntax, LEN_Explicit, 0, 0, 0);
        transferState = TRS_Ready;
        return condition;
    }
    condition = result;
    return condition;
}

DcmCondition DcmDataset::write(DcmStream& stream, DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    return write(stream, syntax, encoding, GL_Recalc, PAD_NoChange, 0, 0, 0);
}

DcmCondition DcmDataset::write(DcmStream& stream, DcmTransferSyntaxId syntax, DcmLengthEncoding encoding,
                               DcmGroupLengthMode gl, DcmPaddingMode pad, Uint32 padLength,
                               Uint32 subPadLength, Uint32 instanceLength)
{
    DcmCondition answer = DC_Normal;
    if (!writeMayProceed(stream, answer))
        return answer;
    if (syntax == TS_Unknown)
        syntax = sourceTransferSyntax;
    if (DcmTransferSyntax(syntax).getByteOrder() == BO_Unknown) {
        condition = DC_IllegalCall;
        return condition;
    }

    // Done on the first call only. The pass works for this syntax and encoding, so calls that
    // continue the write must pass the same ones.
    if (transferState == TRS_Init) {
        // Failures of the pass leave the elements as they are; the write
        // goes on with them.
        addGroupLengthElements(gl, pad, syntax, encoding, padLength, subPadLength, instanceLength);
        transferState = TRS_InWork;
        startWritingElements();
    }
    condition = writeElements(stream, syntax, encoding);
    if (condition == DC_Normal)
        transferState = TRS_Ready;
    return condition;
}
