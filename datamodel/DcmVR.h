#ifndef DATAMODEL_DCMVR_H
#define DATAMODEL_DCMVR_H

#include "foundation/FndTypes.h"

// Index into the VR table.  Besides the VRs of the standard it holds the
// context VRs of the dictionary ("ox", "xs", "na", "up") and the identities
// of the container, pixel and overlay classes.  The underlying type is fixed
// so that any integer can be handed in and checked against the table.
enum DcmVRCode : int
{
    EVR_AE = 0,
    EVR_AS = 1,
    EVR_AT = 2,
    EVR_CS = 3,
    EVR_DA = 4,
    EVR_DS = 5,
    EVR_DT = 6,
    EVR_FL = 7,
    EVR_FD = 8,
    EVR_IS = 9,
    EVR_LO = 10,
    EVR_LT = 11,
    EVR_OB = 12,
    EVR_OW = 13,
    EVR_PN = 14,
    EVR_SH = 15,
    EVR_SL = 16,
    EVR_SQ = 17,
    EVR_SS = 18,
    EVR_ST = 19,
    EVR_TM = 20,
    EVR_UI = 21,
    EVR_UL = 22,
    EVR_US = 23,
    EVR_ox = 24,
    EVR_xs = 25,
    EVR_na = 26,
    EVR_up = 27,
    EVR_item = 28,
    EVR_metainfo = 29,
    EVR_dataset = 30,
    EVR_fileFormat = 31,
    EVR_dicomDir = 32,
    EVR_dirRecord = 33,
    EVR_pixelSQ = 34,
    EVR_pi = 35,
    EVR_UNKNOWN = 36,
    EVR_UN = 37,
    EVR_PixelData = 38,
    EVR_OverlayData = 39,
    EVR_UT = 40,
    EVR_UNKNOWN_2BYTE = 41
};

// Property bits of a VR table row.
enum DcmVRFlag : Uint32
{
    DCMVR_NonStandard = 1,   // not a VR of the standard
    DCMVR_Internal = 2,      // a class identity rather than a VR
    DCMVR_ExtendedLength = 4, // explicit VR header: 2 reserved bytes, 4-byte length
    DCMVR_String = 8         // the value is character text
};

// One row of the VR table.
struct DcmVRTableRow
{
    DcmVRCode code;
    const char* name;
    Uint32 valueWidth;
    Uint32 flags;
    Uint32 minValueLength;
    Uint32 maxValueLength; // 0xFFFFFFFF: unlimited
};

// The VR table, indexed by DcmVRCode; the count bounds every look-up.
extern const DcmVRTableRow dcmVRTable[];
extern const int dcmVRTableCount;
// The code named by two capital letters, at (first - 'A') * 26 + (second -
// 'A'); EVR_UNKNOWN for a pair no row names.
extern const Uint8* const dcmVRCapitalPairs;

// When 0, the VR UN is written as OB (for peers that predate UN).
extern int dcmEnableUNGeneration;
// When 0, the VR UT is written as OB (for peers that predate UT).
extern int dcmEnableUTGeneration;

class DcmValueRepresentation
{
public:
    DcmValueRepresentation(DcmVRCode code = EVR_UNKNOWN)
        : vr(static_cast<Uint8>(static_cast<int>(code) >= 0 && static_cast<int>(code) < dcmVRTableCount
                                    ? code
                                    : EVR_UNKNOWN)) {}

    // A code outside the table becomes EVR_UNKNOWN.
    void setCode(DcmVRCode code);
    // Sets the VR from the two characters of a VR field or a dictionary line.
    // Two capital letters, the name of every standard VR, are looked up at
    // once.
    void setFromName(const char* name)
    {
        if (name != nullptr && name[0] >= 'A' && name[0] <= 'Z' && name[1] >= 'A' && name[1] <= 'Z')
            vr = dcmVRCapitalPairs[(name[0] - 'A') * 26 + (name[1] - 'A')];
        else
            setFromOtherName(name);
    }

    DcmVRCode getCode() const { return static_cast<DcmVRCode>(vr); }
    // The VR that goes into a header in explicit VR encoding.
    DcmVRCode getWritableCode() const;
    const char* getWritableName() const;

    // The questions every element header asks, answered from the table
    // where they are asked.
    const char* getName() const { return dcmVRTable[vr].name; }
    Uint32 getValueWidth() const { return dcmVRTable[vr].valueWidth; }
    Uint32 getMaxValueLength() const { return dcmVRTable[vr].maxValueLength; }

    bool isStandard() const { return (dcmVRTable[vr].flags & DCMVR_NonStandard) == 0; }
    bool isString() const { return (dcmVRTable[vr].flags & DCMVR_String) != 0; }
    // Of the code itself, not of its writable code.
    bool usesExtendedLength() const { return (dcmVRTable[vr].flags & DCMVR_ExtendedLength) != 0; }

    bool operator==(const DcmValueRepresentation& other) const { return vr == other.vr; }
    bool operator!=(const DcmValueRepresentation& other) const { return vr != other.vr; }

private:
    void setFromOtherName(const char* name);

    // A code of the table, kept in a byte: every tag of every element holds
    // one.
    Uint8 vr;
};

#endif
