// The printing operations of the stored print object: the DIMSE-N requests
// of Basic Grayscale Print Management that put one Stored Print object on
// a printer's film.

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <ostream>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmOtherByteOtherWord.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiImageBase.h"
#include "imaging/DiImageHandle.h"
#include "imaging/DiMonochromeImage.h"
#include "rendering/DiMonoRenderer.h"
#include "print/GLYXDatasetAccess.h"
#include "print/GLYXMessageDump.h"
#include "print/GLYXPrintMessageHandler.h"
#include "print/GLYXStoredPrintObject.h"

namespace {

typedef std::unique_ptr<DcmDataset> DatasetPtr;

// The warnings a printer may answer a request with, the request having
// been carried out.
bool isWarningStatus(Uint16 status)
{
    return status == 0x0001 || status == 0x0107 || status == 0x0116 || (status & 0xF000) == 0xB000;
}

void writeStatusText(std::ostream& out, Uint16 status)
{
    // The two warnings the message dump has no text for.
    if (status == 0x0001)
        out << "0x0001: Requested optional attributes are not supported";
    else if (status == 0x0116)
        out << "0x0116: Attribute value out of range";
    else
        GLYXDumpNStatus(out, status);
}

// Puts a UID element holding uid as it stands into the item.  The
// instances referenced here come from the printer or the Stored Print
// file: taken for a UID name, one beginning with "=" would be sent as
// another UID or none.
DcmCondition putUIDElement(DcmItem& item, const DcmTagId& tag, const char* uid)
{
    std::unique_ptr<DcmUniqueIdentifier> element(new (std::nothrow) DcmUniqueIdentifier(DcmTag(tag), 0));
    if (!element)
        return DC_MemoryExhausted;
    const DcmCondition result = element->putStringAsItStands(uid);
    if (result != DC_Normal)
        return result;
    if (item.insert(element.get(), true) != DC_Normal)
        return DC_MemoryExhausted;
    element.release();
    return DC_Normal;
}

// Appends a one-item sequence referencing the SOP instance of the class to
// the data set.  DC_MemoryExhausted when anything of it cannot be made.
DcmCondition addReferenceSequence(DcmItem& dataset, const DcmTagId& sequenceTag, const char* sopClassUID,
                                  const char* sopInstanceUID)
{
    std::unique_ptr<DcmItem> item(new (std::nothrow) DcmItem());
    std::unique_ptr<DcmSequenceOfItems> sequence(new (std::nothrow) DcmSequenceOfItems(DcmTag(sequenceTag), 0));
    if (!item || !sequence)
        return DC_MemoryExhausted;
    if (putUIDElement(*item, DCM_ReferencedSOPClassUID, sopClassUID) != DC_Normal ||
        putUIDElement(*item, DCM_ReferencedSOPInstanceUID, sopInstanceUID) != DC_Normal)
        return DC_MemoryExhausted;
    if (sequence->append(item.get()) != DC_Normal)
        return DC_MemoryExhausted;
    item.release();
    if (dataset.insert(sequence.get(), false) != DC_Normal)
        return DC_MemoryExhausted;
    sequence.release();
    return DC_Normal;
}

// Reads the class and instance UID of one item of a referenced box
// sequence of the film box response; false unless the class is the
// expected one and an instance UID is given.
bool readBoxReference(DcmItem* item, const char* expectedClass, FndString& instanceUID)
{
    if (item == nullptr)
        return false;
    DcmUniqueIdentifier classUID(DcmTag(DCM_ReferencedSOPClassUID), 0);
    DcmUniqueIdentifier instance(DcmTag(DCM_ReferencedSOPInstanceUID), 0);
    glyxReadAttribute(*item, classUID);
    glyxReadAttribute(*item, instance);
    if (!glyxHasValue(classUID) || !(glyxFirstValue(classUID) == expectedClass))
        return false;
    const char* text = glyxValueText(instance);
    instanceUID = text != nullptr ? text : "";
    return true;
}

// The renderer reaches the image library through its factory, registered
// once before the first image is rendered.
void registerRendererOnce()
{
    static const bool registered = (registerMonoRenderer(), true);
    (void)registered;
}

} // namespace

bool GLYXStoredPrintObject::accepted(ConditionCode cond, Uint16 status, const char* request)
{
    if (!conditionSucceeded(cond))
        return false;
    if (status == 0x0000)
        return true;
    if (!isWarningStatus(status))
        return false;
    *logStream << "Warning: printer accepted " << request << " with status ";
    writeStatusText(*logStream, status);
    *logStream << std::endl;
    return true;
}

DcmCondition GLYXStoredPrintObject::sendNSet(GLYXPrintMessageHandler& handler, const char* sopClassUID,
                                             const char* sopInstanceUID, DcmDataset& dataset, const char* request)
{
    Uint16 status = 0;
    DcmDataset* response = nullptr;
    const ConditionCode cond = handler.setRQ(sopClassUID, sopInstanceUID, &dataset, status, response);
    delete response;
    return accepted(cond, status, request) ? DC_Normal : DC_IllegalCall;
}

DcmCondition GLYXStoredPrintObject::nGetPrinter(GLYXPrintMessageHandler& handler)
{
    Uint16 status = 0;
    DcmDataset* attributes = nullptr;
    const ConditionCode cond =
        handler.getRQ(GLYX_UID_Printer, GLYX_UID_PrinterInstance, nullptr, 0, status, attributes);
    delete attributes;
    // The printer's status and attributes are not looked at: any answer
    // will do.
    return conditionSucceeded(cond) ? DC_Normal : DC_IllegalCall;
}

DcmCondition GLYXStoredPrintObject::nCreatePresentationLUT(GLYXPrintMessageHandler& handler, bool matchRequired,
                                                           bool prefersSCPRendering, bool supports12Bit)
{
    transmit12Bit = true;
    printerAppliesLUT = false;
    linODWarned = false;
    if (!handler.peerAcceptedPresentationLUT()) {
        transmit12Bit = supports12Bit;
        *logStream << "spooler: warning: printer does not support Presentation LUT SOP Class," << std::endl
                   << "  presentation LUT related print job settings will be ignored." << std::endl;
        return DC_Normal;
    }

    GLYXPresentationLUTObject* common = nullptr;
    const char* commonUID = imageBoxes.commonLUTUID(glyxValueText(filmBoxPresentationLUTReference));
    if (commonUID != nullptr)
        common = presentationLUTs.findByUID(commonUID);

    if (common == nullptr || !common->isLegalForPrint()) {
        transmit12Bit = supports12Bit;
    } else if (!supports12Bit) {
        transmit12Bit = false;
        printerAppliesLUT = !matchRequired || common->fitsPrintDepth(false);
    } else if (!prefersSCPRendering) {
        transmit12Bit = true;
    } else if (!matchRequired || common->fitsPrintDepth(true)) {
        transmit12Bit = true;
        printerAppliesLUT = true;
    } else if (common->fitsPrintDepth(false)) {
        transmit12Bit = false;
        printerAppliesLUT = true;
    } else {
        transmit12Bit = true;
    }

    DatasetPtr dataset(new (std::nothrow) DcmDataset());
    if (!dataset)
        return DC_MemoryExhausted;
    DcmCondition result = DC_Normal;
    if (printerAppliesLUT) {
        result = common->storeInDataset(*dataset, false);
    } else {
        GLYXPresentationLUTObject identity;
        result = identity.storeInDataset(*dataset, false);
    }
    if (result != DC_Normal)
        return result;

    // A LUT the printer does not name can neither be referenced by the film
    // nor deleted afterwards.
    return createNamedInstance(handler, GLYX_UID_PresentationLUT, presentationLUTInstanceUID, dataset.get(),
                               "N-CREATE of Presentation LUT");
}

DcmCondition GLYXStoredPrintObject::createNamedInstance(GLYXPrintMessageHandler& handler, const char* sopClassUID,
                                                        FndString& instanceUID, DcmDataset* attributes,
                                                        const char* request)
{
    Uint16 status = 0;
    DcmDataset* response = nullptr;
    const ConditionCode cond = handler.createRQ(sopClassUID, instanceUID, attributes, status, response);
    delete response;
    if (!accepted(cond, status, request) || instanceUID.length() == 0) {
        instanceUID.erase(0, FndString::npos);
        return DC_IllegalCall;
    }
    return DC_Normal;
}

DcmCondition GLYXStoredPrintObject::addPresentationLUTReference(DcmItem& dataset)
{
    if (glyxInsertCopy(dataset, illumination) != DC_Normal ||
        glyxInsertCopy(dataset, reflectedAmbientLight) != DC_Normal)
        return DC_MemoryExhausted;
    if (presentationLUTInstanceUID.length() == 0)
        return DC_Normal;
    return addReferenceSequence(dataset, DCM_ReferencedPresentationLUTSequence, GLYX_UID_PresentationLUT,
                                presentationLUTInstanceUID.c_str());
}

DcmCondition GLYXStoredPrintObject::nCreateFilmSession(GLYXPrintMessageHandler& handler, DcmDataset& attributes,
                                                       bool lutInFilmSession)
{
    if (filmSessionInstanceUID.length() > 0)
        return DC_IllegalCall;
    if (handler.peerAcceptedPresentationLUT() && lutInFilmSession) {
        const DcmCondition result = addPresentationLUTReference(attributes);
        if (result != DC_Normal)
            return result;
    }
    // Without the printer's name for the film session no film box can be
    // placed in it.
    return createNamedInstance(handler, GLYX_UID_FilmSession, filmSessionInstanceUID, &attributes,
                               "N-CREATE of Basic Film Session");
}

DcmCondition GLYXStoredPrintObject::nCreateFilmBox(GLYXPrintMessageHandler& handler, bool lutInFilmSession)
{
    if (filmSessionInstanceUID.length() == 0 || filmBoxInstanceUID.length() > 0)
        return DC_IllegalCall;

    DatasetPtr dataset(new (std::nothrow) DcmDataset());
    if (!dataset || glyxInsertCopy(*dataset, imageDisplayFormat) != DC_Normal)
        return DC_MemoryExhausted;
    // The film box attributes that have a value, in this order.
    auto copyWhenSet = [&dataset](auto& element) {
        return !glyxHasValue(element) || glyxInsertCopy(*dataset, element) == DC_Normal;
    };
    if (!copyWhenSet(filmOrientation) || !copyWhenSet(filmSizeID) || !copyWhenSet(magnificationType) ||
        !copyWhenSet(maxDensity) || !copyWhenSet(configurationInformation) || !copyWhenSet(smoothingType) ||
        !copyWhenSet(borderDensity) || !copyWhenSet(emptyImageDensity) || !copyWhenSet(minDensity) ||
        !copyWhenSet(trim) || !copyWhenSet(requestedResolutionID))
        return DC_MemoryExhausted;
    if (glyxHasValue(annotationDisplayFormatID) && handler.peerAcceptedAnnotationBox() &&
        glyxInsertCopy(*dataset, annotationDisplayFormatID) != DC_Normal)
        return DC_MemoryExhausted;
    if (addReferenceSequence(*dataset, DCM_ReferencedFilmSessionSequence, GLYX_UID_FilmSession,
                             filmSessionInstanceUID.c_str()) != DC_Normal)
        return DC_MemoryExhausted;
    if (handler.peerAcceptedPresentationLUT() && !lutInFilmSession) {
        const DcmCondition result = addPresentationLUTReference(*dataset);
        if (result != DC_Normal)
            return result;
    }

    Uint16 status = 0;
    DcmDataset* received = nullptr;
    const ConditionCode cond =
        handler.createRQ(GLYX_UID_FilmBox, filmBoxInstanceUID, dataset.get(), status, received);
    DatasetPtr response(received);
    if (!accepted(cond, status, "N-CREATE of Basic Film Box") || !response || filmBoxInstanceUID.length() == 0) {
        filmBoxInstanceUID.erase(0, FndString::npos);
        return DC_IllegalCall;
    }
    return takeFilmBoxResponse(*response);
}

DcmCondition GLYXStoredPrintObject::takeFilmBoxResponse(DcmItem& response)
{
    // The printer lists its boxes in position order (item K is the box at
    // position K): each box of the film goes to the item of its own
    // position, whatever the order or the gaps of the positions.
    DcmSequenceOfItems* imageBoxSequence = glyxFindSequence(response, DCM_ReferencedImageBoxSequence);
    DcmCondition result = DC_Normal;
    if (imageBoxSequence == nullptr) {
        result = DC_TagNotFound;
    } else {
        const Uint32 references = imageBoxSequence->getItemCount();
        const Uint32 boxes = imageBoxes.size();
        // Every image box of the film needs an instance on the printer: an
        // N-SET to an instance it never created could only fail, or set
        // another film's box.
        Uint32 positionsNeeded = boxes;
        bool outside = false;
        for (Uint32 i = 0; i < boxes; ++i) {
            const Uint32 position = imageBoxes.boxAt(i)->position();
            if (position > positionsNeeded)
                positionsNeeded = position;
            if (position == 0 || position > references)
                outside = true;
        }
        if (outside) {
            *logStream << "spooler: printer created " << references << " image box(es) for a film of "
                       << positionsNeeded << std::endl;
            result = DC_IllegalCall;
        }
        for (Uint32 i = 0; i < boxes && result == DC_Normal; ++i) {
            FndString uid;
            const Uint32 position = imageBoxes.boxAt(i)->position();
            if (!readBoxReference(imageBoxSequence->getItem(position - 1), GLYX_UID_ImageBox, uid))
                result = DC_IllegalCall;
            else
                result = imageBoxes.setSOPInstanceUID(i, uid.c_str());
        }
    }

    // The annotation boxes are taken whatever became of the image boxes;
    // an annotation whose position the printer has no box for stays without
    // an instance and is skipped.
    annotationBoxes.clearSOPInstanceUIDs();
    DcmSequenceOfItems* annotationSequence = glyxFindSequence(response, DCM_ReferencedBasicAnnotationBoxSequence);
    if (annotationSequence != nullptr) {
        const Uint32 count = annotationSequence->getItemCount();
        for (Uint32 j = 0; j < annotationBoxes.size(); ++j) {
            const Uint32 position = annotationBoxes.boxAt(j)->position();
            if (position == 0 || position > count)
                continue;
            FndString uid;
            if (result != DC_Normal ||
                !readBoxReference(annotationSequence->getItem(position - 1), GLYX_UID_AnnotationBox, uid))
                result = DC_IllegalCall;
            else
                result = annotationBoxes.setSOPInstanceUID(j, uid.c_str());
        }
    }
    return result;
}

bool GLYXStoredPrintObject::pixelAspectRatio(double pixelWidth, double pixelHeight, FndString& value)
{
    // Not greater than 0 (not-a-number included) stands for 1.0.
    const double h = pixelWidth > 0.0 ? pixelWidth : 1.0;
    const double v = pixelHeight > 0.0 ? pixelHeight : 1.0;
    const double ratio = h / v;
    if (ratio == 1.0 || ratio != ratio)
        return false;
    // The horizontal term, an Integer String, stays within 1 and the
    // largest value such a string holds, however far apart the spacings
    // are (the product would not fit an integer otherwise).
    const double scaled = std::trunc(ratio * 10000.0);
    long horizontal = 2147483647L;
    if (scaled < 1.0)
        horizontal = 1;
    else if (scaled < 2147483647.0)
        horizontal = static_cast<long>(scaled);
    char text[32];
    std::snprintf(text, sizeof text, "10000\\%ld", horizontal);
    value = text;
    return true;
}

GLYXPresentationLUTObject* GLYXStoredPrintObject::lutOfImageBox(Uint32 index)
{
    const char* uid = imageBoxes.referencedPresentationLUTUID(index);
    if (uid == nullptr || *uid == '\0')
        uid = glyxValueText(filmBoxPresentationLUTReference);
    return uid != nullptr && *uid != '\0' ? presentationLUTs.findByUID(uid) : nullptr;
}

DcmCondition GLYXStoredPrintObject::addImagePixels(DcmItem& dataset, Uint32 index, DiImageHandle* image)
{
    DiImageBase* base = image != nullptr ? image->getImage() : nullptr;
    const Uint16 columns = image != nullptr ? image->columns() : 0;
    const Uint16 rows = image != nullptr ? image->rows() : 0;
    const Uint32 frames = base != nullptr ? base->getNumberOfFrames() : 0;
    // The box shows the frame it references; one the image does not have
    // fails the box rather than print another frame in its place.
    Uint32 frame = 0;
    if (!imageBoxes.referencedFrame(index, frame)) {
        *logStream << "spooler: image box " << index + 1 << " has an invalid referenced frame number" << std::endl;
        return DC_IllegalCall;
    }
    if (frame >= frames) {
        *logStream << "spooler: image box " << index + 1 << " references frame " << frame + 1 << " of an image of "
                   << frames << " frame(s)" << std::endl;
        return DC_IllegalCall;
    }

    std::unique_ptr<DcmItem> item(new (std::nothrow) DcmItem());
    if (!item)
        return DC_MemoryExhausted;
    const int bits = transmit12Bit ? 12 : 8;
    FndString aspect;
    const bool withAspect = base != nullptr && pixelAspectRatio(base->PixelWidth, base->PixelHeight, aspect);
    if (putUint16Element(item.get(), DCM_SamplesPerPixel, 1) != DC_Normal ||
        putStringElement(item.get(), DCM_PhotometricInterpretation, "MONOCHROME2") != DC_Normal ||
        putUint16Element(item.get(), DCM_PixelRepresentation, 0) != DC_Normal ||
        putUint16Element(item.get(), DCM_Rows, rows) != DC_Normal ||
        putUint16Element(item.get(), DCM_Columns, columns) != DC_Normal ||
        (withAspect && putStringElement(item.get(), DCM_PixelAspectRatio, aspect.c_str()) != DC_Normal) ||
        putUint16Element(item.get(), DCM_BitsAllocated, bits == 12 ? 16 : 8) != DC_Normal ||
        putUint16Element(item.get(), DCM_BitsStored, static_cast<Uint16>(bits)) != DC_Normal ||
        putUint16Element(item.get(), DCM_HighBit, static_cast<Uint16>(bits - 1)) != DC_Normal)
        return DC_MemoryExhausted;

    registerRendererOnce();
    // 12-bit values go as words, 8-bit ones as bytes, each with its own VR.
    const DcmVRCode vr = bits == 12 ? EVR_OW : EVR_OB;
    std::unique_ptr<DcmOtherByteOtherWord> pixelData(
        new (std::nothrow) DcmOtherByteOtherWord(DcmTag(DCM_PixelData, DcmValueRepresentation(vr)), 0));
    if (!pixelData)
        return DC_MemoryExhausted;
    const Uint32 count = static_cast<Uint32>(rows) * columns;
    // The frame is rendered straight into the element's value.  A value
    // that cannot be made is left, as it always was, to the rendering and
    // the put to refuse.
    void* value = nullptr;
    Uint32 valueBytes = 0;
    if (image != nullptr && bits == 12) {
        Uint16* words = nullptr;
        if (pixelData->createUint16Array(count, words) == DC_Normal && words != nullptr) {
            value = words;
            valueBytes = count * 2;
        }
    } else if (image != nullptr) {
        Uint8* bytes = nullptr;
        if (pixelData->createUint8Array(count, bytes) == DC_Normal && bytes != nullptr) {
            value = bytes;
            valueBytes = count;
        }
    }
    if (value != nullptr) {
        if (!image->renderFrameInto(value, valueBytes, frame, bits, 0))
            return DC_MemoryExhausted;
    } else {
        const void* pixels = image != nullptr ? image->renderFrame(frame, bits, 0) : nullptr;
        if (pixels == nullptr)
            return DC_MemoryExhausted;
        const DcmCondition put = bits == 12 ? pixelData->putUint16Array(static_cast<const Uint16*>(pixels), count)
                                            : pixelData->putUint8Array(static_cast<const Uint8*>(pixels), count);
        if (put != DC_Normal)
            return DC_MemoryExhausted;
    }
    if (item->insert(pixelData.get(), true) != DC_Normal)
        return DC_MemoryExhausted;
    pixelData.release();

    std::unique_ptr<DcmSequenceOfItems> sequence(
        new (std::nothrow) DcmSequenceOfItems(DcmTag(DCM_BasicGrayscaleImageSequence), 0));
    if (!sequence || sequence->append(item.get()) != DC_Normal)
        return DC_MemoryExhausted;
    item.release();
    if (dataset.insert(sequence.get(), false) != DC_Normal)
        return DC_MemoryExhausted;
    sequence.release();
    return DC_Normal;
}

DcmCondition GLYXStoredPrintObject::nSetImageBox(GLYXPrintMessageHandler& handler, Uint32 index,
                                                 DiImageHandle* image)
{
    const char* uid = imageBoxes.sopInstanceUID(index);
    if (uid == nullptr)
        return DC_IllegalCall;

    DiMonochromeImage* mono = image != nullptr ? image->monochromeImage() : nullptr;
    if (printerAppliesLUT) {
        if (mono != nullptr)
            mono->setPresentationShape(DiShapeIdentity);
    } else {
        GLYXPresentationLUTObject* lut = lutOfImageBox(index);
        if (lut != nullptr && lut->applyToImage(image)) {
            if (lut->getShape() == LUTShape_table && !transmit12Bit)
                *logStream << "Warning: rendering Presentation LUT into 8-bit bitmap, image quality loss possible."
                           << std::endl;
        } else {
            // No LUT, or one this side cannot render (LIN OD): the film
            // prints on another grey scale than the one it asks for, which
            // is said once per film.
            if (lut != nullptr && lut->getShape() == LUTShape_linOD && !linODWarned) {
                *logStream << "Warning: LIN OD presentation LUT " << glyxQuoted(lut->sopInstanceUID())
                           << " is applied neither by the printer nor here, printing without it." << std::endl;
                linODWarned = true;
            }
            if (mono != nullptr)
                mono->setPresentationShape(DiShapeIdentity);
        }
    }

    DatasetPtr dataset(new (std::nothrow) DcmDataset());
    if (!dataset)
        return DC_MemoryExhausted;
    DcmCondition result = imageBoxes.addNSetAttributes(index, *dataset);
    if (result != DC_Normal)
        return result;
    result = addImagePixels(*dataset, index, image);
    if (result != DC_Normal)
        return result;

    return sendNSet(handler, GLYX_UID_ImageBox, uid, *dataset, "N-SET of Basic Grayscale Image Box");
}

DcmCondition GLYXStoredPrintObject::nSetAnnotationBox(GLYXPrintMessageHandler& handler, Uint32 index)
{
    if (!handler.peerAcceptedAnnotationBox()) {
        *logStream << "Warning: printer does not support Annotation Box, ignoring annotation." << std::endl;
        return DC_Normal;
    }
    const char* uid = annotationBoxes.sopInstanceUID(index);
    if (uid == nullptr || *uid == '\0') {
        *logStream << "Warning: not enough Annotation Boxes created by printer, ignoring annotation." << std::endl;
        return DC_Normal;
    }
    DatasetPtr dataset(new (std::nothrow) DcmDataset());
    if (!dataset)
        return DC_MemoryExhausted;
    const DcmCondition result = annotationBoxes.addNSetAttributes(index, *dataset);
    if (result != DC_Normal)
        return result;
    return sendNSet(handler, GLYX_UID_AnnotationBox, uid, *dataset, "N-SET of Basic Annotation Box");
}

DcmCondition GLYXStoredPrintObject::nActionPrint(GLYXPrintMessageHandler& handler)
{
    if (filmBoxInstanceUID.length() == 0)
        return DC_IllegalCall;
    Uint16 status = 0;
    DcmDataset* reply = nullptr;
    const ConditionCode cond =
        handler.actionRQ(GLYX_UID_FilmBox, filmBoxInstanceUID.c_str(), 1, nullptr, status, reply);
    delete reply;
    return accepted(cond, status, "N-ACTION of Basic Film Box") ? DC_Normal : DC_IllegalCall;
}

DcmCondition GLYXStoredPrintObject::nDeletePrintObjects(GLYXPrintMessageHandler& handler)
{
    DcmCondition result = DC_Normal;
    struct Created
    {
        const char* sopClass;
        FndString* uid;
        const char* request;
        bool asked;
    };
    const Created created[] = {
        {GLYX_UID_FilmBox, &filmBoxInstanceUID, "N-DELETE of Basic Film Box", true},
        {GLYX_UID_FilmSession, &filmSessionInstanceUID, "N-DELETE of Basic Film Session", true},
        {GLYX_UID_PresentationLUT, &presentationLUTInstanceUID, "N-DELETE of Presentation LUT",
         handler.peerAcceptedPresentationLUT()},
    };
    for (const Created& c : created) {
        if (!c.asked || c.uid->length() == 0)
            continue;
        Uint16 status = 0;
        const ConditionCode cond = handler.deleteRQ(c.sopClass, c.uid->c_str(), status);
        if (!accepted(cond, status, c.request))
            result = DC_IllegalCall;
        c.uid->erase(0, FndString::npos);
    }
    return result;
}
