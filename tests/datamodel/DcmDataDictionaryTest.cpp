/*
 * Checks how tags are looked up in the data dictionary and how entries get into it: from a fixed
 * skeleton, from the built-in table, and from text files named directly or through DCMDICTPATH.
 * The first constructor flag of DcmDataDictionary loads the built-in table and the second loads
 * the external files; with both off only the skeleton is present. Tests that add entries do so in
 * a dictionary of their own, so the global one is only read. The two helper classes change
 * process-wide state, the environment and the working directory, and put it back when they go out
 * of scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

#include "datamodel/DcmDataDictionary.h"
#include "datamodel/DcmDictionaryBuiltin.h"
#include "datamodel/DcmTagConstants.h"
#include "DcmTestSupport.h"

namespace {

// Sets or unsets an environment variable for one test.
class EnvironmentVariable
{
public:
    // Saves the old state before changing it. A null value unsets the variable, which differs from
    // an empty string: that leaves it set but empty.
    EnvironmentVariable(const char* name, const char* value) : name(name)
    {
        const char* old = std::getenv(name);
        hadValue = old != nullptr;
        // Copied into a string, because the memory getenv points to may change with the setenv or
        // unsetenv call that follows.
        if (hadValue)
            oldValue = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentVariable()
    {
        if (hadValue)
            setenv(name, oldValue.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    const char* name;
    // Tells an unset variable from one that was set to an empty string, so that the destructor
    // restores the right one of the two.
    bool hadValue;
    std::string oldValue;
};

// Runs a test in an empty directory, so that the default dictionary list
// finds no file of the machine.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const std::string& dir)
    {
        char buffer[4096];
        old = getcwd(buffer, sizeof(buffer)) ? buffer : ".";
        // The ASSERT macros cannot be used in a constructor or destructor, so a failed chdir is
        // reported here without stopping the test.
        EXPECT_EQ(0, chdir(dir.c_str()));
    }
    // An object of this class should be declared after the TempDir it enters. Locals are destroyed
    // in reverse order, so the process then leaves the directory before the TempDir object goes.
    ~WorkingDirectory() { EXPECT_EQ(0, chdir(old.c_str())); }

private:
    std::string old;
};

} // namespace

TEST(DcmDataDictionary, GlobalDictionaryHoldsTheBuiltinTable)
{
    EXPECT_TRUE(dcmGlobalDictionary.isLoaded());
    EXPECT_EQ(&dcmGlobalDictionary, &dcmGetGlobalDictionary());
    // The skeleton count stays at five after the built-in rows are loaded. The total is compared
    // with "at least", which leaves room for entries from other sources.
    EXPECT_EQ(5, dcmGlobalDictionary.numberOfSkeletonEntries());
    EXPECT_GE(dcmGlobalDictionary.numberOfEntries(), dcmBuiltinDictionaryCount);
}

TEST(DcmDataDictionary, NamedRows)
{
    // A vmMax of -1 means no upper limit, as for the 1-n attributes in the table.
    struct Case { Uint16 g, e; const char* name; DcmVRCode vr; int vmMin, vmMax; };
    const Case cases[] = {
        {0x0000, 0x0000, "CommandGroupLength", EVR_UL, 1, 1},
        {0x0000, 0x0002, "AffectedSOPClassUID", EVR_UI, 1, 1},
        {0x0000, 0x0100, "CommandField", EVR_US, 1, 1},
        {0x0000, 0x0800, "DataSetType", EVR_US, 1, 1},
        {0x0000, 0x0900, "Status", EVR_US, 1, 1},
        {0x0000, 0x0901, "OffendingElement", EVR_AT, 1, -1},
        {0x0000, 0x0902, "ErrorComment", EVR_LO, 1, 1},
        {0x0000, 0x1005, "AttributeIdentifierList", EVR_AT, 1, -1},
        {0x0000, 0x1020, "NumberOfRemainingSuboperations", EVR_US, 1, 1},
        {0x0000, 0x1021, "NumberOfCompletedSuboperations", EVR_US, 1, 1},
        {0x0000, 0x1022, "NumberOfFailedSuboperations", EVR_US, 1, 1},
        {0x0000, 0x1023, "NumberOfWarningSuboperations", EVR_US, 1, 1},
        {0x0000, 0x1030, "MoveOriginatorApplicationEntityTitle", EVR_AE, 1, 1},
        {0x0004, 0x1200, "OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity", EVR_up, 1, 1},
        {0x0004, 0x1220, "DirectoryRecordSequence", EVR_SQ, 1, 1},
        {0x0004, 0x1400, "OffsetOfTheNextDirectoryRecord", EVR_up, 1, 1},
        {0x0004, 0x1410, "RecordInUseFlag", EVR_US, 1, 1},
        {0x0004, 0x1420, "OffsetOfReferencedLowerLevelDirectoryEntity", EVR_up, 1, 1},
        {0x0004, 0x1430, "DirectoryRecordType", EVR_CS, 1, 1},
        {0x0004, 0x1432, "PrivateRecordUID", EVR_UI, 1, 1},
        {0x0004, 0x1500, "ReferencedFileID", EVR_CS, 1, 8},
        {0x0004, 0x1504, "MRDRDirectoryRecordOffset", EVR_up, 1, 1},
        {0x0004, 0x1510, "ReferencedSOPClassUIDInFile", EVR_UI, 1, 1},
        {0x0004, 0x1511, "ReferencedSOPInstanceUIDInFile", EVR_UI, 1, 1},
        {0x0004, 0x1512, "ReferencedTransferSyntaxUIDInFile", EVR_UI, 1, 1},
        {0x0004, 0x1600, "NumberOfReferences", EVR_UL, 1, 1},
        {0x0008, 0x0016, "SOPClassUID", EVR_UI, 1, 1},
        {0x0008, 0x0040, "RETIRED_DataSetType", EVR_US, 1, 1},
        {0x0008, 0x0090, "ReferringPhysiciansName", EVR_PN, 1, 1},
        {0x0008, 0x2110, "RETIRED_LossyImageCompression", EVR_CS, 1, 1},
        {0x0010, 0x0010, "PatientsName", EVR_PN, 1, 1},
        {0x0010, 0x2110, "ContrastAllergies", EVR_LO, 1, -1},
        {0x0028, 0x0010, "Rows", EVR_US, 1, 1},
        {0x0028, 0x3002, "LUTDescriptor", EVR_xs, 3, 3},
        {0x0028, 0x3006, "LUTData", EVR_xs, 1, -1},
        {0x0040, 0x0100, "ScheduledProcedureStepSequence", EVR_SQ, 1, 1},
        {0x0070, 0x0080, "PresentationLabel", EVR_CS, 1, 1},
        {0x0070, 0x0081, "PresentationDescription", EVR_LO, 1, 1},
        {0x0070, 0x0084, "PresentationCreatorsName", EVR_PN, 1, 1},
        {0x2010, 0x0510, "ReferencedImageBoxSequence", EVR_SQ, 1, 1},
        {0x7fe0, 0x0010, "PixelData", EVR_ox, 1, 1},
        {0xfffc, 0xfffc, "DataSetTrailingPadding", EVR_OB, 1, 1},
        {0xfffe, 0xe000, "Item", EVR_na, 1, 1},
        {0xfffe, 0xe00d, "ItemDelimitationItem", EVR_na, 1, 1},
        {0xfffe, 0xe0dd, "SequenceDelimitationItem", EVR_na, 1, 1},
        // Ranges.
        {0x0003, 0x0000, "IllegalGroupLength", EVR_UL, 1, 1},
        {0x0005, 0x0001, "IllegalGroupLengthToEnd", EVR_UL, 1, 1},
        {0x0007, 0x00ff, "IllegalPrivateCreator", EVR_LO, 1, 1},
        {0x0009, 0x0000, "PrivateGroupLength", EVR_UL, 1, 1},
        {0xfff1, 0x0001, "PrivateGroupLengthToEnd", EVR_UL, 1, 1},
        {0x0029, 0x0042, "PrivateCreator", EVR_LO, 1, 1},
        {0x0008, 0x0000, "GenericGroupLength", EVR_UL, 1, 1},
        {0x0010, 0x0001, "GenericGroupLengthToEnd", EVR_UL, 1, 1},
        {0x0008, 0x0001, "LengthToEnd", EVR_UL, 1, 1}, // a single tag before the range
        {0x0020, 0x3100, "SourceImageID", EVR_CS, 1, -1},
        {0x0020, 0x31fe, "SourceImageID", EVR_CS, 1, -1},
        {0x5002, 0x3000, "CurveData", EVR_ox, 1, 1},
        {0x6000, 0x0010, "OverlayRows", EVR_US, 1, 1},
        {0x60fe, 0x3000, "OverlayData", EVR_ox, 1, 1},
        {0x6000, 0x1001, "OverlayActivationLayer", EVR_CS, 1, 1},
        {0x7f00, 0x0010, "VariablePixelData", EVR_ox, 1, 1},
    };
    // Each row is looked up by one concrete tag, so the rows under "Ranges" test whether that tag
    // falls into a range. (0020,31fe), for example, must give the same SourceImageID as
    // (0020,3100).
    for (const Case& c : cases) {
        const DcmDictionaryEntry* entry = dcmGlobalDictionary.findEntry(DcmTagId(c.g, c.e));
        ASSERT_NE(nullptr, entry) << c.name;
        EXPECT_STREQ(c.name, entry->getTagName());
        EXPECT_EQ(c.vr, entry->getEVR()) << c.name;
        EXPECT_EQ(c.vmMin, entry->getVMMin()) << c.name;
        EXPECT_EQ(c.vmMax, entry->getVMMax()) << c.name;
    }
    // The version string tells where an entry comes from. (0011,0010) has no row of its own name
    // here: it is answered by the private creator range, whose version is PRIVATE.
    EXPECT_STREQ("dicom98", dcmGlobalDictionary.findEntry(DCM_CommandGroupLength)->getStandardVersion());
    EXPECT_STREQ("Supp33_ft", dcmGlobalDictionary.findEntry(DcmTagId(0x6000, 0x1001))->getStandardVersion());
    EXPECT_STREQ("PRIVATE", dcmGlobalDictionary.findEntry(DcmTagId(0x0011, 0x0010))->getStandardVersion());
}

TEST(DcmDataDictionary, RangesHonourTheirRestrictions)
{
    // Pairs of neighbouring tags mark the edges of a range. In group 0011, element 0011 is a
    // private creator while 0100 is past them; in group 7F01 the odd number rules out
    // VariablePixelData, so 0010 is a creator and 1000 is unknown.
    struct Case { Uint16 g, e; bool known; };
    const Case cases[] = {
        {0x6001, 0x3000, false}, // odd group: not an overlay
        {0x6100, 0x3000, false}, // past the overlay groups
        {0x0020, 0x3101, false}, // odd element of the source image IDs
        {0x0006, 0x0010, false}, // even group outside the table
        {0x0011, 0x0100, false}, // odd group, element past the creators
        {0x0001, 0x0010, true},
        {0x0002, 0x0010, true},  // TransferSyntaxUID, a single tag
        {0x0011, 0x0011, true},
        {0xffff, 0x00ff, true},
        {0x7f01, 0x0010, true},  // odd group: a private creator
        {0x7f01, 0x1000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.known, dcmGlobalDictionary.findEntry(DcmTagId(c.g, c.e)) != nullptr)
            << std::hex << c.g << "," << c.e;
}

TEST(DcmDataDictionary, BuiltinTableInvariants)
{
    std::set<std::string> names;
    // Set at the first range row and never cleared, so a single tag that comes after any range
    // fails the order check.
    bool inRanges = false;
    Uint32 previousKey = 0;
    for (Uint32 i = 0; i < dcmBuiltinDictionaryCount; ++i) {
        const DcmDictionaryBuiltinRow& row = dcmBuiltinDictionary[i];
        // A hard stop, because the name is dereferenced in the next check and used in the messages
        // of the later ones.
        ASSERT_NE(nullptr, row.name);
        EXPECT_NE('\0', row.name[0]) << i;
        EXPECT_TRUE(names.insert(row.name).second) << "name twice: " << row.name;
        EXPECT_NE(EVR_UNKNOWN, row.vr) << row.name;
        EXPECT_LE(row.group, row.upperGroup) << row.name;
        EXPECT_LE(row.element, row.upperElement) << row.name;
        // A row is a range as soon as either pair of bounds differs. A single tag has the same
        // lower and upper group and the same lower and upper element.
        const bool repeating = row.group != row.upperGroup || row.element != row.upperElement;
        if (!repeating) {
            EXPECT_FALSE(inRanges) << "single tag after the ranges: " << row.name;
            const Uint32 key = DcmTagId(row.group, row.element).key();
            // The comparison is strict, so two rows with the same tag fail as well as rows out of
            // order. The first row has no predecessor and is exempt.
            EXPECT_TRUE(i == 0 || key > previousKey) << "not ascending: " << row.name;
            previousKey = key;
            // For a single tag the global dictionary must answer with this very row, even where a
            // range also covers the tag.
            const DcmDictionaryEntry* entry = dcmGlobalDictionary.findEntry(DcmTagId(row.group, row.element));
            ASSERT_NE(nullptr, entry) << row.name;
            EXPECT_STREQ(row.name, entry->getTagName());
            EXPECT_EQ(row.vr, entry->getEVR());
        } else {
            inRanges = true;
            // Only some entry is required at the lower corner of a range, not this one, since a
            // single tag or a more specific range may take precedence there.
            EXPECT_NE(nullptr, dcmGlobalDictionary.findEntry(DcmTagId(row.group, row.element))) << row.name;
        }
    }
    // Without at least one range the order check above would have had nothing to test.
    EXPECT_TRUE(inRanges);
}

TEST(DcmDataDictionary, SkeletonOnly)
{
    DcmDataDictionary dict(false, false);
    // The skeleton does not count as a loaded dictionary, although its entries can already be
    // found.
    EXPECT_FALSE(dict.isLoaded());
    EXPECT_EQ(5, dict.numberOfSkeletonEntries());
    // Three single tags and two ranges make up the five skeleton entries. PatientsName is not
    // among them, so its lookup gives null.
    EXPECT_EQ(3u, dict.numberOfNormalTagEntries());
    EXPECT_EQ(2u, dict.numberOfRepeatingTagEntries());
    EXPECT_STREQ("Item", dict.findEntry(DcmTagId(0xfffe, 0xe000))->getTagName());
    EXPECT_STREQ("GenericGroupLength", dict.findEntry(DcmTagId(0x0008, 0x0000))->getTagName());
    EXPECT_EQ(nullptr, dict.findEntry(DCM_PatientsName));

    // The built-in rows replace the skeleton's five rather than adding to them.
    DcmDataDictionary builtin(true, false);
    EXPECT_TRUE(builtin.isLoaded());
    // The exact count shows the replacement: if the skeleton entries had stayed beside the
    // built-in ones, the total would be higher than the table's row count.
    EXPECT_EQ(dcmBuiltinDictionaryCount, builtin.numberOfEntries());
}

TEST(DcmDataDictionary, MoreSpecificRangesAreSearchedFirst)
{
    DcmDataDictionary dict(false, false);
    // Both ranges cover groups 6000 to 60FF, but this one spans every element and the next only
    // element 3000. The dictionary takes over the entries, which is why nothing is deleted here.
    DcmDictionaryEntry* wide = new DcmDictionaryEntry(0x6000, 0x0000, 0x60ff, 0xffff,
        DcmValueRepresentation(EVR_UN), "Wide", 1, 1, "T", false);
    DcmDictionaryEntry* narrow = new DcmDictionaryEntry(0x6000, 0x3000, 0x60ff, 0x3000,
        DcmValueRepresentation(EVR_OW), "Narrow", 1, 1, "T", false);
    // The wide range goes in first, so a search in order of insertion would answer Wide for both
    // tags. (6010,3000) lies in both ranges and must give the narrow one; (6010,3001) lies in the
    // wide one only.
    dict.addEntry(wide);
    dict.addEntry(narrow);
    EXPECT_STREQ("Narrow", dict.findEntry(DcmTagId(0x6010, 0x3000))->getTagName());
    EXPECT_STREQ("Wide", dict.findEntry(DcmTagId(0x6010, 0x3001))->getTagName());

    // Same bounds and restrictions: replaced, not added.
    const Uint32 before = dict.numberOfRepeatingTagEntries();
    // Differs from the narrow entry in VR and name only, which play no part in deciding whether
    // two ranges are the same. Both pointers' worth of bounds match, so the count stays as it was.
    dict.addEntry(new DcmDictionaryEntry(0x6000, 0x3000, 0x60ff, 0x3000,
        DcmValueRepresentation(EVR_OB), "Replacement", 1, 1, "T", false));
    EXPECT_EQ(before, dict.numberOfRepeatingTagEntries());
    EXPECT_STREQ("Replacement", dict.findEntry(DcmTagId(0x6010, 0x3000))->getTagName());
}

TEST(DcmDictionaryHashTable, ReplacesEqualTagsAndKeepsBucketsSorted)
{
    DcmDictionaryHashTable table;
    EXPECT_EQ(2047u, table.getBucketCount());
    // The higher tag is put in before the lower one, so the entries do not arrive in tag order.
    table.put(new DcmDictionaryEntry(0x0010, 0x0020, 0x0010, 0x0020, DcmValueRepresentation(EVR_LO),
                                     "A", 1, 1, "T", false));
    table.put(new DcmDictionaryEntry(0x0010, 0x0010, 0x0010, 0x0010, DcmValueRepresentation(EVR_PN),
                                     "B", 1, 1, "T", false));
    EXPECT_EQ(2u, table.size());
    // Same tag as B with another VR, another name and another last argument. The size stays 2 and
    // the lookup gives C, so the tag alone decides what is replaced.
    table.put(new DcmDictionaryEntry(0x0010, 0x0010, 0x0010, 0x0010, DcmValueRepresentation(EVR_SH),
                                     "C", 1, 1, "T", true));
    EXPECT_EQ(2u, table.size());
    EXPECT_STREQ("C", table.lookup(DcmTagId(0x0010, 0x0010))->getTagName());
    EXPECT_STREQ("A", table.lookup(DcmTagId(0x0010, 0x0020))->getTagName());
    EXPECT_EQ(nullptr, table.lookup(DcmTagId(0x0010, 0x0030)));
    EXPECT_LE(table.getLowestBucket(), table.getHighestBucket());

    // Every tag lands inside the table, in its group's share where it has one.
    const Uint16 groups[] = {0x0000, 0x0008, 0x0010, 0x0041, 0x300a, 0x7fe0, 0xfffe, 0x0011, 0xffff, 0x1234};
    // The element counter is 32 bits wide because a 16-bit one could never exceed 0xffff and the
    // loop would not end. Steps of 0x0fff give 17 elements per group, from 0 to 0xfff0.
    for (Uint16 g : groups)
        for (Uint32 e = 0; e <= 0xffff; e += 0x0fff)
            EXPECT_LT(table.bucketIndex(DcmTagId(g, static_cast<Uint16>(e))), 2047u);
    EXPECT_EQ(0u, table.bucketIndex(DcmTagId(0x0000, 0x0000)));
    // Valid indices run from 0 to 2046, so this tag must land in one of the last five buckets,
    // while (0000,0000) takes the first.
    EXPECT_GE(table.bucketIndex(DcmTagId(0xfffe, 0xe0dd)), 2042u);
}

TEST(DcmDataDictionary, FileLinesAndTheirMessages)
{
    struct Case {
        // A plain pointer, so the long lines built below are named strings that outlive the table;
        // a temporary string would be gone before the loop reads it.
        const char* content;
        bool result;
        std::string messages; // "<f>" stands for the file name
        Uint16 g, e;          // an entry to find afterwards, (0,0) for none
        const char* name;
        DcmVRCode vr;
        int vmMin, vmMax;
        const char* version;
    };
    const std::string longName(3000, 'A');
    const std::string longComment(3000, '#');
    // The group still has the value 9, but it is written with 64 digits. The row that uses it
    // expects the tag to be refused for its form.
    const std::string longTagPart = "(" + std::string(63, '0') + "9,0010)";
    const std::string line1 = "(0009,0010)\tLO\t" + longName + "\n";
    const std::string line2 = longComment + "\n(0009,0010)\tQQ\tX\n";
    const std::string line3 = longTagPart + "\tLO\tX\n";
    // White space is dropped even inside a field, so "My Creator" becomes MyCreator and "L O"
    // becomes LO. Without a VM field the range is 1 to 1, without a version it is DICOM, and an n
    // in the upper part of a VM gives -1. A wrong number of fields ends the check of a line: the
    // six-field row also has a bad VM, yet only the count is reported.
    const Case cases[] = {
        {"(0009,0010)\tLO\tMy Creator\n", true, "", 0x0009, 0x0010, "MyCreator", EVR_LO, 1, 1, "DICOM"},
        {" ( 0009 , 0012 ) \t L O \t My  Name \n", true, "", 0x0009, 0x0012, "MyName", EVR_LO, 1, 1, "DICOM"},
        {"(0009,0010)\tLO\tN\t1-n\n", true, "", 0x0009, 0x0010, "N", EVR_LO, 1, -1, "DICOM"},
        {"(0009,0010)\tLO\tN\t3\n", true, "", 0x0009, 0x0010, "N", EVR_LO, 3, 3, "DICOM"},
        {"(0009,0010)\tLO\tN\t1-3\tMyEdition\n", true, "", 0x0009, 0x0010, "N", EVR_LO, 1, 3, "MyEdition"},
        {"(0009,0010)\tLO\tN\t2-2n\n", true, "", 0x0009, 0x0010, "N", EVR_LO, 2, -1, "DICOM"},
        {"(0009,0010)\tLO\tN\t2n\n", true, "", 0x0009, 0x0010, "N", EVR_LO, 2, -1, "DICOM"},
        {"(0009,0010)\tLO\tN\tn\n", true, "", 0x0009, 0x0010, "N", EVR_LO, 1, -1, "DICOM"},
        {"(0009,0010)\t??\tN\n", true, "", 0x0009, 0x0010, "N", EVR_UNKNOWN_2BYTE, 1, 1, "DICOM"},
        {"(0009,0010)\tox\tN\n", true, "", 0x0009, 0x0010, "N", EVR_ox, 1, 1, "DICOM"},
        {"# comment\n\n   \t \n  # indented comment\n(0009,0010)\tLO\tN\r\n", true, "", 0x0009, 0x0010, "N", EVR_LO, 1, 1, "DICOM"},
        {"(0009,0010)\tLO\tN\tx\n", false, "DcmDataDictionary: <f>: bad VM field (line 1): x\n", 0, 0, nullptr, EVR_UNKNOWN, 0, 0, nullptr},
        {"(0009,0010)\tLO\tN\t1-3x\n", false, "DcmDataDictionary: <f>: bad VM field (line 1): 1-3x\n", 0, 0, nullptr, EVR_UNKNOWN, 0, 0, nullptr},
        {"(0009,0010)\tQQ\tN\n", false, "DcmDataDictionary: <f>: bad VR field (line 1): QQ\n", 0, 0, nullptr, EVR_UNKNOWN, 0, 0, nullptr},
        {"0009,0010\tLO\tN\n", false, "DcmDataDictionary: <f>: bad Tag field (line 1): 0009,0010\n", 0, 0, nullptr, EVR_UNKNOWN, 0, 0, nullptr},
        {"(0009;0010)\tLO\tN\n", false, "DcmDataDictionary: <f>: bad Tag field (line 1): (0009;0010)\n", 0, 0, nullptr, EVR_UNKNOWN, 0, 0, nullptr},
        {"(10009,0010)\tLO\tN\n", false, "DcmDataDictionary: <f>: bad Tag field (line 1): (10009,0010)\n", 0, 0, nullptr, EVR_UNKNOWN, 0, 0, nullptr},
        {"(0009,00G0)\tLO\tN\n", false, "DcmDataDictionary: <f>: bad Tag field (line 1): (0009,00G0)\n", 0, 0, nullptr, EVR_UNKNOWN, 0, 0, nullptr},
        {"(6000-x-60FF,3000)\tOW\tN\n", false,
         "unknown range restrictor: x\nDcmDataDictionary: <f>: bad Tag field (line 1): (6000-x-60FF,3000)\n",
         0, 0, nullptr, EVR_UNKNOWN, 0, 0, nullptr},
        {"(0009,0010)\tLO\tN\tx\tV\tW\n", false, "DcmDataDictionary: <f>: too many fields (line 1): \n", 0, 0, nullptr, EVR_UNKNOWN, 0, 0, nullptr},
        {"(0009,0010)\tLO\n", false, "DcmDataDictionary: <f>: too few fields (line 1): <f>\n", 0, 0, nullptr, EVR_UNKNOWN, 0, 0, nullptr},
        // Every problem of a line is reported, in this order.
        {"\n(0009,0010\tQQ\tN\tx\n", false,
         "DcmDataDictionary: <f>: bad VM field (line 2): x\n"
         "DcmDataDictionary: <f>: bad Tag field (line 2): (0009,0010\n"
         "DcmDataDictionary: <f>: bad VR field (line 2): QQ\n",
         0, 0, nullptr, EVR_UNKNOWN, 0, 0, nullptr},
        // A line longer than 2047 characters is read, and counted, in pieces.
        {line1.c_str(), false, "DcmDataDictionary: <f>: too few fields (line 2): <f>\n",
         0x0009, 0x0010, nullptr, EVR_LO, 1, 1, "DICOM"},
        {line2.c_str(), false, "DcmDataDictionary: <f>: bad VR field (line 3): QQ\n", 0, 0, nullptr, EVR_UNKNOWN, 0, 0, nullptr},
        {line3.c_str(), false, "DcmDataDictionary: <f>: bad Tag field (line 1): " + longTagPart + "\n", 0, 0, nullptr, EVR_UNKNOWN, 0, 0, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir.write("case" + std::to_string(n++) + ".dic", c.content);
        // Starts from the skeleton, so the built-in table cannot supply an entry that the file
        // failed to add.
        DcmDataDictionary dict(false, false);
        const Uint32 before = dict.numberOfEntries();
        bool result;
        std::string messages;
        {
            // The inner block limits the capture to what loadDictionary prints for this one file.
            CerrCapture err;
            result = dict.loadDictionary(file.c_str(), true);
            messages = err.text();
        }
        std::string expected = c.messages;
        // Replaces one placeholder per pass, 3 being its length, until none is left. This ends
        // only because the file name itself does not contain the placeholder. The row with three
        // messages needs three passes.
        for (size_t at; (at = expected.find("<f>")) != std::string::npos;)
            expected.replace(at, 3, file);
        // Cut to 60 characters, since some rows have contents of more than 3000.
        SCOPED_TRACE(std::string(c.content).substr(0, 60));
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(expected, messages);
        // Such a row expects that its file added nothing, so an unchanged count is the whole check
        // and there is no entry to look at.
        if (c.g == 0 && c.e == 0) {
            EXPECT_EQ(before, dict.numberOfEntries());
            continue;
        }
        const DcmDictionaryEntry* entry = dict.findEntry(DcmTagId(c.g, c.e));
        // Also reached by the overlong name row, whose load returns false: lines that were good
        // stay in the dictionary even when another line of the file fails.
        ASSERT_NE(nullptr, entry);
        // That row leaves its name null, because the stored name is a cut piece of the long one;
        // its other fields are still compared.
        if (c.name != nullptr) {
            EXPECT_STREQ(c.name, entry->getTagName());
        }
        EXPECT_EQ(c.vr, entry->getEVR());
        EXPECT_EQ(c.vmMin, entry->getVMMin());
        EXPECT_EQ(c.vmMax, entry->getVMMax());
        EXPECT_STREQ(c.version, entry->getStandardVersion());
    }
}

TEST(DcmDataDictionary, FileRangesAndRestrictors)
{
    struct Case { const char* tag; Uint16 g, e; bool known; };
    // The letter between the bounds sets which numbers are admitted, in either case: o for odd, e
    // for even, while u lets in the odd group 6001 that a plain range refuses. It works on
    // elements as well: 1000-O-10FF takes 1001 but not 1002. The bounds still apply, so 6100 stays
    // out.
    const Case cases[] = {
        {"(6000-60FF,3000)", 0x6002, 0x3000, true},
        {"(6000-60FF,3000)", 0x6001, 0x3000, false},  // a plain range admits even numbers
        {"(6000-o-60FF,3000)", 0x6001, 0x3000, true},
        {"(6000-o-60FF,3000)", 0x6002, 0x3000, false},
        {"(6000-E-60FF,3000)", 0x6002, 0x3000, true},
        {"(6000-u-60FF,3000)", 0x6001, 0x3000, true},
        {"(6000-U-60FF,3000)", 0x6100, 0x3000, false},
        {"(0029,1000-O-10FF)", 0x0029, 0x1001, true},
        {"(0029,1000-O-10FF)", 0x0029, 0x1002, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir.write("r.dic", std::string(c.tag) + "\tOW\tRanged\n");
        DcmDataDictionary dict(false, false);
        EXPECT_TRUE(dict.loadDictionary(file.c_str(), true)) << c.tag;
        const DcmDictionaryEntry* entry = dict.findEntry(DcmTagId(c.g, c.e));
        // The name is compared too, so a tag answered by some entry other than the one from the
        // file counts as not known.
        EXPECT_EQ(c.known, entry != nullptr && std::string("Ranged") == entry->getTagName()) << c.tag;
    }
}

TEST(DcmDataDictionary, FileEntriesReplaceBuiltinOnes)
{
    TempDir dir;
    const std::string file = dir.write("r.dic", "(0010,0010)\tLO\tNameOfPatient\t1\tLocal\n");
    // The external files are left out, so the entry replaced below is the built-in one and the
    // result does not depend on the machine.
    DcmDataDictionary dict(true, false);
    const Uint32 before = dict.numberOfEntries();
    EXPECT_TRUE(dict.loadDictionary(file.c_str(), false));
    // The file's row has a tag that is already present, so it takes the old entry's place: the
    // name and VR change while the count does not.
    EXPECT_EQ(before, dict.numberOfEntries());
    EXPECT_STREQ("NameOfPatient", dict.findEntry(DCM_PatientsName)->getTagName());
    EXPECT_EQ(EVR_LO, dict.findEntry(DCM_PatientsName)->getEVR());
}

TEST(DcmDataDictionary, MissingFiles)
{
    TempDir dir;
    // Only a path is formed; nothing is written there, so opening it must fail.
    const std::string missing = dir.path("absent.dic");
    DcmDataDictionary dict(false, false);
    {
        CerrCapture err;
        EXPECT_FALSE(dict.loadDictionary(missing.c_str(), true));
        EXPECT_EQ("DcmDataDictionary: cannot open: " + missing + "\n", err.text());
    }
    CerrCapture err;
    // The second argument decides only whether a missing file is reported; the result is false
    // either way. A null name is silent even when reporting is on, and the one check at the end
    // covers both calls.
    EXPECT_FALSE(dict.loadDictionary(missing.c_str(), false));
    EXPECT_FALSE(dict.loadDictionary(nullptr, true));
    EXPECT_EQ("", err.text());
}

TEST(DcmDataDictionary, DictionaryPathVariable)
{
    TempDir dir;
    // Both files define (0009,0010) under different names, so the name found later tells which of
    // them was read last. The second tag in a.dic is only in that file.
    const std::string a = dir.write("a.dic", "(0009,0010)\tLO\tFromA\n(0009,0011)\tLO\tOnlyA\n");
    const std::string b = dir.write("b.dic", "(0009,0010)\tLO\tFromB\n");
    const std::string bad = dir.write("bad.dic", "(0009,0012)\tQQ\tBad\n");
    const std::string missing = dir.path("missing.dic");
    // Enters the temporary directory, taken from the path of a.dic up to its last slash. The rows
    // that fall back to the default list depend on this, as they expect no file to be found.
    WorkingDirectory cwd(a.substr(0, a.rfind('/')));

    struct Case {
        const char* value;     // null: unset
        std::string path;      // used when value is "path"
        bool externalResult;
        bool loadedWithoutBuiltin;
        bool loadedWithBuiltin;
        std::string messages;
        const char* name0010;  // name of (0009,0010) afterwards
    };
    // An empty value falls back to the default list, but ";;" is a list without names: nothing is
    // read, nothing fails, and the dictionary counts as loaded. Empty parts between semicolons are
    // skipped. One missing file makes the whole result false, yet entries from the files before it
    // stay, as FromA shows.
    const Case cases[] = {
        {nullptr, "", false, false, true, "", "PrivateCreator"},
        {"path", "", false, false, true, "", "PrivateCreator"},   // empty: the default list, silently
        {"path", ";;", true, true, true, "", "PrivateCreator"},
        {"path", a, true, true, true, "", "FromA"},
        {"path", a + ";" + b, true, true, true, "", "FromB"},    // later files win
        {"path", ";" + b + ";;" + a + ";", true, true, true, "", "FromA"},
        {"path", missing, false, false, true, "DcmDataDictionary: cannot open: " + missing + "\n", "PrivateCreator"},
        {"path", a + ";" + missing, false, false, true, "DcmDataDictionary: cannot open: " + missing + "\n", "FromA"},
        {"path", bad, false, false, true, "DcmDataDictionary: " + bad + ": bad VR field (line 1): QQ\n", "PrivateCreator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.path);
        // Must be set before the dictionaries below are made, because the constructor reads the
        // variable when its second flag is true. It is restored at the end of each row.
        EnvironmentVariable env("DCMDICTPATH", c.value == nullptr ? nullptr : c.path.c_str());
        CerrCapture err;
        // The three ways to load are compared: an explicit call, the constructor without the
        // built-in table, and the constructor with it. A failed external load leaves the second
        // unloaded, while the third counts as loaded through its built-in rows.
        DcmDataDictionary external(false, false);
        EXPECT_EQ(c.externalResult, external.loadExternalDictionaries());
        const DcmDataDictionary withoutBuiltin(false, true);
        EXPECT_EQ(c.loadedWithoutBuiltin, withoutBuiltin.isLoaded());
        const DcmDataDictionary withBuiltin(true, true);
        EXPECT_EQ(c.loadedWithBuiltin, withBuiltin.isLoaded());
        const DcmDictionaryEntry* entry = withBuiltin.findEntry(DcmTagId(0x0009, 0x0010));
        ASSERT_NE(nullptr, entry);
        // The files give (0009,0010) as a single tag, which is found ahead of the built-in private
        // creator range. PrivateCreator therefore means that no file supplied the tag.
        EXPECT_STREQ(c.name0010, entry->getTagName());
        // The list is read once for each of the three dictionaries, so each message is expected
        // three times in a row.
        EXPECT_EQ(c.messages + c.messages + c.messages, err.text());
    }
}
