/*
 * Checks the lookup of transfer syntaxes by text and by id, and the header sizes that follow from
 * them. The first test goes from a UID or name to the properties of the syntax, the second from
 * each id to its UID and back. The last compares getTagHeaderSize under explicit and implicit
 * syntaxes for a range of VR codes.
 */
#include <gtest/gtest.h>

#include <string>

#include "datamodel/DcmTransferSyntax.h"

TEST(DcmTransferSyntax, FoundByUidThenByName)
{
    struct Case { const char* text; DcmTransferSyntaxId id; const char* name; DcmByteOrder order; bool explicitVR; bool encapsulated; };
    const Case cases[] = {
        {"1.2.840.10008.1.2", TS_LittleEndianImplicit, "LittleEndianImplicit", BO_LittleEndian, false, false},
        {"1.2.840.10008.1.2.1", TS_LittleEndianExplicit, "LittleEndianExplicit", BO_LittleEndian, true, false},
        {"LittleEndianExplicit", TS_LittleEndianExplicit, "LittleEndianExplicit", BO_LittleEndian, true, false},
        {"1.2.840.10008.1.2.2", TS_BigEndianExplicit, "BigEndianExplicit", BO_BigEndian, true, false},
        {"1.2.840.10008.1.2.4.50", TS_JPEGProcess1, "JPEG Baseline", BO_LittleEndian, true, true},
        {"1.2.840.10008.1.2.4.70", TS_JPEGProcess14SV1, "JPEG Lossless, Hierarchical, 1st Order Prediction", BO_LittleEndian, true, true},
        {"1.2.840.10008.1.2.5", TS_RLELossless, "RLE Lossless", BO_LittleEndian, true, true},
        {"", TS_VirtualBigEndianImplicit, "VirtualBigEndianImplicit", BO_BigEndian, false, false},
        {"VirtualBigEndianImplicit", TS_VirtualBigEndianImplicit, "VirtualBigEndianImplicit", BO_BigEndian, false, false},
        {"1.2.840.10008.1.2.4.99", TS_Unknown, "UnknownTransferSyntax", BO_Unknown, false, false},
        {"1.2.840.10008.1.2 ", TS_Unknown, "UnknownTransferSyntax", BO_Unknown, false, false},
    };
    // Text must match in full: the implicit little endian UID with a trailing space is unknown, as
    // is a UID that merely starts like a listed one. A UID and a name can lead to the same syntax,
    // as the two explicit little endian rows show.
    for (const Case& c : cases) {
        const DcmTransferSyntax ts(c.text);
        EXPECT_EQ(c.id, ts.getId()) << c.text;
        EXPECT_EQ(std::string(c.name), ts.getName()) << c.text;
        EXPECT_EQ(c.order, ts.getByteOrder()) << c.text;
        EXPECT_EQ(c.explicitVR, ts.isExplicitVR()) << c.text;
        EXPECT_EQ(c.encapsulated, ts.isEncapsulated()) << c.text;
    }
    // The cast selects the constructor that takes text; a null pointer has to give TS_Unknown.
    EXPECT_EQ(TS_Unknown, DcmTransferSyntax(static_cast<const char*>(nullptr)).getId());
    EXPECT_STREQ("", DcmTransferSyntax(TS_Unknown).getUID());
}

TEST(DcmTransferSyntax, EveryIdFindsItsRowAgain)
{
    // Runs over the ids from 0 up to TS_RLELossless, so that id has to stay the highest for a new
    // syntax to be covered here.
    for (int id = 0; id <= TS_RLELossless; ++id) {
        const DcmTransferSyntax ts(static_cast<DcmTransferSyntaxId>(id));
        EXPECT_EQ(id, ts.getId());
        // The virtual syntax is left out of the way back through the UID, but it must still keep
        // its own id.
        if (id != TS_VirtualBigEndianImplicit) {
            EXPECT_EQ(id, DcmTransferSyntax(ts.getUID()).getId()) << ts.getUID();
        }
    }
    // Ids beyond either end of the range must come back as TS_Unknown.
    EXPECT_EQ(TS_Unknown, DcmTransferSyntax(static_cast<DcmTransferSyntaxId>(23)).getId());
    EXPECT_EQ(TS_Unknown, DcmTransferSyntax(static_cast<DcmTransferSyntaxId>(-2)).getId());
    // This syntax covers two JPEG processes, 2 for 8-bit and 4 for 12-bit samples, so the two
    // getters must differ.
    const DcmTransferSyntax jpeg(TS_JPEGProcess2_4);
    EXPECT_EQ(2u, jpeg.getJpegProcess8());
    EXPECT_EQ(4u, jpeg.getJpegProcess12());
}

TEST(DcmTransferSyntax, TagHeaderSizeIsTheSizeWritten)
{
    // With a VR field, 8 bytes are tag 4, VR 2 and length 2; 12 bytes are tag 4, VR 2, reserved 2
    // and length 4. Without a VR field, tag 4 and length 4 again make 8.
    struct Case { DcmVRCode vr; Uint32 explicitSize; };
    const Case cases[] = {
        {EVR_OB, 12}, {EVR_OW, 12}, {EVR_SQ, 12}, {EVR_UN, 12}, {EVR_UT, 12}, {EVR_ox, 12},
        {EVR_US, 8}, {EVR_UL, 8}, {EVR_xs, 8}, {EVR_up, 8},
        {EVR_UNKNOWN, 12},
        // Read as "??" with a 2-byte length, written as UN with a 4-byte one.
        {EVR_UNKNOWN_2BYTE, 12},
        {EVR_pixelSQ, 12},
        // No VR field: item and delimitation tags, pixel items.
        {EVR_na, 8}, {EVR_pi, 8},
    };
    const DcmTransferSyntax explicitLE(TS_LittleEndianExplicit);
    const DcmTransferSyntax explicitBE(TS_BigEndianExplicit);
    const DcmTransferSyntax implicitLE(TS_LittleEndianImplicit);
    for (const Case& c : cases) {
        EXPECT_EQ(c.explicitSize, explicitLE.getTagHeaderSize(c.vr)) << c.vr;
        EXPECT_EQ(c.explicitSize, explicitBE.getTagHeaderSize(c.vr)) << c.vr;
        // Implicit syntaxes write no VR, so the size is the same for every code, even those that
        // take 12 bytes in explicit form.
        EXPECT_EQ(8u, implicitLE.getTagHeaderSize(c.vr)) << c.vr;
    }
}
