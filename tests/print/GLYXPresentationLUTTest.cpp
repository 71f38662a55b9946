/*
 * Builds DICOM items in memory, loads them into presentation LUT objects, and checks the returned
 * condition, the shape, the fitness for printing and the elements that storing writes. Most tests
 * are tables of cases: a LutItem describes the wanted input, build turns it into elements, and a
 * new LUT object reads it. Storing tests load first, since a LUT object gets its content from
 * loadFromDataset, and many then read the result back, either from memory, from a scratch file or
 * through pydicom. The last two tests cover the list, which reads a whole content sequence and
 * looks LUTs up by UID.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "print/GLYXPresentationLUT.h"
#include "GLYXPrintTestSupport.h"

using namespace printtest;

namespace {

const char* const LutUID = "1.2.826.0.1.3680043.2.1143.17.11";

std::vector<Uint16> ramp(Uint32 entries)
{
    std::vector<Uint16> data(entries);
    // The counter is 32 bits wide because entries may be 65536: a 16-bit counter would wrap to 0
    // and never reach the end. Each word equals its index, so a lost or shifted word changes the
    // comparison; the last word of a 65536 entry ramp is 65535.
    for (Uint32 i = 0; i < entries; ++i)
        data[i] = static_cast<Uint16>(i);
    return data;
}

// One presentation LUT item: a shape (none for null), a Presentation LUT
// Sequence of tableItems items each holding the descriptor (none when
// empty), an explanation and, with data, a ramp; a SOP instance UID (none
// for null); then whatever more changes.
struct LutItem
{
    const char* shape;
    int tableItems;
    std::vector<Uint16> descriptor;
    bool data;
    const char* uid;
    // Changes the finished item, for cases the other members cannot express, such as an element
    // with another VR. An empty function is skipped.
    std::function<void(DcmItem&)> more;
};

void build(DcmItem& item, const LutItem& wanted)
{
    if (wanted.shape != nullptr)
        putString(item, DCM_PresentationLUTShape, wanted.shape);
    if (wanted.uid != nullptr)
        putString(item, DCM_SOPInstanceUID, wanted.uid);
    // Each pass appends one more item to the same sequence, so a count of 2 gives one sequence
    // with two tables, which the reading test expects to be refused. A count of 0 leaves the
    // sequence out altogether.
    for (int i = 0; i < wanted.tableItems; ++i) {
        DcmItem& table = addItem(item, DCM_PresentationLUTSequence);
        if (!wanted.descriptor.empty())
            putWords(table, DCM_LUTDescriptor, wanted.descriptor);
        putString(table, DCM_LUTExplanation, "ramp");
        // The ramp has as many words as the descriptor's first value says. Without a descriptor it
        // has 16, which matches the signed descriptor 16\0\12 that one case adds afterwards. A
        // first value of 0 gives an empty ramp.
        if (wanted.data)
            putWords(table, DCM_LUTData, ramp(wanted.descriptor.empty() ? 16 : wanted.descriptor[0]));
    }
    // Must come last: the callbacks reach into the table item through tableOf and replace elements
    // written above.
    if (wanted.more)
        wanted.more(item);
}

// The three values are the number of entries, the first input value mapped and the bits per entry,
// so this is a table of 4096 entries starting at 0 with 12-bit output.
const std::vector<Uint16> Table12 = {4096, 0, 12};

// Neither the sequence nor its first item is checked, so this may only be called on an item built
// with tableItems of at least 1.
DcmItem* tableOf(DcmItem& item)
{
    return glyxFindSequence(item, DCM_PresentationLUTSequence)->getItem(0);
}

} // namespace

// Checks the condition together with the shape that remains after the load, since the object can
// be asked for its shape after a failure too. A shape that is present but not recognised leaves
// identity, while a missing shape leaves table, even when no usable table follows.
TEST(GLYXPresentationLUT, ReadingShapesAndTables)
{
    struct Case
    {
        const char* name;
        LutItem item;
        // Passed on to loadFromDataset. With true, a missing, doubled or wrongly typed UID fails
        // the load; with false the same item without a UID loads normally.
        bool withUID;
        DcmCondition expected;
        GLYXLUTShape shape;
    };
    // Each failing row differs from a working one in a single respect. The OB data, for example,
    // has 8192 bytes, exactly the 4096 words that Table12 asks for, so only its VR can be the
    // reason for the refusal. Two tables give DC_TagNotFound beside a valid shape but
    // DC_IllegalCall without one, whereas one table beside a shape is no error.
    const Case cases[] = {
        {"identity", {"IDENTITY", 0, {}, false, LutUID, {}}, true, DC_Normal, LUTShape_identity},
        {"inverse", {"INVERSE", 0, {}, false, LutUID, {}}, true, DC_Normal, LUTShape_inverse},
        {"lin od", {"LIN OD", 0, {}, false, LutUID, {}}, true, DC_Normal, LUTShape_linOD},
        {"trailing blank", {"IDENTITY ", 0, {}, false, LutUID, {}}, true, DC_Normal, LUTShape_identity},
        {"lower case", {"identity", 0, {}, false, LutUID, {}}, true, DC_IllegalCall, LUTShape_identity},
        {"two shapes", {"INVERSE\\IDENTITY", 0, {}, false, LutUID, {}}, true, DC_IllegalCall,
         LUTShape_identity},
        {"shape wins over table", {"INVERSE", 1, Table12, true, LutUID, {}}, true, DC_Normal,
         LUTShape_inverse},
        {"table", {nullptr, 1, Table12, true, LutUID, {}}, true, DC_Normal, LUTShape_table},
        {"neither shape nor table", {nullptr, 0, {}, false, LutUID, {}}, true, DC_IllegalCall,
         LUTShape_table},
        {"descriptor of two values", {nullptr, 1, {4096, 0}, true, LutUID, {}}, true, DC_IllegalCall,
         LUTShape_table},
        {"table without data", {nullptr, 1, Table12, false, LutUID, {}}, true, DC_IllegalCall,
         LUTShape_table},
        {"two tables beside a shape", {"IDENTITY", 2, Table12, true, LutUID, {}}, true, DC_TagNotFound,
         LUTShape_identity},
        {"two tables and no shape", {nullptr, 2, Table12, true, LutUID, {}}, true, DC_IllegalCall,
         LUTShape_table},
        {"no UID", {"IDENTITY", 0, {}, false, nullptr, {}}, true, DC_IllegalCall, LUTShape_identity},
        {"two UIDs", {"IDENTITY", 0, {}, false, "1.2.3\\1.2.4", {}}, true, DC_IllegalCall,
         LUTShape_identity},
        {"no UID asked for", {"IDENTITY", 0, {}, false, nullptr, {}}, false, DC_Normal, LUTShape_identity},
        // Elements of another class or VR than the member's count as missing.
        {"shape as OB", {nullptr, 0, {}, false, LutUID,
                         [](DcmItem& i) { putBytes(i, DCM_PresentationLUTShape, "IDENTITY"); }},
         true, DC_IllegalCall, LUTShape_table},
        {"descriptor as SS of one value", {nullptr, 1, {}, true, LutUID,
                                           [](DcmItem& i) {
                                               // SS itself is accepted, as the next case shows with
                                               // three values and the same 16 words of data. What
                                               // fails here is the single value where a descriptor
                                               // needs three.
                                               putSigned(*tableOf(i), DCM_LUTDescriptor, 16);
                                           }},
         true, DC_IllegalCall, LUTShape_table},
        // The descriptor may be US or SS, the data US or OW.
        {"descriptor as SS", {nullptr, 1, {}, true, LutUID,
                              [](DcmItem& i) {
                                  putSigned(*tableOf(i), DCM_LUTDescriptor, std::vector<Sint16>{16, 0, 12});
                              }},
         true, DC_Normal, LUTShape_table},
        {"data as OW", {nullptr, 1, Table12, false, LutUID,
                        [](DcmItem& i) { putOtherWords(*tableOf(i), DCM_LUTData, ramp(4096)); }},
         true, DC_Normal, LUTShape_table},
        {"data as OB", {nullptr, 1, Table12, false, LutUID,
                        [](DcmItem& i) { putBytes(*tableOf(i), DCM_LUTData, std::string(8192, '\1')); }},
         true, DC_IllegalCall, LUTShape_table},
        {"empty data as OW", {nullptr, 1, Table12, false, LutUID,
                              [](DcmItem& i) { putOtherWords(*tableOf(i), DCM_LUTData, {}); }},
         true, DC_IllegalCall, LUTShape_table},
        {"UID as LO", {"IDENTITY", 0, {}, false, nullptr,
                       [](DcmItem& i) { putLongString(i, DCM_SOPInstanceUID, LutUID); }},
         true, DC_IllegalCall, LUTShape_identity},
    };
    for (const Case& c : cases) {
        DcmItem item;
        build(item, c.item);
        // A new object for each case keeps the shape or UID of an earlier row from hiding a
        // failure in this one.
        GLYXPresentationLUTObject lut;
        EXPECT_EQ(c.expected, lut.loadFromDataset(item, c.withUID)) << c.name;
        EXPECT_EQ(c.shape, lut.getShape()) << c.name;
    }
}

TEST(GLYXPresentationLUT, SOPInstanceUIDIsReadOnlyWhenAskedFor)
{
    DcmItem item;
    build(item, {"IDENTITY", 0, {}, false, LutUID, {}});
    GLYXPresentationLUTObject lut;
    ASSERT_EQ(DC_Normal, lut.loadFromDataset(item, true));
    EXPECT_EQ(LutUID, text(lut.sopInstanceUID()));
    // Read again without the UID: the one read before is gone.
    ASSERT_EQ(DC_Normal, lut.loadFromDataset(item, false));
    EXPECT_EQ(nullptr, lut.sopInstanceUID());
}

// Legality and depth are separate questions. The rows place the legal range at 10 to 16 bits per
// entry, with 9 and 17 just outside, whatever the number of entries. Depth looks at the first two
// values instead: 4096 entries from 0 fit 12 bits and 256 entries from 0 fit 8 bits. So 4096\0\9
// fits 12 bits without being legal, and 4096\1\12 is legal but fits neither depth.
TEST(GLYXPresentationLUT, SuitabilityForPrint)
{
    struct Case
    {
        const char* name;
        LutItem item;
        // Expected from isLegalForPrint. INVERSE is the one shape here that is refused, and it
        // fits no depth either.
        bool legal;
        // Expected from fitsPrintDepth(true); the member below is for fitsPrintDepth(false). The
        // identity and LIN OD shapes have no table size to match and fit both.
        bool fits12;
        bool fits8;
    };
    const Case cases[] = {
        {"identity", {"IDENTITY", 0, {}, false, LutUID, {}}, true, true, true},
        {"lin od", {"LIN OD", 0, {}, false, LutUID, {}}, true, true, true},
        {"inverse", {"INVERSE", 0, {}, false, LutUID, {}}, false, false, false},
        {"4096\\0\\12", {nullptr, 1, {4096, 0, 12}, true, LutUID, {}}, true, true, false},
        {"256\\0\\8", {nullptr, 1, {256, 0, 8}, true, LutUID, {}}, false, false, true},
        {"256\\0\\10", {nullptr, 1, {256, 0, 10}, true, LutUID, {}}, true, false, true},
        {"4096\\1\\12", {nullptr, 1, {4096, 1, 12}, true, LutUID, {}}, true, false, false},
        {"4096\\0\\16", {nullptr, 1, {4096, 0, 16}, true, LutUID, {}}, true, true, false},
        {"4096\\0\\9", {nullptr, 1, {4096, 0, 9}, true, LutUID, {}}, false, true, false},
        {"4096\\0\\17", {nullptr, 1, {4096, 0, 17}, true, LutUID, {}}, false, true, false},
        {"1024\\0\\12", {nullptr, 1, {1024, 0, 12}, true, LutUID, {}}, true, false, false},
        {"0 entries", {nullptr, 1, {0, 0, 12}, true, LutUID, {}}, true, false, false},
        // A table read with a failure keeps what it has: no descriptor is
        // neither legal nor of any depth.
        {"table without descriptor", {nullptr, 1, {}, true, LutUID, {}}, false, false, false},
    };
    for (const Case& c : cases) {
        DcmItem item;
        build(item, c.item);
        GLYXPresentationLUTObject lut;
        // The condition is ignored on purpose, because the last row fails to load and its answers
        // after that failure are what the row is about.
        lut.loadFromDataset(item, true);
        EXPECT_EQ(c.legal, lut.isLegalForPrint()) << c.name;
        EXPECT_EQ(c.fits12, lut.fitsPrintDepth(true)) << c.name;
        EXPECT_EQ(c.fits8, lut.fitsPrintDepth(false)) << c.name;
    }
    // A new object is the identity LUT.
    GLYXPresentationLUTObject fresh;
    EXPECT_EQ(LUTShape_identity, fresh.getShape());
    EXPECT_TRUE(fresh.isLegalForPrint());
    EXPECT_TRUE(fresh.fitsPrintDepth(true));
    // No UID exists until a load has read one, so the UID is null here and not an empty string.
    EXPECT_EQ(nullptr, fresh.sopInstanceUID());
}

TEST(GLYXPresentationLUT, StoringShapes)
{
    struct Case
    {
        const char* shape; // null: the new object's own shape
        bool withUID;
        // The complete list of elements expected in the data set, in ascending tag order, which
        // puts SOPInstanceUID (group 0008) before PresentationLUTShape (group 2050). An element
        // too many fails the comparison as well.
        std::vector<std::string> tags;
        const char* written;
    };
    const Case cases[] = {
        {nullptr, false, {"PresentationLUTShape"}, "IDENTITY"},
        {"IDENTITY", true, {"SOPInstanceUID", "PresentationLUTShape"}, "IDENTITY"},
        {"INVERSE", false, {"PresentationLUTShape"}, "INVERSE"},
        {"LIN OD ", true, {"SOPInstanceUID", "PresentationLUTShape"}, "LIN OD"},
    };
    for (const Case& c : cases) {
        GLYXPresentationLUTObject lut;
        // The null row skips the load and so stores the default identity shape. It also has
        // withUID false, since a new object has no UID to write.
        if (c.shape != nullptr) {
            DcmItem item;
            build(item, {c.shape, 0, {}, false, LutUID, {}});
            // The UID is loaded in every row that gets here, even where it is not to be stored.
            // The INVERSE row thereby shows that storeInDataset leaves out a UID the object does
            // hold when it is not asked for.
            ASSERT_EQ(DC_Normal, lut.loadFromDataset(item, true)) << c.shape;
        }
        DcmDataset dataset;
        EXPECT_EQ(DC_Normal, lut.storeInDataset(dataset, c.withUID));
        EXPECT_EQ(c.tags, tagsOf(dataset));
        EXPECT_EQ(c.written, textOf(dataset, DCM_PresentationLUTShape));
        if (c.withUID) {
            EXPECT_EQ(LutUID, textOf(dataset, DCM_SOPInstanceUID));
        }
    }
}

TEST(GLYXPresentationLUT, StoringTables)
{
    struct Case
    {
        const char* name;
        bool explanation;
        std::vector<std::string> tableTags;
    };
    const Case cases[] = {
        {"with explanation", true, {"LUTDescriptor", "LUTExplanation", "LUTData"}},
        {"empty explanation", false, {"LUTDescriptor", "LUTData"}},
    };
    for (const Case& c : cases) {
        DcmItem item;
        // The callback overwrites the explanation that build has just written with an empty one.
        // Loading still succeeds, and storing then leaves the element out instead of writing it
        // empty. Capturing c by reference is enough because the callback runs inside this call to
        // build.
        build(item, {nullptr, 1, {256, 0, 10}, true, LutUID, [&](DcmItem& i) {
                         if (!c.explanation)
                             putString(*glyxFindSequence(i, DCM_PresentationLUTSequence)->getItem(0),
                                       DCM_LUTExplanation, "");
                     }});
        GLYXPresentationLUTObject lut;
        ASSERT_EQ(DC_Normal, lut.loadFromDataset(item, true)) << c.name;
        DcmDataset dataset;
        ASSERT_EQ(DC_Normal, lut.storeInDataset(dataset, false)) << c.name;
        // The table goes out without a shape element beside it, and without the UID, which was
        // loaded but not asked for here.
        EXPECT_EQ(std::vector<std::string>{"PresentationLUTSequence"}, tagsOf(dataset)) << c.name;
        DcmSequenceOfItems* sequence = glyxFindSequence(dataset, DCM_PresentationLUTSequence);
        ASSERT_NE(nullptr, sequence);
        ASSERT_EQ(1u, sequence->getItemCount());
        DcmItem& table = *sequence->getItem(0);
        EXPECT_EQ(c.tableTags, tagsOf(table)) << c.name;
        // The extra parentheses are needed: without them the preprocessor would take the commas
        // inside the braces as separators of macro arguments.
        EXPECT_EQ((std::vector<Uint16>{256, 0, 10}), wordsOf(*elementOf(table, DCM_LUTDescriptor)));
        EXPECT_EQ(ramp(256), wordsOf(*elementOf(table, DCM_LUTData)));

        // What was written reads back as the same table.
        GLYXPresentationLUTObject again;
        // Read without the UID, because none was stored above and asking for it would fail the
        // load.
        EXPECT_EQ(DC_Normal, again.loadFromDataset(dataset, false)) << c.name;
        EXPECT_EQ(LUTShape_table, again.getShape());
        EXPECT_TRUE(again.fitsPrintDepth(false));
    }
}

// The data holds 0x8000 and 0xFFFF, which are negative as signed words, so a signed conversion or
// a clamp on the way would show. The values are not in ascending order either, so the result
// cannot be mistaken for a generated ramp. Both rows must produce identical output, whatever VRs
// came in.
TEST(GLYXPresentationLUT, TablesAreReadWordForWordFromEveryVR)
{
    // A descriptor of SS and data of OW read as the US elements of the same
    // words; the table then goes out as US.
    const std::vector<Uint16> data = {0, 1, 0x8000, 0xFFFF, 12, 4095};
    struct Case
    {
        const char* name;
        std::function<void(DcmItem&)> put;
    };
    const Case cases[] = {
        {"US and US", [&](DcmItem& t) {
             putWords(t, DCM_LUTDescriptor, {6, 0, 16});
             putWords(t, DCM_LUTData, data);
         }},
        {"SS and OW", [&](DcmItem& t) {
             putSigned(t, DCM_LUTDescriptor, std::vector<Sint16>{6, 0, 16});
             putOtherWords(t, DCM_LUTData, data);
         }},
    };
    for (const Case& c : cases) {
        DcmItem item;
        // addItem creates the sequence item and returns a reference to it, which the case then
        // fills directly. No UID is added, so the load below does not ask for one.
        c.put(addItem(item, DCM_PresentationLUTSequence));
        GLYXPresentationLUTObject lut;
        ASSERT_EQ(DC_Normal, lut.loadFromDataset(item, false)) << c.name;
        DcmDataset dataset;
        ASSERT_EQ(DC_Normal, lut.storeInDataset(dataset, false)) << c.name;
        DcmItem& table = *glyxFindSequence(dataset, DCM_PresentationLUTSequence)->getItem(0);
        // The VR is checked apart from the words: in the second row SS and OW came in, and equal
        // values alone would not prove that both were turned into US.
        EXPECT_EQ(EVR_US, elementOf(table, DCM_LUTDescriptor)->ident()) << c.name;
        EXPECT_EQ((std::vector<Uint16>{6, 0, 16}), wordsOf(*elementOf(table, DCM_LUTDescriptor))) << c.name;
        EXPECT_EQ(EVR_US, elementOf(table, DCM_LUTData)->ident()) << c.name;
        EXPECT_EQ(data, wordsOf(*elementOf(table, DCM_LUTData))) << c.name;
    }
}

TEST(GLYXPresentationLUT, TablesTooLongForUSGoAsOW)
{
    // A US element's length field has 16 bits in explicit VR: 32767 words
    // fit, more go as OW, and the data set is written either way.
    struct Case
    {
        Uint32 entries;
        DcmVRCode sent;
    };
    ScratchDir dir;
    // The limit lies between the first two rows: 32767 words take 65534 bytes, which a 16-bit
    // length can hold, and 32768 words take 65536, one more than its largest value. The third row
    // is the longest table a descriptor can announce.
    for (const Case& c : {Case{32767, EVR_US}, Case{32768, EVR_OW}, Case{65536, EVR_OW}}) {
        SCOPED_TRACE(c.entries);
        DcmItem item;
        DcmItem& source = addItem(item, DCM_PresentationLUTSequence);
        // The first value has only 16 bits, and DICOM writes 65536 entries as 0 there: 65536 %
        // 65536 = 0, while 32767 and 32768 stay as they are.
        putWords(source, DCM_LUTDescriptor, {static_cast<Uint16>(c.entries % 65536), 0, 16});
        std::vector<Uint16> data = ramp(c.entries);
        // Marks the end of the table, so that a cut or shifted copy differs in its last word. In
        // the ramp of 65536 entries the last word has this value already.
        data.back() = 0xFFFF;
        // The source is OW at every size, so the VR sent is shown to depend on the length alone:
        // 32767 words come in as OW and leave as US.
        putOtherWords(source, DCM_LUTData, data);
        GLYXPresentationLUTObject lut;
        ASSERT_EQ(DC_Normal, lut.loadFromDataset(item, false));

        DcmFileFormat file;
        ASSERT_EQ(DC_Normal, lut.storeInDataset(*file.getDataset(), false));
        DcmItem& table = *glyxFindSequence(*file.getDataset(), DCM_PresentationLUTSequence)->getItem(0);
        DcmElement& sent = *elementOf(table, DCM_LUTData);
        EXPECT_EQ(c.sent, sent.ident());
        // US and OW elements are read by different helpers, so the one to use follows from the VR
        // just checked.
        EXPECT_EQ(data, c.sent == EVR_US ? wordsOf(sent) : otherWordsOf(sent));

        const std::string name = dir.path("lut-" + std::to_string(c.entries) + ".dcm");
        {
            // The inner block destroys the stream before the file is opened again by name below;
            // otherwise the reader might meet data not yet written out.
            DcmFileStream stream(name.c_str(), DCM_WriteMode, false);
            file.beginTransfer();
            ASSERT_EQ(DC_Normal, file.write(stream, TS_LittleEndianExplicit, LEN_Explicit));
            file.endTransfer();
        }
        DcmFileFormat* written = nullptr;
        ASSERT_EQ(DC_Normal, loadDicomFile(name.c_str(), written));
        // The loaded file is handed over as a raw pointer, and this owner deletes it at the end of
        // the pass, also when an assertion below returns early. It must outlive the load from its
        // data set.
        std::unique_ptr<DcmFileFormat> owner(written);
        GLYXPresentationLUTObject again;
        ASSERT_EQ(DC_Normal, again.loadFromDataset(*written->getDataset(), false));
        // The table read from the file is stored once more, because the words are compared through
        // a data set and not through the LUT object. The same VR as before is expected, since the
        // length has not changed.
        DcmDataset copy;
        ASSERT_EQ(DC_Normal, again.storeInDataset(copy, false));
        DcmElement& reread = *elementOf(*glyxFindSequence(copy, DCM_PresentationLUTSequence)->getItem(0), DCM_LUTData);
        EXPECT_EQ(data, c.sent == EVR_US ? wordsOf(reread) : otherWordsOf(reread));
    }
}

TEST(GLYXPresentationLUT, ATableNeverReadWholeGoesAsItStands)
{
    // LUT Data whose length was read but not its value (a data set cut
    // short): too long for US, yet without words to send as OW.  The
    // element goes as it stands, as it always did.
    DcmItem item;
    DcmItem& table = addItem(item, DCM_PresentationLUTSequence);
    putWords(table, DCM_LUTDescriptor, {256, 0, 8});
    // The element is given a length of 80000, above the 65534 bytes US can carry, but no words. It
    // belongs to the item once inserted, so the test does not delete it. The descriptor still
    // announces 256 entries: the load below succeeds, so it does not compare the two.
    ASSERT_EQ(DC_Normal, table.insert(new DcmUnsignedShort(DcmTag(DCM_LUTData), 80000), true));
    GLYXPresentationLUTObject lut;
    ASSERT_EQ(DC_Normal, lut.loadFromDataset(item, false));
    DcmDataset dataset;
    EXPECT_EQ(DC_Normal, lut.storeInDataset(dataset, false));
    DcmSequenceOfItems* sent = glyxFindSequence(dataset, DCM_PresentationLUTSequence);
    ASSERT_NE(nullptr, sent);
    ASSERT_NE(nullptr, elementOf(*sent->getItem(0), DCM_LUTData));
    EXPECT_EQ(EVR_US, elementOf(*sent->getItem(0), DCM_LUTData)->ident());
}

TEST(GLYXPresentationLUT, StoringKeepsWhatTheDataSetHolds)
{
    // The data set's own elements stay; the LUT's copies are dropped.
    GLYXPresentationLUTObject identity;
    DcmDataset dataset;
    putString(dataset, DCM_PresentationLUTShape, "INVERSE");
    putString(dataset, DCM_SOPInstanceUID, "1.2.3");
    // The UID is asked for although a new LUT has none. The call still succeeds, and the two
    // elements already there keep their values.
    EXPECT_EQ(DC_Normal, identity.storeInDataset(dataset, true));
    EXPECT_EQ(2u, dataset.getElementCount());
    EXPECT_EQ("INVERSE", textOf(dataset, DCM_PresentationLUTShape));
    EXPECT_EQ("1.2.3", textOf(dataset, DCM_SOPInstanceUID));

    DcmItem item;
    build(item, {nullptr, 1, Table12, true, LutUID, {}});
    GLYXPresentationLUTObject table;
    ASSERT_EQ(DC_Normal, table.loadFromDataset(item, true));
    DcmDataset twice;
    EXPECT_EQ(DC_Normal, table.storeInDataset(twice, false));
    EXPECT_EQ(DC_Normal, table.storeInDataset(twice, false));
    ASSERT_NE(nullptr, glyxFindSequence(twice, DCM_PresentationLUTSequence));
    // The second store finds the sequence written by the first and adds no item to it. A second
    // item would make the data set unreadable as a LUT, since two tables fail to load.
    EXPECT_EQ(1u, glyxFindSequence(twice, DCM_PresentationLUTSequence)->getItemCount());
}

TEST(GLYXPresentationLUT, WrittenFileReadsBackWithPydicom)
{
    REQUIRE_PYDICOM();
    struct Case
    {
        const char* name;
        LutItem item;
        // The expected dump, one line for each element as path, VR and value separated by bars. A
        // sequence gives its number of items as the value, and its elements follow with the item
        // index in their path.
        std::vector<std::string> lines;
    };
    std::string data;
    // Joins the words with backslashes, the DICOM separator for multiple values, giving 0\1\2 and
    // so on up to 4095. The string is empty only before the first value, so no separator leads.
    for (Uint16 v : ramp(4096))
        data += (data.empty() ? "" : "\\") + std::to_string(v);
    const Case cases[] = {
        {"table", {nullptr, 1, Table12, true, LutUID, {}},
         {"SOPClassUID|UI|1.2.840.10008.5.1.1.23", "SOPInstanceUID|UI|" + std::string(LutUID),
          "PresentationLUTSequence|SQ|1", "PresentationLUTSequence[0].LUTDescriptor|US|4096\\0\\12",
          "PresentationLUTSequence[0].LUTExplanation|LO|ramp", "PresentationLUTSequence[0].LUTData|US|" + data}},
        {"lin od", {"LIN OD", 0, {}, false, LutUID, {}},
         {"SOPClassUID|UI|1.2.840.10008.5.1.1.23", "SOPInstanceUID|UI|" + std::string(LutUID),
          "PresentationLUTShape|CS|LIN OD"}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        DcmItem item;
        build(item, c.item);
        GLYXPresentationLUTObject lut;
        ASSERT_EQ(DC_Normal, lut.loadFromDataset(item, true)) << c.name;

        DcmFileFormat file;
        DcmDataset& dataset = *file.getDataset();
        // The LUT object does not write the SOP Class UID, as the tag lists in StoringShapes show,
        // so the test adds it for the dump.
        putString(dataset, DCM_SOPClassUID, "1.2.840.10008.5.1.1.23");
        ASSERT_EQ(DC_Normal, lut.storeInDataset(dataset, true)) << c.name;
        // The name depends only on whether the case has a shape, which tells the two rows apart. A
        // further row of either kind would write over the earlier file.
        const std::string name = dir.path(std::string("lut-") + (c.item.shape ? "shape" : "table") + ".dcm");
        {
            // As above, the block ends the stream's life before pydicom opens the file.
            DcmFileStream stream(name.c_str(), DCM_WriteMode, false);
            file.beginTransfer();
            ASSERT_EQ(DC_Normal, file.write(stream, TS_LittleEndianExplicit, LEN_Explicit)) << c.name;
            file.endTransfer();
        }
        EXPECT_EQ(c.lines, pydicomDump(name)) << c.name;
    }
}

TEST(GLYXPresentationLUTList, ReadingAndFindingByUID)
{
    DcmDataset dataset;
    build(addItem(dataset, DCM_PresentationLUTContentSequence), {"IDENTITY", 0, {}, false, "1.2.10", {}});
    // This LUT and the next one fail to load, one for its unknown shape and one for having neither
    // shape nor table. The valid table after them shows that reading goes on past a failure.
    build(addItem(dataset, DCM_PresentationLUTContentSequence), {"WRONG", 0, {}, false, "1.2.11", {}});
    build(addItem(dataset, DCM_PresentationLUTContentSequence), {nullptr, 0, {}, false, "1.2.12", {}});
    build(addItem(dataset, DCM_PresentationLUTContentSequence), {nullptr, 1, Table12, true, "1.2.13", {}});

    GLYXPresentationLUTList list;
    // Every LUT is kept; the second one's failure is the list's.
    EXPECT_EQ(DC_IllegalCall, list.loadFromDataset(dataset));
    ASSERT_EQ(4u, list.size());
    ASSERT_NE(nullptr, list.findByUID("1.2.13"));
    EXPECT_EQ(LUTShape_table, list.findByUID("1.2.13")->getShape());
    // A LUT that failed to load keeps its place in the list and the UID it was read with, so
    // finding a LUT does not mean that it is usable.
    EXPECT_EQ(list.elementAt(1), list.findByUID("1.2.11"));
    EXPECT_EQ(nullptr, list.findByUID("1.2.1"));   // a prefix of none of them
    EXPECT_EQ(nullptr, list.findByUID("1.2.10 ")); // exact comparison
    EXPECT_EQ(nullptr, list.findByUID(""));
    EXPECT_EQ(nullptr, list.findByUID(nullptr));

    // Reading appends; clear empties the list.
    EXPECT_EQ(DC_IllegalCall, list.loadFromDataset(dataset));
    // 4 + 4 LUTs: the same data set read twice is not checked for duplicate UIDs, so callers who
    // want a fresh list must call clear first.
    EXPECT_EQ(8u, list.size());
    list.clear();
    EXPECT_EQ(0u, list.size());

    DcmDataset none;
    // A data set without the sequence is no failure and adds nothing.
    EXPECT_EQ(DC_Normal, list.loadFromDataset(none));
    EXPECT_EQ(0u, list.size());
    // A Presentation LUT Content Sequence that is no sequence counts as absent.
    putBytes(none, DCM_PresentationLUTContentSequence, "xx", EVR_UN);
    EXPECT_EQ(DC_Normal, list.loadFromDataset(none));
    EXPECT_EQ(0u, list.size());
}

TEST(GLYXPresentationLUTList, LogStreamReachesEveryLUT)
{
    DcmDataset dataset;
    build(addItem(dataset, DCM_PresentationLUTContentSequence), {"IDENTITY", 0, {}, false, "1.2.10", {}});
    GLYXPresentationLUTList list;
    std::ostringstream log;
    // Set before the load, while the list is still empty: LUTs created later must receive the
    // stream from the list.
    list.setLogStream(&log);
    ASSERT_EQ(DC_Normal, list.loadFromDataset(dataset));
    EXPECT_EQ(&log, list.elementAt(0)->getLogStream());
    std::ostringstream other;
    // Set after the load, so this one has to reach a LUT that is already in the list. The null
    // that follows is ignored and leaves this stream in place in both the list and its LUT.
    list.setLogStream(&other);
    list.setLogStream(nullptr);
    EXPECT_EQ(&other, list.getLogStream());
    EXPECT_EQ(&other, list.elementAt(0)->getLogStream());
}
