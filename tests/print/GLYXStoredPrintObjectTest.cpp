/*
 * Loads DICOM files, many of them broken in one place, into a stored print object and checks the
 * condition, the reason text and what the object then holds. A case name goes through loadCase,
 * which reads the file, passes its data set to loadFromDataset and deletes the file object before
 * the caller looks at the result. What was loaded is then read back through attribute() and
 * through the lists of image boxes, annotation boxes and presentation LUTs. Tests that need the
 * generator's files begin with REQUIRE_PYDICOM; the others build their data sets in memory, write
 * small files themselves or call static functions.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "print/GLYXStoredPrintObject.h"
#include "GLYXPrintTestSupport.h"

using namespace printtest;

namespace {

// The trailing dot matters: uid() appends its suffix without a separator.
const char* const Root = "1.2.826.0.1.3680043.2.1143.17.";

// uid("30.2") gives 1.2.826.0.1.3680043.2.1143.17.30.2. Suffix 10 is the presentation LUT the film
// box names and 11 the LUT that holds a table; several tests below rely on these two.
std::string uid(const char* suffix)
{
    return std::string(Root) + suffix;
}

// Loads one of the generator's Stored Print files into the object.
DcmCondition loadCase(GLYXStoredPrintObject& object, const std::string& name)
{
    // Must start as null: loadDicomFile leaves the pointer untouched when the file is missing, and
    // the owner below would then delete an arbitrary address.
    DcmFileFormat* file = nullptr;
    const DcmCondition loaded = loadDicomFile(storedPrintFile(name).c_str(), file);
    // Takes ownership before the condition is looked at, because a failed read can still leave an
    // object for the caller to delete.
    std::unique_ptr<DcmFileFormat> owner(file);
    // An EXPECT, since the fatal ASSERT macros return without a value and cannot be used in a
    // function that returns a condition. A file that cannot be read is therefore reported here,
    // apart from the condition the caller compares.
    EXPECT_EQ(DC_Normal, loaded) << name;
    if (loaded != DC_Normal || file->getDataset() == nullptr)
        return loaded;
    // The file object dies when this returns, so whatever the tests read afterwards has to be held
    // by the print object itself.
    return object.loadFromDataset(*file->getDataset());
}

// Gives an attribute of the object as text, so that one table can compare strings and numbers
// alike. "<no member>" means the object has no place for the tag, while an empty string means it
// has one without a value.
std::string attribute(GLYXStoredPrintObject& object, const DcmTagId& tag)
{
    DcmElement* element = object.getAttribute(tag);
    if (element == nullptr)
        return "<no member>";
    // US elements hold binary words, so they are turned into decimal text here: 2150 becomes
    // "2150", and two words 1 and 2 would become "1\2". Without words the result stays empty,
    // which is how the tests recognise an absent Illumination.
    if (element->ident() == EVR_US) {
        std::string words;
        for (Uint16 w : wordsOf(*element))
            words += (words.empty() ? "" : "\\") + std::to_string(w);
        return words;
    }
    return textOf(*element);
}

} // namespace

// Every rule of the loading, broken one at a time: the condition, and the
// reason the spooler shows a user (the first rule broken, and where).
TEST(GLYXStoredPrintObject, LoadingStoredPrintFiles)
{
    REQUIRE_PYDICOM();
    struct Case
    {
        // Serves both as the name of the generated file and as the label of a failed check.
        const char* name;
        DcmCondition expected;
        // Compared in full, so a change of wording in the loader needs the same change here. It is
        // empty for files that load, including those where an optional attribute was dropped.
        std::string reason;
    };
    // Ends just before the item number, which the cases add themselves. Reasons count items from
    // 1, whereas the list accessors used in later tests count from 0.
    const std::string images = "ImageBoxContentSequence (2130,0040) item ";
    const std::string luts = "PresentationLUTContentSequence (2130,0080) item ";
    const std::string capabilities = "PrintManagementCapabilitiesSequence (2130,0010)";
    const std::string noLUT = "names no presentation LUT of PresentationLUTContentSequence (2130,0080)";
    // The condition cannot be told from the wording: a missing Modality gives DC_IllegalCall, a
    // missing StudyInstanceUID gives DC_TagNotFound. Some defects are tolerated, such as a film
    // box without Illumination or a LUT reference with an empty UID. In the LUT cases item 1 is
    // the LUT given by its shape and item 2 the one given by a table, hence "1:" for shape errors
    // and "2:" for descriptor and data errors.
    const Case cases[] = {
        {"valid", DC_Normal, ""},
        {"sop_class_ct", DC_IllegalCall,
         "SOPClassUID (0008,0016) is '1.2.840.10008.5.1.4.1.1.2', not Stored Print Storage 1.2.840.10008.5.1.1.27"},
        {"no_modality", DC_IllegalCall, "Modality (0008,0060) is missing"},
        {"empty_modality", DC_IllegalCall, "Modality (0008,0060) is empty"},
        {"other_modality", DC_Normal, ""},
        {"no_film_box", DC_TagNotFound, "FilmBoxContentSequence (2130,0030) is missing"},
        {"two_film_boxes", DC_TagNotFound, "FilmBoxContentSequence (2130,0030) holds 2 items, not 1"},
        {"film_box_without_illumination", DC_Normal, ""},
        {"lut_reference_two_items", DC_TagNotFound,
         "ReferencedPresentationLUTSequence (2050,0500) holds 2 items, not 1"},
        {"lut_reference_empty_uid", DC_Normal, ""},
        {"lut_reference_unknown", DC_IllegalCall,
         "ReferencedPresentationLUTSequence (2050,0500): ReferencedSOPInstanceUID (0008,1155) "
         "'1.2.826.0.1.3680043.2.1143.17.99' " + noLUT},
        {"no_study_uid", DC_TagNotFound, "StudyInstanceUID (0020,000D) is missing"},
        {"two_series_uids", DC_TagNotFound, "SeriesInstanceUID (0020,000E) has 2 values, not 1"},
        {"no_sop_instance_uid", DC_TagNotFound, "SOPInstanceUID (0008,0018) is missing"},
        {"empty_image_display_format", DC_TagNotFound,
         "FilmBoxContentSequence (2130,0030) item 1: ImageDisplayFormat (2010,0010) is empty"},
        {"no_image_boxes", DC_TagNotFound, "ImageBoxContentSequence (2130,0040) holds no items"},
        {"no_image_box_sequence", DC_TagNotFound, "ImageBoxContentSequence (2130,0040) is missing"},
        {"no_capabilities", DC_TagNotFound, capabilities + " is missing"},
        {"capabilities_without_image_storage", DC_IllegalCall, capabilities + " lists no image storage SOP class"},
        {"capabilities_hardcopy_color", DC_Normal, ""},
        {"capabilities_stored_print", DC_IllegalCall,
         capabilities + " item 4: ReferencedSOPClassUID (0008,1150) '1.2.840.10008.5.1.1.27' is not a SOP class "
                        "this spooler prints with"},
        {"capabilities_without_film_box", DC_IllegalCall,
         capabilities + " lists no Basic Film Box SOP class (1.2.840.10008.5.1.1.2)"},
        {"capability_without_class", DC_IllegalCall,
         capabilities + " item 8: ReferencedSOPClassUID (0008,1150) is missing"},
        {"lut_shape_lower_case", DC_IllegalCall,
         luts + "1: PresentationLUTShape (2050,0020) is 'identity', not IDENTITY, INVERSE or LIN OD"},
        {"lut_without_uid", DC_IllegalCall, luts + "1: SOPInstanceUID (0008,0018) is missing"},
        {"lut_neither_shape_nor_table", DC_IllegalCall,
         luts + "1: neither PresentationLUTShape (2050,0020) nor PresentationLUTSequence (2050,0010) is given"},
        {"lut_two_tables", DC_IllegalCall, luts + "2: PresentationLUTSequence (2050,0010) holds 2 items, not 1"},
        {"lut_descriptor_two_values", DC_IllegalCall,
         luts + "2: PresentationLUTSequence (2050,0010): LUTDescriptor (0028,3002) has 2 values, not 3"},
        {"image_box_without_reference", DC_TagNotFound, images + "2: ReferencedImageSequence (0008,1140) is missing"},
        {"image_box_without_sop_instance_uid", DC_TagNotFound, images + "2: SOPInstanceUID (0008,0018) is missing"},
        {"image_box_without_retrieve_ae_title", DC_TagNotFound,
         images + "1: ReferencedImageSequence (0008,1140): RetrieveAETitle (0008,0054) is missing"},
        {"image_box_two_referenced_images", DC_TagNotFound,
         images + "1: ReferencedImageSequence (0008,1140) holds 2 items, not 1"},
        {"image_box_two_frame_numbers", DC_TagNotFound,
         images + "2: ReferencedImageSequence (0008,1140): ReferencedFrameNumber (0008,1160) has 2 values, not 1"},
        {"image_box_overlay_boxes", DC_IllegalCall,
         images + "1: ReferencedImageOverlayBoxSequence (2020,0130) is given, but image overlay boxes are not "
                  "supported"},
        {"image_box_lut_reference_two_items", DC_TagNotFound,
         images + "1: ReferencedPresentationLUTSequence (2050,0500) holds 2 items, not 1"},
        {"image_box_unknown_lut", DC_IllegalCall,
         images + "2: ReferencedPresentationLUTSequence (2050,0500): ReferencedSOPInstanceUID (0008,1155) "
                  "'1.2.826.0.1.3680043.2.1143.17.98' " + noLUT},
        {"image_box_positions_twice", DC_IllegalCall,
         images + "3: ImageBoxPosition (2020,0010) 1 is the position of item 1 too"},
        {"annotation_without_text", DC_TagNotFound,
         "AnnotationContentSequence (2130,0050) item 1: TextString (2030,0020) is missing"},
        {"annotation_two_positions", DC_TagNotFound,
         "AnnotationContentSequence (2130,0050) item 1: AnnotationPosition (2030,0010) has 2 values, not 1"},
        {"annotation_positions_twice", DC_IllegalCall,
         "AnnotationContentSequence (2130,0050) item 3: AnnotationPosition (2030,0010) 2 is the position of item 1 "
         "too"},
        {"positions_2_4_1", DC_Normal, ""},
        // An attribute of another VR than its member's counts as missing.
        {"sop_class_as_ob", DC_IllegalCall, "SOPClassUID (0008,0016) is OB, not UI"},
        {"sop_instance_uid_as_un", DC_TagNotFound, "SOPInstanceUID (0008,0018) is UN, not UI"},
        {"study_uid_as_lo", DC_TagNotFound, "StudyInstanceUID (0020,000D) is LO, not UI"},
        {"image_display_format_as_un", DC_TagNotFound,
         "FilmBoxContentSequence (2130,0030) item 1: ImageDisplayFormat (2010,0010) is UN, not ST"},
        {"illumination_as_ss", DC_Normal, ""},
        {"image_box_position_as_ss", DC_TagNotFound, images + "1: ImageBoxPosition (2020,0010) is SS, not US"},
        {"annotation_text_as_ob", DC_TagNotFound,
         "AnnotationContentSequence (2130,0050) item 1: TextString (2030,0020) is OB, not LO"},
        {"lut_data_as_ob", DC_IllegalCall,
         luts + "2: PresentationLUTSequence (2050,0010): LUTData (0028,3006) is OB, not US or OW"},
        // ... but LUT Data may be OW and the LUT Descriptor SS.
        {"lut_data_as_ow", DC_Normal, ""},
        {"lut_descriptor_as_ss", DC_Normal, ""},
        {"implicit_vr", DC_Normal, ""},
    };
    // One object serves all cases in turn, so each load also has to drop the boxes and the reason
    // of the one before. "other_modality", for example, must give an empty reason directly after
    // "empty_modality" has failed.
    GLYXStoredPrintObject object(2000, 10);
    for (const Case& c : cases) {
        // EXPECT lets the remaining cases run after a mismatch. The load comes first because the
        // reason checked next belongs to the latest load.
        EXPECT_EQ(c.expected, loadCase(object, c.name)) << c.name;
        EXPECT_EQ(c.reason, object.loadReason().text()) << c.name;
    }
}

// LUT Data as US or OW, the descriptor as US or SS, explicit or implicit
// VR: the same table.
TEST(GLYXStoredPrintObject, LUTTablesReadTheSameInEveryEncoding)
{
    REQUIRE_PYDICOM();
    // The table climbs in steps of 3 and wraps: entry 1365 is 4095, entry 1366 is 4098 % 4096 = 2.
    // All values fit 12 bits, and because neighbouring entries differ, swapped bytes or a shifted
    // start would show.
    std::vector<Uint16> expected;
    for (Uint32 i = 0; i < 4096; ++i)
        expected.push_back(static_cast<Uint16>((i * 3) % 4096));
    for (const char* name : {"valid", "lut_data_as_ow", "lut_descriptor_as_ss", "implicit_vr"}) {
        SCOPED_TRACE(name);
        // A new object for each encoding, so that a table left from the previous file cannot make
        // the next one pass.
        GLYXStoredPrintObject object(2000, 10);
        ASSERT_EQ(DC_Normal, loadCase(object, name));
        GLYXPresentationLUTObject* table = object.getPresentationLUTs().findByUID(uid("11").c_str());
        // Fatal, because the pointer is used right below.
        ASSERT_NE(nullptr, table);
        EXPECT_TRUE(table->fitsPrintDepth(true));
        DcmDataset dataset;
        // The table is compared in the form the object writes into a data set, not by looking into
        // the object. Differences between the source encodings must be gone by then.
        ASSERT_EQ(DC_Normal, table->storeInDataset(dataset, false));
        // Refers into the data set, so it is valid only as long as that lives.
        DcmItem& sent = *glyxFindSequence(dataset, DCM_PresentationLUTSequence)->getItem(0);
        // The descriptor holds the number of entries, the first input value mapped and the bits
        // per entry: 4096 entries from input 0, 12 bits each. The parentheses around the vector
        // are needed, as the preprocessor would otherwise take the commas within the braces as
        // separators of macro arguments.
        EXPECT_EQ((std::vector<Uint16>{4096, 0, 12}), wordsOf(*elementOf(sent, DCM_LUTDescriptor)));
        EXPECT_EQ(expected, wordsOf(*elementOf(sent, DCM_LUTData)));
    }
}

// Goes through the attributes first, then through the lists, whose contents getAttribute is not
// asked for here.
TEST(GLYXStoredPrintObject, ValidFileIsReadCompletely)
{
    REQUIRE_PYDICOM();
    GLYXStoredPrintObject object(2000, 10);
    ASSERT_EQ(DC_Normal, loadCase(object, "valid"));

    struct Case
    {
        DcmTagId tag;
        std::string value;
    };
    // Numbers such as Illumination are written as text, because attribute() converts US values.
    // Patient, study, series and film box attributes are all asked of the same object by tag
    // alone, without naming the sequence a value came from.
    const Case cases[] = {
        {DCM_PatientsName, "Doe^Jane"},
        {DCM_PatientID, "PAT-17"},
        {DCM_PatientsBirthDate, "19700101"},
        {DCM_PatientsSex, "F"},
        {DCM_StudyInstanceUID, uid("2")},
        {DCM_StudyDate, "20240304"},
        {DCM_StudyTime, "093000"},
        {DCM_ReferringPhysiciansName, "Smith^Anna"},
        {DCM_StudyID, "S1"},
        {DCM_AccessionNumber, "ACC-9"},
        {DCM_SeriesInstanceUID, uid("3")},
        {DCM_SeriesNumber, "4"},
        {DCM_Manufacturer, "Spool Test"},
        {DCM_InstanceNumber, "1"},
        {DCM_ImageDisplayFormat, "STANDARD\\1,2"},
        {DCM_AnnotationDisplayFormatID, "TITLE"},
        {DCM_FilmOrientation, "PORTRAIT"},
        {DCM_FilmSizeID, "8INX10IN"},
        {DCM_MagnificationType, "BILINEAR"},
        {DCM_SmoothingType, "MEDIUM"},
        {DCM_BorderDensity, "BLACK"},
        {DCM_EmptyImageDensity, "WHITE"},
        {DCM_MinDensity, "20"},
        {DCM_MaxDensity, "320"},
        {DCM_Trim, "NO"},
        {DCM_ConfigurationInformation, "film A"},
        {DCM_Illumination, "2150"},
        {DCM_ReflectedAmbientLight, "12"},
        {DCM_RequestedResolutionID, "HIGH"},
        {DCM_ReferencedSOPInstanceUID, uid("10")}, // the film box's presentation LUT
        {DCM_SOPInstanceUID, uid("1")},
        {DCM_SpecificCharacterSet, "ISO_IR 100"},
        {DCM_InstanceCreationDate, "20240305"},
        {DCM_InstanceCreationTime, "101500"},
        {DCM_Modality, "<no member>"}, // checked, not kept
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, attribute(object, c.tag)) << DcmTag(c.tag).getTagName();

    // The two LUTs are the film box's, uid("10"), and the table, uid("11").
    EXPECT_EQ(2u, object.getNumberOfImages());
    EXPECT_EQ(1u, object.getNumberOfAnnotations());
    EXPECT_EQ(2u, object.getPresentationLUTs().size());
    GLYXImageBoxList& boxes = object.getImageBoxes();
    // Filled by referencedImageUIDs as output arguments. They start as null so that one left unset
    // is recognisable.
    const char* study = nullptr;
    const char* series = nullptr;
    const char* instance = nullptr;
    // Index 1 is the second image box, and the instance it refers to is uid("30.2"). These are the
    // UIDs of the referenced image, not of the image box.
    ASSERT_EQ(DC_Normal, boxes.referencedImageUIDs(1, study, series, instance));
    EXPECT_EQ(uid("31"), text(study));
    EXPECT_EQ(uid("32"), text(series));
    EXPECT_EQ(uid("30.2"), text(instance));
    EXPECT_EQ(uid("11"), text(boxes.referencedPresentationLUTUID(0)));
    // The first box references the table, the second the film box's LUT.
    EXPECT_EQ(nullptr, boxes.commonLUTUID(attribute(object, DCM_ReferencedSOPInstanceUID).c_str()));
    // The argument is the LUT assumed for boxes that name none. With uid("10") the boxes would use
    // 11 and 10, which gives null; with uid("11") both come to 11, and that UID is returned.
    EXPECT_EQ(uid("11"), text(boxes.commonLUTUID(uid("11").c_str())));
    GLYXPresentationLUTObject* table = object.getPresentationLUTs().findByUID(uid("11").c_str());
    ASSERT_NE(nullptr, table);
    // Tells a LUT given by a table from those given by a shape such as IDENTITY or LIN OD.
    EXPECT_EQ(LUTShape_table, table->getShape());
    EXPECT_TRUE(table->isLegalForPrint());
    EXPECT_TRUE(table->fitsPrintDepth(true));
    EXPECT_EQ(uid("40"), text(object.getAnnotationBoxes().sopInstanceUID(0)));
    // The state right after loading, before a printer has been asked about presentation LUTs.
    EXPECT_TRUE(object.getTransmit12Bit());
    EXPECT_FALSE(object.getPrinterAppliesLUT());
}

// The constructor's values for illumination and reflected ambient light hold until a load. They
// are no fallback for a file that lacks the attribute: its Illumination ends up empty, not 2000.
TEST(GLYXStoredPrintObject, IlluminationComesFromTheFilmBoxOnly)
{
    REQUIRE_PYDICOM();
    struct Case
    {
        const char* name;
        std::string illumination;
        std::string reflection;
    };
    // A wrong VR is treated like a missing attribute, so the last two cases give the same result.
    // The reflected light stays 12 in all three, which shows that losing one value does not
    // disturb its neighbour.
    const Case cases[] = {
        {"valid", "2150", "12"},
        {"film_box_without_illumination", "", "12"},
        {"illumination_as_ss", "", "12"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, because the next two checks need the constructor's values,
        // which a load replaces.
        GLYXStoredPrintObject object(2000, 10);
        EXPECT_EQ("2000", attribute(object, DCM_Illumination));
        EXPECT_EQ("10", attribute(object, DCM_ReflectedAmbientLight));
        ASSERT_EQ(DC_Normal, loadCase(object, c.name)) << c.name;
        EXPECT_EQ(c.illumination, attribute(object, DCM_Illumination)) << c.name;
        EXPECT_EQ(c.reflection, attribute(object, DCM_ReflectedAmbientLight)) << c.name;
    }
}

// Uses one object throughout; the order of the steps matters, since each of them checks what is
// left of the step before.
TEST(GLYXStoredPrintObject, EveryLoadStartsEmpty)
{
    REQUIRE_PYDICOM();
    GLYXStoredPrintObject object(2000, 10);
    // Loaded twice on purpose. If a load added to what was there, the counts below would be 4, 2
    // and 4 instead of 2, 1 and 2.
    ASSERT_EQ(DC_Normal, loadCase(object, "valid"));
    ASSERT_EQ(DC_Normal, loadCase(object, "valid"));
    EXPECT_EQ(2u, object.getNumberOfImages());
    EXPECT_EQ(1u, object.getNumberOfAnnotations());
    EXPECT_EQ(2u, object.getPresentationLUTs().size());

    // A failed load leaves only what it read before failing.
    EXPECT_EQ(DC_IllegalCall, loadCase(object, "no_modality"));
    // Together with the patient's name below this fixes the order of reading: the name is taken
    // before Modality is checked, the boxes and LUTs after it. The zero counts also show that
    // those of the valid file are gone.
    EXPECT_EQ(0u, object.getNumberOfImages());
    EXPECT_EQ(0u, object.getPresentationLUTs().size());
    // Empty rather than "<no member>": the object still has the attribute, but the value of the
    // earlier load was cleared.
    EXPECT_EQ("", attribute(object, DCM_ImageDisplayFormat));
    EXPECT_EQ("Doe^Jane", attribute(object, DCM_PatientsName));

    object.clear();
    EXPECT_EQ("", attribute(object, DCM_PatientsName));
    // clear() does not bring back the 2000 given to the constructor; the attribute has no value
    // afterwards.
    EXPECT_EQ("", attribute(object, DCM_Illumination));

    // Without a film box the boxes are read before the load fails.
    EXPECT_EQ(DC_TagNotFound, loadCase(object, "no_film_box"));
    // A failed load can therefore leave boxes behind. Code that uses the object has to go by the
    // condition, not by the counts.
    EXPECT_EQ(2u, object.getNumberOfImages());
    EXPECT_EQ(1u, object.getNumberOfAnnotations());
}

TEST(GLYXStoredPrintObject, LongValuesOutliveTheirFile)
{
    REQUIRE_PYDICOM();
    // The table's 8192 bytes of LUT data stay in the file while it is read;
    // the object holds them itself once it has loaded the data set.
    ScratchDir dir;
    // A copy, because the test deletes the file and the generated one is shared with other tests.
    const std::string name = dir.path("copy.dcm");
    {
        // The inner block closes both streams, so the copy is completely written before it is
        // opened for reading.
        std::ifstream in(storedPrintFile("valid"), std::ios::binary);
        std::ofstream out(name, std::ios::binary);
        out << in.rdbuf();
    }
    // Declared outside the block below so that it outlives the file object it is loaded from.
    GLYXStoredPrintObject object(2000, 10);
    {
        DcmFileFormat* file = nullptr;
        ASSERT_EQ(DC_Normal, loadDicomFile(name.c_str(), file));
        // Deletes the file object at the end of the block, so that the table cannot be read
        // through it later.
        std::unique_ptr<DcmFileFormat> owner(file);
        ASSERT_EQ(DC_Normal, object.loadFromDataset(*file->getDataset()));
    }
    // With the file gone as well, a value still waiting to be read from disk could not be fetched
    // by the checks below. The result 0 confirms that the file was really removed.
    ASSERT_EQ(0, std::remove(name.c_str()));

    GLYXPresentationLUTObject* table = object.getPresentationLUTs().findByUID(uid("11").c_str());
    ASSERT_NE(nullptr, table);
    DcmDataset dataset;
    ASSERT_EQ(DC_Normal, table->storeInDataset(dataset, false));
    DcmSequenceOfItems* sequence = glyxFindSequence(dataset, DCM_PresentationLUTSequence);
    ASSERT_NE(nullptr, sequence);
    DcmElement* data = elementOf(*sequence->getItem(0), DCM_LUTData);
    ASSERT_NE(nullptr, data);
    const std::vector<Uint16> words = wordsOf(*data);
    // 4096 words are the 8192 bytes of the table. The size is checked first because the loop
    // indexes the vector without a bounds check.
    ASSERT_EQ(4096u, words.size());
    // The same rule as in the encoding test: entry 2000 is 6000 % 4096 = 1904. ASSERT stops at the
    // first wrong entry instead of reporting up to 4096 of them.
    for (Uint32 i = 0; i < 4096; ++i)
        ASSERT_EQ((i * 3) % 4096, words[i]) << i;
}

TEST(GLYXStoredPrintObject, ImageSOPClasses)
{
    struct Case
    {
        const char* uid;
        bool image;
    };
    // The match is exact: a trailing space or the bare root 1.2.840.10008.5.1.4.1.1 is refused.
    // That root alone would not be a sufficient test either, as 1.2.840.10008.5.1.1.29 lies
    // outside it and still counts as an image class.
    const Case cases[] = {
        {"1.2.840.10008.5.1.4.1.1.7", true},
        {"1.2.840.10008.5.1.4.1.1.2", true},
        {"1.2.840.10008.5.1.1.29", true},
        {"1.2.840.10008.5.1.4.1.1.77.2", true},
        {"1.2.840.10008.5.1.1.27", false},
        {"1.2.840.10008.5.1.4.1.1.7 ", false},
        {"1.2.840.10008.5.1.4.1.1", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.image, GLYXStoredPrintObject::isImageSOPClass(c.uid)) << c.uid;
}

TEST(GLYXStoredPrintObject, LogStreamReachesImageBoxesAndLUTs)
{
    REQUIRE_PYDICOM();
    GLYXStoredPrintObject object(2000, 10);
    std::ostringstream log;
    // Set before loading, when there are no boxes or LUTs yet; those the load creates have to
    // receive the stream from the object.
    object.setLogStream(&log);
    // A null stream is ignored: the checks below still find the first one.
    object.setLogStream(nullptr);
    ASSERT_EQ(DC_Normal, loadCase(object, "valid"));
    EXPECT_EQ(&log, object.getLogStream());
    EXPECT_EQ(&log, object.getImageBoxes().boxAt(1)->getLogStream());
    EXPECT_EQ(&log, object.getPresentationLUTs().elementAt(1)->getLogStream());
    // The annotation box list keeps its own.
    EXPECT_NE(&log, object.getAnnotationBoxes().getLogStream());
    EXPECT_NE(&log, object.getAnnotationBoxes().boxAt(0)->getLogStream());
}

// Builds the data sets in memory, so these cases run without the generator's files.
TEST(GLYXStoredPrintObject, DataSetsThatAreNoStoredPrintObject)
{
    struct Case
    {
        const char* name;
        // Fills an empty data set that the loop makes for each case.
        std::function<void(DcmDataset&)> build;
        DcmCondition expected;
    };
    // The SOP class and Modality are checked before the content: without either of them the result
    // is DC_IllegalCall, and with both present the missing sequences give DC_TagNotFound.
    const Case cases[] = {
        {"empty", [](DcmDataset&) {}, DC_IllegalCall},
        {"only the SOP class", [](DcmDataset& d) { putString(d, DCM_SOPClassUID, "1.2.840.10008.5.1.1.27"); },
         DC_IllegalCall},
        {"SOP class and modality only", [](DcmDataset& d) {
             putString(d, DCM_SOPClassUID, "1.2.840.10008.5.1.1.27");
             putString(d, DCM_Modality, "HC");
         }, DC_TagNotFound},
        // Sequences under the content tags that are no sequences count as
        // absent, and so do items that hold nothing.
        {"content that is no sequence", [](DcmDataset& d) {
             putString(d, DCM_SOPClassUID, "1.2.840.10008.5.1.1.27");
             putString(d, DCM_Modality, "HC");
             // Bytes under a sequence tag must not be taken for items; the case ends like the one
             // above, which has no content at all.
             putBytes(d, DCM_FilmBoxContentSequence, "abcd", EVR_UN);
             putBytes(d, DCM_ImageBoxContentSequence, "abcd", EVR_UN);
             putBytes(d, DCM_PresentationLUTContentSequence, "abcd");
         }, DC_TagNotFound},
        {"empty items", [](DcmDataset& d) {
             putString(d, DCM_SOPClassUID, "1.2.840.10008.5.1.1.27");
             putString(d, DCM_Modality, "HC");
             // This single item changes the result from the DC_TagNotFound of class and modality
             // alone to DC_IllegalCall, so the LUTs are judged before the missing film box is
             // reported.
             addItem(d, DCM_PresentationLUTContentSequence);
         }, DC_IllegalCall},
    };
    for (const Case& c : cases) {
        DcmDataset dataset;
        c.build(dataset);
        GLYXStoredPrintObject object(2000, 10);
        EXPECT_EQ(c.expected, object.loadFromDataset(dataset)) << c.name;
    }
}

TEST(GLYXStoredPrintObject, LoadingFiles)
{
    ScratchDir dir;
    // A missing file: the stream's condition, no object made.
    DcmFileFormat* file = reinterpret_cast<DcmFileFormat*>(&dir);
    // The pointer holds the address of the directory object merely as a marker that is not null.
    // It is compared but not dereferenced, and finding it unchanged proves that loadDicomFile did
    // not write to it.
    EXPECT_NE(DC_Normal, loadDicomFile(dir.path("missing.dcm").c_str(), file));
    EXPECT_EQ(reinterpret_cast<DcmFileFormat*>(&dir), file);

    // A file that is no DICOM file: the read's failure, and an object for
    // the caller to delete.
    const std::string junk = dir.path("junk.dcm");
    // A DICOM file has its "DICM" after a preamble of 128 bytes; here it stands at offset 200. The
    // temporary stream is closed at the end of the statement, so the file is complete before it is
    // read.
    std::ofstream(junk, std::ios::binary) << std::string(200, 'x') << "DICM" << std::string(3, '\xff');
    // Reset, as the marker from above would otherwise pass the check for null and then be deleted.
    file = nullptr;
    EXPECT_NE(DC_Normal, loadDicomFile(junk.c_str(), file));
    EXPECT_NE(nullptr, file);
    delete file;
}

TEST(GLYXStoredPrintObject, PuttingElements)
{
    struct Case
    {
        const char* name;
        DcmTagId tag;
        const char* value;
        DcmCondition expected;
        std::string after; // "<none>" when nothing is inserted
    };
    // A null value still inserts an element, but an empty one. A value beginning with "=" is
    // looked up as a UID name, which suits UIDs written in code. A tag whose VR does not take a
    // string, such as US or SQ, is refused and leaves nothing in the item.
    const Case cases[] = {
        {"code string", DCM_PhotometricInterpretation, "MONOCHROME2", DC_Normal, "MONOCHROME2"},
        {"replaces", DCM_PatientID, "NEW", DC_Normal, "NEW"},
        {"null value", DCM_PatientsName, nullptr, DC_Normal, ""},
        {"UID by name", DCM_SOPClassUID, "=BasicFilmBoxSOPClass", DC_Normal, "1.2.840.10008.5.1.1.2"},
        {"aspect ratio", DCM_PixelAspectRatio, "10000\\12500", DC_Normal, "10000\\12500"},
        {"US tag", DCM_Rows, "512", DC_IllegalCall, "<none>"},
        {"sequence tag", DCM_ReferencedImageSequence, "x", DC_IllegalCall, "<none>"},
    };
    for (const Case& c : cases) {
        DcmItem item;
        // Gives the "replaces" case an old value to overwrite; the other cases use different tags.
        putString(item, DCM_PatientID, "OLD");
        EXPECT_EQ(c.expected, putStringElement(&item, c.tag, c.value)) << c.name;
        EXPECT_EQ(c.after, textOf(item, c.tag)) << c.name;
    }
    // Both helpers answer a null item with a condition instead of using it.
    EXPECT_EQ(DC_IllegalCall, putStringElement(nullptr, DCM_PatientID, "x"));
    EXPECT_EQ(DC_IllegalCall, putUint16Element(nullptr, DCM_Rows, 1));

    DcmItem item;
    // Put twice: the second value replaces the first, so the count stays 1 and the element reads
    // 256, not 512.
    ASSERT_EQ(DC_Normal, putUint16Element(&item, DCM_Rows, 512));
    ASSERT_EQ(DC_Normal, putUint16Element(&item, DCM_Rows, 256));
    ASSERT_EQ(1u, item.getElementCount());
    // With braces this is a vector holding the single value 256; parentheses would make 256 zeros.
    EXPECT_EQ(std::vector<Uint16>{256}, wordsOf(*elementOf(item, DCM_Rows)));
}
