/*
 * Keeps the fixed table of transfer syntaxes and answers questions about them from it. A syntax
 * object holds a pointer to one static row, chosen once at construction from an id or a text, and
 * its getters read through that pointer. A choice that matches nothing points at a separate
 * unknown row, so the pointer is never null. Element header sizes are worked out from the row's VR
 * encoding together with the VR being written.
 */
#include "datamodel/DcmTransferSyntax.h"

#include <cstring>

namespace {

const DcmByteOrder LE = BO_LittleEndian;
const DcmByteOrder BE = BO_BigEndian;
const DcmVREncoding IMP = VRE_Implicit;
const DcmVREncoding EXP = VRE_Explicit;

} // namespace

// Row i has the id i.  The virtual big endian implicit syntax has no UID: it
// exists only to read data sets that were written that way.
const DcmTransferSyntax::Row DcmTransferSyntax::rows[] = {
    {TS_LittleEndianImplicit, "1.2.840.10008.1.2", "LittleEndianImplicit", LE, IMP, false, 0, 0},
    {TS_VirtualBigEndianImplicit, "", "VirtualBigEndianImplicit", BE, IMP, false, 0, 0},
    {TS_LittleEndianExplicit, "1.2.840.10008.1.2.1", "LittleEndianExplicit", LE, EXP, false, 0, 0},
    {TS_BigEndianExplicit, "1.2.840.10008.1.2.2", "BigEndianExplicit", BE, EXP, false, 0, 0},
    {TS_JPEGProcess1, "1.2.840.10008.1.2.4.50", "JPEG Baseline", LE, EXP, true, 1, 1},
    {TS_JPEGProcess2_4, "1.2.840.10008.1.2.4.51", "JPEG Extended", LE, EXP, true, 2, 4},
    {TS_JPEGProcess3_5, "1.2.840.10008.1.2.4.52", "JPEG Extended", LE, EXP, true, 3, 5},
    {TS_JPEGProcess6_8, "1.2.840.10008.1.2.4.53", "JPEG Spectral Selection, Non-hierarchical", LE, EXP, true, 6, 8},
    {TS_JPEGProcess7_9, "1.2.840.10008.1.2.4.54", "JPEG Spectral Selection, Non-hierarchical", LE, EXP, true, 7, 9},
    {TS_JPEGProcess10_12, "1.2.840.10008.1.2.4.55", "JPEG Full Progression, Non-hierarchical", LE, EXP, true, 10, 12},
    {TS_JPEGProcess11_13, "1.2.840.10008.1.2.4.56", "JPEG Full Progression, Non-hierarchical", LE, EXP, true, 11, 13},
    {TS_JPEGProcess14, "1.2.840.10008.1.2.4.57", "JPEG Lossless, Non-hierarchical", LE, EXP, true, 14, 14},
    {TS_JPEGProcess15, "1.2.840.10008.1.2.4.58", "JPEG Lossless, Non-hierarchical", LE, EXP, true, 15, 15},
    {TS_JPEGProcess16_18, "1.2.840.10008.1.2.4.59", "JPEG Extended, Hierarchical", LE, EXP, true, 16, 18},
    {TS_JPEGProcess17_19, "1.2.840.10008.1.2.4.60", "JPEG Extended, Hierarchical", LE, EXP, true, 17, 19},
    {TS_JPEGProcess20_22, "1.2.840.10008.1.2.4.61", "JPEG Spectral Selection, Hierarchical", LE, EXP, true, 20, 22},
    {TS_JPEGProcess21_23, "1.2.840.10008.1.2.4.62", "JPEG Spectral Selection, Hierarchical", LE, EXP, true, 21, 23},
    {TS_JPEGProcess24_26, "1.2.840.10008.1.2.4.63", "JPEG Full Progression, Hierarchical", LE, EXP, true, 24, 26},
    {TS_JPEGProcess25_27, "1.2.840.10008.1.2.4.64", "JPEG Full Progression, Hierarchical", LE, EXP, true, 25, 27},
    {TS_JPEGProcess28, "1.2.840.10008.1.2.4.65", "JPEG Lossless, Hierarchical", LE, EXP, true, 28, 28},
    {TS_JPEGProcess29, "1.2.840.10008.1.2.4.66", "JPEG Lossless, Hierarchical", LE, EXP, true, 29, 29},
    {TS_JPEGProcess14SV1, "1.2.840.10008.1.2.4.70", "JPEG Lossless, Hierarchical, 1st Order Prediction", LE, EXP, true, 14, 14},
    {TS_RLELossless, "1.2.840.10008.1.2.5", "RLE Lossless", LE, EXP, true, 0, 0},
};

// Must follow the definition of the table, since the header declares the array without a bound. It
// gives 23, so the ids 0 to 22 select a row and the id constructor sends all others to the unknown
// row.
const int DcmTransferSyntax::rowCount = sizeof(rows) / sizeof(rows[0]);

// Kept outside the table so that neither search can return it. Its implicit encoding makes
// isExplicitVR() false and the header size 8; only the id and the byte order say that the syntax
// is unknown.
const DcmTransferSyntax::Row DcmTransferSyntax::unknownRow = {
    TS_Unknown, "", "UnknownTransferSyntax", BO_Unknown, VRE_Implicit, false, 0, 0};

DcmTransferSyntax::DcmTransferSyntax(const char* text)
    : row(&unknownRow)
{
    if (text == nullptr)
        return;
    // All UIDs are tried before the first name, and both comparisons are exact and case-sensitive.
    for (int i = 0; i < rowCount; ++i) {
        if (std::strcmp(rows[i].uid, text) == 0) {
            row = &rows[i];
            return;
        }
    }
    // Several rows share a name and the first one wins: "JPEG Extended" gives TS_JPEGProcess2_4,
    // while TS_JPEGProcess3_5 can only be reached by its UID or id.
    for (int i = 0; i < rowCount; ++i) {
        if (std::strcmp(rows[i].name, text) == 0) {
            row = &rows[i];
            return;
        }
    }
}

Uint32 DcmTransferSyntax::getTagHeaderSize(DcmVRCode vr) const
{
    // Group and element take 4 bytes and the length 4, whatever the VR.
    if (row->vrEncoding != VRE_Explicit)
        return 8;
    // Tested before the writable VR is asked for, because these tags have no VR field even in
    // explicit encoding: 4 bytes of tag and 4 of length.
    if (vr == EVR_na || vr == EVR_pi)
        return 8;
    // The header carries the writable VR, so its length field decides: an
    // unknown two-byte VR read as "??" is written as UN with a 4-byte length.
    const DcmValueRepresentation written(DcmValueRepresentation(vr).getWritableCode());
    // The short form is tag 4, VR 2 and length 2, which makes 8; the long form is tag 4, VR 2,
    // reserved 2 and length 4, which makes 12.
    return written.usesExtendedLength() ? 12 : 8;
}
