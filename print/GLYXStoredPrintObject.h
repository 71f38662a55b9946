#ifndef PRINT_GLYXSTOREDPRINTOBJECT_H
#define PRINT_GLYXSTOREDPRINTOBJECT_H

#include <iosfwd>

#include "datamodel/DcmCondition.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTag.h"
#include "foundation/FndString.h"
#include "foundation/FndTypes.h"
#include "network/NetCondition.h"
#include "print/GLYXAnnotationBox.h"
#include "print/GLYXImageBox.h"
#include "print/GLYXLoadReason.h"
#include "print/GLYXPresentationLUT.h"

class DcmDataset;
class DiImageHandle;
class GLYXPrintMessageHandler;

// One Stored Print object (SOP class 1.2.840.10008.5.1.1.27): the patient,
// study and series attributes, the film box attributes, the image boxes,
// the annotations and the presentation LUTs of a Stored Print data set, and
// for the duration of one printing the instance UIDs that the printer
// returns and where the presentation LUT is applied.  The spooler keeps one
// object and loads every Stored Print file into it in turn.
class GLYXStoredPrintObject
{
public:
    // illumination and reflectedAmbientLight are the configured defaults; a
    // load replaces them by what the Stored Print data set gives (or
    // nothing).
    GLYXStoredPrintObject(Uint16 illumination, Uint16 reflectedAmbientLight);
    virtual ~GLYXStoredPrintObject();

    // Clears the object and reads it from a Stored Print data set.
    // DC_IllegalCall for another SOP class, a missing Modality, a reference
    // to a presentation LUT the object does not hold, or capabilities that
    // name another SOP class or lack the film box, the image box or an image
    // storage class; DC_TagNotFound for a missing required attribute or
    // sequence, a film box or LUT reference sequence of other than one item,
    // or no image box; the lists' own failures unchanged.  What was read
    // before a failure stays until the next load.  Why a load failed, the
    // first rule the data set breaks and where, is loadReason() (empty
    // after a load that went well).
    DcmCondition loadFromDataset(DcmItem& dataset);
    const GLYXLoadReason& loadReason() const { return reason; }

    // Empties every attribute (illumination and reflected ambient light
    // included), the three lists and the printing state; the log stream
    // stays.
    void clear();

    // Whether uid is one of the image storage SOP classes.
    static bool isImageSOPClass(const FndString& uid);

    // A null stream is ignored; otherwise the object, its image box list and
    // its presentation LUT list take it.
    void setLogStream(std::ostream* stream);
    std::ostream* getLogStream() const { return logStream; }

    GLYXImageBoxList& getImageBoxes() { return imageBoxes; }
    GLYXAnnotationBoxList& getAnnotationBoxes() { return annotationBoxes; }
    GLYXPresentationLUTList& getPresentationLUTs() { return presentationLUTs; }
    Uint32 getNumberOfImages() const { return imageBoxes.size(); }
    Uint32 getNumberOfAnnotations() const { return annotationBoxes.size(); }

    // The attribute element of the object with that tag (patient, study,
    // series, SOP common and film box attributes, the film box's
    // presentation LUT reference under (0008,1155)), or null.
    DcmElement* getAttribute(const DcmTagId& tag);

    // The printing state.
    bool getTransmit12Bit() const { return transmit12Bit; }
    bool getPrinterAppliesLUT() const { return printerAppliesLUT; }
    const FndString& filmSessionUID() const { return filmSessionInstanceUID; }
    const FndString& filmBoxUID() const { return filmBoxInstanceUID; }
    const FndString& presentationLUTUID() const { return presentationLUTInstanceUID; }

    // Printing: one or more DIMSE-N requests of Basic Grayscale Print
    // Management each, in this order for one film.  A response counts as
    // accepted when the handler's code has success severity and its status
    // is success or a warning (0x0001, 0x0107, 0x0116, 0xBxxx), a warning
    // being written to the log stream.  DC_IllegalCall for a refused or
    // failed exchange or a wrong state, DC_MemoryExhausted when a data set
    // cannot be built.

    // N-GET of the printer's attributes (not looked at).
    DcmCondition nGetPrinter(GLYXPrintMessageHandler& handler);
    // Decides where the presentation LUT is applied and whether the images
    // go at 12 bits, and creates the printer's presentation LUT: the
    // boxes' common LUT when the printer applies it, else an IDENTITY one.
    DcmCondition nCreatePresentationLUT(GLYXPrintMessageHandler& handler, bool matchRequired,
                                        bool prefersSCPRendering, bool supports12Bit);
    // Creates the film session with the attributes (and the presentation
    // LUT reference with lutInFilmSession).
    DcmCondition nCreateFilmSession(GLYXPrintMessageHandler& handler, DcmDataset& attributes,
                                    bool lutInFilmSession);
    // Creates the film box in the film session and takes the image and
    // annotation box instances the printer made for it.  DC_TagNotFound
    // when the response names no image boxes, DC_IllegalCall when it names
    // fewer than the film has or names them unusably.
    DcmCondition nCreateFilmBox(GLYXPrintMessageHandler& handler, bool lutInFilmSession);
    // Sets the index-th image box (from 0) with the image rendered at 12 or
    // 8 bits: the frame the box references (the first when it names none),
    // through the presentation LUT unless the printer applies it.
    DcmCondition nSetImageBox(GLYXPrintMessageHandler& handler, Uint32 index, DiImageHandle* image);
    // Sets the index-th annotation box; skipped with a warning when the
    // printer has no annotation boxes or too few.
    DcmCondition nSetAnnotationBox(GLYXPrintMessageHandler& handler, Uint32 index);
    // Prints the film box.
    DcmCondition nActionPrint(GLYXPrintMessageHandler& handler);
    // Deletes the film box, the film session and the presentation LUT that
    // were created, each tried; DC_IllegalCall when any is refused.
    DcmCondition nDeletePrintObjects(GLYXPrintMessageHandler& handler);
    // Adds illumination, reflected ambient light and, once the printer has
    // a presentation LUT, the reference to it.
    DcmCondition addPresentationLUTReference(DcmItem& dataset);

    // The image and annotation box instances of a film box N-CREATE
    // response (its Referenced Image Box and Referenced Basic Annotation
    // Box Sequences), as nCreateFilmBox takes them.
    DcmCondition takeFilmBoxResponse(DcmItem& response);

    // The Pixel Aspect Ratio value ("vertical\horizontal") of pixels of
    // that width and height; false for square pixels, which need none.
    static bool pixelAspectRatio(double pixelWidth, double pixelHeight, FndString& value);

private:
    GLYXStoredPrintObject(const GLYXStoredPrintObject&);
    GLYXStoredPrintObject& operator=(const GLYXStoredPrintObject&);

    // Calls f with every attribute element, in member order.
    template <class F>
    void forEachAttribute(F f);
    // The film box item's attributes and the top-level presentation LUT
    // reference of the film box.
    DcmCondition readFilmBox(DcmItem& dataset);
    // The Print Management Capabilities Sequence.
    DcmCondition checkCapabilities(DcmItem& dataset);
    // Whether the printer accepted the request (see above); writes the
    // warning for a warning status.
    bool accepted(ConditionCode cond, Uint16 status, const char* request);
    // An N-CREATE whose response data set is not needed: DC_Normal when the
    // printer accepted it and named the instance (instanceUID), else
    // DC_IllegalCall with instanceUID emptied.
    DcmCondition createNamedInstance(GLYXPrintMessageHandler& handler, const char* sopClassUID,
                                     FndString& instanceUID, DcmDataset* attributes, const char* request);
    // One N-SET of a box, its response accepted or not.
    DcmCondition sendNSet(GLYXPrintMessageHandler& handler, const char* sopClassUID, const char* sopInstanceUID,
                          DcmDataset& dataset, const char* request);
    // The presentation LUT the index-th image box is rendered with, or
    // null.
    GLYXPresentationLUTObject* lutOfImageBox(Uint32 index);
    // The image pixel module of the index-th box for the rendered image.
    DcmCondition addImagePixels(DcmItem& dataset, Uint32 index, DiImageHandle* image);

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
    DcmIntegerString instanceNumber;
    DcmShortText imageDisplayFormat;
    DcmCodeString annotationDisplayFormatID;
    DcmCodeString filmOrientation;
    DcmCodeString filmSizeID;
    DcmCodeString magnificationType;
    DcmCodeString smoothingType;
    DcmCodeString borderDensity;
    DcmCodeString emptyImageDensity;
    DcmUnsignedShort minDensity;
    DcmUnsignedShort maxDensity;
    DcmCodeString trim;
    DcmShortText configurationInformation;
    DcmUnsignedShort illumination;
    DcmUnsignedShort reflectedAmbientLight;
    DcmCodeString requestedResolutionID;
    DcmUniqueIdentifier filmBoxPresentationLUTReference;
    GLYXImageBoxList imageBoxes;
    GLYXAnnotationBoxList annotationBoxes;
    GLYXPresentationLUTList presentationLUTs;
    DcmUniqueIdentifier sopInstanceUID;
    DcmCodeString specificCharacterSet;
    DcmDate instanceCreationDate;
    DcmTime instanceCreationTime;

    // The printing state: the instances created on the printer, whether the
    // image boxes go with 12 of 16 bits (else 8 of 8), and whether the
    // printer applies the Stored Print's own presentation LUT (else it is
    // rendered into the pixels).
    FndString filmSessionInstanceUID;
    FndString filmBoxInstanceUID;
    FndString presentationLUTInstanceUID;
    bool transmit12Bit;
    bool printerAppliesLUT;
    // Whether this film's warning about a LIN OD LUT that nobody applies
    // was written.
    bool linODWarned;
    std::ostream* logStream;
    GLYXLoadReason reason;
};

#endif
