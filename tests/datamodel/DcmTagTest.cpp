/*
 * Checks how a tag number is printed, ordered and joined to its dictionary entry, value
 * representation and condition. Tag ids are tested as plain numbers, while a DcmTag built from one
 * looks the number up and keeps the outcome, read back here through its getters. The later tests
 * follow that state through setVR, copying and assignment. One tag is a file-level object, so its
 * constructor has finished before its test starts.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "datamodel/DcmDataDictionary.h"
#include "datamodel/DcmTag.h"
#include "datamodel/DcmTagConstants.h"
#include "DcmTestSupport.h"

// Made while this file is initialised, before main: the dictionary must be
// complete by then whatever the order of the translation units.
static const DcmTag tagMadeAtStartUp(DCM_PatientsName);

// The lookup happened in the constructor of the file-level tag, so a dictionary that was filled
// too late would show here as a wrong condition and VR.
TEST(DcmTag, TagsMadeDuringStaticInitialisationFindTheDictionary)
{
    EXPECT_EQ(DC_Normal, tagMadeAtStartUp.getCondition());
    EXPECT_EQ(EVR_PN, tagMadeAtStartUp.getEVR());
    EXPECT_STREQ("PatientsName", tagMadeAtStartUp.getTagName());
}

TEST(DcmTag, ConstantsArePlainNumbers)
{
    // Checked by the compiler: if the constant stopped being usable in constant expressions, the
    // build would break instead of a test failing.
    static_assert(DCM_PatientsName.getGroup() == 0x0010, "fixed at compile time");
    static_assert(DCM_PatientsName.getElement() == 0x0010, "fixed at compile time");
    EXPECT_EQ(DcmTagId(0x0008, 0x0016), DCM_SOPClassUID);
    EXPECT_EQ(DcmTagId(0x7fe0, 0x0010), DCM_PixelData);
    EXPECT_EQ(DcmTagId(0x6000, 0x3000), DCM_OverlayData);
}

TEST(DcmTagId, Text)
{
    struct Case { Uint16 g, e; const char* text; };
    const Case cases[] = {
        {0x0008, 0x0016, "(0008,0016)"},
        {0x7fe0, 0x0010, "(7fe0,0010)"},
        {0xABCD, 0xEF01, "(abcd,ef01)"},
        {0x0000, 0x0000, "(0000,0000)"},
        {0xffff, 0xffff, "(????,??]"},
        {0xffff, 0xfffe, "(ffff,fffe)"},
    };
    // toString and the stream operator must give the same text. Hex digits come out in lower case,
    // so ABCD becomes abcd. The pair ffff,ffff has a fixed text of its own, while ffff,fffe is
    // printed as digits.
    for (const Case& c : cases) {
        FndString text;
        EXPECT_EQ(std::string(c.text), DcmTagId(c.g, c.e).toString(text).c_str());
        std::ostringstream out;
        out << DcmTagId(c.g, c.e);
        EXPECT_EQ(c.text, out.str());
    }
}

TEST(DcmTagId, OrderIsGroupThenElementUnsigned)
{
    EXPECT_TRUE(DcmTagId(0x0008, 0xffff) < DcmTagId(0x0010, 0x0000));
    // Read as a signed 16-bit number, fffe would be -2 and sort before 7fe0, so this pair fails if
    // the comparison loses its unsigned type.
    EXPECT_TRUE(DcmTagId(0x7fe0, 0x0010) < DcmTagId(0xfffe, 0xe000));
    EXPECT_FALSE(DcmTagId(0x0010, 0x0010) < DcmTagId(0x0010, 0x0010));
    // The group fills the upper 16 bits and the element the lower 16.
    EXPECT_EQ(0xfffee000u, DcmTagId(0xfffe, 0xe000).key());
}

TEST(DcmTag, LookUpGivesEntryAndVR)
{
    struct Case { Uint16 g, e; DcmCondition cond; DcmVRCode vr; const char* name; };
    const Case cases[] = {
        {0x0010, 0x0010, DC_Normal, EVR_PN, "PatientsName"},
        {0x0008, 0x0016, DC_Normal, EVR_UI, "SOPClassUID"},
        {0x0009, 0x0010, DC_Normal, EVR_LO, "PrivateCreator"},
        {0x0011, 0x0010, DC_Normal, EVR_LO, "PrivateCreator"},
        // Odd groups from 0009 with elements 0010-00ff are private creators.
        {0x0011, 0x0011, DC_Normal, EVR_LO, "PrivateCreator"},
        {0x0011, 0x0100, DC_InvalidTag, EVR_UNKNOWN, "Unknown Tag & Data"},
        {0x0006, 0x0010, DC_InvalidTag, EVR_UNKNOWN, "Unknown Tag & Data"},
        {0x6002, 0x3000, DC_Normal, EVR_ox, "OverlayData"},
        {0x6001, 0x3000, DC_InvalidTag, EVR_UNKNOWN, "Unknown Tag & Data"},
        {0x0033, 0x0000, DC_Normal, EVR_UL, "PrivateGroupLength"},
        {0x0008, 0x0000, DC_Normal, EVR_UL, "GenericGroupLength"},
        {0xfffe, 0xe000, DC_Normal, EVR_na, "Item"},
    };
    // Several rows sit at the edges of the lookup rules: 0011,0100 lies just past the private
    // creator range, 6002 shares the overlay entry while the odd 6001 does not, and element 0000
    // gives a differently named group length for odd group 0033 than for even group 0008.
    for (const Case& c : cases) {
        const DcmTag tag(c.g, c.e);
        FndString text;
        SCOPED_TRACE(tag.toString(text).c_str());
        EXPECT_EQ(c.cond, tag.getCondition());
        EXPECT_EQ(c.vr, tag.getEVR());
        EXPECT_STREQ(c.name, tag.getTagName());
        // An entry is present exactly when the condition is normal. After a failed lookup the
        // pointer is null, yet the tag keeps the number it was asked for.
        EXPECT_EQ(c.cond == DC_Normal, tag.getEntry() != nullptr);
        EXPECT_EQ(DcmTagId(c.g, c.e), tag.getTagId());
    }
}

TEST(DcmTag, ConstructionForms)
{
    const DcmTag none;
    EXPECT_EQ(DcmTagId(0xffff, 0xffff), none.getTagId());
    EXPECT_EQ(EVR_UNKNOWN, none.getEVR());
    EXPECT_EQ(nullptr, none.getEntry());
    EXPECT_EQ(DC_InvalidTag, none.getCondition());

    // A given VR is kept whether or not the dictionary knows the tag.
    const DcmTag known(DCM_PatientsName, DcmValueRepresentation(EVR_OB));
    EXPECT_EQ(EVR_OB, known.getEVR());
    EXPECT_EQ(DC_Normal, known.getCondition());
    EXPECT_STREQ("PatientsName", known.getTagName());
    // Giving a VR does not make up for the failed lookup: the condition stays DC_InvalidTag
    // although the VR is usable.
    const DcmTag unknown(DcmTagId(0x0006, 0x0010), DcmValueRepresentation(EVR_LO));
    EXPECT_EQ(EVR_LO, unknown.getEVR());
    EXPECT_EQ(DC_InvalidTag, unknown.getCondition());
    EXPECT_STREQ("LO", unknown.getVRName());
}

TEST(DcmTag, SetVRConditions)
{
    // Unlike a VR given to the constructor, setVR also changes the condition: an unlisted tag
    // becomes normal with UL, and a listed one becomes invalid with EVR_UNKNOWN.
    DcmTag unknown(0x0006, 0x0010);
    EXPECT_EQ(EVR_UL, unknown.setVR(DcmValueRepresentation(EVR_UL)));
    EXPECT_EQ(DC_Normal, unknown.getCondition());
    DcmTag known(DCM_PatientsName);
    EXPECT_EQ(EVR_UNKNOWN, known.setVR(DcmValueRepresentation(EVR_UNKNOWN)));
    EXPECT_EQ(DC_InvalidVR, known.getCondition());
}

TEST(DcmTag, CopyAndSelfAssignment)
{
    DcmTag original(DCM_PatientsName);
    // A fresh lookup of this number would give DC_Normal, so the copy below can only match by
    // taking over the stored condition.
    original.setVR(DcmValueRepresentation(EVR_UNKNOWN));
    DcmTag copy(original);
    EXPECT_EQ(original.getTagId(), copy.getTagId());
    EXPECT_EQ(original.getEntry(), copy.getEntry());
    EXPECT_EQ(DC_InvalidVR, copy.getCondition());

    DcmTag other(DCM_SOPClassUID);
    other = original;
    EXPECT_EQ(DCM_PatientsName, other.getTagId());
    EXPECT_EQ(EVR_UNKNOWN, other.getEVR());

    // Starts after the earlier assignment, so the exact comparison covers the output of the
    // self-assignment alone.
    CerrCapture err;
    DcmTag& alias = other;
    other = alias;
    EXPECT_EQ("dctag:DcmTag::DcmTag(DcmTag&)  Warning: self-assignment\n", err.text());
    EXPECT_EQ(DCM_PatientsName, other.getTagId());
}
