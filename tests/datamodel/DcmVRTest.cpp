/*
 * Exercises the value representation class: the order of its table, setting a code directly or
 * from a name, the code used for writing, and the properties of each code. The longer tests walk a
 * list of cases and add the name to the failure message. What is written depends on two
 * process-wide switches, which are saved and put back so that other tests see the values they
 * started with.
 */
#include <gtest/gtest.h>

#include <string>

#include "datamodel/DcmVR.h"

namespace {

// Restores the two process-wide switches after a test changed them.
struct GenerationSwitches
{
    // Both values are taken when the guard is built, so it has to come before the first change.
    // Its destructor also runs when a failed ASSERT leaves the test early.
    GenerationSwitches() : un(dcmEnableUNGeneration), ut(dcmEnableUTGeneration) {}
    ~GenerationSwitches()
    {
        dcmEnableUNGeneration = un;
        dcmEnableUTGeneration = ut;
    }
    int un, ut;
};

} // namespace

TEST(DcmValueRepresentation, TableRowsAreIndexedByTheirCode)
{
    // A row's position has to equal its code, so a row inserted in the wrong place shows up here
    // for itself and for those behind it.
    ASSERT_EQ(42, dcmVRTableCount);
    for (int i = 0; i < dcmVRTableCount; ++i)
        EXPECT_EQ(i, static_cast<int>(dcmVRTable[i].code));
}

TEST(DcmValueRepresentation, CodesOutsideTheTableBecomeUnknown)
{
    // With 42 rows the valid codes are 0 to 41, so -1 and 42 are the nearest values outside on
    // either side.
    for (int code : {-1, 42, 1000}) {
        DcmValueRepresentation vr(static_cast<DcmVRCode>(code));
        EXPECT_EQ(EVR_UNKNOWN, vr.getCode()) << code;
        // Starting again from a known code shows that setCode itself stores EVR_UNKNOWN, instead
        // of leaving what the constructor put there.
        vr.setCode(EVR_US);
        vr.setCode(static_cast<DcmVRCode>(code));
        EXPECT_EQ(EVR_UNKNOWN, vr.getCode()) << code;
    }
    EXPECT_EQ(EVR_UNKNOWN_2BYTE, DcmValueRepresentation(EVR_UNKNOWN_2BYTE).getCode());
}

TEST(DcmValueRepresentation, SetFromNameComparesTwoCharacters)
{
    struct Case { const char* name; DcmVRCode expected; };
    const Case cases[] = {
        {"PN", EVR_PN}, {"UL", EVR_UL}, {"SQ", EVR_SQ}, {"UN", EVR_UN}, {"UT", EVR_UT},
        {"ox", EVR_ox}, {"xs", EVR_xs}, {"na", EVR_na}, {"up", EVR_up}, {"pi", EVR_pi},
        {"??", EVR_UNKNOWN_2BYTE},       // row 36 bears the name, the rule wins
        {"QQ", EVR_UNKNOWN},             // capitals that no row has
        {"ZZ", EVR_UNKNOWN},
        {"A1", EVR_UNKNOWN_2BYTE},       // a digit
        {"ab", EVR_UNKNOWN_2BYTE},       // lower case without a row
        {"", EVR_UNKNOWN_2BYTE},
        {"A", EVR_UNKNOWN_2BYTE},
        {"it", EVR_item},
        {"Pi", EVR_PixelData},
        {"Ov", EVR_OverlayData},
        {"PNxyz", EVR_PN},               // only two characters count
    };
    for (const Case& c : cases) {
        // None of the cases expects EVR_US, so a name that setFromName ignored would be noticed.
        DcmValueRepresentation vr(EVR_US);
        vr.setFromName(c.name);
        EXPECT_EQ(c.expected, vr.getCode()) << '"' << c.name << '"';
    }
    DcmValueRepresentation vr(EVR_US);
    vr.setFromName(nullptr);
    EXPECT_EQ(EVR_UNKNOWN, vr.getCode());
}

TEST(DcmValueRepresentation, WritableCodeFollowsTheSwitches)
{
    GenerationSwitches restore;
    struct Case { DcmVRCode vr; DcmVRCode on; DcmVRCode unOff; DcmVRCode utOff; };
    const Case cases[] = {
        {EVR_US, EVR_US, EVR_US, EVR_US},
        {EVR_OW, EVR_OW, EVR_OW, EVR_OW},
        {EVR_ox, EVR_OB, EVR_OB, EVR_OB},
        {EVR_pixelSQ, EVR_OB, EVR_OB, EVR_OB},
        {EVR_xs, EVR_US, EVR_US, EVR_US},
        {EVR_up, EVR_UL, EVR_UL, EVR_UL},
        {EVR_UNKNOWN, EVR_UN, EVR_OB, EVR_UN},
        {EVR_UNKNOWN_2BYTE, EVR_UN, EVR_OB, EVR_UN},
        {EVR_pi, EVR_UN, EVR_OB, EVR_UN},
        {EVR_na, EVR_UN, EVR_OB, EVR_UN},
        {EVR_item, EVR_UN, EVR_OB, EVR_UN},
        {EVR_UN, EVR_UN, EVR_OB, EVR_UN},
        {EVR_UT, EVR_UT, EVR_UT, EVR_OB},
        {EVR_PixelData, EVR_PixelData, EVR_PixelData, EVR_PixelData},
        {EVR_OverlayData, EVR_OverlayData, EVR_OverlayData, EVR_OverlayData},
    };
    for (const Case& c : cases) {
        // The object is built once, before the switches move, so the three answers show that they
        // are consulted at each getWritableCode call.
        const DcmValueRepresentation vr(c.vr);
        dcmEnableUNGeneration = 1;
        dcmEnableUTGeneration = 1;
        EXPECT_EQ(c.on, vr.getWritableCode()) << vr.getName();
        dcmEnableUNGeneration = 0;
        EXPECT_EQ(c.unOff, vr.getWritableCode()) << vr.getName();
        // UN generation goes back on first, so that the last column shows the effect of the UT
        // switch alone.
        dcmEnableUNGeneration = 1;
        dcmEnableUTGeneration = 0;
        EXPECT_EQ(c.utOff, vr.getWritableCode()) << vr.getName();
    }
    dcmEnableUNGeneration = 1;
    dcmEnableUTGeneration = 1;
    EXPECT_STREQ("OB", DcmValueRepresentation(EVR_ox).getWritableName());
    EXPECT_STREQ("UN", DcmValueRepresentation(EVR_UNKNOWN).getWritableName());
}

TEST(DcmValueRepresentation, PropertiesOfTheCodeItself)
{
    struct Case { DcmVRCode vr; bool standard; bool string; bool extended; Uint32 width; Uint32 max; };
    // The columns describe the stored code, not the one that would be written: EVR_pixelSQ is
    // written as OB, yet it has no extended length here, while EVR_OB has. EVR_UNKNOWN and
    // EVR_UNKNOWN_2BYTE differ just in that column.
    const Case cases[] = {
        {EVR_AE, true, true, false, 1, 16},
        {EVR_AT, true, false, false, 2, 4},
        {EVR_FD, true, false, false, 8, 8},
        {EVR_OB, true, false, true, 1, 0xFFFFFFFF},
        {EVR_OW, true, false, true, 2, 0xFFFFFFFF},
        {EVR_SQ, true, false, true, 0, 0xFFFFFFFF},
        {EVR_UT, true, true, true, 1, 0xFFFFFFFF},
        {EVR_UN, true, false, true, 1, 0xFFFFFFFF},
        {EVR_ox, false, false, true, 1, 0xFFFFFFFF},
        {EVR_UNKNOWN, false, false, true, 1, 0xFFFFFFFF},
        {EVR_UNKNOWN_2BYTE, false, false, false, 1, 0xFFFFFFFF},
        {EVR_pixelSQ, false, false, false, 1, 0xFFFFFFFF},
        {EVR_PixelData, true, false, false, 0, 0xFFFFFFFF},
        {EVR_LT, true, true, false, 1, 10240},
    };
    for (const Case& c : cases) {
        const DcmValueRepresentation vr(c.vr);
        EXPECT_EQ(c.standard, vr.isStandard()) << vr.getName();
        EXPECT_EQ(c.string, vr.isString()) << vr.getName();
        EXPECT_EQ(c.extended, vr.usesExtendedLength()) << vr.getName();
        EXPECT_EQ(c.width, vr.getValueWidth()) << vr.getName();
        EXPECT_EQ(c.max, vr.getMaxValueLength()) << vr.getName();
    }
    EXPECT_STREQ("it_EVR_item", DcmValueRepresentation(EVR_item).getName());
    EXPECT_STREQ("??", DcmValueRepresentation(EVR_UNKNOWN_2BYTE).getName());
}
