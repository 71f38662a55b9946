/*
 * Carries the annotations of a print job from the Stored Print data set to the printer. Loading
 * makes a box from each sequence item and records why an item was refused; position and text are
 * later copied into an N-SET data set. The SOP instance UID takes its own path: the printer's
 * answer is stored through the setter and never goes into the N-SET attributes. The list adds
 * checks across boxes and passes calls by index on to the box concerned.
 */
#include "print/GLYXAnnotationBox.h"

#include <iostream>

#include "datamodel/DcmTagConstants.h"
#include "print/GLYXDatasetAccess.h"

GLYXAnnotationBox::GLYXAnnotationBox()
    : sopInstanceUIDElement(DcmTag(DCM_SOPInstanceUID), 0),
      annotationPosition(DcmTag(DCM_AnnotationPosition), 0), textString(DcmTag(DCM_TextString), 0),
      logStream(&std::cerr)
{
}

GLYXAnnotationBox::~GLYXAnnotationBox()
{
}

DcmCondition GLYXAnnotationBox::loadFromDataset(DcmItem& item)
{
    reason.clear();
    glyxReadAttribute(item, sopInstanceUIDElement);
    glyxReadAttribute(item, annotationPosition);
    glyxReadAttribute(item, textString);
    DcmCondition result = DC_Normal;
    // The loop goes on after a missing value, so all three attributes are checked and reported to
    // the reason; the result is the same for one gap or three.
    for (DcmElement* member : {static_cast<DcmElement*>(&sopInstanceUIDElement),
                               static_cast<DcmElement*>(&annotationPosition), static_cast<DcmElement*>(&textString)}) {
        if (!glyxHasSingleValue(*member)) {
            result = DC_TagNotFound;
            reason.noteAttribute(item, *member, 1);
        }
    }
    return result;
}

Uint16 GLYXAnnotationBox::position()
{
    // Positions count from 1, so 0 is free to mean that no number could be read.
    Uint16 value = 0;
    if (annotationPosition.getUint16(value, 0) != DC_Normal)
        return 0;
    return value;
}

DcmCondition GLYXAnnotationBox::addNSetAttributes(DcmItem& dataset)
{
    // Position goes in before text. When the text fails, the data set already holds the position,
    // so a caller should drop the data set on failure.
    if (glyxInsertCopy(dataset, annotationPosition) != DC_Normal)
        return DC_MemoryExhausted;
    return glyxInsertCopy(dataset, textString);
}

const char* GLYXAnnotationBox::sopInstanceUID()
{
    return glyxValueText(sopInstanceUIDElement);
}

DcmCondition GLYXAnnotationBox::setSOPInstanceUID(const char* uid)
{
    if (uid == nullptr || uid[0] == '\0') {
        sopInstanceUIDElement.clear();
        return DC_Normal;
    }
    // The length is checked before the element is touched, which is what lets a refused UID leave
    // the old one in place.
    if (!glyxFitsUIDField(uid))
        return DC_IllegalCall;
    return sopInstanceUIDElement.putStringAsItStands(uid);
}

void GLYXAnnotationBox::setLogStream(std::ostream* stream)
{
    // The stream is borrowed: the destructor does not delete it, so it must outlive its use by the
    // box.
    if (stream != nullptr)
        logStream = stream;
}

GLYXAnnotationBoxList::GLYXAnnotationBoxList()
{
}

GLYXAnnotationBoxList::~GLYXAnnotationBoxList()
{
}

DcmCondition GLYXAnnotationBoxList::loadFromDataset(DcmItem& dataset)
{
    // Cleared first, so that a reason from an earlier load cannot be taken for one of this load.
    listReason().clear();
    DcmSequenceOfItems* content = glyxFindSequence(dataset, DCM_AnnotationContentSequence);
    if (content == nullptr)
        return DC_Normal;
    const DcmCondition result = appendFromItems(*content, [](GLYXAnnotationBox& box, DcmItem& item) {
        return box.loadFromDataset(item);
    });
    if (result != DC_Normal)
        return result;
    // Reached only when all items were read, since a box that failed may have no usable position
    // to compare.
    return checkDistinctPositions(DCM_AnnotationContentSequence, DCM_AnnotationPosition);
}

DcmCondition GLYXAnnotationBoxList::setSOPInstanceUID(Uint32 n, const char* uid)
{
    GLYXAnnotationBox* box = boxAt(n);
    return box == nullptr ? DC_IllegalCall : box->setSOPInstanceUID(uid);
}

DcmCondition GLYXAnnotationBoxList::addNSetAttributes(Uint32 n, DcmItem& dataset)
{
    GLYXAnnotationBox* box = boxAt(n);
    return box == nullptr ? DC_IllegalCall : box->addNSetAttributes(dataset);
}

const char* GLYXAnnotationBoxList::sopInstanceUID(Uint32 n)
{
    GLYXAnnotationBox* box = boxAt(n);
    // Null has two meanings here: there is no n-th box, or the box has no UID.
    return box == nullptr ? nullptr : box->sopInstanceUID();
}

void GLYXAnnotationBoxList::clearSOPInstanceUIDs()
{
    // A null UID takes the setter's emptying branch, which returns DC_Normal, so there is no
    // result to check.
    for (iterator it = begin(); it != end(); ++it)
        (*it)->setSOPInstanceUID(nullptr);
}
