/*
 * Turns VR names and codes into a one-byte index into a constant property table, and picks the VR
 * that a written header carries. Names of two capital letters go through a pair table computed
 * from the same rows at compile time; other names are searched row by row. For writing, codes
 * flagged as non-standard are mapped to standard ones first, and then two global switches may
 * replace UN and UT by OB.
 */
#include "datamodel/DcmVR.h"

namespace {

constexpr Uint32 Unlimited = 0xFFFFFFFFu;
constexpr Uint32 NS = DCMVR_NonStandard;
constexpr Uint32 IN = DCMVR_Internal;
constexpr Uint32 XL = DCMVR_ExtendedLength;
constexpr Uint32 ST = DCMVR_String;

} // namespace

// Rows must stand in the order of DcmVRCode, because dcmVRTable[vr] takes the code as the row
// index: EVR_UT is 40, so its row is the 41st. A new code needs its row at the matching position.
constexpr DcmVRTableRow dcmVRTable[] = {
    {EVR_AE, "AE", 1, ST, 0, 16},
    {EVR_AS, "AS", 1, ST, 4, 4},
    {EVR_AT, "AT", 2, 0, 4, 4},
    {EVR_CS, "CS", 1, ST, 0, 16},
    {EVR_DA, "DA", 1, ST, 8, 10},
    {EVR_DS, "DS", 1, ST, 0, 16},
    {EVR_DT, "DT", 1, ST, 0, 26},
    {EVR_FL, "FL", 4, 0, 4, 4},
    {EVR_FD, "FD", 8, 0, 8, 8},
    {EVR_IS, "IS", 1, ST, 0, 12},
    {EVR_LO, "LO", 1, ST, 0, 64},
    {EVR_LT, "LT", 1, ST, 0, 10240},
    {EVR_OB, "OB", 1, XL, 0, Unlimited},
    {EVR_OW, "OW", 2, XL, 0, Unlimited},
    {EVR_PN, "PN", 1, ST, 0, 64},
    {EVR_SH, "SH", 1, ST, 0, 16},
    {EVR_SL, "SL", 4, 0, 4, 4},
    {EVR_SQ, "SQ", 0, XL, 0, Unlimited},
    {EVR_SS, "SS", 2, 0, 2, 2},
    {EVR_ST, "ST", 1, ST, 0, 1024},
    {EVR_TM, "TM", 1, ST, 0, 16},
    {EVR_UI, "UI", 1, ST, 0, 64},
    {EVR_UL, "UL", 4, 0, 4, 4},
    {EVR_US, "US", 2, 0, 2, 2},
    {EVR_ox, "ox", 1, NS | XL, 0, Unlimited},
    {EVR_xs, "xs", 2, NS, 2, 2},
    {EVR_na, "na", 0, NS, 0, 0},
    {EVR_up, "up", 4, NS, 4, 4},
    {EVR_item, "it_EVR_item", 0, NS | IN, 0, 0},
    {EVR_metainfo, "mi_EVR_metainfo", 0, NS | IN, 0, 0},
    {EVR_dataset, "ds_EVR_dataset", 0, NS | IN, 0, 0},
    {EVR_fileFormat, "ff_EVR_fileFormat", 0, NS | IN, 0, 0},
    {EVR_dicomDir, "dd_EVR_dicomDir", 0, NS | IN, 0, 0},
    {EVR_dirRecord, "dr_EVR_dirRecord", 0, NS | IN, 0, 0},
    {EVR_pixelSQ, "ps_EVR_pixelSQ", 1, NS | IN, 0, Unlimited},
    {EVR_pi, "pi", 1, NS, 0, Unlimited},
    {EVR_UNKNOWN, "??", 1, NS | IN | XL, 0, Unlimited},
    {EVR_UN, "UN", 1, XL, 0, Unlimited},
    {EVR_PixelData, "PixelData", 0, IN, 0, Unlimited},
    {EVR_OverlayData, "OverlayData", 0, IN, 0, Unlimited},
    {EVR_UT, "UT", 1, ST | XL, 0, Unlimited},
    {EVR_UNKNOWN_2BYTE, "??", 1, NS | IN, 0, Unlimited},
};

constexpr int dcmVRTableCount = sizeof(dcmVRTable) / sizeof(dcmVRTable[0]);

// Both switches are read on each getWritableCode() call, so a change also affects objects whose VR
// was set before.
int dcmEnableUNGeneration = 1;
int dcmEnableUTGeneration = 1;

void DcmValueRepresentation::setCode(DcmVRCode code)
{
    // The range is checked as an int before narrowing to a byte; 256 would otherwise turn into 0,
    // which is EVR_AE.
    const int value = static_cast<int>(code);
    vr = static_cast<Uint8>((value < 0 || value >= dcmVRTableCount) ? EVR_UNKNOWN : code);
}

namespace {

// The row whose name begins with the two characters, searched in table
// order; false when none does.
constexpr bool findByName(char c1, char c2, DcmVRCode& code)
{
    // The rows of class identities take part too, so 'i' and 't' find EVR_item.
    for (int i = 0; i < dcmVRTableCount; ++i) {
        const char* rowName = dcmVRTable[i].name;
        if (rowName[0] == c1 && rowName[1] == c2) {
            code = dcmVRTable[i].code;
            return true;
        }
    }
    return false;
}

// A struct, because a function cannot return a bare array.
struct CapitalPairs
{
    Uint8 codes[26 * 26];
};

constexpr CapitalPairs makeCapitalPairs()
{
    CapitalPairs pairs{};
    for (int a = 0; a < 26; ++a) {
        for (int b = 0; b < 26; ++b) {
            // Preset, because findByName() leaves the code alone when no row matches.
            DcmVRCode code = EVR_UNKNOWN;
            findByName(static_cast<char>('A' + a), static_cast<char>('A' + b), code);
            // For "UN" the index is 20 * 26 + 13 = 533, and the entry stored there is 37, EVR_UN.
            pairs.codes[a * 26 + b] = static_cast<Uint8>(code);
        }
    }
    return pairs;
}

constexpr CapitalPairs capitalPairs = makeCapitalPairs();

} // namespace

// Fixed when the program is compiled, so that it is complete before any
// code runs.
const Uint8* const dcmVRCapitalPairs = capitalPairs.codes;

void DcmValueRepresentation::setFromOtherName(const char* name)
{
    vr = EVR_UNKNOWN;
    if (name == nullptr)
        return;

    // Only the first two characters count; the second is not looked at when
    // the name ends after the first, so a short name is never read past.
    const char c1 = name[0];
    const char c2 = (c1 == '\0') ? '\0' : name[1];

    const bool c1Capital = (c1 >= 'A' && c1 <= 'Z');
    const bool c2Capital = (c2 >= 'A' && c2 <= 'Z');
    if (c1Capital && c2Capital) {
        // A pair no row names stays EVR_UNKNOWN.
        vr = dcmVRCapitalPairs[(c1 - 'A') * 26 + (c2 - 'A')];
        return;
    }
    DcmVRCode code = EVR_UNKNOWN;
    const bool found = findByName(c1, c2, code);
    if (found)
        vr = static_cast<Uint8>(code);
    if (c1 == '?' && c2 == '?')
        vr = EVR_UNKNOWN_2BYTE;
    else if (!found)
        vr = EVR_UNKNOWN_2BYTE;
}

DcmVRCode DcmValueRepresentation::getWritableCode() const
{
    DcmVRCode code;
    if ((dcmVRTable[vr].flags & DCMVR_NonStandard) == 0) {
        code = getCode();
    } else {
        switch (vr) {
        case EVR_ox:
        case EVR_pixelSQ:
            code = EVR_OB;
            break;
        case EVR_xs:
            code = EVR_US;
            break;
        case EVR_up:
            code = EVR_UL;
            break;
        // The unknown codes, "na", "pi" and the container identities end here.
        default:
            code = EVR_UN;
            break;
        }
    }
    // Runs after the mapping, so a code that only became UN in the switch is replaced by OB as
    // well.
    if (code == EVR_UN && dcmEnableUNGeneration == 0)
        code = EVR_OB;
    else if (code == EVR_UT && dcmEnableUTGeneration == 0)
        code = EVR_OB;
    return code;
}

const char* DcmValueRepresentation::getWritableName() const
{
    return dcmVRTable[getWritableCode()].name;
}


