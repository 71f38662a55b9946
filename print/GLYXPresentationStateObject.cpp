/*
 * Holds the elements, lists and limits of a presentation state, together with an attachment: two
 * helper objects and a data set, possibly inside a file. The constructor gives every element its
 * tag, and getAttribute() finds elements by that tag, while memberList() reaches the lists by
 * number. Attached data has a shorter life than the rest: releaseAttachment() drops it and empties
 * the members that go with it, and the destructor relies on the same method.
 */
#include "print/GLYXPresentationStateObject.h"

#include <cstring>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmTag.h"
#include "datamodel/DcmTagConstants.h"

GLYXPresentationStateItem::~GLYXPresentationStateItem() {}

GLYXPresentationStateList::~GLYXPresentationStateList()
{
    // The links hold plain pointers, so the elements have to be deleted here, while the links
    // still exist.
    clear();
}

void GLYXPresentationStateList::clear()
{
    iterator it = begin();
    while (it != end()) {
        // The element goes before its link, because erase() ends the link through which it is
        // reached; erase() then gives the next position, as the old iterator is no longer usable.
        delete *it;
        it = erase(it);
    }
}

// Elements start with their tag and no value, so getAttribute() can find them before anything is
// read. The attachment's pointers must start as null, since the destructor deletes through them
// even if nothing was ever attached. The size limits are stored as given, without checking that a
// minimum lies below its maximum. The display function array is kept as a pointer, not copied, and
// has to stay valid as long as this object uses it.
GLYXPresentationStateObject::GLYXPresentationStateObject(DiDisplayFunctionBase** displayFunctions,
                                                         Uint32 minPrintWidth, Uint32 minPrintHeight,
                                                         Uint32 maxPrintWidth, Uint32 maxPrintHeight,
                                                         Uint32 maxPreviewWidth, Uint32 maxPreviewHeight)
    : patientsName(DcmTag(DCM_PatientsName), 0), patientID(DcmTag(DCM_PatientID), 0),
      patientsBirthDate(DcmTag(DCM_PatientsBirthDate), 0), patientsSex(DcmTag(DCM_PatientsSex), 0),
      studyInstanceUID(DcmTag(DCM_StudyInstanceUID), 0), studyDate(DcmTag(DCM_StudyDate), 0),
      studyTime(DcmTag(DCM_StudyTime), 0),
      referringPhysiciansName(DcmTag(DCM_ReferringPhysiciansName), 0), studyID(DcmTag(DCM_StudyID), 0),
      accessionNumber(DcmTag(DCM_AccessionNumber), 0), seriesInstanceUID(DcmTag(DCM_SeriesInstanceUID), 0),
      seriesNumber(DcmTag(DCM_SeriesNumber), 0), manufacturer(DcmTag(DCM_Manufacturer), 0), list1(),
      presentationLut(), instanceNumber(DcmTag(DCM_InstanceNumber), 0),
      presentationLabel(DcmTag(DCM_PresentationLabel), 0),
      presentationDescription(DcmTag(DCM_PresentationDescription), 0),
      presentationCreationDate(DcmTag(DCM_PresentationCreationDate), 0),
      presentationCreationTime(DcmTag(DCM_PresentationCreationTime), 0),
      presentationCreatorsName(DcmTag(DCM_PresentationCreatorsName), 0), list2(),
      sopInstanceUID(DcmTag(DCM_SOPInstanceUID), 0), instanceState(1),
      specificCharacterSet(DcmTag(DCM_SpecificCharacterSet), 0),
      instanceCreationDate(DcmTag(DCM_InstanceCreationDate), 0),
      instanceCreationTime(DcmTag(DCM_InstanceCreationTime), 0),
      instanceCreatorUID(DcmTag(DCM_InstanceCreatorUID), 0), shutterState{0, 0, 0, 0},
      shutterShape(DcmTag(DCM_ShutterShape), 0),
      shutterLeftVerticalEdge(DcmTag(DCM_ShutterLeftVerticalEdge), 0),
      shutterRightVerticalEdge(DcmTag(DCM_ShutterRightVerticalEdge), 0),
      shutterUpperHorizontalEdge(DcmTag(DCM_ShutterUpperHorizontalEdge), 0),
      shutterLowerHorizontalEdge(DcmTag(DCM_ShutterLowerHorizontalEdge), 0),
      centerOfCircularShutter(DcmTag(DCM_CenterOfCircularShutter), 0),
      radiusOfCircularShutter(DcmTag(DCM_RadiusOfCircularShutter), 0),
      verticesOfThePolygonalShutter(DcmTag(DCM_VerticesOfThePolygonalShutter), 0),
      shutterPresentationValue(DcmTag(DCM_ShutterPresentationValue), 0),
      shutterOverlayGroup(DcmTag(DCM_ShutterOverlayGroup), 0), list3(), list4(), list5(),
      imageRotation(DcmTag(DCM_ImageRotation), 0), imageHorizontalFlip(DcmTag(DCM_ImageHorizontalFlip), 0),
      list6(), spatialState{0, 0}, modalityLUTDescriptor(DcmTag(DCM_LUTDescriptor), 0),
      modalityLUTExplanation(DcmTag(DCM_LUTExplanation), 0), modalityLUTType(DcmTag(DCM_ModalityLUTType), 0),
      modalityLUTData(DcmTag(DCM_LUTData), 0), rescaleIntercept(DcmTag(DCM_RescaleIntercept), 0),
      rescaleSlope(DcmTag(DCM_RescaleSlope), 0), rescaleType(DcmTag(DCM_RescaleType), 0), list7(),
      attached(), list8(), list9(), list10(), modality(DcmTag(DCM_Modality), 0), imageState{0, 0, 0},
      displayFunction(displayFunctions), minimumPrintWidth(minPrintWidth), minimumPrintHeight(minPrintHeight),
      maximumPrintWidth(maxPrintWidth), maximumPrintHeight(maxPrintHeight), maximumPreviewWidth(maxPreviewWidth),
      maximumPreviewHeight(maxPreviewHeight)
{
}

GLYXPresentationStateObject::~GLYXPresentationStateObject()
{
    // The members go in reverse order after this; the display functions
    // belong to the print context, which deletes them after this object.
    releaseAttachment();
}

// Can be called on its own to drop the second object and keep the rest of the attachment. The
// pointer is set to null so that a later releaseAttachment() does not delete it again.
void GLYXPresentationStateObject::releaseSecondAttachedObject()
{
    delete attached.secondObject;
    attached.secondObject = nullptr;
}

// Returns the object to a state with nothing attached; calling it twice is harmless, because the
// pointers and the ownership flag are reset. Both helper objects go before the data set, which
// therefore still exists while their destructors run.
void GLYXPresentationStateObject::releaseAttachment()
{
    delete attached.firstObject;
    attached.firstObject = nullptr;
    releaseSecondAttachedObject();
    // Without ownership the data set and file are left to whoever holds them, and only the
    // pointers are forgotten below.
    if (attached.ownsDataset != 0) {
        // A file owns its data set: deleting it deletes both.
        if (attached.file != nullptr)
            delete attached.file;
        else
            delete attached.dataset;
    }
    attached.dataset = nullptr;
    attached.file = nullptr;
    // These three lists and the modality are emptied with the attachment; lists 1 to 7 and the
    // other elements keep their content.
    list8.clear();
    list9.clear();
    list10.clear();
    modality.clear();
    imageState[0] = 0;
    std::memset(attached.settings, 0, sizeof attached.settings);
    // Reset after the ownership test above: clearing the flag earlier would leave an owned data
    // set undeleted.
    attached.ownsDataset = 0;
    std::memset(attached.moreSettings, 0, sizeof attached.moreSettings);
}

// Numbers count from 1: 1 gives list1 at index 0 and 10 gives list10 at index 9, while 0 and 11
// give null. The order of the array is what ties number to list. The list returned still belongs
// to this object.
GLYXPresentationStateList* GLYXPresentationStateObject::memberList(int number)
{
    GLYXPresentationStateList* const lists[] = {&list1, &list2, &list3, &list4, &list5,
                                                &list6, &list7, &list8, &list9, &list10};
    if (number < 1 || number > 10)
        return nullptr;
    return lists[number - 1];
}

// Null means that the tag is not covered; an attribute without a value still comes back as an
// empty element. The pointer leads to a member, so callers may change the element but must not
// delete it. A new element member has to be added to the array to be found. The general LUT tags,
// such as DCM_LUTDescriptor, lead to the modality LUT; presentationLut is not searched.
DcmElement* GLYXPresentationStateObject::getAttribute(const DcmTagId& tag)
{
    DcmElement* const attributes[] = {
        &patientsName, &patientID, &patientsBirthDate, &patientsSex, &studyInstanceUID, &studyDate,
        &studyTime, &referringPhysiciansName, &studyID, &accessionNumber, &seriesInstanceUID,
        &seriesNumber, &manufacturer, &instanceNumber, &presentationLabel, &presentationDescription,
        &presentationCreationDate, &presentationCreationTime, &presentationCreatorsName, &sopInstanceUID,
        &specificCharacterSet, &instanceCreationDate, &instanceCreationTime, &instanceCreatorUID,
        &shutterShape, &shutterLeftVerticalEdge, &shutterRightVerticalEdge, &shutterUpperHorizontalEdge,
        &shutterLowerHorizontalEdge, &centerOfCircularShutter, &radiusOfCircularShutter,
        &verticesOfThePolygonalShutter, &shutterPresentationValue, &shutterOverlayGroup, &imageRotation,
        &imageHorizontalFlip, &modalityLUTDescriptor, &modalityLUTExplanation, &modalityLUTType,
        &modalityLUTData, &rescaleIntercept, &rescaleSlope, &rescaleType, &modality,
    };
    // The search compares each element's own tag, so the order of the array does not matter as
    // long as no two members share a tag.
    for (DcmElement* attribute : attributes)
        if (attribute->getTag().getTagId() == tag)
            return attribute;
    return nullptr;
}
