/*
 * Checks what a presentation state object holds when new and, above all, what it deletes and what
 * it leaves to others. The counted types add to a counter in their destructor, so a test can
 * attach them, call a release or destroy the state, and compare the number of deletions. The
 * attachment groups a file, a data set, two further objects, an ownership flag and settings, which
 * are released together along with member lists 8 to 10. The remaining lists live until the state
 * itself is destroyed.
 */
#include <gtest/gtest.h>

#include <memory>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiCielabDisplayFunction.h"
#include "imaging/DiGsdfDisplayFunction.h"
#include "print/GLYXPresentationStateObject.h"

namespace {

// Counts its deletions, so that a test sees what the release deleted.
struct CountedItem : GLYXPresentationStateItem
{
    // Keeps a reference to the caller's counter, so the counter must outlive the item. The tests
    // therefore declare their counters before the state that will delete the items.
    explicit CountedItem(int& deletions) : count(deletions) {}
    ~CountedItem() override { ++count; }
    int& count;
};

// Has a counter of its own in the tests, apart from that of the file, so that deleting the wrong
// one of the two cannot go unnoticed.
struct CountedDataset : DcmDataset
{
    explicit CountedDataset(int& deletions) : count(deletions) {}
    ~CountedDataset() override { ++count; }
    int& count;
};

struct CountedFile : DcmFileFormat
{
    explicit CountedFile(int& deletions) : count(deletions) {}
    ~CountedFile() override { ++count; }
    int& count;
};

// Every pointer, flag and setting of the attachment is null or 0.
void expectEmpty(const GLYXPresentationAttachment& a)
{
    EXPECT_EQ(nullptr, a.dataset);
    EXPECT_EQ(nullptr, a.file);
    EXPECT_EQ(nullptr, a.firstObject);
    EXPECT_EQ(nullptr, a.secondObject);
    EXPECT_EQ(0, a.ownsDataset);
    for (Sint32 v : a.settings)
        EXPECT_EQ(0, v);
    for (Sint32 v : a.moreSettings)
        EXPECT_EQ(0, v);
}

// The caller owns the returned object. The limits 1 to 6 are fillers for tests that do not look at
// them, and by default there are no display functions.
GLYXPresentationStateObject* newState(DiDisplayFunctionBase** functions = nullptr)
{
    return new GLYXPresentationStateObject(functions, 1, 2, 3, 4, 5, 6);
}

} // namespace

TEST(GLYXPresentationStateObject, StartsEmptyWithEveryAttributeOfItsVR)
{
    struct Case
    {
        DcmTagId tag;
        DcmVRCode vr;
    };
    const Case cases[] = {
        {DCM_PatientsName, EVR_PN}, {DCM_PatientID, EVR_LO}, {DCM_PatientsBirthDate, EVR_DA},
        {DCM_PatientsSex, EVR_CS}, {DCM_StudyInstanceUID, EVR_UI}, {DCM_StudyDate, EVR_DA},
        {DCM_StudyTime, EVR_TM}, {DCM_ReferringPhysiciansName, EVR_PN}, {DCM_StudyID, EVR_SH},
        {DCM_AccessionNumber, EVR_SH}, {DCM_SeriesInstanceUID, EVR_UI}, {DCM_SeriesNumber, EVR_IS},
        {DCM_Manufacturer, EVR_LO}, {DCM_InstanceNumber, EVR_IS}, {DCM_PresentationLabel, EVR_CS},
        {DCM_PresentationDescription, EVR_LO}, {DCM_PresentationCreationDate, EVR_DA},
        {DCM_PresentationCreationTime, EVR_TM}, {DCM_PresentationCreatorsName, EVR_PN},
        {DCM_SOPInstanceUID, EVR_UI}, {DCM_SpecificCharacterSet, EVR_CS}, {DCM_InstanceCreationDate, EVR_DA},
        {DCM_InstanceCreationTime, EVR_TM}, {DCM_InstanceCreatorUID, EVR_UI}, {DCM_ShutterShape, EVR_CS},
        {DCM_ShutterLeftVerticalEdge, EVR_IS}, {DCM_ShutterRightVerticalEdge, EVR_IS},
        {DCM_ShutterUpperHorizontalEdge, EVR_IS}, {DCM_ShutterLowerHorizontalEdge, EVR_IS},
        {DCM_CenterOfCircularShutter, EVR_IS}, {DCM_RadiusOfCircularShutter, EVR_IS},
        {DCM_VerticesOfThePolygonalShutter, EVR_IS}, {DCM_ShutterPresentationValue, EVR_US},
        {DCM_ShutterOverlayGroup, EVR_US}, {DCM_ImageRotation, EVR_US}, {DCM_ImageHorizontalFlip, EVR_CS},
        {DCM_LUTDescriptor, EVR_US}, {DCM_LUTExplanation, EVR_LO}, {DCM_ModalityLUTType, EVR_LO},
        {DCM_LUTData, EVR_US}, {DCM_RescaleIntercept, EVR_DS}, {DCM_RescaleSlope, EVR_DS},
        {DCM_RescaleType, EVR_LO}, {DCM_Modality, EVR_CS},
    };
    std::unique_ptr<GLYXPresentationStateObject> state(newState());
    for (const Case& c : cases) {
        DcmElement* element = state->getAttribute(c.tag);
        // An assertion and not an expectation, since the lines below dereference the element. The
        // attributes exist from the start and are merely empty, so a null pointer means an unknown
        // tag, as for PixelData below.
        ASSERT_NE(nullptr, element) << DcmTag(c.tag).getTagName();
        EXPECT_EQ(c.vr, element->ident()) << DcmTag(c.tag).getTagName();
        EXPECT_EQ(0u, element->getLength()) << DcmTag(c.tag).getTagName();
    }
    EXPECT_EQ(nullptr, state->getAttribute(DCM_PixelData));

    EXPECT_EQ(LUTShape_identity, state->presentationLUT().getShape());
    // Lists are numbered from 1 to 10. The numbers just outside, 0 and 11, give null and not a
    // neighbouring list.
    for (int n = 1; n <= 10; ++n) {
        ASSERT_NE(nullptr, state->memberList(n));
        EXPECT_TRUE(state->memberList(n)->empty()) << n;
    }
    EXPECT_EQ(nullptr, state->memberList(0));
    EXPECT_EQ(nullptr, state->memberList(11));

    // The one setting checked here that starts at 1; the shutter, spatial and image settings below
    // start at 0.
    EXPECT_EQ(1, state->instanceSetting());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, state->shutterSettings()[i]);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(0, state->spatialSettings()[i]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, state->imageSettings()[i]);

    expectEmpty(state->attachment());
}

TEST(GLYXPresentationStateObject, KeepsTheLimitsAndLeavesTheDisplayFunctionsToTheirOwner)
{
    // Functions of files that do not exist: invalid, but objects all the
    // same, deleted here after the presentation state (ASan reports a
    // second deletion).
    DiDisplayFunctionBase* functions[2] = {new DiGsdfDisplayFunction("/nonexistent/display"),
                                           new DiCielabDisplayFunction("/nonexistent/display")};
    {
        // The inner block destroys the state while both functions still exist. They are used and
        // deleted after it, which would fail if the state had deleted them.
        std::unique_ptr<GLYXPresentationStateObject> state(
            new GLYXPresentationStateObject(functions, 640, 480, 4096, 5120, 300, 200));
        // Compares the address of the array itself: the state hands back the caller's array and
        // not a copy, so the array has to live as long as it is used through the state.
        EXPECT_EQ(functions, state->displayFunctions());
        // Six different limits, so that a swapped pair of constructor arguments shows up in one of
        // these getters.
        EXPECT_EQ(640u, state->getMinPrintWidth());
        EXPECT_EQ(480u, state->getMinPrintHeight());
        EXPECT_EQ(4096u, state->getMaxPrintWidth());
        EXPECT_EQ(5120u, state->getMaxPrintHeight());
        EXPECT_EQ(300u, state->getMaxPreviewWidth());
        EXPECT_EQ(200u, state->getMaxPreviewHeight());
    }
    EXPECT_FALSE(functions[0]->isValid());
    delete functions[0];
    delete functions[1];

    std::unique_ptr<GLYXPresentationStateObject> none(newState());
    EXPECT_EQ(nullptr, none->displayFunctions());
}

TEST(GLYXPresentationStateObject, ReleaseDeletesWhatIsAttachedAndOwned)
{
    struct Case
    {
        const char* name;
        bool withFile;
        bool withDataset;
        bool owned;
        int fileDeletions;
        int datasetDeletions;
    };
    // With both a file and a data set attached and owned, only the file is deleted, because a file
    // deletes the data set it holds and a second deletion would follow. The data set is deleted
    // directly only when it stands alone. The ownership flag covers both of them.
    const Case cases[] = {
        {"owned file holding the data set", true, true, true, 1, 0},
        {"owned data set alone", false, true, true, 0, 1},
        {"file not owned", true, true, false, 0, 0},
        {"data set not owned", false, true, false, 0, 0},
        {"nothing attached", false, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int itemDeletions = 0;
        int fileDeletions = 0;
        int datasetDeletions = 0;
        std::unique_ptr<CountedFile> file(c.withFile ? new CountedFile(fileDeletions) : nullptr);
        std::unique_ptr<CountedDataset> dataset(c.withDataset ? new CountedDataset(datasetDeletions) : nullptr);

        std::unique_ptr<GLYXPresentationStateObject> state(newState());
        GLYXPresentationAttachment& a = state->attachment();
        a.firstObject = new CountedItem(itemDeletions);
        a.secondObject = new CountedItem(itemDeletions);
        // The test and the attachment now hold the same pointers. Which of them deletes is settled
        // after the release, depending on the ownership flag.
        a.file = file.get();
        a.dataset = dataset.get();
        a.ownsDataset = c.owned ? 1 : 0;
        for (Sint32& v : a.settings)
            v = 7;
        for (Sint32& v : a.moreSettings)
            v = 9;
        // Lists 8, 9 and 10 are emptied with the attachment; list 1 is filled as a contrast and
        // must keep its entry.
        for (int n : {1, 8, 9, 10})
            state->memberList(n)->push_back(new CountedItem(itemDeletions));
        // Gives the attribute a value, so that its length of 0 after the release proves it was
        // cleared and not just empty from the start.
        ASSERT_EQ(DC_Normal, state->getAttribute(DCM_Modality)->putString("CR"));

        state->releaseAttachment();

        // The same 5 in every row, also where the ownership flag is 0: the flag does not protect
        // the two objects or the list entries.
        EXPECT_EQ(2 + 3, itemDeletions) << "both objects and the entries of lists 8, 9 and 10";
        EXPECT_EQ(c.fileDeletions, fileDeletions);
        EXPECT_EQ(c.datasetDeletions, datasetDeletions);
        // In the first row only the file's pointer is given up. The data set was a separate object
        // that the release left alone, so its own pointer still has to delete it.
        if (c.owned) {
            // Deleted by the release: the test's own pointers must not
            // delete them again.
            if (file)
                file.release();
            else if (dataset)
                dataset.release();
        }
        expectEmpty(a);
        EXPECT_EQ(1u, state->memberList(1)->size()) << "list 1 is not part of the attachment";
        for (int n : {8, 9, 10})
            EXPECT_TRUE(state->memberList(n)->empty()) << n;
        EXPECT_EQ(0u, state->getAttribute(DCM_Modality)->getLength());

        // A second release finds nothing left.
        state->releaseAttachment();
        // Still 5, and the file and data set counts checked at the end stay as they were: the
        // release sets its pointers to null, which makes it harmless to repeat.
        EXPECT_EQ(5, itemDeletions);
        state.reset();
        EXPECT_EQ(6, itemDeletions) << "the destructor deletes list 1's entry";
        EXPECT_EQ(c.fileDeletions, fileDeletions);
        EXPECT_EQ(c.datasetDeletions, datasetDeletions);
    }
}

TEST(GLYXPresentationStateObject, DestructorReleasesTheAttachmentAndEveryList)
{
    int itemDeletions = 0;
    int datasetDeletions = 0;
    {
        std::unique_ptr<GLYXPresentationStateObject> state(newState());
        state->attachment().firstObject = new CountedItem(itemDeletions);
        state->attachment().dataset = new CountedDataset(datasetDeletions);
        state->attachment().ownsDataset = 1;
        // Two entries in each list, so a destructor that deleted just the first entry, or skipped
        // a list, would miss the total.
        for (int n = 1; n <= 10; ++n) {
            state->memberList(n)->push_back(new CountedItem(itemDeletions));
            state->memberList(n)->push_back(new CountedItem(itemDeletions));
        }
        state->releaseSecondAttachedObject();  // nothing there: no effect
        state->attachment().secondObject = new CountedItem(itemDeletions);
        // Deletes the second object alone and sets its pointer to null, so the destructor does not
        // delete it again. The first object stays attached.
        state->releaseSecondAttachedObject();
        EXPECT_EQ(1, itemDeletions);
        EXPECT_EQ(nullptr, state->attachment().secondObject);
        EXPECT_NE(nullptr, state->attachment().firstObject);
    }
    // One second object released early, one first object and 10 lists of 2 entries deleted by the
    // destructor: 22 in all.
    EXPECT_EQ(1 + 1 + 20, itemDeletions);
    // No file is attached and the ownership flag is set, so the destructor deletes the data set
    // directly, as releaseAttachment does.
    EXPECT_EQ(1, datasetDeletions);
}
