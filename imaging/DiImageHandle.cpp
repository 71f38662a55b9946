/*
 * Opens a DICOM file, builds at most one image object for it and forwards size, status and
 * rendering calls to that image. The constructor goes from the data dictionary to the document and
 * then to createImage, and a step that fails sets handleStatus and leaves image null. Once an
 * image exists, its own status is the one reported. The forwarding methods test image first, so a
 * handle whose construction failed can still be called and answers 0, null or false.
 */
#include "imaging/DiImageHandle.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "datamodel/DcmDataDictionary.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiMessage.h"
#include "imaging/DiMonochrome1Image.h"
#include "imaging/DiMonochrome2Image.h"
#include "imaging/DiOverlayOnlyImage.h"

namespace {

// The SOP class of a standalone overlay object.
const char* const StandaloneOverlay = "1.2.840.10008.5.1.4.1.1.8";

// key must be written in upper-case letters and digits only, as photometricCodeOf compares it with
// a text reduced to that form.
struct PhotometricEntry
{
    const char* key;
    DiPhotometricCode code;
};

// The length limit in photometricCodeOf is taken from this table, so a longer term can be added
// here without changing the code.
const PhotometricEntry PhotometricTable[] = {
    {"MONOCHROME1", DiPhotoMonochrome1}, {"MONOCHROME2", DiPhotoMonochrome2},
    {"PALETTECOLOR", DiPhotoPaletteColor}, {"RGB", DiPhotoRgb},
    {"HSV", DiPhotoHsv}, {"ARGB", DiPhotoArgb},
    {"CMYK", DiPhotoCmyk}, {"YBRFULL", DiPhotoYbrFull},
    {"YBRFULL422", DiPhotoYbrFull422}, {"YBRPARTIAL422", DiPhotoYbrPartial422},
};

} // namespace

// "YBR_FULL_422" is reduced to "YBRFULL422" and found. The longest key has 13 characters, so the
// 14th letter or digit ends the scan. Dropped characters do not count towards that limit.
DiPhotometricCode DiImageHandle::photometricCodeOf(const char* text)
{
    if (text == nullptr)
        return DiPhotoUnknown;
    // A text that keeps more characters than the longest term names none:
    // it is not copied further, however long the value in the file.
    std::size_t longest = 0;
    for (const PhotometricEntry& entry : PhotometricTable)
        longest = std::max(longest, std::strlen(entry.key));
    std::string normalised;
    for (const char* p = text; *p != '\0'; ++p) {
        // The character functions are undefined for negative values, which a plain char above 127
        // can have.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isalpha(c))
            normalised += static_cast<char>(std::toupper(c));
        else if (std::isdigit(c))
            normalised += static_cast<char>(c);
        if (normalised.size() > longest)
            return DiPhotoUnknown;
    }
    // A text without any letter or digit is empty by now and equals no key.
    for (const PhotometricEntry& entry : PhotometricTable)
        if (normalised == entry.key)
            return entry.code;
    return DiPhotoUnknown;
}

// Both pointers start as null so that an early return leaves a handle that can be queried and
// destroyed.
DiImageHandle::DiImageHandle(const char* fileName, DiDocumentFlags flags, Uint32 firstFrame, Uint32 frameCount)
    : handleStatus(DiStatusOk), photometric(DiPhotoUnknown), document(nullptr), image(nullptr)
{
    if (!dcmGlobalDictionary.isLoaded()) {
        handleStatus = DiStatusNoDictionary;
        DiMessageLine(DiMsgErrors) << "can't load data dictionary !";
        return;
    }
    // The detach flag is added whatever the caller passes, and a null name is opened as an empty
    // one.
    document = new (std::nothrow)
        DiDocumentWrapper(fileName != nullptr ? fileName : "", flags | DiFlagDetachPixelData, firstFrame, frameCount);
    // A document that was created but is not good stays in the member until the destructor
    // releases it.
    if (document == nullptr || !document->good()) {
        handleStatus = DiStatusBadDocument;
        return;
    }
    createImage();
    // An image that could not be allocated must not leave the handle
    // looking usable.
    if (image == nullptr && handleStatus == DiStatusOk)
        handleStatus = DiStatusNoMemory;
}

// The order of the tests decides: a standalone overlay becomes an overlay-only image even with
// DiFlagPixelModuleOnly, and with that flag PhotometricInterpretation is not read at all.
void DiImageHandle::createImage()
{
    FndString sopClass;
    document->getValue(DCM_SOPClassUID, sopClass, 0);
    if (std::strcmp(sopClass.c_str(), StandaloneOverlay) == 0) {
        photometric = DiPhotoMonochrome2;
        image = new (std::nothrow) DiOverlayOnlyImage(document, handleStatus);
        return;
    }
    if (document->hasFlag(DiFlagPixelModuleOnly)) {
        photometric = DiPhotoMonochrome2;
        image = new (std::nothrow) DiMonochrome2Image(document, handleStatus);
        return;
    }
    const char* text = nullptr;
    if (document->getValue(DCM_PhotometricInterpretation, text) > 0 && text != nullptr) {
        photometric = photometricCodeOf(text);
        if (photometric == DiPhotoMonochrome1) {
            image = new (std::nothrow) DiMonochrome1Image(document, handleStatus);
        } else if (photometric == DiPhotoMonochrome2) {
            image = new (std::nothrow) DiMonochrome2Image(document, handleStatus);
        } else if (photometric != DiPhotoUnknown) {
            // A known colour term such as RGB ends here as unsupported, while a term outside the
            // table is a bad value. Both leave image null.
            handleStatus = DiStatusUnsupported;
            DiMessageLine(DiMsgErrors) << "unsupported value for 'PhotometricInterpretation' (" << text << ") !";
            DiMessageLine(DiMsgErrors, "       ") << "library 'chromlib' required to handle color images !";
        } else {
            handleStatus = DiStatusBadValue;
            DiMessageLine(DiMsgErrors) << "invalid value for 'PhotometricInterpretation' (" << text << ") !";
        }
    } else if (document->hasFlag(DiFlagAssumeMonochrome2)) {
        // The flag only stands in for an absent value. A text that is present but unknown is still
        // refused above.
        photometric = DiPhotoMonochrome2;
        image = new (std::nothrow) DiMonochrome2Image(document, handleStatus);
    } else {
        handleStatus = DiStatusMissingAttribute;
        DiMessageLine(DiMsgErrors) << "mandatory attribute 'PhotometricInterpretation' is missing !";
    }
}

DiImageHandle::~DiImageHandle()
{
    // The image keeps an uncounted pointer to the document, so it has to go first.
    delete image;
    DiRefCounted::release(document);
}

DiImageStatus DiImageHandle::status() const
{
    // handleStatus counts only while there is no image, since the image records its own failures.
    return image != nullptr ? image->getStatus() : handleStatus;
}

Uint16 DiImageHandle::columns() const
{
    return image != nullptr ? image->getColumns() : 0;
}

Uint16 DiImageHandle::rows() const
{
    return image != nullptr ? image->getRows() : 0;
}

DiMonochromeImage* DiImageHandle::monochromeImage() const
{
    return image != nullptr ? image->asMonochrome() : nullptr;
}

const void* DiImageHandle::renderFrame(Uint32 frame, int bits, int planar)
{
    if (image == nullptr)
        return nullptr;
    // The bit depth is normalised by the image, through a virtual method, so a derived class may
    // accept other values than the base does.
    return image->renderFrame(frame, image->normaliseBits(bits), planar);
}

bool DiImageHandle::renderFrameInto(void* buffer, Uint32 size, Uint32 frame, int bits, int planar)
{
    // A null buffer is refused here, whereas size is handed on as given for the image to judge.
    if (image == nullptr || buffer == nullptr)
        return false;
    return image->renderFrameInto(buffer, size, frame, image->normaliseBits(bits), planar);
}
