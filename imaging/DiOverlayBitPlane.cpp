#include "imaging/DiOverlayBitPlane.h"

#include <limits>

#include "datamodel/DcmElement.h"
#include "datamodel/DcmTag.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiMessage.h"

namespace {

// Elements of an overlay group.
const Uint16 RowsElement = 0x0010;
const Uint16 ColumnsElement = 0x0011;
const Uint16 FramesElement = 0x0015;
const Uint16 DescriptionElement = 0x0022;
const Uint16 TypeElement = 0x0040;
const Uint16 OriginElement = 0x0050;
const Uint16 FrameOriginElement = 0x0051;
const Uint16 BitsAllocatedElement = 0x0100;
const Uint16 BitPositionElement = 0x0102;
const Uint16 LabelElement = 0x1500;
const Uint16 DataElement = 0x3000;

// A 1-based origin made 0-based; the smallest value stays where it is
// rather than wrap round to the far side of the image.
Sint16 zeroBased(Sint16 value)
{
    return value == std::numeric_limits<Sint16>::min() ? value : static_cast<Sint16>(value - 1);
}

// A signed edge as the unsigned 16-bit value readers clip with: 0 when not
// positive, and no more than the largest 16-bit value.  Computed in 64 bits:
// an offset of any 32-bit value cannot overflow it.
Uint16 edge(std::int64_t value)
{
    if (value <= 0)
        return 0;
    return value > 0xFFFF ? 0xFFFF : static_cast<Uint16>(value);
}

} // namespace

DiOverlayBitPlane::DiOverlayBitPlane(const DiDocumentWrapper* document, Uint16 aGroup, Uint16 imageBitsAllocated)
    : frames(1), firstFrame(0), top(0), left(0), rows(0), columns(0), storedRows(0), storedColumns(0),
      bitsAllocated(0), bitPosition(0), foregroundDensity(1.0), thresholdDensity(1.0), fillValue(0),
      mode(DiOverlayReplace), defaultMode(DiOverlayReplace), group(aGroup), valid(0), visible(0), startBit(0),
      currentBit(0), rowOffset(0), columnOffset(0), embedded(0), currentWord(nullptr), startWord(nullptr),
      data(nullptr), dataLength(0)
{
    if (document == nullptr)
        return;
    readAttributes(document);
    if (valid)
        readData(document, imageBitsAllocated);
    if (valid)
        checkExtent();
}

DiOverlayBitPlane::~DiOverlayBitPlane() {}

void DiOverlayBitPlane::readAttributes(const DiDocumentWrapper* document)
{
    document->getValue(DcmTagId(group, LabelElement), label, 0);
    document->getValue(DcmTagId(group, DescriptionElement), description, 0);

    FndString type;
    if (document->getValue(DcmTagId(group, TypeElement), type, 0) > 0 && type == "R") {
        mode = DiOverlayRegionOfInterest;
        defaultMode = DiOverlayRegionOfInterest;
    }

    Sint32 frameCount = 0;
    document->getValue(DcmTagId(group, FramesElement), frameCount);
    frames = frameCount < 1 ? 1 : static_cast<Uint32>(frameCount);

    Uint16 frameOrigin = 0;
    document->getValue(DcmTagId(group, FrameOriginElement), frameOrigin);
    firstFrame = frameOrigin > 0 ? static_cast<Uint16>(frameOrigin - 1) : 0;

    Sint16 row = 0;
    Sint16 column = 0;
    const Uint32 originCount = document->getValue(DcmTagId(group, OriginElement), row, 0);
    valid = originCount > 0;
    if (valid) {
        document->getValue(DcmTagId(group, OriginElement), column, 1);
        if (originCount < 2)
            DiMessageLine(DiMsgWarnings) << "missing second value for 'OverlayOrigin' ... "
                                         << "assuming 'Left' = " << column << " !";
    }
    top = zeroBased(row);
    left = zeroBased(column);

    valid = document->getValue(DcmTagId(group, RowsElement), storedRows) > 0 && valid;
    rows = storedRows;
    valid = document->getValue(DcmTagId(group, ColumnsElement), storedColumns) > 0 && valid;
    columns = storedColumns;
    valid = document->getValue(DcmTagId(group, BitsAllocatedElement), bitsAllocated) > 0 && valid;
    valid = document->getValue(DcmTagId(group, BitPositionElement), bitPosition) > 0 && valid;
}

void DiOverlayBitPlane::readData(const DiDocumentWrapper* document, Uint16 imageBitsAllocated)
{
    const Uint16* words = nullptr;
    DcmElement* overlayData = document->search(DcmTagId(group, DataElement));
    if (overlayData != nullptr) {
        // An OverlayData that cannot be had as words (a VR that refuses,
        // a value no longer in its file) leaves the plane without data; it
        // must not fall back to the pixel data, whose bits are not this
        // plane's.
        dataLength = DiDocumentWrapper::getElemValue(overlayData, words);
        data = words;
        valid = data != nullptr && dataLength > 0;
        return;
    }

    // No OverlayData: the plane lives in spare bits of the pixel data and
    // starts with the image's first frame.
    firstFrame = 0;
    if (bitsAllocated != imageBitsAllocated) {
        DiMessageLine(DiMsgWarnings) << "invalid value for 'OverlayBitsAllocated' (" << bitsAllocated << ") "
                                     << "... assuming " << imageBitsAllocated << " !";
        bitsAllocated = imageBitsAllocated;
    }
    dataLength = document->getValue(DCM_PixelData, words);
    data = words;
    valid = data != nullptr && dataLength > 0;
    embedded = valid;
}

bool DiOverlayBitPlane::bitsFitInto(std::uint64_t pixels, Uint16 pixelBits, Uint16 position, Uint32 dataWords)
{
    if (pixels == 0 || pixelBits == 0)
        return false;
    const std::uint64_t available = static_cast<std::uint64_t>(dataWords) * 16;
    // The last bit is (pixels - 1) x bits allocated + bit position; asked
    // without forming that product, which can pass even 64 bits.
    if (position >= available)
        return false;
    return (pixels - 1) <= (available - 1 - position) / pixelBits;
}

void DiOverlayBitPlane::checkExtent()
{
    // The bit position selects a bit inside a pixel's data unit, and never
    // beyond one 16-bit word: readers of 16-bit units take bit position of
    // one word per pixel.
    const Uint16 unitBits = bitsAllocated < 16 ? bitsAllocated : 16;
    if (bitsAllocated < 1 || bitPosition >= unitBits) {
        valid = 0;
        return;
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(frames) * storedRows * storedColumns;
    if (!bitsFitInto(pixels, bitsAllocated, bitPosition, dataLength))
        valid = 0;
}

Uint16 DiOverlayBitPlane::bottomEdge(Sint32 offset) const
{
    return edge(static_cast<std::int64_t>(top) + rows - offset);
}

Uint16 DiOverlayBitPlane::rightEdge(Sint32 offset) const
{
    return edge(static_cast<std::int64_t>(left) + columns - offset);
}

std::uint64_t DiOverlayBitPlane::frameStartBit(Uint32 frame) const
{
    const std::uint64_t planeFrame = frame >= firstFrame ? frame - firstFrame : 0;
    const std::uint64_t pixel =
        (planeFrame * storedRows + rowOffset) * storedColumns + static_cast<std::uint64_t>(columnOffset);
    return pixel * bitsAllocated + bitPosition;
}

bool DiOverlayBitPlane::coversFrame(Uint32 frame) const
{
    return valid && data != nullptr && frame >= firstFrame &&
           static_cast<std::uint64_t>(frame) < static_cast<std::uint64_t>(firstFrame) + frames;
}

const Uint16* DiOverlayBitPlane::wordAt(std::uint64_t bit) const
{
    return bit < dataBits() ? data + (bit >> 4) : nullptr;
}

bool DiOverlayBitPlane::reset(Uint32 frame)
{
    if (!coversFrame(frame))
        return false;
    startBit = frameStartBit(frame);
    currentBit = startBit;
    startWord = wordAt(startBit);
    currentWord = startWord;
    return true;
}

void DiOverlayBitPlane::setStart(Uint32 row, Uint32 column)
{
    const std::uint64_t pixel = static_cast<std::uint64_t>(row) * storedColumns + column;
    currentBit = startBit + pixel * bitsAllocated;
    currentWord = wordAt(currentBit);
}
