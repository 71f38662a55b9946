#ifndef PRINT_GLYXPRESENTATIONSTATEOBJECT_H
#define PRINT_GLYXPRESENTATIONSTATEOBJECT_H

#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmStringElement.h"
#include "foundation/FndList.h"
#include "foundation/FndTypes.h"
#include "print/GLYXPresentationLUT.h"

class DcmDataset;
class DcmFileFormat;
class DiDisplayFunctionBase;

// An entry of one of the presentation state's member lists (or an object
// attached to it): whatever the operations that fill a presentation state
// put there, deleted through this base.
class GLYXPresentationStateItem
{
public:
    virtual ~GLYXPresentationStateItem();
};

// One member list of the presentation state: it owns its entries.
class GLYXPresentationStateList : public FndList<GLYXPresentationStateItem*>
{
public:
    GLYXPresentationStateList() {}
    ~GLYXPresentationStateList() override;

    // Deletes every entry and its link, from the first to the last.
    void clear();

private:
    GLYXPresentationStateList(const GLYXPresentationStateList&);
    GLYXPresentationStateList& operator=(const GLYXPresentationStateList&);
};

// What a presentation state may have attached: the data set (or the file
// that holds it) of the image it presents and two objects of its own, with
// the plain settings that go with them.  All of it is null and 0 until
// something attaches an image, and again after the release.
struct GLYXPresentationAttachment
{
    DcmDataset* dataset;
    // When both are set, the file owns the data set.
    DcmFileFormat* file;
    GLYXPresentationStateItem* firstObject;
    GLYXPresentationStateItem* secondObject;
    Sint32 settings[11];
    // Non-zero when the presentation state owns the data set or the file.
    Sint32 ownsDataset;
    Sint32 moreSettings[5];
};

// The print library's grayscale presentation state: patient, study, series
// and equipment attributes, the presentation's label, description and
// creation, SOP common attributes, display shutters, spatial
// transformation, modality LUT and rescale, a presentation LUT, member
// lists, an attachment, the display functions of the monitor and the print
// and preview resolution limits.  The print context makes one at start-up;
// the spooler never fills it, so everything keeps its construction value
// and the release finds nothing to delete.
class GLYXPresentationStateObject
{
public:
    // displayFunctions points at the print context's pair of display
    // functions (the standard grayscale one, then the CIELAB one; either may
    // be null); they stay the print context's.  The limits are in pixels,
    // 0 when not configured.
    GLYXPresentationStateObject(DiDisplayFunctionBase** displayFunctions, Uint32 minPrintWidth,
                                Uint32 minPrintHeight, Uint32 maxPrintWidth, Uint32 maxPrintHeight,
                                Uint32 maxPreviewWidth, Uint32 maxPreviewHeight);
    // Releases the attachment; the display functions are left alone.
    virtual ~GLYXPresentationStateObject();

    // Deletes the attached objects and, when it is owned, the attached file
    // (or else data set); empties the attachment's lists and Modality and
    // zeroes its settings.
    void releaseAttachment();
    // Deletes the second attached object, when there is one.
    void releaseSecondAttachedObject();

    GLYXPresentationAttachment& attachment() { return attached; }
    GLYXPresentationLUTObject& presentationLUT() { return presentationLut; }
    DiDisplayFunctionBase** displayFunctions() const { return displayFunction; }
    // The member lists, 1 to 10 (null for another number).
    GLYXPresentationStateList* memberList(int number);
    // The attribute element of the presentation state with that tag, or
    // null.
    DcmElement* getAttribute(const DcmTagId& tag);

    Uint32 getMinPrintWidth() const { return minimumPrintWidth; }
    Uint32 getMinPrintHeight() const { return minimumPrintHeight; }
    Uint32 getMaxPrintWidth() const { return maximumPrintWidth; }
    Uint32 getMaxPrintHeight() const { return maximumPrintHeight; }
    Uint32 getMaxPreviewWidth() const { return maximumPreviewWidth; }
    Uint32 getMaxPreviewHeight() const { return maximumPreviewHeight; }

    // The plain settings beside the elements; their construction values
    // (1 for the first, 0 for every other) stand for a state nothing has
    // filled.
    Sint32 instanceSetting() const { return instanceState; }
    const Sint32* shutterSettings() const { return shutterState; }
    const Sint32* spatialSettings() const { return spatialState; }
    const Sint32* imageSettings() const { return imageState; }

private:
    GLYXPresentationStateObject(const GLYXPresentationStateObject&);
    GLYXPresentationStateObject& operator=(const GLYXPresentationStateObject&);

    DcmPersonName patientsName;
    DcmLongString patientID;
    DcmDate patientsBirthDate;
    DcmCodeString patientsSex;
    DcmUniqueIdentifier studyInstanceUID;
    DcmDate studyDate;
    DcmTime studyTime;
    DcmPersonName referringPhysiciansName;
    DcmShortString studyID;
    DcmShortString accessionNumber;
    DcmUniqueIdentifier seriesInstanceUID;
    DcmIntegerString seriesNumber;
    DcmLongString manufacturer;
    GLYXPresentationStateList list1;
    GLYXPresentationLUTObject presentationLut;
    DcmIntegerString instanceNumber;
    DcmCodeString presentationLabel;
    DcmLongString presentationDescription;
    DcmDate presentationCreationDate;
    DcmTime presentationCreationTime;
    DcmPersonName presentationCreatorsName;
    GLYXPresentationStateList list2;
    DcmUniqueIdentifier sopInstanceUID;
    Sint32 instanceState;
    DcmCodeString specificCharacterSet;
    DcmDate instanceCreationDate;
    DcmTime instanceCreationTime;
    DcmUniqueIdentifier instanceCreatorUID;
    Sint32 shutterState[4];
    DcmCodeString shutterShape;
    DcmIntegerString shutterLeftVerticalEdge;
    DcmIntegerString shutterRightVerticalEdge;
    DcmIntegerString shutterUpperHorizontalEdge;
    DcmIntegerString shutterLowerHorizontalEdge;
    DcmIntegerString centerOfCircularShutter;
    DcmIntegerString radiusOfCircularShutter;
    DcmIntegerString verticesOfThePolygonalShutter;
    DcmUnsignedShort shutterPresentationValue;
    DcmUnsignedShort shutterOverlayGroup;
    GLYXPresentationStateList list3;
    GLYXPresentationStateList list4;
    GLYXPresentationStateList list5;
    DcmUnsignedShort imageRotation;
    DcmCodeString imageHorizontalFlip;
    GLYXPresentationStateList list6;
    Sint32 spatialState[2];
    DcmUnsignedShort modalityLUTDescriptor;
    DcmLongString modalityLUTExplanation;
    DcmLongString modalityLUTType;
    DcmUnsignedShort modalityLUTData;
    DcmDecimalString rescaleIntercept;
    DcmDecimalString rescaleSlope;
    DcmLongString rescaleType;
    GLYXPresentationStateList list7;
    GLYXPresentationAttachment attached;
    GLYXPresentationStateList list8;
    GLYXPresentationStateList list9;
    GLYXPresentationStateList list10;
    DcmCodeString modality;
    Sint32 imageState[3];
    DiDisplayFunctionBase** displayFunction;
    Uint32 minimumPrintWidth;
    Uint32 minimumPrintHeight;
    Uint32 maximumPrintWidth;
    Uint32 maximumPrintHeight;
    Uint32 maximumPreviewWidth;
    Uint32 maximumPreviewHeight;
};

#endif
