#ifndef PRINT_GLYXIMAGEBOX_H
#define PRINT_GLYXIMAGEBOX_H

#include <iosfwd>

#include "datamodel/DcmCondition.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmStringElement.h"
#include "foundation/FndTypes.h"
#include "print/GLYXLoadReason.h"
#include "print/GLYXOwningList.h"

class GLYXPresentationLUTList;

// One image box of a Stored Print object's film box: its own attributes,
// the image it shows (from its one-item Referenced Image Sequence) and the
// presentation LUT it references.  Text results point into the elements'
// own values and stay valid while the box lives and the value is unchanged.
class GLYXImageBox
{
public:
    // Every element empty, the error stream as log.
    GLYXImageBox();
    virtual ~GLYXImageBox();

    // Reads the box from one item of the Image Box Content Sequence; a
    // presentation LUT reference must name a LUT of presentationLUTs.
    // DC_TagNotFound for a missing or malformed required attribute or a
    // reference sequence of other than one item, DC_IllegalCall for a
    // reference to an unknown LUT or to image overlay boxes.  The first rule
    // broken is kept as loadReason().
    DcmCondition loadFromDataset(DcmItem& item, GLYXPresentationLUTList& presentationLUTs);
    const GLYXLoadReason& loadReason() const { return reason; }

    // The box's Image Box Position, the printer's box (from 1) it goes to;
    // 0 when it has none.
    Uint16 position();

    // Adds the image box N-SET attributes of the box (the position, and the
    // polarity, magnification type, configuration information, smoothing
    // type, requested image size and decimate/crop behaviour that have a
    // value) to the data set; elements already there are kept.
    DcmCondition addNSetAttributes(DcmItem& dataset);

    // The study, series and SOP instance UID of the referenced image, each
    // null when not fetched or empty; stops at the first fetch that fails
    // and gives its condition.
    DcmCondition referencedImageUIDs(const char*& studyUID, const char*& seriesUID,
                                     const char*& instanceUID);
    // The SOP instance UID of the referenced presentation LUT, or null.
    const char* referencedPresentationLUTUID();
    // The frame of the referenced image that the box shows, counted from 0:
    // its Referenced Frame Number less one, 0 without one.  False for a
    // number that names no frame (not a whole number from 1 on).
    bool referencedFrame(Uint32& frame);
    // The box's SOP instance UID, or null.
    const char* sopInstanceUID();
    // Stores a UID the printer assigned to the box.  DC_IllegalCall (the
    // box keeping its UID) for a null or empty uid, or for one longer than
    // the 64 characters a UID can have.
    DcmCondition setSOPInstanceUID(const char* uid);

    // A null stream is ignored.
    void setLogStream(std::ostream* stream);
    std::ostream* getLogStream() const { return logStream; }

private:
    GLYXImageBox(const GLYXImageBox&);
    GLYXImageBox& operator=(const GLYXImageBox&);

    // From the image box item itself.
    DcmUniqueIdentifier sopInstanceUIDElement;
    DcmUnsignedShort imageBoxPosition;
    DcmCodeString polarity;
    DcmCodeString magnificationType;
    DcmShortText configurationInformation;
    DcmCodeString smoothingType;
    DcmDecimalString requestedImageSize;
    DcmCodeString requestedDecimateCropBehavior;
    // From the item of the Referenced Image Sequence.
    DcmApplicationEntity retrieveAETitle;
    DcmUniqueIdentifier referencedSOPClassUID;
    DcmUniqueIdentifier referencedSOPInstanceUID;
    DcmUniqueIdentifier studyInstanceUID;
    DcmUniqueIdentifier seriesInstanceUID;
    DcmIntegerString referencedFrameNumber;
    DcmLongString patientID;
    // From the item of the Referenced Presentation LUT Sequence.
    DcmUniqueIdentifier referencedPresentationLUTInstanceUID;
    std::ostream* logStream;
    GLYXLoadReason reason;
};

// The image boxes of a Stored Print object, one per item of its Image Box
// Content Sequence, addressed by index from 0.  Owns its boxes.
class GLYXImageBoxList : public GLYXOwningList<GLYXImageBox>
{
public:
    GLYXImageBoxList();
    ~GLYXImageBoxList() override;

    // Appends one box per item of the data set's Image Box Content Sequence
    // (none without that sequence); every box made is kept, and the first
    // failing item's condition is the result.  Once every box was read, two
    // boxes of one position give DC_IllegalCall: each would go to the same
    // box of the printer.  Why a reading failed is loadReason().
    DcmCondition loadFromDataset(DcmItem& dataset, GLYXPresentationLUTList& presentationLUTs);

    // The n-th box from 0, or null.
    GLYXImageBox* boxAt(Uint32 n) const { return elementAt(n); }

    // The box's operations by index; DC_IllegalCall (or null) without an
    // n-th box.
    DcmCondition setSOPInstanceUID(Uint32 n, const char* uid);
    DcmCondition addNSetAttributes(Uint32 n, DcmItem& dataset);
    DcmCondition referencedImageUIDs(Uint32 n, const char*& studyUID, const char*& seriesUID,
                                     const char*& instanceUID);
    const char* sopInstanceUID(Uint32 n);
    const char* referencedPresentationLUTUID(Uint32 n);
    bool referencedFrame(Uint32 n, Uint32& frame);

    // The presentation LUT UID all boxes share, a box without a reference
    // standing for defaultUID (null meaning the empty text); null for an
    // empty list or boxes that reference different LUTs.
    const char* commonLUTUID(const char* defaultUID);

    // A null stream is ignored; otherwise the list and all its boxes take it.
    using GLYXOwningList<GLYXImageBox>::setLogStream;
};

#endif
