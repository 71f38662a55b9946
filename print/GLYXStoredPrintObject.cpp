/*
 * Reads a DICOM Stored Print dataset into member attributes and lists of image boxes, annotation
 * boxes and presentation LUTs, and accepts or refuses it. A load clears the old state, then goes
 * through identification, presentation LUTs, film box, image and annotation boxes, required values
 * and finally the capabilities list, each stage running only if the ones before it succeeded. The
 * presentation LUTs must come before the film box and the image boxes, which are resolved against
 * them. The stages add their explanations to the shared reason, while the returned condition gives
 * just the kind of failure. A refused load leaves whatever was read up to then in the members.
 */
#include "print/GLYXStoredPrintObject.h"

#include <cstring>
#include <iostream>

#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"
#include "datamodel/DcmUid.h"
#include "print/GLYXDatasetAccess.h"

namespace {

const char* const StoredPrintStorageUID = "1.2.840.10008.5.1.1.27";

// What a capability item of a Stored Print object may name.
enum CapabilityKind
{
    // The first three kinds must each occur at least once in the capabilities list, because
    // printing needs a film box, an image box and a class of stored images to fill it.
    Capability_FilmBox,
    Capability_ImageBox,
    Capability_ImageStorage,
    // Allowed in the list but not required, so its absence goes unreported.
    Capability_Accepted,
    // One item of this kind is enough to refuse the whole object.
    Capability_Refused
};

// Sorts a SOP class UID by exact comparison, so a UID with a further component does not match its
// parent. The fixed print classes are tested first and the image storage table last; whatever
// matches neither, an empty UID from an item without a class included, ends up refused.
CapabilityKind classifyCapability(const FndString& uid)
{
    if (uid == "1.2.840.10008.5.1.1.2") // Basic Film Box
        return Capability_FilmBox;
    if (uid == "1.2.840.10008.5.1.1.4") // Basic Grayscale Image Box
        return Capability_ImageBox;
    if (uid == "1.2.840.10008.5.1.1.16" || // Printer
        uid == "1.2.840.10008.5.1.1.1" ||  // Basic Film Session
        uid == "1.2.840.10008.5.1.1.23" || // Presentation LUT
        uid == "1.2.840.10008.5.1.1.15")   // Basic Annotation Box
        return Capability_Accepted;
    if (GLYXStoredPrintObject::isImageSOPClass(uid))
        return Capability_ImageStorage;
    return Capability_Refused;
}

} // namespace

// Binds each element to its DICOM tag with no value yet. The tags matter beyond reading:
// getAttribute finds a member by comparing them. The log stream starts as std::cerr, so there is
// one to write to before setLogStream is called.
GLYXStoredPrintObject::GLYXStoredPrintObject(Uint16 illuminationDefault, Uint16 reflectionDefault)
    : patientsName(DcmTag(DCM_PatientsName), 0), patientID(DcmTag(DCM_PatientID), 0),
      patientsBirthDate(DcmTag(DCM_PatientsBirthDate), 0), patientsSex(DcmTag(DCM_PatientsSex), 0),
      studyInstanceUID(DcmTag(DCM_StudyInstanceUID), 0), studyDate(DcmTag(DCM_StudyDate), 0),
      studyTime(DcmTag(DCM_StudyTime), 0),
      referringPhysiciansName(DcmTag(DCM_ReferringPhysiciansName), 0),
      studyID(DcmTag(DCM_StudyID), 0), accessionNumber(DcmTag(DCM_AccessionNumber), 0),
      seriesInstanceUID(DcmTag(DCM_SeriesInstanceUID), 0),
      seriesNumber(DcmTag(DCM_SeriesNumber), 0), manufacturer(DcmTag(DCM_Manufacturer), 0),
      instanceNumber(DcmTag(DCM_InstanceNumber), 0),
      imageDisplayFormat(DcmTag(DCM_ImageDisplayFormat), 0),
      annotationDisplayFormatID(DcmTag(DCM_AnnotationDisplayFormatID), 0),
      filmOrientation(DcmTag(DCM_FilmOrientation), 0), filmSizeID(DcmTag(DCM_FilmSizeID), 0),
      magnificationType(DcmTag(DCM_MagnificationType), 0),
      smoothingType(DcmTag(DCM_SmoothingType), 0), borderDensity(DcmTag(DCM_BorderDensity), 0),
      emptyImageDensity(DcmTag(DCM_EmptyImageDensity), 0), minDensity(DcmTag(DCM_MinDensity), 0),
      maxDensity(DcmTag(DCM_MaxDensity), 0), trim(DcmTag(DCM_Trim), 0),
      configurationInformation(DcmTag(DCM_ConfigurationInformation), 0),
      illumination(DcmTag(DCM_Illumination), 0),
      reflectedAmbientLight(DcmTag(DCM_ReflectedAmbientLight), 0),
      requestedResolutionID(DcmTag(DCM_RequestedResolutionID), 0),
      filmBoxPresentationLUTReference(DcmTag(DCM_ReferencedSOPInstanceUID), 0),
      sopInstanceUID(DcmTag(DCM_SOPInstanceUID), 0),
      specificCharacterSet(DcmTag(DCM_SpecificCharacterSet), 0),
      instanceCreationDate(DcmTag(DCM_InstanceCreationDate), 0),
      instanceCreationTime(DcmTag(DCM_InstanceCreationTime), 0), transmit12Bit(true),
      printerAppliesLUT(false), linODWarned(false), logStream(&std::cerr)
{
    illumination.putUint16(illuminationDefault, 0);
    reflectedAmbientLight.putUint16(reflectionDefault, 0);
}

GLYXStoredPrintObject::~GLYXStoredPrintObject()
{
}

// The single list of attribute members, shared by clear and getAttribute. A new attribute member
// has to be entered here as well as in the constructor; otherwise its value would survive from one
// load into the next and getAttribute would not find it.
template <class F>
void GLYXStoredPrintObject::forEachAttribute(F f)
{
    DcmElement* const attributes[] = {
        &patientsName, &patientID, &patientsBirthDate, &patientsSex, &studyInstanceUID,
        &studyDate, &studyTime, &referringPhysiciansName, &studyID, &accessionNumber,
        &seriesInstanceUID, &seriesNumber, &manufacturer, &instanceNumber, &imageDisplayFormat,
        &annotationDisplayFormatID, &filmOrientation, &filmSizeID, &magnificationType,
        &smoothingType, &borderDensity, &emptyImageDensity, &minDensity, &maxDensity, &trim,
        &configurationInformation, &illumination, &reflectedAmbientLight, &requestedResolutionID,
        &filmBoxPresentationLUTReference, &sopInstanceUID, &specificCharacterSet,
        &instanceCreationDate, &instanceCreationTime,
    };
    for (DcmElement* attribute : attributes)
        f(*attribute);
}

// Returns the object to an empty state before a load, the reason and the warning flag included.
// The log stream is kept, since it belongs to the object's setup and not to the loaded data.
void GLYXStoredPrintObject::clear()
{
    reason.clear();
    linODWarned = false;
    forEachAttribute([](DcmElement& attribute) { attribute.clear(); });
    imageBoxes.clear();
    annotationBoxes.clear();
    presentationLUTs.clear();
    filmSessionInstanceUID.erase(0, FndString::npos);
    filmBoxInstanceUID.erase(0, FndString::npos);
    presentationLUTInstanceUID.erase(0, FndString::npos);
    transmit12Bit = true;
    printerAppliesLUT = false;
}

// Returns a pointer to the member itself, not a copy, or null when no attribute has the tag. The
// object keeps ownership, and the next clear or load changes the value behind the pointer.
DcmElement* GLYXStoredPrintObject::getAttribute(const DcmTagId& tag)
{
    DcmElement* found = nullptr;
    forEachAttribute([&](DcmElement& attribute) {
        // forEachAttribute cannot be stopped early, so the null test is what keeps the first
        // match.
        if (found == nullptr && attribute.getTag().getTagId() == tag)
            found = &attribute;
    });
    return found;
}

bool GLYXStoredPrintObject::isImageSOPClass(const FndString& uid)
{
    for (Uint32 i = 0; i < imageStorageSOPClassUIDCount; ++i)
        if (uid == imageStorageSOPClassUIDs[i])
            return true;
    return false;
}

void GLYXStoredPrintObject::setLogStream(std::ostream* stream)
{
    // Null is ignored and the earlier stream stays in use, which keeps logStream from ever
    // becoming null.
    if (stream == nullptr)
        return;
    logStream = stream;
    imageBoxes.setLogStream(stream);
    presentationLUTs.setLogStream(stream);
}

// Returns DC_Normal only when all stages pass. DC_IllegalCall here stands for a wrong or absent
// SOP class or modality, DC_TagNotFound for missing required content; the lists and the film box
// reference pass on their own conditions.
DcmCondition GLYXStoredPrintObject::loadFromDataset(DcmItem& dataset)
{
    DcmCondition result = DC_Normal;
    clear();

    DcmUniqueIdentifier sopClassUID(DcmTag(DCM_SOPClassUID), 0);
    glyxReadAttribute(dataset, sopClassUID);
    // A wrong class does not end the load at once: the modality is still checked and the top-level
    // attributes are still read, so both problems can be reported together and the patient and
    // study data are filled in.
    if (!(glyxFirstValue(sopClassUID) == StoredPrintStorageUID)) {
        result = DC_IllegalCall;
        if (glyxHasValue(sopClassUID))
            reason.note(GLYXLoadReason::attributeName(DCM_SOPClassUID) + " is " +
                        glyxQuoted(glyxFirstValue(sopClassUID)) + ", not Stored Print Storage " +
                        StoredPrintStorageUID);
        else
            reason.noteAttribute(dataset, sopClassUID, 1);
    }

    // The modality is only tested for having a value; the value itself is neither compared nor
    // kept.
    DcmCodeString modality(DcmTag(DCM_Modality), 0);
    glyxReadAttribute(dataset, modality);
    if (!glyxHasValue(modality)) {
        result = DC_IllegalCall;
        reason.noteAttribute(dataset, modality, 0);
    }

    // Absent attributes are not an error at this point. The three instance UIDs among them are
    // checked further down, and the others may stay empty.
    glyxReadAttribute(dataset, patientsName);
    glyxReadAttribute(dataset, patientID);
    glyxReadAttribute(dataset, patientsBirthDate);
    glyxReadAttribute(dataset, patientsSex);
    glyxReadAttribute(dataset, studyInstanceUID);
    glyxReadAttribute(dataset, studyDate);
    glyxReadAttribute(dataset, studyTime);
    glyxReadAttribute(dataset, referringPhysiciansName);
    glyxReadAttribute(dataset, studyID);
    glyxReadAttribute(dataset, accessionNumber);
    glyxReadAttribute(dataset, seriesInstanceUID);
    glyxReadAttribute(dataset, seriesNumber);
    glyxReadAttribute(dataset, manufacturer);
    glyxReadAttribute(dataset, instanceNumber);
    glyxReadAttribute(dataset, sopInstanceUID);
    glyxReadAttribute(dataset, specificCharacterSet);
    glyxReadAttribute(dataset, instanceCreationDate);
    glyxReadAttribute(dataset, instanceCreationTime);
    if (result != DC_Normal)
        return result;

    result = presentationLUTs.loadFromDataset(dataset);
    reason.note(presentationLUTs.loadReason().text());
    if (result != DC_Normal)
        return result;

    result = readFilmBox(dataset);
    if (result != DC_Normal)
        return result;

    // Image and annotation boxes are both loaded before either result is acted on, so that the
    // reason covers both. If both fail, the image boxes' condition is the one returned.
    result = imageBoxes.loadFromDataset(dataset, presentationLUTs);
    reason.note(imageBoxes.loadReason().text());
    const DcmCondition annotationResult = annotationBoxes.loadFromDataset(dataset);
    reason.note(annotationBoxes.loadReason().text());
    if (result == DC_Normal)
        result = annotationResult;
    if (result != DC_Normal)
        return result;

    // The film box's display format comes from its item; without one the
    // item is what is missing.
    DcmSequenceOfItems* filmBoxSequence = glyxFindSequence(dataset, DCM_FilmBoxContentSequence);
    // Goes through all four values without stopping at the first gap, so a dataset lacking both
    // the study and the series instance UID gets a reason for each.
    for (DcmElement* required : {static_cast<DcmElement*>(&studyInstanceUID),
                                 static_cast<DcmElement*>(&seriesInstanceUID),
                                 static_cast<DcmElement*>(&sopInstanceUID),
                                 static_cast<DcmElement*>(&imageDisplayFormat)}) {
        if (glyxHasSingleValue(*required))
            continue;
        result = DC_TagNotFound;
        if (required != &imageDisplayFormat) {
            reason.noteAttribute(dataset, *required, 1);
        } else if (filmBoxSequence == nullptr) {
            reason.noteMissingSequence(dataset, DCM_FilmBoxContentSequence);
        } else {
            GLYXLoadReason inner;
            // Item 0 can be used here because readFilmBox has already ended the load for a
            // sequence that gave it no single item.
            inner.noteAttribute(*filmBoxSequence->getItem(0), imageDisplayFormat, 1);
            reason.note(GLYXLoadReason::itemPlace(DCM_FilmBoxContentSequence, 1), inner);
        }
    }
    // An absent sequence and one without items both leave the image boxes empty; the reason tells
    // them apart.
    if (result == DC_Normal && imageBoxes.empty()) {
        result = DC_TagNotFound;
        if (glyxFindSequence(dataset, DCM_ImageBoxContentSequence) == nullptr)
            reason.noteMissingSequence(dataset, DCM_ImageBoxContentSequence);
        else
            reason.note(GLYXLoadReason::attributeName(DCM_ImageBoxContentSequence) + " holds no items");
    }
    if (result != DC_Normal)
        return result;

    return checkCapabilities(dataset);
}

// Fills the film box attributes from the one item of the film box sequence. More or fewer items
// are refused with the count in the reason.
DcmCondition GLYXStoredPrintObject::readFilmBox(DcmItem& dataset)
{
    DcmSequenceOfItems* filmBoxSequence = glyxFindSequence(dataset, DCM_FilmBoxContentSequence);
    // Absence passes here on purpose of the later check: the display format then stays empty, and
    // loadFromDataset reports the sequence as missing.
    if (filmBoxSequence == nullptr)
        return DC_Normal;
    DcmItem* filmBox = glyxSingleItem(*filmBoxSequence);
    if (filmBox == nullptr) {
        reason.noteItemCount(DCM_FilmBoxContentSequence, filmBoxSequence->getItemCount());
        return DC_TagNotFound;
    }
    glyxReadAttribute(*filmBox, imageDisplayFormat);
    glyxReadAttribute(*filmBox, annotationDisplayFormatID);
    glyxReadAttribute(*filmBox, filmOrientation);
    glyxReadAttribute(*filmBox, filmSizeID);
    glyxReadAttribute(*filmBox, magnificationType);
    glyxReadAttribute(*filmBox, smoothingType);
    glyxReadAttribute(*filmBox, borderDensity);
    glyxReadAttribute(*filmBox, emptyImageDensity);
    glyxReadAttribute(*filmBox, minDensity);
    glyxReadAttribute(*filmBox, maxDensity);
    glyxReadAttribute(*filmBox, trim);
    glyxReadAttribute(*filmBox, configurationInformation);
    glyxReadAttribute(*filmBox, illumination);
    glyxReadAttribute(*filmBox, reflectedAmbientLight);
    glyxReadAttribute(*filmBox, requestedResolutionID);

    // The film box's presentation LUT is referenced at the top level of the
    // Stored Print object, not inside the film box item.
    return presentationLUTs.readReference(dataset, filmBoxPresentationLUTReference, reason);
}

// Checks that the listed SOP classes are all known and that the required ones are present. A list
// of film box, image box and one image storage class passes; the same list with an added Printer
// class passes too, but with an unknown class it gives DC_IllegalCall.
DcmCondition GLYXStoredPrintObject::checkCapabilities(DcmItem& dataset)
{
    DcmSequenceOfItems* capabilities =
        glyxFindSequence(dataset, DCM_PrintManagementCapabilitiesSequence);
    if (capabilities == nullptr) {
        reason.noteMissingSequence(dataset, DCM_PrintManagementCapabilitiesSequence);
        return DC_TagNotFound;
    }

    DcmCondition result = DC_Normal;
    bool filmBoxSeen = false;
    bool imageBoxSeen = false;
    bool imageStorageSeen = false;
    const Uint32 count = capabilities->getItemCount();
    for (Uint32 i = 0; i < count; ++i) {
        DcmItem* item = capabilities->getItem(i);
        DcmUniqueIdentifier classUID(DcmTag(DCM_ReferencedSOPClassUID), 0);
        // For a null item the UID stays empty, which leads to the refused case below.
        if (item != nullptr)
            glyxReadAttribute(*item, classUID);
        const FndString uid = glyxFirstValue(classUID);
        switch (classifyCapability(uid)) {
        case Capability_FilmBox: filmBoxSeen = true; break;
        case Capability_ImageBox: imageBoxSeen = true; break;
        case Capability_ImageStorage: imageStorageSeen = true; break;
        case Capability_Accepted: break;
        case Capability_Refused: {
            // The loop goes on after a refusal, so each refused item gets its own entry in the
            // reason.
            result = DC_IllegalCall;
            GLYXLoadReason inner;
            if (item != nullptr && uid.length() == 0)
                inner.noteAttribute(*item, classUID, 1);
            else
                inner.note(GLYXLoadReason::attributeName(DCM_ReferencedSOPClassUID) + " " + glyxQuoted(uid) +
                           " is not a SOP class this spooler prints with");
            // Items are counted from one in the reason: index 0 is reported as item 1.
            reason.note(GLYXLoadReason::itemPlace(DCM_PrintManagementCapabilitiesSequence, i + 1), inner);
            break;
        }
        }
    }
    // Refused items are returned before completeness is looked at, so the reason then says nothing
    // about missing classes.
    if (result != DC_Normal)
        return result;
    const std::string capabilitiesName = GLYXLoadReason::attributeName(DCM_PrintManagementCapabilitiesSequence);
    // Only the first gap is named: a list without film box and without image storage class reports
    // just the film box.
    if (!filmBoxSeen)
        reason.note(capabilitiesName + " lists no Basic Film Box SOP class (1.2.840.10008.5.1.1.2)");
    else if (!imageBoxSeen)
        reason.note(capabilitiesName + " lists no Basic Grayscale Image Box SOP class (1.2.840.10008.5.1.1.4)");
    else if (!imageStorageSeen)
        reason.note(capabilitiesName + " lists no image storage SOP class");
    return filmBoxSeen && imageBoxSeen && imageStorageSeen ? DC_Normal : DC_IllegalCall;
}
