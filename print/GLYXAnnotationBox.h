#ifndef PRINT_GLYXANNOTATIONBOX_H
#define PRINT_GLYXANNOTATIONBOX_H

#include <iosfwd>

#include "datamodel/DcmCondition.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmStringElement.h"
#include "foundation/FndTypes.h"
#include "print/GLYXLoadReason.h"
#include "print/GLYXOwningList.h"

// One annotation of a Stored Print object: a text printed at a numbered
// position of the film box.
class GLYXAnnotationBox
{
public:
    // Every element empty, the error stream as log.
    GLYXAnnotationBox();
    virtual ~GLYXAnnotationBox();

    // Reads the box from one item of the Annotation Content Sequence; the
    // SOP instance UID, the position and the text each need a single value,
    // else DC_TagNotFound.  The first rule broken is kept as loadReason().
    DcmCondition loadFromDataset(DcmItem& item);
    const GLYXLoadReason& loadReason() const { return reason; }
    // The box's Annotation Position, the printer's annotation box (from 1)
    // it goes to; 0 when it has none.
    Uint16 position();
    // Adds the annotation box N-SET attributes (position and text) to the
    // data set; elements already there are kept.
    DcmCondition addNSetAttributes(DcmItem& dataset);
    // The box's SOP instance UID, or null.
    const char* sopInstanceUID();
    // Stores a UID the printer assigned to the box; a null or empty uid
    // empties it.  DC_IllegalCall (the box keeping its UID) for one longer
    // than the 64 characters a UID can have.
    DcmCondition setSOPInstanceUID(const char* uid);

    // A null stream is ignored.
    void setLogStream(std::ostream* stream);
    std::ostream* getLogStream() const { return logStream; }

private:
    GLYXAnnotationBox(const GLYXAnnotationBox&);
    GLYXAnnotationBox& operator=(const GLYXAnnotationBox&);

    DcmUniqueIdentifier sopInstanceUIDElement;
    DcmUnsignedShort annotationPosition;
    DcmLongString textString;
    std::ostream* logStream;
    GLYXLoadReason reason;
};

// The annotations of a Stored Print object, one per item of its Annotation
// Content Sequence, addressed by index from 0.  Owns its boxes.
class GLYXAnnotationBoxList : public GLYXOwningList<GLYXAnnotationBox>
{
public:
    GLYXAnnotationBoxList();
    ~GLYXAnnotationBoxList() override;

    // Appends one box per item of the data set's Annotation Content
    // Sequence (none without that sequence); every box made is kept, and
    // the first failing item's condition is the result.  Once every box was
    // read, two boxes of one position give DC_IllegalCall.  Why a reading
    // failed is loadReason().
    DcmCondition loadFromDataset(DcmItem& dataset);

    // The n-th box from 0, or null.
    GLYXAnnotationBox* boxAt(Uint32 n) const { return elementAt(n); }

    // The box's operations by index; DC_IllegalCall (or null) without an
    // n-th box.
    DcmCondition setSOPInstanceUID(Uint32 n, const char* uid);
    DcmCondition addNSetAttributes(Uint32 n, DcmItem& dataset);
    const char* sopInstanceUID(Uint32 n);

    // Empties every box's SOP instance UID (before the printer's own UIDs
    // are stored, so that boxes beyond its count are left without one).
    void clearSOPInstanceUIDs();

    // The boxes it reads take the list's log stream, which stays the error
    // stream: the list offers no way to change it.
};

#endif
