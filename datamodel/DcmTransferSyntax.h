#ifndef DATAMODEL_DCMTRANSFERSYNTAX_H
#define DATAMODEL_DCMTRANSFERSYNTAX_H

#include "datamodel/DcmByteOrder.h"
#include "datamodel/DcmVR.h"
#include "foundation/FndTypes.h"

// Row index of the transfer-syntax table; TS_Unknown for none.
enum DcmTransferSyntaxId : int
{
    TS_Unknown = -1,
    TS_LittleEndianImplicit = 0,
    TS_VirtualBigEndianImplicit = 1,
    TS_LittleEndianExplicit = 2,
    TS_BigEndianExplicit = 3,
    TS_JPEGProcess1 = 4,
    TS_JPEGProcess2_4 = 5,
    TS_JPEGProcess3_5 = 6,
    TS_JPEGProcess6_8 = 7,
    TS_JPEGProcess7_9 = 8,
    TS_JPEGProcess10_12 = 9,
    TS_JPEGProcess11_13 = 10,
    TS_JPEGProcess14 = 11,
    TS_JPEGProcess15 = 12,
    TS_JPEGProcess16_18 = 13,
    TS_JPEGProcess17_19 = 14,
    TS_JPEGProcess20_22 = 15,
    TS_JPEGProcess21_23 = 16,
    TS_JPEGProcess24_26 = 17,
    TS_JPEGProcess25_27 = 18,
    TS_JPEGProcess28 = 19,
    TS_JPEGProcess29 = 20,
    TS_JPEGProcess14SV1 = 21,
    TS_RLELossless = 22
};

enum DcmVREncoding : int
{
    VRE_Implicit = 0, // tag and 4-byte length
    VRE_Explicit = 1  // tag, VR and a 2- or 4-byte length
};

// Byte order, VR encoding and encapsulation of one transfer syntax, which
// every reader and writer asks instead of testing the syntax itself.
class DcmTransferSyntax
{
public:
    explicit DcmTransferSyntax(DcmTransferSyntaxId id)
        : row(static_cast<int>(id) >= 0 && static_cast<int>(id) < rowCount ? &rows[id] : &unknownRow) {}
    // By UID first, then by table name; the unknown syntax when neither
    // matches or the text is null.
    explicit DcmTransferSyntax(const char* text);

    const char* getUID() const { return row->uid; }
    const char* getName() const { return row->name; }
    DcmTransferSyntaxId getId() const { return row->id; }
    DcmByteOrder getByteOrder() const { return row->byteOrder; }
    DcmVREncoding getVREncoding() const { return row->vrEncoding; }
    bool isExplicitVR() const { return row->vrEncoding == VRE_Explicit; }
    bool isEncapsulated() const { return row->encapsulated; }
    Uint32 getJpegProcess8() const { return row->jpegProcess8; }
    Uint32 getJpegProcess12() const { return row->jpegProcess12; }

    // Size of an element header for a tag of this VR as it is written: 12 in
    // explicit VR when the VR written in the header has the 4-byte length
    // form, else 8.  Item, delimitation and pixel item tags ("na", "pi")
    // never carry a VR field and always take 8.  Readers take the form of the
    // length field from the VR they actually read instead.
    Uint32 getTagHeaderSize(DcmVRCode vr) const;

private:
    // One row of the table.  Every reader and writer asks a syntax for its
    // byte order and VR encoding, so a syntax is only a pointer to its row.
    struct Row
    {
        DcmTransferSyntaxId id;
        const char* uid;
        const char* name;
        DcmByteOrder byteOrder;
        DcmVREncoding vrEncoding;
        bool encapsulated;
        Uint32 jpegProcess8;
        Uint32 jpegProcess12;
    };
    // Row i has the id i.
    static const Row rows[];
    static const int rowCount;
    static const Row unknownRow;

    const Row* row;
};

#endif
