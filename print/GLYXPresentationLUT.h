#ifndef PRINT_GLYXPRESENTATIONLUT_H
#define PRINT_GLYXPRESENTATIONLUT_H

#include <iosfwd>

#include "datamodel/DcmCondition.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmStringElement.h"
#include "foundation/FndTypes.h"
#include "print/GLYXLoadReason.h"
#include "print/GLYXOwningList.h"

class DiImageHandle;

// The kind of a presentation LUT.
enum GLYXLUTShape : Sint32
{
    LUTShape_identity = 0, // "IDENTITY"
    LUTShape_inverse = 1,  // "INVERSE"
    LUTShape_table = 2,    // a table of the Presentation LUT Sequence
    LUTShape_linOD = 3     // "LIN OD"
};

// One presentation LUT: one of the shapes "IDENTITY", "INVERSE" and
// "LIN OD", or a table with its descriptor, explanation and data.  Read
// from a Stored Print object's presentation LUT items and written into the
// presentation LUT N-CREATE; the table elements matter for the table shape
// only.
class GLYXPresentationLUTObject
{
public:
    // The shape IDENTITY, every element empty, the error stream as log.
    GLYXPresentationLUTObject();
    virtual ~GLYXPresentationLUTObject();

    // Reads the LUT from the item's own elements: the shape, or a table from
    // a one-item Presentation LUT Sequence when there is no shape; with
    // withSOPInstanceUID also its SOP instance UID, which is then required.
    // The table's descriptor may be US or SS and its data US or OW: 16-bit
    // words either way.  DC_IllegalCall for an unknown shape, a table
    // without a three-valued descriptor or without data, or a missing UID;
    // DC_TagNotFound for a LUT sequence of other than one item.  The first
    // rule broken is kept as loadReason().
    DcmCondition loadFromDataset(DcmItem& item, bool withSOPInstanceUID);
    const GLYXLoadReason& loadReason() const { return reason; }

    // Writes the LUT: a Presentation LUT Sequence of one item for a table,
    // the Presentation LUT Shape otherwise; with withSOPInstanceUID also the
    // SOP instance UID.  Elements already in the data set are kept.  The
    // table's data goes as US, or as OW when it has more entries than a US
    // element's 16-bit length can hold in explicit VR.
    DcmCondition storeInDataset(DcmItem& dataset, bool withSOPInstanceUID);

    // The SOP instance UID's text, or null when it has none.
    const char* sopInstanceUID();

    // Sets the LUT as the presentation LUT or shape of the image's
    // monochrome image, for the image to be rendered through it.  False
    // for no image, an image that is not monochrome, a table that makes no
    // valid LUT, and LIN OD, which only a printer can apply.  The image
    // renders from this object's table: it must outlive the rendering.
    bool applyToImage(DiImageHandle* image);

    // Whether a printer may be given this LUT: IDENTITY and LIN OD, and a
    // table of 10 to 16 bits per entry.
    bool isLegalForPrint();
    // Whether the LUT suits image data of 12 bits (true) or 8 bits (false):
    // IDENTITY and LIN OD always, a table of 4096 (or 256) entries whose
    // first input value mapped is 0.
    bool fitsPrintDepth(bool twelveBit);

    GLYXLUTShape getShape() const { return shape; }
    // A null stream is ignored.
    void setLogStream(std::ostream* stream);
    std::ostream* getLogStream() const { return logStream; }

private:
    GLYXPresentationLUTObject(const GLYXPresentationLUTObject&);
    GLYXPresentationLUTObject& operator=(const GLYXPresentationLUTObject&);

    // Stores the table (descriptor, data and an explanation that has a
    // value) as a one-item Presentation LUT Sequence.
    DcmCondition storeTable(DcmItem& dataset);
    // Inserts a copy of the LUT data, as US or as OW (see storeInDataset).
    DcmCondition insertData(DcmItem& item);

    GLYXLUTShape shape;
    DcmUnsignedShort lutDescriptor; // entries, first input value mapped, bits per entry
    DcmLongString lutExplanation;
    DcmUnsignedShort lutData;
    DcmUniqueIdentifier sopInstanceUIDElement;
    std::ostream* logStream;
    GLYXLoadReason reason;
};

// The presentation LUTs of a Stored Print object, one per item of its
// Presentation LUT Content Sequence.  Owns its LUTs.
class GLYXPresentationLUTList : public GLYXOwningList<GLYXPresentationLUTObject>
{
public:
    GLYXPresentationLUTList();
    ~GLYXPresentationLUTList() override;

    // Appends one LUT per item of the data set's Presentation LUT Content
    // Sequence (none without that sequence), each read with its SOP instance
    // UID; every LUT made is kept, and the first failing item's condition
    // is the result.
    DcmCondition loadFromDataset(DcmItem& dataset);

    // The first LUT whose SOP instance UID is exactly uid; null for a null
    // uid or when none has it.
    GLYXPresentationLUTObject* findByUID(const char* uid);

    // Reads the item's Referenced Presentation LUT Sequence into reference
    // (its Referenced SOP Instance UID); a reference that is not empty must
    // name a LUT of the list.  DC_Normal without that sequence,
    // DC_TagNotFound when it holds other than one item, DC_IllegalCall for a
    // LUT the list does not hold; the rule broken is noted in reason.
    DcmCondition readReference(DcmItem& item, DcmUniqueIdentifier& reference, GLYXLoadReason& reason);

    // A null stream is ignored; otherwise the list and all its LUTs take it.
    using GLYXOwningList<GLYXPresentationLUTObject>::setLogStream;
};

#endif
