/*
 * Checks what the nodes of a DICOM data set have in common: the header in front of a value, the
 * dump line, the walk and search through nested items, the gathering of errors and the cast by
 * class. Header tests go through headerBytes, which hands back the bytes along with the count and
 * condition of the write. Tree tests build a Tree and compare node addresses, while a
 * DcmObjectStack carries the position from call to call. One test changes the global
 * dcmEnableUNGeneration and has to restore it, or later tests in the process would see the change.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmExactCast.h"
#include "datamodel/DcmMemoryStream.h"
#include "datamodel/DcmMetaInfo.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmObject.h"
#include "datamodel/DcmTagConstants.h"
#include "DcmTestSupport.h"

namespace {

// The bytes a header write produces for an element of the given VR.
std::vector<Uint8> headerBytes(DcmVRCode vr, Uint32 length, DcmTransferSyntaxId syntax,
                               Uint32& written, DcmCondition& result)
{
    DcmTag tag(DcmTagId(0x0009, 0x1000), DcmValueRepresentation(vr));
    TestElement element(tag, length);
    std::vector<Uint8> buffer(64);
    DcmMemoryStream stream(buffer.data(), static_cast<Uint32>(buffer.size()), DCM_WriteMode);
    result = element.writeHeader(stream, syntax, written);
    void* data = nullptr;
    Uint32 used = 0;
    // takeBuffer reports how many bytes the stream took in; just those are copied, so a refused
    // write gives an empty vector.
    stream.takeBuffer(data, used);
    return std::vector<Uint8>(buffer.begin(), buffer.begin() + used);
}

} // namespace

TEST(DcmObject, WriteHeaderExamples)
{
    // Explicit syntaxes put two VR letters after the tag, then a 2-byte length for UL and US, or
    // two reserved bytes and a 4-byte length for OB and UN. EVR_xs is written as US, and EVR_na
    // has zeros in place of the letters. Implicit syntaxes have the 4-byte length right after the
    // tag, so 0x01020304 becomes 1, 2, 3, 4 in big endian.
    struct Case { DcmVRCode vr; Uint32 length; DcmTransferSyntaxId syntax; std::vector<Uint8> bytes; };
    const Case cases[] = {
        {EVR_UL, 4, TS_LittleEndianExplicit, {0x09, 0x00, 0x00, 0x10, 'U', 'L', 0x04, 0x00}},
        {EVR_OB, 6, TS_LittleEndianExplicit, {0x09, 0x00, 0x00, 0x10, 'O', 'B', 0, 0, 6, 0, 0, 0}},
        {EVR_UNKNOWN, 2, TS_LittleEndianExplicit, {0x09, 0x00, 0x00, 0x10, 'U', 'N', 0, 0, 2, 0, 0, 0}},
        {EVR_UNKNOWN_2BYTE, 2, TS_LittleEndianExplicit, {0x09, 0x00, 0x00, 0x10, 'U', 'N', 0, 0, 2, 0, 0, 0}},
        {EVR_US, 2, TS_BigEndianExplicit, {0x00, 0x09, 0x10, 0x00, 'U', 'S', 0x00, 0x02}},
        {EVR_UL, 4, TS_LittleEndianImplicit, {0x09, 0x00, 0x00, 0x10, 4, 0, 0, 0}},
        {EVR_OB, 0x01020304, TS_VirtualBigEndianImplicit, {0x00, 0x09, 0x10, 0x00, 1, 2, 3, 4}},
        {EVR_xs, 2, TS_LittleEndianExplicit, {0x09, 0x00, 0x00, 0x10, 'U', 'S', 2, 0}},
        {EVR_na, 0, TS_LittleEndianExplicit, {0x09, 0x00, 0x00, 0x10, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Uint32 written = 0;
        DcmCondition result = DC_Normal;
        EXPECT_EQ(c.bytes, headerBytes(c.vr, c.length, c.syntax, written, result)) << c.vr;
        EXPECT_EQ(DC_Normal, result);
        EXPECT_EQ(c.bytes.size(), written);
    }
}

TEST(DcmObject, HeaderSizeAgreesWithTheHeaderWrittenForEveryVR)
{
    const int unGeneration = dcmEnableUNGeneration;
    for (int un = 0; un <= 1; ++un) {
        dcmEnableUNGeneration = un;
        for (int code = 0; code < dcmVRTableCount; ++code) {
            for (DcmTransferSyntaxId syntax : {TS_LittleEndianImplicit, TS_LittleEndianExplicit, TS_BigEndianExplicit}) {
                Uint32 written = 0;
                DcmCondition result = DC_Normal;
                const std::vector<Uint8> bytes = headerBytes(static_cast<DcmVRCode>(code), 10, syntax, written, result);
                EXPECT_EQ(DC_Normal, result);
                EXPECT_EQ(bytes.size(), written);
                EXPECT_EQ(DcmTransferSyntax(syntax).getTagHeaderSize(static_cast<DcmVRCode>(code)), written)
                    << dcmVRTable[code].name << " in " << DcmTransferSyntax(syntax).getName();
            }
        }
    }
    dcmEnableUNGeneration = unGeneration;

    // With the flag off, EVR_UNKNOWN goes out as OB, still with a 12-byte header: 4 for the tag, 2
    // for the VR, 2 reserved, 4 for the length.
    dcmEnableUNGeneration = 0;
    Uint32 written = 0;
    DcmCondition result = DC_Normal;
    const std::vector<Uint8> bytes = headerBytes(EVR_UNKNOWN, 2, TS_LittleEndianExplicit, written, result);
    // Restored before the ASSERT below, which leaves the test at once when it fails.
    dcmEnableUNGeneration = unGeneration;
    ASSERT_EQ(12u, bytes.size());
    EXPECT_EQ('O', bytes[4]);
    EXPECT_EQ('B', bytes[5]);
}

TEST(DcmObject, WriteHeaderRefusals)
{
    // Starts at a value no header write gives, so that the 0 expected below proves the refused
    // call set it.
    Uint32 written = 99;
    DcmCondition result = DC_Normal;
    // A 2-byte length field cannot hold the value: nothing is written.
    EXPECT_TRUE(headerBytes(EVR_US, 0x10000, TS_LittleEndianExplicit, written, result).empty());
    EXPECT_EQ(DC_IllegalCall, result);
    EXPECT_EQ(0u, written);
    // The same length fits where the field has 4 bytes: in implicit VR, and for OB in explicit VR.
    // 0xFFFF is the largest a 2-byte field takes.
    EXPECT_EQ(8u, headerBytes(EVR_US, 0x10000, TS_LittleEndianImplicit, written, result).size());
    EXPECT_EQ(12u, headerBytes(EVR_OB, 0x10000, TS_LittleEndianExplicit, written, result).size());
    EXPECT_EQ(8u, headerBytes(EVR_US, 0xFFFF, TS_LittleEndianExplicit, written, result).size());

    EXPECT_TRUE(headerBytes(EVR_US, 2, TS_Unknown, written, result).empty());
    EXPECT_EQ(DC_IllegalCall, result);

    TestElement element(DcmTag(DCM_Rows), 2);
    DcmMemoryStream reading(DCM_ReadMode);
    EXPECT_EQ(DC_WrongStreamMode, element.writeHeader(reading, TS_LittleEndianExplicit, written));
    EXPECT_EQ(DC_WrongStreamMode, element.writeHeader(reading, TS_LittleEndianExplicit, written));
    EXPECT_EQ(0u, written);
}

TEST(DcmObject, PrintLine)
{
    // The value column is 38 characters wide. Shorter text is padded to it, longer text pushes the
    // rest of the line to the right, and at 80 characters it is cut to 70 plus three dots unless
    // full is set. Indentation is four blanks for each level above 1, so level 3 gives 8 and
    // levels 0 and 1 give none.
    struct Case { int level; bool full; std::string text; std::string expected; };
    const std::string head = "(0010,0010) PN    ";
    const std::string tail = " #     4,  1  PatientsName\n";
    const std::string t38(38, 'a');
    const std::string t39(39, 'b');
    const std::string t80(80, 'c');
    const std::string t79(79, 'd');
    const Case cases[] = {
        {0, false, "x", head + "x" + std::string(37, ' ') + tail},
        {1, false, t38, head + t38 + tail},
        {3, false, "x", "        " + head + "x" + std::string(37, ' ') + tail},
        {0, false, t39, head + t39 + tail},
        {0, false, t79, head + t79 + tail},
        {0, false, t80, head + std::string(70, 'c') + "..." + tail},
        {2, true, t80, "    " + head + t80 + tail},
    };
    TestElement element(DcmTag(DCM_PatientsName), 4);
    for (const Case& c : cases) {
        std::ostringstream out;
        element.printLine(out, c.full, c.level, c.text.c_str());
        EXPECT_EQ(c.expected, out.str());
    }
    std::ostringstream out;
    // This form prints the tag, length and text passed in place of the element's own. The length
    // column is 6 wide, which 123456 fills completely.
    element.printLine(out, false, 0, DcmTag(0x0006, 0x0010), 123456, "(none)");
    EXPECT_EQ("(0006,0010) ??    (none)" + std::string(32, ' ') + " #123456,  1  Unknown Tag & Data\n", out.str());
}

namespace {

// A data set with a sequence of two items:
//   A (0008,0050), S (0008,1140) [ I1 [ B (0008,0050), C (0008,1150) ], I2 [ D (0008,0050) ] ], E (0010,0010)
struct Tree
{
    Tree()
        : top(DcmTag(0xfffe, 0xe000)), seq(DcmTag(0x0008, 0x1140)), item1(DcmTag(0xfffe, 0xe000)),
          item2(DcmTag(0xfffe, 0xe000)), a(DcmTag(0x0008, 0x0050), 0), b(DcmTag(0x0008, 0x0050), 0),
          c(DcmTag(0x0008, 0x1150), 0), d(DcmTag(0x0008, 0x0050), 0), e(DcmTag(0x0010, 0x0010), 0)
    {
        top.add(&a);
        top.add(&seq);
        top.add(&e);
        seq.add(&item1);
        seq.add(&item2);
        item1.add(&b);
        item1.add(&c);
        item2.add(&d);
    }
    TestContainer top, seq, item1, item2;
    TestElement a, b, c, d, e;
};

std::vector<DcmObject*> bottomUp(const DcmObjectStack& stack)
{
    std::vector<DcmObject*> path;
    // elem(0) is the top of the stack, so counting down gives the path from the outermost node
    // inwards. The index is i - 1 because an unsigned i could not go below zero to end the loop.
    for (Uint32 i = stack.card(); i > 0; --i)
        path.push_back(stack.elem(i - 1));
    return path;
}

} // namespace

TEST(DcmObject, TreeWalkVisitsEveryNodeInOrder)
{
    Tree t;
    DcmObjectStack stack;
    std::vector<DcmObject*> visited;
    DcmCondition c;
    // The stack starts empty and carries the position between calls; each success leaves the node
    // reached on top. A container comes before its contents.
    while ((c = t.top.nextInTree(stack, true)) == DC_Normal)
        visited.push_back(stack.top());
    EXPECT_EQ(DC_TagNotFound, c);
    const std::vector<DcmObject*> expected = {&t.a, &t.seq, &t.item1, &t.b, &t.c, &t.item2, &t.d, &t.e};
    EXPECT_EQ(expected, visited);
    EXPECT_TRUE(stack.empty());

    // Without going into sub-trees the walk stays at the first level.
    DcmObjectStack flat;
    visited.clear();
    // Seeded as if A had just been reached, the walk goes on to its siblings. S is visited but not
    // entered, and the end shows as DC_SequenceEnd rather than DC_TagNotFound.
    flat.push(&t.top);
    flat.push(&t.a);
    while ((c = t.top.nextInTree(flat, false)) == DC_Normal)
        visited.push_back(flat.top());
    EXPECT_EQ(DC_SequenceEnd, c);
    EXPECT_EQ((std::vector<DcmObject*>{&t.seq, &t.e}), visited);
}

TEST(DcmObject, SearchModes)
{
    Tree t;
    DcmObjectStack stack;
    EXPECT_EQ(DC_Normal, t.top.search(DcmTagId(0x0008, 0x1150), stack, SM_FromHere, true));
    EXPECT_EQ((std::vector<DcmObject*>{&t.seq, &t.item1, &t.c}), bottomUp(stack));
    EXPECT_EQ(DC_TagNotFound, t.top.search(DcmTagId(0x0008, 0x1150), stack, SM_FromHere, false));
    EXPECT_EQ(DC_Normal, t.top.search(DcmTagId(0x0010, 0x0010), stack, SM_FromHere, false));
    EXPECT_EQ((std::vector<DcmObject*>{&t.e}), bottomUp(stack));

    // Each further search after the stack top finds the next occurrence.
    const DcmTagId accession(0x0008, 0x0050);
    std::vector<DcmObject*> found;
    DcmCondition c = t.top.search(accession, stack, SM_FromHere, true);
    while (c == DC_Normal) {
        found.push_back(stack.top());
        // The stack goes back in unchanged, since its top tells where to resume.
        c = t.top.search(accession, stack, SM_AfterStackTop, true);
    }
    EXPECT_EQ(DC_TagNotFound, c);
    EXPECT_EQ((std::vector<DcmObject*>{&t.a, &t.b, &t.d}), found);

    // From the stack top: the search continues below the object on top.
    stack.clear();
    stack.push(&t.seq);
    stack.push(&t.item2);
    EXPECT_EQ(DC_Normal, t.top.search(accession, stack, SM_FromStackTop, true));
    EXPECT_EQ((std::vector<DcmObject*>{&t.seq, &t.item2, &t.d}), bottomUp(stack));

    EXPECT_EQ(DC_IllegalCall, t.top.search(accession, stack, SM_AfterStackTop, false));
    EXPECT_EQ(DC_IllegalCall, t.top.search(accession, stack, static_cast<DcmSearchMode>(7), true));
    TestContainer empty(DcmTag(0xfffe, 0xe000));
    EXPECT_EQ(DC_TagNotFound, empty.search(accession, stack, SM_FromHere, true));
    // A carries the wanted tag itself, but a search looks below its starting node and a plain
    // element has nothing there.
    EXPECT_EQ(DC_TagNotFound, t.a.search(accession, stack, SM_FromHere, true));
}

TEST(DcmObject, CollectErrorsAndLoadAllValues)
{
    Tree t;
    DcmObjectStack stack;
    EXPECT_EQ(DC_Normal, t.top.collectErrors(stack));
    EXPECT_TRUE(stack.empty());
    t.item2.setCondition(DC_CorruptedData);
    t.top.setCondition(DC_InvalidTag);
    // Here the stack lists the faulty nodes in tree order instead of a path, which is why the
    // sequence between them is absent. Of the two conditions, the one of the later node is
    // returned.
    EXPECT_EQ(DC_CorruptedData, t.top.collectErrors(stack));
    EXPECT_EQ((std::vector<DcmObject*>{&t.top, &t.item2}), bottomUp(stack));
    EXPECT_EQ(DC_Normal, t.top.loadAllValues());
}

// The cast answers what dynamic_cast answers: the exact class, a derived
// one, and neither.
TEST(DcmObject, ExactCastAnswersAsTheTypeSearch)
{
    DcmItem item;
    DcmDataset dataset;
    DcmMetaInfo meta;
    DcmSequenceOfItems sequence(DcmTag(DCM_ScheduledProcedureStepSequence), 0);
    DcmPersonName name(DcmTag(DCM_PatientsName), 0);
    DcmObject* objects[] = {&item, &dataset, &meta, &sequence, &name, nullptr};
    for (DcmObject* o : objects) {
        // The null pointer in the list goes through too and must come out as null for each target
        // class.
        EXPECT_EQ(dynamic_cast<DcmItem*>(o), dcmExactCast<DcmItem>(o));
        EXPECT_EQ(dynamic_cast<DcmSequenceOfItems*>(o), dcmExactCast<DcmSequenceOfItems>(o));
        EXPECT_EQ(dynamic_cast<DcmElement*>(o), dcmExactCast<DcmElement>(o));
    }
    EXPECT_EQ(&dataset, dcmExactCast<DcmItem>(static_cast<DcmObject*>(&dataset)));
    EXPECT_EQ(nullptr, dcmExactCast<DcmItem>(static_cast<DcmObject*>(&name)));
}
