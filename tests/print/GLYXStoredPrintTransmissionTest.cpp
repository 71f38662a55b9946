// The parts of the stored print transmission that need no printer: what is
// taken from a film box N-CREATE response, the pixel aspect ratio, the
// presentation LUT reference, and the refusals of requests out of order.
// The exchanges themselves are tested end to end against a print SCP
// (tests/e2e/SpoolrunPrintTest.cpp).

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"
#include "print/GLYXPrintMessageHandler.h"
#include "print/GLYXStoredPrintObject.h"
#include "tests/print/GLYXPrintTestSupport.h"

namespace {

using printtest::addItem;
using printtest::putString;

// One of the generator's Stored Print objects; the valid one has two image
// boxes, one annotation and two presentation LUTs.
std::unique_ptr<GLYXStoredPrintObject> loadedObject(std::ostream& log, const std::string& name = "valid")
{
    // Returns null on failure, so each caller checks the pointer before using it. The
    // constructor's 2000 and 10 give way to the values of the file.
    std::unique_ptr<GLYXStoredPrintObject> object(new GLYXStoredPrintObject(2000, 10));
    // Set before loading so that the boxes and LUTs created by the load get it too. The object
    // keeps a pointer to the stream, so the tests declare their stream before the object, and it
    // is destroyed after it.
    object->setLogStream(&log);
    DcmFileFormat* file = nullptr;
    if (loadDicomFile(printtest::storedPrintFile(name).c_str(), file) != DC_Normal || file == nullptr)
        return nullptr;
    // The file object goes when the function returns; the print object is used without it from
    // then on.
    std::unique_ptr<DcmFileFormat> owned(file);
    if (object->loadFromDataset(*owned->getDataset()) != DC_Normal)
        return nullptr;
    return object;
}

// Appends one reference, so the order of the calls is the order in which the printer lists its
// boxes. A null sopClass leaves the class out altogether, which differs from an empty one.
void addReference(DcmItem& response, const DcmTagId& sequence, const char* sopClass, const std::string& uid)
{
    DcmItem& item = addItem(response, sequence);
    if (sopClass != nullptr)
        putString(item, DCM_ReferencedSOPClassUID, sopClass);
    // As the response read from the printer holds it: no UID name look-up.
    DcmUniqueIdentifier* instance = new DcmUniqueIdentifier(DcmTag(DCM_ReferencedSOPInstanceUID), 0);
    // A failed ASSERT leaves only this helper, not the test that called it. putStringAsItStands is
    // what keeps a value like "=VerificationSOPClass" from being replaced by the UID of that name.
    ASSERT_EQ(DC_Normal, instance->putStringAsItStands(uid.c_str()));
    ASSERT_EQ(DC_Normal, item.insert(instance, true));
}

// "1." and 62 digits make 64 characters, the longest UID DICOM allows; the next one is a character
// too long.
const std::string uid64 = "1." + std::string(62, '2');
const std::string uid65 = "1." + std::string(63, '2');

} // namespace

// Covers how far a response is taken before it is refused. The number of image boxes is checked
// first, then the image references are taken one after the other, then those of the annotations.
TEST(GLYXStoredPrintTransmission, FilmBoxResponsesGiveTheBoxesTheirInstances)
{
    REQUIRE_PYDICOM();
    struct Reference
    {
        const char* sopClass;
        std::string uid;
    };
    struct Case
    {
        const char* what;
        // Tells whether the response holds the image box sequence at all, which is kept apart from
        // how many references it has.
        bool withImageSequence;
        std::vector<Reference> images;
        std::vector<Reference> annotations;
        DcmCondition result;
        std::vector<std::string> imageUIDs;   // the boxes' UIDs afterwards
        std::string annotationUID;           // the annotation box's UID afterwards
        // The whole text of the log, so an empty string means that nothing may be written.
        std::string logged;
    };
    const char* ib = GLYX_UID_ImageBox;
    const char* ab = GLYX_UID_AnnotationBox;
    // The UIDs the two image boxes carry in the file. They are expected wherever a box has not
    // been given a printer's instance.
    const std::string original1 = "1.2.826.0.1.3680043.2.1143.17.20.1";
    const std::string original2 = "1.2.826.0.1.3680043.2.1143.17.20.2";
    // A refusal midway does not undo what was taken: with another class in the second reference,
    // the first box already holds 1.9.1 while the second keeps its UID from the file. If the first
    // reference is wrong or there are too few of them, both boxes keep theirs. Errors among the
    // annotations come after both image boxes have been set. Surplus references are no error.
    const Case cases[] = {
        {"one instance per box", true, {{ib, "1.9.1"}, {ib, "1.9.2"}}, {{ab, "1.9.5"}}, DC_Normal,
         {"1.9.1", "1.9.2"}, "1.9.5", ""},
        {"more references than boxes: the rest ignored", true, {{ib, "1.9.1"}, {ib, "1.9.2"}, {ib, "1.9.3"}},
         {{ab, "1.9.5"}, {ab, "1.9.6"}}, DC_Normal, {"1.9.1", "1.9.2"}, "1.9.5", ""},
        {"no image box sequence", false, {}, {}, DC_TagNotFound, {original1, original2}, "", ""},
        // A film that failed takes no annotation box either.
        {"no image box sequence, annotation boxes", false, {}, {{ab, "1.9.5"}}, DC_IllegalCall,
         {original1, original2}, "", ""},
        {"fewer image boxes than the film has", true, {{ib, "1.9.1"}}, {{ab, "1.9.5"}}, DC_IllegalCall,
         {original1, original2}, "", "spooler: printer created 1 image box(es) for a film of 2\n"},
        {"another SOP class", true, {{ib, "1.9.1"}, {ab, "1.9.2"}}, {}, DC_IllegalCall, {"1.9.1", original2}, "",
         ""},
        {"a reference without class", true, {{nullptr, "1.9.1"}, {ib, "1.9.2"}}, {}, DC_IllegalCall,
         {original1, original2}, "", ""},
        {"an empty instance UID", true, {{ib, ""}, {ib, "1.9.2"}}, {}, DC_IllegalCall, {original1, original2}, "",
         ""},
        {"an instance UID of 64 characters fits", true, {{ib, uid64}, {ib, "1.9.2"}}, {{ab, uid64}}, DC_Normal,
         {uid64, "1.9.2"}, uid64, ""},
        {"an image box UID of 65 characters", true, {{ib, "1.9.1"}, {ib, uid65}}, {}, DC_IllegalCall,
         {"1.9.1", original2}, "", ""},
        {"an annotation box UID of 65 characters", true, {{ib, "1.9.1"}, {ib, "1.9.2"}}, {{ab, uid65}},
         DC_IllegalCall, {"1.9.1", "1.9.2"}, "", ""},
        {"annotation boxes of another class", true, {{ib, "1.9.1"}, {ib, "1.9.2"}}, {{ib, "1.9.5"}}, DC_IllegalCall,
         {"1.9.1", "1.9.2"}, "", ""},
        {"no annotation boxes: none is set", true, {{ib, "1.9.1"}, {ib, "1.9.2"}}, {}, DC_Normal,
         {"1.9.1", "1.9.2"}, "", ""},
        // A printer's instance is kept as it came, even where it reads like
        // a UID name: looked up, it would become another UID or none.
        {"instances beginning with \"=\" are no names", true, {{ib, "=VerificationSOPClass"}, {ib, "=.2.9"}},
         {{ab, "=NoSuchName"}}, DC_Normal, {"=VerificationSOPClass", "=.2.9"}, "=NoSuchName", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the object, which writes to it until destroyed. A new pair for each case
        // keeps UIDs and messages from carrying over.
        std::ostringstream log;
        std::unique_ptr<GLYXStoredPrintObject> object = loadedObject(log);
        ASSERT_NE(nullptr, object);
        DcmDataset response;
        if (c.withImageSequence) {
            // Makes the sequence by itself, so that its presence follows from the flag and not
            // from the list of references.
            printtest::sequenceOf(response, DCM_ReferencedImageBoxSequence);
            for (const Reference& r : c.images)
                addReference(response, DCM_ReferencedImageBoxSequence, r.sopClass, r.uid);
        }
        for (const Reference& r : c.annotations)
            addReference(response, DCM_ReferencedBasicAnnotationBoxSequence, r.sopClass, r.uid);

        // Needs no association, as the response is handed over as a plain data set.
        EXPECT_EQ(c.result, object->takeFilmBoxResponse(response));
        for (Uint32 i = 0; i < c.imageUIDs.size(); ++i)
            EXPECT_EQ(c.imageUIDs[i], printtest::text(object->getImageBoxes().sopInstanceUID(i))) << i;
        const char* annotation = object->getAnnotationBoxes().sopInstanceUID(0);
        // Null and empty both count as no instance. The annotation box of the valid file has a UID
        // of its own after loading, so an empty result also shows that taking a response drops it,
        // even when the response is refused.
        EXPECT_EQ(c.annotationUID, annotation == nullptr ? "" : annotation);
        EXPECT_EQ(c.logged, log.str());
    }
}

// The printer lists its boxes in position order: each box of the film
// takes the instance of its own position, not of its place in the file.
TEST(GLYXStoredPrintTransmission, BoxesTakeTheInstancesOfTheirPositions)
{
    REQUIRE_PYDICOM();
    struct Case
    {
        const char* what;
        const char* film;
        // The references are numbered by position, so the last part of a UID tells which one a box
        // took.
        Uint32 imageReferences;       // named 1.9.1, 1.9.2, ...
        Uint32 annotationReferences;  // named 1.9.11, 1.9.12, ...
        DcmCondition result;
        std::vector<std::string> imageUIDs;
        std::string annotationUID;
        std::string logged;
    };
    // The last number is the position of the box. The expected lists follow the file, where the
    // boxes stand in the order 2, 4, 1.
    const std::string b2 = "1.2.826.0.1.3680043.2.1143.17.20.2";
    const std::string b4 = "1.2.826.0.1.3680043.2.1143.17.20.4";
    const std::string b1 = "1.2.826.0.1.3680043.2.1143.17.20.1";
    // With four references the box first in the file, at position 2, takes 1.9.2, the next 1.9.4
    // and the last 1.9.1. The number needed is the highest position, not the count of boxes: three
    // boxes up to position 4 need four references, and the boxes at 1 and 5 need five. If there
    // are fewer, no image box is changed. An annotation without a counterpart is no failure and is
    // left without an instance.
    const Case cases[] = {
        {"positions 2, 4 and 1 of a 2,2 film, annotation at 2", "positions_2_4_1", 4, 2, DC_Normal,
         {"1.9.2", "1.9.4", "1.9.1"}, "1.9.12", ""},
        {"no printer's box for position 4", "positions_2_4_1", 3, 2, DC_IllegalCall, {b2, b4, b1}, "",
         "spooler: printer created 3 image box(es) for a film of 4\n"},
        {"no printer's annotation box for position 2: skipped later", "positions_2_4_1", 4, 1, DC_Normal,
         {"1.9.2", "1.9.4", "1.9.1"}, "", ""},
        {"position 5 of a film of four", "positions_1_5", 4, 0, DC_IllegalCall,
         {b1, "1.2.826.0.1.3680043.2.1143.17.20.5"}, "", "spooler: printer created 4 image box(es) for a film of 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream log;
        std::unique_ptr<GLYXStoredPrintObject> object = loadedObject(log, c.film);
        ASSERT_NE(nullptr, object);
        DcmDataset response;
        // Counts from 1 because positions do: reference k belongs to position k.
        for (Uint32 k = 1; k <= c.imageReferences; ++k)
            addReference(response, DCM_ReferencedImageBoxSequence, GLYX_UID_ImageBox, "1.9." + std::to_string(k));
        // Offset by 10 to keep annotation instances apart from image instances: the annotation at
        // position 2 gets 1.9.12.
        for (Uint32 k = 1; k <= c.annotationReferences; ++k)
            addReference(response, DCM_ReferencedBasicAnnotationBoxSequence, GLYX_UID_AnnotationBox,
                         "1.9." + std::to_string(10 + k));

        EXPECT_EQ(c.result, object->takeFilmBoxResponse(response));
        // Fatal, since the loop below takes the expected and the loaded boxes by the same index.
        ASSERT_EQ(c.imageUIDs.size(), object->getNumberOfImages());
        for (Uint32 i = 0; i < c.imageUIDs.size(); ++i)
            EXPECT_EQ(c.imageUIDs[i], printtest::text(object->getImageBoxes().sopInstanceUID(i))) << i;
        const char* annotation = object->getAnnotationBoxes().sopInstanceUID(0);
        EXPECT_EQ(c.annotationUID, annotation == nullptr ? "" : annotation);
        EXPECT_EQ(c.logged, log.str());
    }
}

TEST(GLYXStoredPrintTransmission, PixelAspectRatioStaysWithinItsField)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double width;
        double height;
        const char* value;  // null: square, no ratio
    };
    // The cases around 214748.3647 lie on the upper limit and one below it, so the second must
    // come through unclamped. At the lower end 1.0 by 20000.0 would be 0.5 and is raised to 1. NaN
    // is not greater than 0 and so stands for 1.0, which makes nan by 1.0 square. Two infinite
    // sides are equal and give no ratio either.
    const Case cases[] = {
        {0.1, 0.2, "10000\\5000"},
        {0.2, 0.1, "10000\\20000"},
        {0.3, 0.3, nullptr},
        {1.0, 3.0, "10000\\3333"},
        {0.0, 1.0, nullptr},  // not greater than 0 stands for 1.0
        {-2.0, 1.0, nullptr},
        {2.0, 0.0, "10000\\20000"},
        {nan, 1.0, nullptr},
        {1e30, 1e-30, "10000\\2147483647"},
        {1e-30, 1e30, "10000\\1"},
        {inf, 1.0, "10000\\2147483647"},
        {1.0, inf, "10000\\1"},
        {inf, inf, nullptr},
        {214748.3647, 1.0, "10000\\2147483647"},
        {214748.3646, 1.0, "10000\\2147483646"},
        {1.0, 20000.0, "10000\\1"},
    };
    for (const Case& c : cases) {
        // New for each case, so a value from the previous one cannot be mistaken for this result.
        FndString value;
        const bool written = GLYXStoredPrintObject::pixelAspectRatio(c.width, c.height, value);
        EXPECT_EQ(c.value != nullptr, written) << c.width << " x " << c.height;
        // For a square pixel only the return value counts; the string is not examined.
        if (c.value != nullptr) {
            EXPECT_STREQ(c.value, value.c_str()) << c.width << " x " << c.height;
        }
    }
}

TEST(GLYXStoredPrintTransmission, PresentationLUTReferenceFollowsTheLUTCreated)
{
    REQUIRE_PYDICOM();
    std::ostringstream log;
    std::unique_ptr<GLYXStoredPrintObject> object = loadedObject(log);
    ASSERT_NE(nullptr, object);
    DcmDataset dataset;
    // Works on the loaded object alone, without a printer or a film session.
    ASSERT_EQ(DC_Normal, object->addPresentationLUTReference(dataset));
    // 2150 and 12 come from the file's film box, not from the 2000 and 10 the object was made
    // with. They are written whether or not a LUT is referenced.
    EXPECT_EQ(std::vector<Uint16>{2150}, printtest::wordsOf(*printtest::elementOf(dataset, DCM_Illumination)));
    EXPECT_EQ(std::vector<Uint16>{12},
              printtest::wordsOf(*printtest::elementOf(dataset, DCM_ReflectedAmbientLight)));
    // The film box of this file does name a LUT, but a reference is only of use once that LUT
    // exists on the printer, so the sequence stays out.
    EXPECT_EQ(nullptr, glyxFindSequence(dataset, DCM_ReferencedPresentationLUTSequence))
        << "no LUT on the printer yet";
}

// Runs in one fixed order on one object, because the later checks depend on the log and the flags
// left by the earlier calls.
TEST(GLYXStoredPrintTransmission, RequestsWithoutPrinterOrOutOfOrderAreRefused)
{
    REQUIRE_PYDICOM();
    std::ostringstream log;
    std::unique_ptr<GLYXStoredPrintObject> object = loadedObject(log);
    ASSERT_NE(nullptr, object);
    GLYXPrintMessageHandler handler;  // never associated
    DcmDataset session;
    // Each request refuses by its condition. None of these refusals writes to the log, as the
    // comparison of the whole text further down shows.
    EXPECT_EQ(DC_IllegalCall, object->nGetPrinter(handler));
    EXPECT_EQ(DC_IllegalCall, object->nCreateFilmSession(handler, session, false));
    EXPECT_EQ(DC_IllegalCall, object->nCreateFilmBox(handler, false)) << "no film session";
    EXPECT_EQ(DC_IllegalCall, object->nActionPrint(handler)) << "no film box";
    // Having nothing to delete counts as success, so the call can also end a job that never got as
    // far as a film session.
    EXPECT_EQ(DC_Normal, object->nDeletePrintObjects(handler)) << "nothing to delete";
    // The object has two image boxes, so index 5 is out of range.
    EXPECT_EQ(DC_IllegalCall, object->nSetImageBox(handler, 5, nullptr)) << "no such box";
    // Without the Presentation LUT SOP class the LUT is rendered here.
    EXPECT_EQ(DC_Normal, object->nCreatePresentationLUT(handler, true, true, false));
    // Loading this file leaves 12 bit transmission on, so the request has switched it off. It
    // still returns DC_Normal: a printer without this SOP class does not stop the job.
    EXPECT_FALSE(object->getTransmit12Bit());
    EXPECT_FALSE(object->getPrinterAppliesLUT());
    EXPECT_EQ("spooler: warning: printer does not support Presentation LUT SOP Class,\n"
              "  presentation LUT related print job settings will be ignored.\n",
              log.str());
    // Emptied so that the next comparison sees the annotation's message alone.
    log.str("");
    // An annotation the printer cannot take is passed over with a warning and reported as success,
    // so the film is still printed.
    EXPECT_EQ(DC_Normal, object->nSetAnnotationBox(handler, 0));
    EXPECT_EQ("Warning: printer does not support Annotation Box, ignoring annotation.\n", log.str());
}

// A LIN OD LUT takes effect only where the printer applies it; one that
// the printer does not apply is rendered as IDENTITY, said once per film.
TEST(GLYXStoredPrintTransmission, LinODLUTNobodyAppliesIsWarnedOncePerFilm)
{
    REQUIRE_PYDICOM();
    // Declared before the object, and read again after each step, since the test is about how
    // often one message appears.
    std::ostringstream log;
    // The film box's LUT is LIN OD; the first box has a table of its own.
    std::unique_ptr<GLYXStoredPrintObject> object = loadedObject(log, "lin_od");
    ASSERT_NE(nullptr, object);
    GLYXPrintMessageHandler handler;  // never associated: no Presentation LUT SOP class
    // The UID ending in 10 is that of the film box's LUT, the one used by an image box without a
    // reference of its own.
    const std::string warning = "Warning: LIN OD presentation LUT '1.2.826.0.1.3680043.2.1143.17.10' is applied "
                                "neither by the printer nor here, printing without it.\n";
    // Counts how often the warning stands in the log at the time of the call, as it captures the
    // stream by reference. Other messages in the log do not disturb the count.
    auto warnings = [&]() {
        size_t n = 0;
        for (size_t at = log.str().find(warning); at != std::string::npos; at = log.str().find(warning, at + 1))
            ++n;
        return n;
    };
    // The results of these calls are ignored: no printer is associated and only the log matters.
    // Box 0 uses its own table, so the LIN OD LUT does not concern it and the count stays 0.
    object->nSetImageBox(handler, 0, nullptr);
    EXPECT_EQ(0u, warnings()) << log.str();
    // Box 1 falls back on the film box's LUT and brings the warning. The second call for the same
    // film must stay silent, hence 1 and not 2.
    object->nSetImageBox(handler, 1, nullptr);
    object->nSetImageBox(handler, 1, nullptr);
    EXPECT_EQ(1u, warnings()) << log.str();
    // The next film says it again.
    object->nCreatePresentationLUT(handler, true, false, true);
    // Creating the presentation LUT is what starts the next film here: it lets the warning through
    // again, and the count goes from 1 to 2.
    object->nSetImageBox(handler, 1, nullptr);
    EXPECT_EQ(2u, warnings()) << log.str();
}
