/*
 * Turns the items of an Image Box Content Sequence into boxes holding typed elements, and answers
 * later requests from those elements. Loading a box first takes over what the item offers and then
 * checks the required members, so the N-SET and UID methods rely on a load that succeeded. The
 * list makes the boxes, refuses two at one position and passes indexed calls on to the box. UIDs
 * fetched from a box point into its elements, so they end with the box or with a change of that
 * element.
 */
#include "print/GLYXImageBox.h"

#include <cstdint>
#include <cstring>
#include <iostream>

#include "datamodel/DcmTagConstants.h"
#include "print/GLYXDatasetAccess.h"
#include "print/GLYXPresentationLUT.h"

// The tag given here is also the search key, as glyxReadAttribute looks up member.getTag(). Two
// members share the Referenced SOP Instance UID tag and stay apart because they are read from
// different items, the image's and the presentation LUT's.
GLYXImageBox::GLYXImageBox()
    : sopInstanceUIDElement(DcmTag(DCM_SOPInstanceUID), 0),
      imageBoxPosition(DcmTag(DCM_ImageBoxPosition), 0), polarity(DcmTag(DCM_Polarity), 0),
      magnificationType(DcmTag(DCM_MagnificationType), 0),
      configurationInformation(DcmTag(DCM_ConfigurationInformation), 0),
      smoothingType(DcmTag(DCM_SmoothingType), 0),
      requestedImageSize(DcmTag(DCM_RequestedImageSize), 0),
      requestedDecimateCropBehavior(DcmTag(DCM_RequestedDecimateCropBehavior), 0),
      retrieveAETitle(DcmTag(DCM_RetrieveAETitle), 0),
      referencedSOPClassUID(DcmTag(DCM_ReferencedSOPClassUID), 0),
      referencedSOPInstanceUID(DcmTag(DCM_ReferencedSOPInstanceUID), 0),
      studyInstanceUID(DcmTag(DCM_StudyInstanceUID), 0),
      seriesInstanceUID(DcmTag(DCM_SeriesInstanceUID), 0),
      referencedFrameNumber(DcmTag(DCM_ReferencedFrameNumber), 0),
      patientID(DcmTag(DCM_PatientID), 0),
      referencedPresentationLUTInstanceUID(DcmTag(DCM_ReferencedSOPInstanceUID), 0),
      logStream(&std::cerr)
{
}

GLYXImageBox::~GLYXImageBox()
{
}

bool GLYXImageBox::referencedFrame(Uint32& frame)
{
    // Set before the checks, so a false result leaves 0 too. The text "3" gives 2, "+12" gives 11,
    // and "-1" fails at its sign in the digit loop.
    frame = 0;
    if (!glyxHasValue(referencedFrameNumber))
        return true;
    // An Integer String: optional sign and digits, blanks trimmed.
    const FndString text = glyxFirstValue(referencedFrameNumber);
    const char* digits = text.c_str();
    if (*digits == '+')
        ++digits;
    if (*digits == '\0')
        return false;
    std::uint64_t number = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        number = number * 10 + static_cast<std::uint64_t>(*p - '0');
        // Tested after each digit, so number is at most 4294967295 before the next multiplication
        // and 64 bits cannot overflow, however long the text. 4294967295 passes, 4294967296 is
        // refused.
        if (number > 0xFFFFFFFFull)
            return false;
    }
    // Subtracting 1 from 0 would wrap and give frame 4294967295.
    if (number == 0)
        return false;
    frame = static_cast<Uint32>(number - 1);
    return true;
}

DcmCondition GLYXImageBox::loadFromDataset(DcmItem& item, GLYXPresentationLUTList& presentationLUTs)
{
    reason.clear();
    // The results of these reads are ignored: an absent optional attribute is no error, and the
    // required ones are checked by value further down.
    glyxReadAttribute(item, sopInstanceUIDElement);
    glyxReadAttribute(item, imageBoxPosition);
    glyxReadAttribute(item, polarity);
    glyxReadAttribute(item, magnificationType);
    glyxReadAttribute(item, configurationInformation);
    glyxReadAttribute(item, smoothingType);
    glyxReadAttribute(item, requestedImageSize);
    glyxReadAttribute(item, requestedDecimateCropBehavior);

    DcmSequenceOfItems* imageSequence = glyxFindSequence(item, DCM_ReferencedImageSequence);
    DcmItem* image = nullptr;
    // A sequence that is present must hold exactly one item; 0 or 2 items end the load at once.
    // Without the sequence image stays null, which requireReferenced reports as the missing
    // sequence.
    if (imageSequence != nullptr) {
        image = glyxSingleItem(*imageSequence);
        if (image == nullptr) {
            reason.noteItemCount(DCM_ReferencedImageSequence, imageSequence->getItemCount());
            return DC_TagNotFound;
        }
        glyxReadAttribute(*image, retrieveAETitle);
        glyxReadAttribute(*image, referencedSOPClassUID);
        glyxReadAttribute(*image, referencedSOPInstanceUID);
        glyxReadAttribute(*image, studyInstanceUID);
        glyxReadAttribute(*image, seriesInstanceUID);
        glyxReadAttribute(*image, referencedFrameNumber);
        glyxReadAttribute(*image, patientID);
    }

    // This runs before the required attributes are checked, so a bad LUT reference decides the
    // condition and the reason even when a UID is missing too.
    const DcmCondition lutResult =
        presentationLUTs.readReference(item, referencedPresentationLUTInstanceUID, reason);
    if (lutResult != DC_Normal)
        return lutResult;

    // Image overlay boxes cannot be printed here.
    if (glyxFindSequence(item, DCM_ReferencedImageOverlayBoxSequence) != nullptr) {
        reason.note(GLYXLoadReason::attributeName(DCM_ReferencedImageOverlayBoxSequence) +
                    " is given, but image overlay boxes are not supported");
        return DC_IllegalCall;
    }

    // From here on a broken rule no longer ends the load: the remaining checks still run, and one
    // failure is enough for DC_TagNotFound. The order of the calls decides which reason comes
    // first.
    DcmCondition result = DC_Normal;
    // A required attribute of the box item itself, and one of the item of
    // its Referenced Image Sequence (reported as that sequence missing
    // when there is none).
    auto require = [&](DcmElement& member, bool single) {
        if (single ? glyxHasSingleValue(member) : glyxHasValue(member))
            return;
        result = DC_TagNotFound;
        reason.noteAttribute(item, member, single ? 1 : 0);
    };
    auto requireReferenced = [&](DcmElement& member, bool single) {
        if (single ? glyxHasSingleValue(member) : glyxHasValue(member))
            return;
        result = DC_TagNotFound;
        if (image == nullptr) {
            reason.noteMissingSequence(item, DCM_ReferencedImageSequence);
            return;
        }
        GLYXLoadReason inner;
        inner.noteAttribute(*image, member, single ? 1 : 0);
        reason.note(GLYXLoadReason::attributeName(DCM_ReferencedImageSequence), inner);
    };
    require(sopInstanceUIDElement, true);
    require(imageBoxPosition, true);
    // Several retrieve titles are accepted, so a value of two titles passes, while each UID below
    // must have exactly one value.
    requireReferenced(retrieveAETitle, false);
    requireReferenced(referencedSOPClassUID, true);
    requireReferenced(referencedSOPInstanceUID, true);
    requireReferenced(studyInstanceUID, true);
    requireReferenced(seriesInstanceUID, true);
    // Only the referenced image's item gives a frame number.
    if (referencedFrameNumber.getVM() > 1 && image != nullptr) {
        // A missing frame number is allowed, but two values are refused, since referencedFrame
        // reads the first one alone. The test for image guards the dereference below.
        result = DC_TagNotFound;
        GLYXLoadReason inner;
        inner.noteAttribute(*image, referencedFrameNumber, 1);
        reason.note(GLYXLoadReason::attributeName(DCM_ReferencedImageSequence), inner);
    }
    return result;
}

Uint16 GLYXImageBox::position()
{
    Uint16 value = 0;
    if (imageBoxPosition.getUint16(value, 0) != DC_Normal)
        return 0;
    return value;
}

DcmCondition GLYXImageBox::addNSetAttributes(DcmItem& dataset)
{
    // The position is inserted without a value test, since a successful load guarantees exactly
    // one. The other attributes are left out when empty. The first failed copy ends the additions,
    // but elements inserted before it stay in the data set.
    if (glyxInsertCopy(dataset, imageBoxPosition) != DC_Normal)
        return DC_MemoryExhausted;
    DcmCondition result = DC_Normal;
    if (result == DC_Normal && glyxHasValue(polarity))
        result = glyxInsertCopy(dataset, polarity);
    if (result == DC_Normal && glyxHasValue(magnificationType))
        result = glyxInsertCopy(dataset, magnificationType);
    if (result == DC_Normal && glyxHasValue(configurationInformation))
        result = glyxInsertCopy(dataset, configurationInformation);
    if (result == DC_Normal && glyxHasValue(smoothingType))
        result = glyxInsertCopy(dataset, smoothingType);
    if (result == DC_Normal && glyxHasValue(requestedImageSize))
        result = glyxInsertCopy(dataset, requestedImageSize);
    if (result == DC_Normal && glyxHasValue(requestedDecimateCropBehavior))
        result = glyxInsertCopy(dataset, requestedDecimateCropBehavior);
    return result;
}

DcmCondition GLYXImageBox::referencedImageUIDs(const char*& studyUID, const char*& seriesUID,
                                               const char*& instanceUID)
{
    // Cleared first so that a stop halfway leaves defined results: when the series fetch fails,
    // studyUID is set and the other two are null. An output is assigned only after its own fetch
    // succeeded.
    studyUID = nullptr;
    seriesUID = nullptr;
    instanceUID = nullptr;
    char* text = nullptr;
    DcmCondition result = studyInstanceUID.getString(text);
    if (result != DC_Normal)
        return result;
    studyUID = text;
    result = seriesInstanceUID.getString(text);
    if (result != DC_Normal)
        return result;
    seriesUID = text;
    result = referencedSOPInstanceUID.getString(text);
    if (result != DC_Normal)
        return result;
    instanceUID = text;
    return result;
}

const char* GLYXImageBox::referencedPresentationLUTUID()
{
    return glyxValueText(referencedPresentationLUTInstanceUID);
}

const char* GLYXImageBox::sopInstanceUID()
{
    return glyxValueText(sopInstanceUIDElement);
}

DcmCondition GLYXImageBox::setSOPInstanceUID(const char* uid)
{
    // The null test must come first, because the next one reads uid[0] and glyxFitsUIDField
    // accepts null.
    if (uid == nullptr || uid[0] == '\0' || !glyxFitsUIDField(uid))
        return DC_IllegalCall;
    return sopInstanceUIDElement.putStringAsItStands(uid);
}

void GLYXImageBox::setLogStream(std::ostream* stream)
{
    if (stream != nullptr)
        logStream = stream;
}

GLYXImageBoxList::GLYXImageBoxList()
{
}

GLYXImageBoxList::~GLYXImageBoxList()
{
}

DcmCondition GLYXImageBoxList::loadFromDataset(DcmItem& dataset, GLYXPresentationLUTList& presentationLUTs)
{
    listReason().clear();
    DcmSequenceOfItems* content = glyxFindSequence(dataset, DCM_ImageBoxContentSequence);
    if (content == nullptr)
        return DC_Normal;
    const DcmCondition result = appendFromItems(*content, [&presentationLUTs](GLYXImageBox& box, DcmItem& item) {
        return box.loadFromDataset(item, presentationLUTs);
    });
    if (result != DC_Normal)
        return result;
    // Compared only after every item loaded, when each new box is known to have a single position;
    // two boxes at position 2 fail here.
    return checkDistinctPositions(DCM_ImageBoxContentSequence, DCM_ImageBoxPosition);
}

DcmCondition GLYXImageBoxList::setSOPInstanceUID(Uint32 n, const char* uid)
{
    GLYXImageBox* box = boxAt(n);
    return box == nullptr ? DC_IllegalCall : box->setSOPInstanceUID(uid);
}

DcmCondition GLYXImageBoxList::addNSetAttributes(Uint32 n, DcmItem& dataset)
{
    GLYXImageBox* box = boxAt(n);
    return box == nullptr ? DC_IllegalCall : box->addNSetAttributes(dataset);
}

DcmCondition GLYXImageBoxList::referencedImageUIDs(Uint32 n, const char*& studyUID,
                                                   const char*& seriesUID, const char*& instanceUID)
{
    GLYXImageBox* box = boxAt(n);
    // There is no box to clear the outputs, so it is done here and the caller is not left with old
    // pointers.
    if (box == nullptr) {
        studyUID = nullptr;
        seriesUID = nullptr;
        instanceUID = nullptr;
        return DC_IllegalCall;
    }
    return box->referencedImageUIDs(studyUID, seriesUID, instanceUID);
}

const char* GLYXImageBoxList::sopInstanceUID(Uint32 n)
{
    GLYXImageBox* box = boxAt(n);
    return box == nullptr ? nullptr : box->sopInstanceUID();
}

const char* GLYXImageBoxList::referencedPresentationLUTUID(Uint32 n)
{
    GLYXImageBox* box = boxAt(n);
    return box == nullptr ? nullptr : box->referencedPresentationLUTUID();
}

bool GLYXImageBoxList::referencedFrame(Uint32 n, Uint32& frame)
{
    frame = 0;
    GLYXImageBox* box = boxAt(n);
    return box != nullptr && box->referencedFrame(frame);
}

const char* GLYXImageBoxList::commonLUTUID(const char* defaultUID)
{
    // Strcmp needs a text, so a null default becomes the empty one. With one box referencing 1.2
    // and one referencing nothing, the default 1.2 gives 1.2, while a null default gives null.
    const char* fallback = defaultUID != nullptr ? defaultUID : "";
    // Null means that no box was seen yet, which is also the answer for an empty list. When all
    // boxes lack a reference, the result is the fallback pointer itself, so it lives no longer
    // than the caller's defaultUID.
    const char* common = nullptr;
    for (iterator it = begin(); it != end(); ++it) {
        const char* uid = (*it)->referencedPresentationLUTUID();
        if (uid == nullptr || uid[0] == '\0')
            uid = fallback;
        if (common == nullptr)
            common = uid;
        else if (std::strcmp(common, uid) != 0)
            return nullptr;
    }
    return common;
}
