/*
 * Builds the modality values of a grayscale image, from a data set or from a run of another
 * image's frames, and renders single frames from them. The data set path runs through setUp, which
 * needs the overlay planes before the pixel data is let go; both paths end in checkInterData.
 * imageStatus is the shared gate: once it holds an error, renderFrameData gives null. A rendering
 * settles depth, output range and display function first, then createRenderer passes them with the
 * image's fields to the registered factory. The result stays in outputRepresentation until the
 * next accepted rendering or discardOutput.
 */
#include "imaging/DiMonochromeImage.h"

#include <cstdint>
#include <limits>
#include <new>

#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDicomLut.h"
#include "imaging/DiDisplayFunctionBase.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiMessage.h"
#include "imaging/DiModalityInputTemplate.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiMonoPixelBase.h"
#include "imaging/DiMonoPixelTemplate.h"
#include "imaging/DiOverlaySet.h"
#include "imaging/DiRenderBase.h"
#include "imaging/DiRendererFactory.h"

// Frees nothing and drops no reference: it gives raw members their first values, so it belongs in
// a constructor, ahead of any step that can return early. The destructor and checkInterData rely
// on the null pointers it sets.
void DiMonochromeImage::clearMonochrome()
{
    windowCenter = 0.0;
    windowWidth = 0.0;
    windowCount = 0;
    voiLutCount = 0;
    validWindow = 0;
    voiExplanation = FndString();
    presentationShape = DiShapeIdentity;
    overlays[0] = nullptr;
    overlays[1] = nullptr;
    voiLut = nullptr;
    presentationLut = nullptr;
    interData = nullptr;
    displayFunction = nullptr;
    outputRepresentation = nullptr;
}

// Goes on to setUp when the base class delivered an input-representation with a good status. A
// failed allocation of the transformation is passed on as null, and setUp turns it into an error
// status.
DiMonochromeImage::DiMonochromeImage(DiDocumentWrapper* aDocument, DiImageStatus status)
    : DiImageBase(aDocument, status)
{
    clearMonochrome();
    if (document != nullptr && inputData != nullptr && imageStatus == DiStatusOk)
        setUp(new (std::nothrow) DiModalityTransformation(document, inputData));
}

DiMonochromeImage::DiMonochromeImage(DiDocumentWrapper* aDocument, DiImageStatus status, DiNoPixelSetUp tag)
    : DiImageBase(aDocument, status, tag)
{
    clearMonochrome();
}

// The copy has its own pixel values but shares the LUTs by reference count. An offset at or past
// the source's last frame leaves no frames and gives DiStatusNoPixelData.
DiMonochromeImage::DiMonochromeImage(const DiMonochromeImage* source, Uint32 frameOffset, Uint32 count)
    : DiImageBase(source, frameOffset, count)
{
    clearMonochrome();
    copyMonochrome(source);
    // The range is cut to the frames the source holds (0 asks for all from
    // the offset on), so the copy never reads past the source's values.
    const Uint32 held = frameOffset < source->numberOfFrames ? source->numberOfFrames - frameOffset : 0;
    // With 10 source frames and offset 8, held is 2: a count of 5 becomes 2, and so does a count
    // of 0. Offset 12 gives held 0 and thus count 0.
    if (count == 0 || count > held)
        count = held;
    // Must be set before checkInterData(true), which multiplies the frame count into the number of
    // values it expects.
    numberOfFrames = count;
    // Frame k of the copy shows the planes of the source's frame offset + k:
    // the source's own sets serve as they are for an offset of 0 (and for
    // a set without planes), else a set of the same planes that counts its
    // frames from the offset.
    for (int i = 0; i < 2; ++i) {
        DiOverlaySet* set = source->overlays[i];
        if (set != nullptr && frameOffset > 0 && set->getCount() > 0) {
            // A failed set has already put DiStatusNoMemory into the image, so the loop stops and
            // the status test below returns before any pixels are copied.
            if (!takeOverlaySet(i, new (std::nothrow) DiOverlaySet(set, DiOverlayFrameRange{frameOffset})))
                break;
            continue;
        }
        overlays[i] = set;
        if (set != nullptr)
            set->addReference();
    }
    if (imageStatus != DiStatusOk || source->interData == nullptr)
        return;
    if (count == 0) {
        imageStatus = DiStatusNoPixelData;
        return;
    }
    // Offsets into the value array count pixels, not frames. For 4 columns, 3 rows, offset 2 and
    // count 5, frameSize is 12, first is 24 and values is 60.
    const std::uint64_t frameSize = static_cast<std::uint64_t>(Rows) * Columns;
    const Uint32 first = static_cast<Uint32>(frameOffset * frameSize);
    const Uint32 values = static_cast<Uint32>(count * frameSize);
    const DiMonoPixelBase* s = source->interData;
    // The lambda's argument serves only to carry the value type. The downcast holds because that
    // type is chosen from the source's own representation code.
    interData = diWithPixelType(s->representationCode(), [&](auto type) -> DiMonoPixelBase* {
        using T = decltype(type);
        return new (std::nothrow)
            DiMonoFrameCopyTemplate<T>(static_cast<const DiMonoPixelTemplate<T>*>(s), first, values);
    });
    checkInterData(true);
}

DiMonochromeImage::~DiMonochromeImage()
{
    delete interData;
    delete outputRepresentation;
    DiRefCounted::release(voiLut);
    DiRefCounted::release(presentationLut);
    DiRefCounted::release(overlays[0]);
    DiRefCounted::release(overlays[1]);
}

// Expects cleared members, since it overwrites the LUT pointers without letting go of what they
// held. Each shared LUT gets one more reference, which the destructor gives back; the display
// function is not owned and is copied as a bare pointer.
void DiMonochromeImage::copyMonochrome(const DiMonochromeImage* source)
{
    windowCenter = source->windowCenter;
    windowWidth = source->windowWidth;
    windowCount = source->windowCount;
    voiLutCount = source->voiLutCount;
    validWindow = source->validWindow;
    voiExplanation = source->voiExplanation;
    presentationShape = source->presentationShape;
    voiLut = source->voiLut;
    if (voiLut != nullptr)
        voiLut->addReference();
    presentationLut = source->presentationLut;
    if (presentationLut != nullptr)
        presentationLut->addReference();
    displayFunction = source->displayFunction;
}

// Takes over modality: it goes either to createModalityInput or, when the overlay planes fail, is
// released here. The input-representation is dropped once the modality values have been made from
// it.
void DiMonochromeImage::setUp(DiModalityTransformation* modality)
{
    if (modality == nullptr) {
        detachPixelData();
        // Without a transformation there are no modality values: an image
        // that answered "usable" here could never render.
        checkInterData(false);
        return;
    }
    if (!takeOverlaySet(0, new (std::nothrow) DiOverlaySet(document, BitsAllocated))) {
        // An image without the planes its data set carries is not printed.
        DiRefCounted::release(modality);
        detachPixelData();
        releaseInputRepresentation();
        return;
    }
    // Images opened with only their pixel module get neither visible planes here nor window and
    // VOI LUT counts below; both counts then stay 0.
    if (!document->hasFlag(DiFlagPixelModuleOnly))
        overlays[0]->showAllPlanes();
    // Planes embedded in the pixel data read their bits from it later.
    if (!overlays[0]->hasEmbeddedPlane())
        detachPixelData();

    // Both values are read before modality is handed to createModalityInput, so that nothing here
    // touches it afterwards.
    const bool usesLut = modality->usesLut();
    const int lutBits = modality->bits;
    interData = createModalityInput(inputData, modality);
    releaseInputRepresentation();
    // The table's output depth replaces the default depth, which normaliseBits gives for requests
    // outside its accepted values.
    if (usesLut)
        defaultBits = lutBits;
    if (!checkInterData(true))
        return;

    if (!document->hasFlag(DiFlagPixelModuleOnly)) {
        // A window needs a center and a width, so the smaller number counts: 3 centers with 2
        // widths make 2 windows.
        const Uint32 centers = document->getVM(DCM_WindowCenter);
        const Uint32 widths = document->getVM(DCM_WindowWidth);
        windowCount = centers < widths ? centers : widths;
        DcmSequenceOfItems* sequence = nullptr;
        voiLutCount = document->getSequence(DCM_VOILUTSequence, sequence);
    }
}

// On success the image holds the reference that came with the new set. The previous pointer at
// index is overwritten, so a caller replacing a set lets go of the old one first.
bool DiMonochromeImage::takeOverlaySet(int index, DiOverlaySet* set)
{
    if (set != nullptr && !set->noMemory) {
        overlays[index] = set;
        return true;
    }
    // Covers a set that was never allocated as well as one that ran out of memory while it was
    // being built.
    DiRefCounted::release(set);
    overlays[index] = nullptr;
    if (imageStatus == DiStatusOk) {
        imageStatus = DiStatusNoMemory;
        DiMessageLine(DiMsgErrors) << "can't allocate memory for overlay planes !";
    }
    return false;
}

// An error set earlier is kept when the representation or its array is missing, so the first cause
// stays visible. The final result also depends on that status: complete pixel values do not make a
// failed image usable.
bool DiMonochromeImage::checkInterData(bool compareCount)
{
    if (interData == nullptr) {
        if (imageStatus == DiStatusOk) {
            imageStatus = DiStatusNoMemory;
            DiMessageLine(DiMsgErrors) << "can't allocate memory for inter-representation !";
        }
        return false;
    }
    if (interData->dataArray() == nullptr) {
        if (imageStatus == DiStatusOk)
            imageStatus = DiStatusNoPixelData;
        return false;
    }
    if (compareCount) {
        // The cast on the first factor makes the whole product 64 bits wide. 65535 x 65535 pixels
        // in 2 frames already exceed 32 bits, and a wrapped product could let a short array pass.
        const std::uint64_t computed = static_cast<std::uint64_t>(Columns) * numberOfFrames * Rows;
        const std::uint64_t stored = interData->getCount();
        if (stored < computed) {
            imageStatus = DiStatusBadValue;
            DiMessageLine(DiMsgErrors) << "computed (" << computed << ") and stored (" << stored << ") "
                                       << "pixel count differ !";
            return false;
        }
        // One padding value is tolerated.
        if (stored != computed && stored / 2 != (computed + 1) / 2)
            DiMessageLine(DiMsgWarnings) << "computed (" << computed << ") and stored (" << stored << ") "
                                         << "pixel count differ !";
    }
    return imageStatus == DiStatusOk;
}

int DiMonochromeImage::normaliseBits(int bits) const
{
    return (bits >= 1 && bits <= 32) || bits == -1 ? bits : defaultBits;
}

const void* DiMonochromeImage::currentOutput() const
{
    return outputRepresentation != nullptr ? outputRepresentation->outputData() : nullptr;
}

void DiMonochromeImage::discardOutput()
{
    // The pointer is cleared along with the deletion, so currentOutput gives null and the
    // destructor does not delete the object again.
    delete outputRepresentation;
    outputRepresentation = nullptr;
}

DiOverlaySet* DiMonochromeImage::overlaySet(unsigned int index) const
{
    return index < 2 ? overlays[index] : nullptr;
}

DiMonochromeImage* DiMonochromeImage::asMonochrome()
{
    return this;
}

// The LUT goes even when the shape stays the same and 2 is returned. renderFrameData considers the
// shape only without a presentation LUT, so a kept one would hide the new shape.
int DiMonochromeImage::setPresentationShape(DiPresentationShape shape)
{
    DiRefCounted::release(presentationLut);
    if (shape == presentationShape)
        return 2;
    presentationShape = shape;
    return 1;
}

int DiMonochromeImage::setPresentationLut(DcmElement* data, DcmElement* descriptor, DcmElement* explanation)
{
    DiRefCounted::release(presentationLut);
    presentationLut = new (std::nothrow) DiDicomLut(data, descriptor, explanation, 0);
    return presentationLut != nullptr && presentationLut->isValid() ? 1 : 0;
}

// Shifting a 32-bit value by 32 is undefined in C++, hence the separate case. 12 bits give 4095.
Uint32 DiMonochromeImage::maxOutputValue(int bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

int DiMonochromeImage::outputItemSize(int bits)
{
    return bits <= 8 ? 1 : (bits <= 16 ? 2 : 4);
}

// Example: 512 x 512 pixels at 12 bits take 2 bytes each, so 524288 bytes are needed. The
// arithmetic is 64 bits wide because the largest image at 4 bytes per value exceeds 32 bits.
bool DiMonochromeImage::bufferFits(std::size_t size, int bits, int samples) const
{
    const std::uint64_t item = static_cast<std::uint64_t>(outputItemSize(bits));
    const std::uint64_t needed = static_cast<std::uint64_t>(Rows) * Columns * item * samples;
    return static_cast<std::uint64_t>(size) >= needed;
}

const void* DiMonochromeImage::renderFrameData(void* buffer, std::size_t size, Uint32 frame, int bits, int,
                                               int inversion)
{
    if (interData == nullptr || imageStatus != DiStatusOk || frame >= numberOfFrames)
        return nullptr;
    // Depths are not normalised here: 0 is refused, whereas normaliseBits would replace it by the
    // default depth.
    if (!((bits >= 1 && bits <= 32) || bits == -1))
        return nullptr;
    int samples = 1;
    if (bits == -1) {
        // Three samples of 8 bits per pixel.
        samples = 3;
        bits = 8;
    }
    // Checked before the old output is discarded, so a refused buffer leaves the last rendered
    // frame available.
    if (buffer != nullptr && !bufferFits(size, bits, samples)) {
        DiMessageLine(DiMsgErrors) << "given output buffer is too small (only " << size << " bytes) !";
        return nullptr;
    }
    discardOutput();
    // Changes the stored width, not a local copy. Values below 1.0 tell the renderer that no
    // window applies.
    if (!validWindow)
        windowWidth = -1.0;

    const Uint32 max = maxOutputValue(bits);
    Uint32 low = 0;
    Uint32 high = max;
    // One reversal swaps the ends and two cancel out: at 8 bits, inversion 1 with the identity
    // shape gives low 255 and high 0, while inversion 1 with the inverse shape keeps 0 to 255.
    if (presentationLut == nullptr && ((inversion == 1 && presentationShape == DiShapeIdentity) ||
                                       (inversion == 0 && presentationShape == DiShapeInverse))) {
        low = max;
        high = 0;
    }

    DiDisplayFunctionBase* function = displayFunction;
    // The function must be made for exactly this depth: at 12 bits its maximum has to be 4095. A
    // mismatch clears just the local pointer, so the image keeps its function for later renderings
    // at a fitting depth.
    if (function != nullptr && function->isValid() && function->getMaxDDLValue() != max) {
        DiMessageLine(DiMsgWarnings) << "selected display function doesn't fit to requested output depth ("
                                     << bits << ")";
        DiMessageLine(DiMsgWarnings, "         ") << "... ignoring display transformation !";
        function = nullptr;
    }

    diWithPixelType(interData->representationCode(), [&](auto type) {
        createRenderer<decltype(type)>(buffer, function, samples, frame, bits, low, high);
    });
    if (outputRepresentation != nullptr)
        return outputRepresentation->outputData();
    // The error status stays with the image, so later calls return null at the first test.
    imageStatus = DiStatusNoMemory;
    DiMessageLine(DiMsgErrors) << "can't allocate memory for output-representation !";
    return nullptr;
}

// T1 decides nothing but the representation code in the request; the remaining fields are the same
// for every value type. The request carries the address of the overlays array, not a copy of the
// sets.
template <typename T1>
void DiMonochromeImage::createRenderer(void* buffer, DiDisplayFunctionBase* function, int samples, Uint32 frame,
                                       int bits, Uint32 low, Uint32 high)
{
    DiRenderRequest request;
    request.buffer = buffer;
    request.pixels = interData;
    request.inputRepresentation = DiRepresentationOf<T1>::value;
    request.overlaySets = overlays;
    request.voiLut = voiLut;
    request.presentationLut = presentationLut;
    request.displayFunction = function;
    request.windowCenter = windowCenter;
    request.windowWidth = windowWidth;
    request.low = low;
    request.high = high;
    request.columns = Columns;
    request.rows = Rows;
    request.frame = frame;
    request.bits = bits;
    request.samples = samples;
    const DiRendererFactory factory = diGetRendererFactory();
    outputRepresentation = factory != nullptr ? factory(request) : nullptr;
}

// The template is defined in this source file, so other source files can link only to the
// instances named here, one for each value type.
template void DiMonochromeImage::createRenderer<Uint8>(void*, DiDisplayFunctionBase*, int, Uint32, int, Uint32,
                                                       Uint32);
template void DiMonochromeImage::createRenderer<Sint8>(void*, DiDisplayFunctionBase*, int, Uint32, int, Uint32,
                                                       Uint32);
template void DiMonochromeImage::createRenderer<Uint16>(void*, DiDisplayFunctionBase*, int, Uint32, int, Uint32,
                                                        Uint32);
template void DiMonochromeImage::createRenderer<Sint16>(void*, DiDisplayFunctionBase*, int, Uint32, int, Uint32,
                                                        Uint32);
template void DiMonochromeImage::createRenderer<Uint32>(void*, DiDisplayFunctionBase*, int, Uint32, int, Uint32,
                                                        Uint32);
template void DiMonochromeImage::createRenderer<Sint32>(void*, DiDisplayFunctionBase*, int, Uint32, int, Uint32,
                                                        Uint32);
