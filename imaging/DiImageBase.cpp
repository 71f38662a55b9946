/*
 * Reads the image pixel module of a DICOM document into plain fields and turns the stored pixels
 * into an input-representation. The document constructor clears the fields and runs readDocument,
 * which takes the frames, the size and bit layout, the pixel size, and then the pixel data through
 * createInputRepresentation. That last step may still lower the frame fields when the data are
 * short. A refusal is told by imageStatus and an error message, and reading stops there. The
 * copying constructors take status, layout and geometry from another image but never its pixels,
 * so inputData is null in a copy.
 */
#include "imaging/DiImageBase.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "datamodel/DcmElement.h"
#include "datamodel/DcmObjectStack.h"
#include "datamodel/DcmPixelData.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiMessage.h"
#include "imaging/DiStoredPixelTemplate.h"

namespace {

// The nothrow form gives null when the object itself cannot be allocated, which
// createInputRepresentation turns into DiStatusNoMemory.
template <typename W, typename T>
DiStoredPixelBase* newStored(DcmElement* pixelData, Uint16 a, Uint16 s, Uint16 h, Uint32 minimumCount)
{
    return new (std::nothrow) DiStoredPixelTemplate<W, T>(pixelData, a, s, h, minimumCount);
}

} // namespace

// Leaves imageStatus and document alone, since each constructor sets them before calling this. It
// overwrites inputData without deleting it, so it is for construction only.
void DiImageBase::clear()
{
    firstFrame = 0;
    numberOfFrames = 0;
    representativeFrame = 0;
    Rows = 0;
    Columns = 0;
    PixelWidth = 1.0;
    PixelHeight = 1.0;
    BitsAllocated = 0;
    BitsStored = 0;
    HighBit = 0;
    defaultBits = 0;
    hasSignedData = 0;
    hasPixelSpacing = 0;
    hasImagerPixelSpacing = 0;
    hasPixelAspectRatio = 0;
    inputData = nullptr;
}

DiImageBase::DiImageBase(DiDocumentWrapper* aDocument, DiImageStatus status)
    : imageStatus(status), document(aDocument)
{
    clear();
    if (document == nullptr || imageStatus != DiStatusOk) {
        imageStatus = DiStatusBadDocument;
        DiMessageLine(DiMsgErrors) << "this DICOM document is invalid !";
        return;
    }
    readDocument();
}

DiImageBase::DiImageBase(DiDocumentWrapper* aDocument, DiImageStatus status, DiNoPixelSetUp)
    : imageStatus(status), document(aDocument)
{
    clear();
}

// source must not be null, and the range is taken as given: the caller keeps frameOffset + count
// within the frames of source. The offset is added to the start of source, so offset 2 on an image
// that starts at frame 4 gives firstFrame 6.
DiImageBase::DiImageBase(const DiImageBase* source, Uint32 frameOffset, Uint32 count)
    : imageStatus(source->imageStatus), document(source->document)
{
    clear();
    firstFrame = source->firstFrame + frameOffset;
    numberOfFrames = count;
    representativeFrame = source->representativeFrame;
    Rows = source->Rows;
    Columns = source->Columns;
    PixelWidth = source->PixelWidth;
    PixelHeight = source->PixelHeight;
    BitsAllocated = source->BitsAllocated;
    BitsStored = source->BitsStored;
    HighBit = source->HighBit;
    defaultBits = source->defaultBits;
    hasSignedData = source->hasSignedData;
    hasPixelSpacing = source->hasPixelSpacing;
    hasImagerPixelSpacing = source->hasImagerPixelSpacing;
    hasPixelAspectRatio = source->hasPixelAspectRatio;
}

// Delegates with offset 0 and the full count, so the frame range stays that of source and only the
// geometry is replaced afterwards.
DiImageBase::DiImageBase(const DiImageBase* source, Uint16 columns, Uint16 rows, int keepAspect)
    : DiImageBase(source, 0, source->numberOfFrames)
{
    representativeFrame = source->representativeFrame;
    Columns = columns;
    Rows = rows;
    if (keepAspect) {
        PixelWidth = 1.0;
        PixelHeight = 1.0;
        hasPixelAspectRatio = 0;
    }
}

// Columns 512 and Rows 256 become 256 and 512 for a quarter turn, and the pixel's width and height
// change places with them. With 180 or a flip the delegated copy is already right.
DiImageBase::DiImageBase(const DiImageBase* source, int degrees)
    : DiImageBase(source, 0, source->numberOfFrames)
{
    if (degrees == 90 || degrees == 270) {
        Rows = source->Columns;
        Columns = source->Rows;
        PixelWidth = source->PixelHeight;
        PixelHeight = source->PixelWidth;
    }
}

DiImageBase::~DiImageBase()
{
    delete inputData;
}

// Requests such as 0, -1 or 33 give defaultBits, which readDocument sets to BitsStored.
int DiImageBase::normaliseBits(int bits) const
{
    return bits >= 1 && bits <= 32 ? bits : defaultBits;
}

DiOverlaySet* DiImageBase::overlaySet(unsigned int) const
{
    return nullptr;
}

DiMonochromeImage* DiImageBase::asMonochrome()
{
    return nullptr;
}

// The pixel size has to turn together with Rows and Columns, or the physical proportions of the
// image would change. Only the fields are handled here, no pixel values are moved.
int DiImageBase::rotateInPlace(int degrees)
{
    if (degrees != 90 && degrees != 270)
        return 0;
    const Uint16 rows = Rows;
    Rows = Columns;
    Columns = rows;
    const double width = PixelWidth;
    PixelWidth = PixelHeight;
    PixelHeight = width;
    return 1;
}

// Setting null keeps a second call, and the destructor, from deleting the same object again.
void DiImageBase::releaseInputRepresentation()
{
    delete inputData;
    inputData = nullptr;
}

// Call it only when nothing needs the PixelData value of the data set any more. The element itself
// stays in the data set with an empty value, and inputData is not touched.
void DiImageBase::detachPixelData()
{
    if (document == nullptr || !document->hasFlag(DiFlagDetachPixelData))
        return;
    DcmObjectStack stack;
    if (!document->search(DCM_PixelData, stack))
        return;
    DcmElement* pixelData = dynamic_cast<DcmElement*>(stack.top());
    if (pixelData == nullptr)
        return;
    DiMessageLine(DiMsgInfo) << "detach pixel data";
    pixelData->putUint16Array(nullptr, 0);
}

// fileFrames returns what the file declares, while numberOfFrames may be cut to what the caller
// asked for. boundFramesByData needs the first figure to know how many values PixelData should
// hold. With 10 frames in the file, start 3 and count 4, fileFrames is 10, firstFrame 3 and
// numberOfFrames 4.
void DiImageBase::readFrames(Sint32& fileFrames)
{
    fileFrames = 1;
    if (document->getValue(DCM_NumberOfFrames, fileFrames) > 0 && fileFrames < 1) {
        DiMessageLine(DiMsgWarnings) << "invalid value for 'NumberOfFrames' (" << fileFrames << ") "
                                     << "... assuming 1 !";
        fileFrames = 1;
    }
    const Uint32 frames = static_cast<Uint32>(fileFrames);
    // frames is at least 1 here, so frames - 1 cannot wrap. A start beyond the end falls back to
    // the last frame: start 12 of 10 frames gives 9.
    firstFrame = document->getFrameStart() < frames ? document->getFrameStart() : frames - 1;
    numberOfFrames = frames;
    if (document->getFrameCount() != 0 && document->getFrameCount() < numberOfFrames)
        numberOfFrames = document->getFrameCount();

    // Without the attribute representativeFrame keeps the 0 from clear().
    Uint16 representative = 0;
    if (document->getValue(DCM_RepresentativeFrameNumber, representative) > 0) {
        if (representative <= firstFrame) {
            DiMessageLine(DiMsgWarnings) << "invalid value for 'RepresentativeFrameNumber' (" << representative << ")";
            DiMessageLine(DiMsgWarnings, "         ") << "... assuming first frame !";
            representativeFrame = firstFrame;
        } else if (representative > numberOfFrames) {
            DiMessageLine(DiMsgWarnings) << "invalid value for 'RepresentativeFrameNumber' (" << representative << ")";
            DiMessageLine(DiMsgWarnings, "         ") << "... assuming last frame !";
            representativeFrame = numberOfFrames - 1;
        } else {
            // The attribute counts from 1 and the field from 0, so 3 becomes 2. The first branch
            // has taken the value 0, so the subtraction cannot wrap.
            representativeFrame = representative - 1u;
        }
    }
}

// Repairs the size in place: 0 becomes 1 and -0.5 becomes 0.5. A bad size only gives a warning and
// never changes imageStatus.
void DiImageBase::checkPixelSize(double& size, const char* which)
{
    if (size == 0) {
        DiMessageLine(DiMsgWarnings) << "invalid value for '" << which << "' (" << size << ") "
                                     << "... assuming 1 !";
        size = 1.0;
    } else if (size < 0) {
        DiMessageLine(DiMsgWarnings) << "negative value for '" << which << "' (" << size << ") "
                                     << "... assuming " << -size << " !";
        size = -size;
    }
}

// Tries PixelSpacing, then ImagerPixelSpacing, then PixelAspectRatio, and the first one present
// wins, so at most one of the three flags is set. DICOM stores the vertical value first, hence
// index 0 goes to PixelHeight and index 1 to PixelWidth. With a single value of 0.5 the height is
// 0.5 and the width stays 1.0. False means that none was found and both sizes keep their default.
bool DiImageBase::readPixelSize()
{
    const char* name = nullptr;
    Uint32 found = document->getValue(DCM_PixelSpacing, PixelHeight, 0);
    if (found > 0) {
        hasPixelSpacing = 1;
        name = "PixelSpacing";
        if (found >= 2)
            document->getValue(DCM_PixelSpacing, PixelWidth, 1);
    } else if ((found = document->getValue(DCM_ImagerPixelSpacing, PixelHeight, 0)) > 0) {
        hasImagerPixelSpacing = 1;
        name = "ImagerPixelSpacing";
        if (found >= 2)
            document->getValue(DCM_ImagerPixelSpacing, PixelWidth, 1);
    } else {
        // The aspect ratio consists of whole numbers, so it is read into integers first: 4\3 gives
        // PixelHeight 4 and PixelWidth 3.
        Sint32 height = 1;
        Sint32 width = 1;
        found = document->getValue(DCM_PixelAspectRatio, height, 0);
        if (found == 0)
            return false;
        hasPixelAspectRatio = 1;
        name = "PixelAspectRatio";
        PixelHeight = height;
        if (found >= 2 && document->getValue(DCM_PixelAspectRatio, width, 1) >= 2)
            PixelWidth = width;
    }
    if (found < 2)
        DiMessageLine(DiMsgWarnings) << "missing second value for '" << name << "' ... "
                                     << "assuming 'Width' = " << PixelWidth << " !";
    return true;
}

// The order matters: the frame fields, Rows, Columns and the bit layout must be set before
// createInputRepresentation, which checks and uses them.
void DiImageBase::readDocument()
{
    Sint32 fileFrames = 1;
    readFrames(fileFrames);

    const bool haveRows = document->getValue(DCM_Rows, Rows) > 0;
    const bool haveColumns = document->getValue(DCM_Columns, Columns) > 0;
    // Zero is judged only when both attributes are there. A missing one is reported further down
    // as DiStatusMissingAttribute.
    if (haveRows && haveColumns && (Rows == 0 || Columns == 0)) {
        imageStatus = DiStatusBadValue;
        DiMessageLine(DiMsgErrors) << "invalid value for 'Rows' (" << Rows << ") and/or 'Columns' (" << Columns
                                   << ") !";
        return;
    }

    const bool haveAllocated = document->getValue(DCM_BitsAllocated, BitsAllocated) > 0;
    const bool haveStored = document->getValue(DCM_BitsStored, BitsStored) > 0;
    const bool haveHighBit = document->getValue(DCM_HighBit, HighBit) > 0;
    Uint16 representation = 0;
    const bool haveRepresentation = document->getValue(DCM_PixelRepresentation, representation) > 0;
    defaultBits = BitsStored;
    // Any value other than 1 counts as unsigned, and one above 1 also gives a warning.
    hasSignedData = representation == 1;
    if (haveRepresentation && representation > 1)
        DiMessageLine(DiMsgWarnings) << "invalid value for 'PixelRepresentation' (" << representation << ") "
                                     << "... assuming 'unsigned' (0) !";

    if (!document->hasFlag(DiFlagPixelModuleOnly) && readPixelSize()) {
        checkPixelSize(PixelHeight, "PixelHeight");
        checkPixelSize(PixelWidth, "PixelWidth");
    }

    DcmObjectStack stack;
    // The search stands last so that it runs only when all attributes were found. It leaves the
    // element on the stack for the cast below.
    if (!haveRows || !haveColumns || !haveAllocated || !haveStored || !haveHighBit || !haveRepresentation ||
        !document->search(DCM_PixelData, stack)) {
        imageStatus = DiStatusMissingAttribute;
        DiMessageLine(DiMsgErrors) << "one or more mandatory attributes are missing in image pixel module !";
        return;
    }
    DcmElement* pixelData = dynamic_cast<DcmElement*>(stack.top());
    // An element that is not a DcmPixelData has no representation to select and is used as it is.
    // The selection must come before createInputRepresentation, which relies on the VR and length
    // of the unencapsulated value.
    DcmPixelData* pixels = dynamic_cast<DcmPixelData*>(pixelData);
    if (pixelData == nullptr ||
        (pixels != nullptr && pixels->selectRepresentation(TS_LittleEndianExplicit, nullptr, stack) != DC_Normal)) {
        imageStatus = DiStatusUnsupported;
        DiMessageLine(DiMsgErrors) << "cannot change to unencapsulated representation for pixel data !";
        return;
    }
    createInputRepresentation(pixelData, fileFrames);
}

// Gives 0 when the value holds all declared frames, else the array size to ask for, and then also
// lowers the frame fields. With 100 x 100 pixels, 10 declared frames and 25000 values held, 100000
// are expected, (25000 + 9999) / 10000 gives 3 frames, and 30000 is returned.
Uint32 DiImageBase::boundFramesByData(DcmElement* pixelData, Sint32 fileFrames)
{
    const bool bytes = pixelData->getVR() == EVR_OB;
    const Uint32 length = pixelData->getUnpaddedLength();
    // The cell type must be the one createInputRepresentation picks for the same VR, or the count
    // would not fit the data.
    const std::uint64_t held = bytes ? DiStoredPixelTemplate<Uint8, Uint8>::countFor(length, BitsAllocated)
                                     : DiStoredPixelTemplate<Uint16, Uint16>::countFor(length, BitsAllocated);
    const std::uint64_t frameSize = static_cast<std::uint64_t>(Rows) * Columns;
    const std::uint64_t expected = frameSize * static_cast<std::uint64_t>(fileFrames);
    if (held >= expected || frameSize == 0)
        return 0;
    // Whole frames, as many as the value reaches, within a 32-bit count.
    std::uint64_t frames = (held + frameSize - 1) / frameSize;
    // Rows and Columns are 16-bit, so frameSize is at most 4294836225 and the limit is at least 1.
    const std::uint64_t limit = 0xFFFFFFFFull / frameSize;
    if (frames > limit)
        frames = limit;
    // An empty value still counts as one frame, which keeps heldFrames - 1 below from wrapping.
    if (frames == 0)
        frames = 1;
    DiMessageLine(DiMsgWarnings) << "'PixelData' holds only " << held << " of " << expected << " pixel values "
                                 << "... assuming " << frames << " frame(s), missing values are 0 !";
    const Uint32 heldFrames = static_cast<Uint32>(frames);
    if (numberOfFrames > heldFrames)
        numberOfFrames = heldFrames;
    if (firstFrame >= heldFrames)
        firstFrame = heldFrames - 1;
    // Uses the count already lowered above, so this check must follow it.
    if (representativeFrame >= numberOfFrames)
        representativeFrame = numberOfFrames - 1;
    return static_cast<Uint32>(frames * frameSize);
}

void DiImageBase::createInputRepresentation(DcmElement* pixelData, Sint32 fileFrames)
{
    const DcmVRCode vr = pixelData->getVR();
    if (!(vr == EVR_OW || (vr == EVR_OB && BitsAllocated <= 8))) {
        imageStatus = DiStatusUnsupported;
        DiMessageLine(DiMsgErrors)
            << "'PixelData' has an other value representation than OB (with 'BitsAllocated' <= 8) or OW !";
        return;
    }
    // HighBit must lie inside the cell of BitsAllocated bits, or the stored
    // bits would be taken from the next pixel.
    if (BitsAllocated == 0 || BitsStored == 0 || BitsAllocated < BitsStored || HighBit + 1 < BitsStored ||
        HighBit >= BitsAllocated) {
        // With 16 bits allocated and 12 stored, high bit 11 passes. High bit 10 is refused because
        // 11 is less than 12, and high bit 16 because it lies outside the cell.
        imageStatus = DiStatusBadValue;
        DiMessageLine(DiMsgErrors) << "invalid values for 'BitsAllocated' (" << BitsAllocated << "), "
                                   << "'BitsStored' (" << BitsStored << ") and/or 'HighBit' (" << HighBit << ") !";
        return;
    }
    // The widest value types chosen below have 32 bits.
    if (BitsStored > 32) {
        imageStatus = DiStatusUnsupported;
        DiMessageLine(DiMsgErrors) << "invalid value for 'BitsStored' (" << BitsStored << ") "
                                   << "... exceeds " << 32 << " bit !";
        return;
    }
    // Must follow the checks above, since it counts values by BitsAllocated.
    const Uint32 minimumCount = boundFramesByData(pixelData, fileFrames);
    const Uint16 a = BitsAllocated;
    const Uint16 s = BitsStored;
    const Uint16 h = HighBit;
    const bool sign = hasSignedData != 0;
    // The first type follows the VR, the second is the narrowest that holds BitsStored with the
    // right sign. Signed 12-bit data in OW give Uint16 and Sint16. OB needs no wider type, as at
    // most 8 bits are allocated there.
    if (vr == EVR_OB)
        inputData = sign ? newStored<Uint8, Sint8>(pixelData, a, s, h, minimumCount)
                         : newStored<Uint8, Uint8>(pixelData, a, s, h, minimumCount);
    else if (s <= 8)
        inputData = sign ? newStored<Uint16, Sint8>(pixelData, a, s, h, minimumCount)
                         : newStored<Uint16, Uint8>(pixelData, a, s, h, minimumCount);
    else if (s <= 16)
        inputData = sign ? newStored<Uint16, Sint16>(pixelData, a, s, h, minimumCount)
                         : newStored<Uint16, Uint16>(pixelData, a, s, h, minimumCount);
    else
        inputData = sign ? newStored<Uint16, Sint32>(pixelData, a, s, h, minimumCount)
                         : newStored<Uint16, Uint32>(pixelData, a, s, h, minimumCount);
    if (inputData == nullptr) {
        imageStatus = DiStatusNoMemory;
        DiMessageLine(DiMsgErrors) << "can't allocate memory for input-representation !";
        return;
    }
    // A value that is there but cannot be had (its file changed since it was
    // opened): no pixel count without pixels.
    if (inputData->dataArray() == nullptr && inputData->getCount() == 0) {
        // The object is kept although it is empty, and the destructor deletes it.
        imageStatus = DiStatusBadValue;
        DiMessageLine(DiMsgErrors) << "can't read value of 'PixelData' !";
    }
}
