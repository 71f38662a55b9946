// Overlay set copies for scaled, clipped, flipped and rotated images: all
// planes of a set are packed as one bit each of a 16-bit word per pixel, the
// packed image is transformed by the 16-bit geometry templates, and each
// copied plane reads its bit from the result.

#include <cmath>
#include <cstdint>
#include <new>

#include "imaging/DiFlipperTemplate.h"
#include "imaging/DiMessage.h"
#include "imaging/DiOverlayBitPlane.h"
#include "imaging/DiOverlayPlaneTable.h"
#include "imaging/DiOverlaySet.h"
#include "imaging/DiPixelArithmetic.h"
#include "imaging/DiRotatorTemplate.h"
#include "imaging/DiScalerTemplate.h"

namespace {

void copyWords(const Uint16* in, Uint16* out, std::uint64_t count)
{
    for (std::uint64_t i = 0; i < count; ++i)
        out[i] = in[i];
}

} // namespace

// ---- planes ------------------------------------------------------------------

DiOverlayBitPlane::DiOverlayBitPlane(const DiOverlayBitPlane* source, Uint16 bit, const Uint16* sharedData,
                                     Uint32 sharedLength, Uint16* buffer, std::uint64_t bufferLength,
                                     Uint16 setWidth, Uint16 setHeight, Uint16 newWidth, Uint16 newHeight)
    : frames(source->frames), firstFrame(source->firstFrame), top(source->top), left(source->left),
      rows(source->rows), columns(source->columns), storedRows(newHeight), storedColumns(newWidth),
      bitsAllocated(16), bitPosition(bit), foregroundDensity(source->foregroundDensity),
      thresholdDensity(source->thresholdDensity), fillValue(0), mode(source->mode),
      defaultMode(source->defaultMode), label(source->label), description(source->description),
      group(source->group), valid(sharedData != nullptr), visible(source->visible), startBit(0), currentBit(0),
      rowOffset(source->rowOffset), columnOffset(source->columnOffset), embedded(0), currentWord(nullptr),
      startWord(nullptr), data(sharedData), dataLength(sharedLength)
{
    if (buffer == nullptr || bit > 15 || !source->valid || source->data == nullptr)
        return;
    // Nothing of a plane left of or above the image is ever shown.
    if (static_cast<Sint32>(source->columns) + source->left <= 0 ||
        static_cast<Sint32>(source->rows) + source->top <= 0)
        return;
    const std::uint64_t area = static_cast<std::uint64_t>(setWidth) * setHeight;
    if (area == 0)
        return;
    const std::uint64_t bufferFrames = bufferLength / area;
    const Uint32 packed = source->frames < bufferFrames ? source->frames : static_cast<Uint32>(bufferFrames);
    const std::uint64_t available = source->dataBits();
    const Uint16 mask = static_cast<Uint16>(1u << bit);
    // The part of each stored frame that lies inside the set's area; the
    // bit index grows along a row, so a row stops at the end of the data.
    const Uint32 rowCount = source->storedRows < setHeight ? source->storedRows : setHeight;
    const Uint32 columnCount = source->storedColumns < setWidth ? source->storedColumns : setWidth;
    const std::uint64_t rowBits = static_cast<std::uint64_t>(source->storedColumns) * source->bitsAllocated;
    for (Uint32 f = 0; f < packed; ++f) {
        const std::uint64_t start = source->frameStartBit(source->firstFrame + f);
        Uint16* frame = buffer + f * area;
        for (Uint32 r = 0; r < rowCount; ++r) {
            Uint16* row = frame + static_cast<std::uint64_t>(r) * setWidth;
            std::uint64_t index = start + r * rowBits;
            for (Uint32 c = 0; c < columnCount && index < available; ++c, index += source->bitsAllocated)
                if ((source->data[index >> 4] >> (index & 15)) & 1)
                    row[c] |= mask;
        }
    }
}

void DiOverlayBitPlane::scale(double x, double y)
{
    left = diClampToType<Sint16>(std::trunc(left * x));
    top = diClampToType<Sint16>(std::trunc(top * y));
    columns = diClampToType<Uint16>(std::trunc(columns * x));
    rows = diClampToType<Uint16>(std::trunc(rows * y));
    // Where the plane's area begins in its packed frame: the packed image
    // is scaled as a whole, so a plane that does not start at its corner (a
    // copy of a flipped or turned copy) starts at the scaled place.
    columnOffset = diClampToType<Uint16>(std::trunc(columnOffset * x));
    rowOffset = diClampToType<Uint16>(std::trunc(rowOffset * y));
}

void DiOverlayBitPlane::flip(int horizontal, int vertical, Sint32 imageColumns, Sint32 imageRows)
{
    if (horizontal) {
        left = diClampToType<Sint16>(static_cast<double>(imageColumns) - columns - left);
        columnOffset = diClampToType<Uint16>(static_cast<double>(storedColumns) - columns - columnOffset);
    }
    if (vertical) {
        top = diClampToType<Sint16>(static_cast<double>(imageRows) - rows - top);
        rowOffset = diClampToType<Uint16>(static_cast<double>(storedRows) - rows - rowOffset);
    }
}

void DiOverlayBitPlane::rotate(int degrees, Sint32 setLeft, Sint32 setTop, Sint32 imageColumns, Sint32 imageRows)
{
    const double oldLeft = left;
    const double oldTop = top;
    const double oldRows = rows;
    const double oldColumns = columns;
    const double oldRowOffset = rowOffset;
    const double oldColumnOffset = columnOffset;
    if (degrees == 90) {
        rows = columns;
        columns = static_cast<Uint16>(oldRows);
        left = diClampToType<Sint16>(static_cast<double>(imageColumns) + setTop - oldTop - oldRows);
        columnOffset = diClampToType<Uint16>(storedColumns - oldRows - oldRowOffset);
        top = diClampToType<Sint16>(oldLeft - setLeft);
        rowOffset = diClampToType<Uint16>(oldColumnOffset);
    } else if (degrees == 270) {
        rows = columns;
        columns = static_cast<Uint16>(oldRows);
        left = diClampToType<Sint16>(oldTop - setTop);
        columnOffset = diClampToType<Uint16>(oldRowOffset);
        top = diClampToType<Sint16>(static_cast<double>(setLeft) + imageRows - oldLeft - oldColumns);
        rowOffset = diClampToType<Uint16>(storedRows - oldColumns - oldColumnOffset);
    } else if (degrees == 180) {
        flip(1, 1, imageColumns + setLeft, setTop + imageRows);
    }
}

// ---- sets --------------------------------------------------------------------

void DiOverlaySet::copyPlanes(const DiOverlaySet* source, const Uint16*& input, Uint16*& ownedInput)
{
    input = nullptr;
    ownedInput = nullptr;
    const DiOverlayPlaneTable* from = source->planeTable;
    const Uint32 capacity = from == nullptr ? 1 : (detached ? from->capacity : from->count);
    planeTable = new (std::nothrow) DiOverlayPlaneTable(capacity);
    if (planeTable == nullptr || !planeTable->hasSlots()) {
        noMemory = 1;
        return;
    }
    if (from == nullptr || from->count == 0)
        return;
    const std::uint64_t sourceWords = static_cast<std::uint64_t>(source->width) * source->height * source->frames;
    const std::uint64_t words = static_cast<std::uint64_t>(width) * height * frames;
    if (sourceWords == 0 || words == 0 || sourceWords > MaxPackedWords || words > MaxPackedWords)
        return;
    if (from->sharedData != nullptr) {
        // A copy of a copy: its packed image is the input as it stands, as
        // long as it is as large as its sizes say.
        for (Uint32 i = 0; i < from->capacity; ++i) {
            const DiOverlayBitPlane* plane = from->planes[i];
            if (plane != nullptr && (plane->data != from->sharedData || plane->dataLength < sourceWords))
                return;
        }
    }
    Uint16* shared = new (std::nothrow) Uint16[static_cast<std::size_t>(words)]();
    if (shared == nullptr) {
        noMemory = 1;
        return;
    }
    Uint16* buffer = nullptr;
    if (from->sharedData == nullptr) {
        buffer = new (std::nothrow) Uint16[static_cast<std::size_t>(sourceWords)]();
        if (buffer == nullptr) {
            delete[] shared;
            noMemory = 1;
            return;
        }
    }
    planeTable->sharedData = shared;
    for (Uint32 i = 0; i < planeTable->capacity && i < from->capacity; ++i) {
        const DiOverlayBitPlane* plane = from->planes[i];
        if (plane == nullptr)
            continue;
        planeTable->planes[i] = new (std::nothrow)
            DiOverlayBitPlane(plane, static_cast<Uint16>(i), shared, static_cast<Uint32>(words), buffer, sourceWords,
                              source->width, source->height, width, height);
        if (planeTable->planes[i] != nullptr)
            ++planeTable->count;
        else
            noMemory = 1;
    }
    if (planeTable->count != from->count)
        DiMessageLine(DiMsgWarnings) << "different number of overlay planes for scaled and unscaled image !";
    input = buffer != nullptr ? buffer : from->sharedData;
    ownedInput = buffer;
}

template <typename Adjust, typename Transform>
void DiOverlaySet::copyTransformed(const DiOverlaySet* source, Adjust adjust, Transform transform)
{
    const Uint16* input = nullptr;
    Uint16* owned = nullptr;
    copyPlanes(source, input, owned);
    if (input == nullptr)
        return;
    for (Uint32 i = 0; i < planeTable->capacity; ++i)
        if (planeTable->planes[i] != nullptr)
            adjust(*planeTable->planes[i]);
    const Uint16* const src[1] = {input};
    Uint16* const dest[1] = {planeTable->sharedData};
    if (!transform(src, dest))
        noMemory = 1;
    delete[] owned;
}

DiOverlaySet::DiOverlaySet(const DiOverlaySet* source, const DiOverlayScaling& scaling)
    : leftOffset(diClampToType<Sint32>(
          std::trunc((static_cast<double>(source->leftOffset) + scaling.left) * scaling.xFactor))),
      topOffset(diClampToType<Sint32>(
          std::trunc((static_cast<double>(source->topOffset) + scaling.top) * scaling.yFactor))),
      width(0), height(0), frames(source->frames), detached(source->detached), planeTable(nullptr),
      frameOffset(source->frameOffset), noMemory(0)
{
    // The clipping origin lies in the source image, which already shows
    // its planes shifted by the source's offsets; and the planes' positions
    // are scaled below, so the offsets are scaled too.  An overlay then
    // stays on the pixels it marks when a clipped copy is clipped again or
    // its area is enlarged or reduced.
    // The sizes are checked before they become 16 bits: 65536 must not
    // turn into 0, nor a size of 0 into a copy without pixels.
    const double newWidth = std::trunc(source->width * scaling.xFactor);
    const double newHeight = std::trunc(source->height * scaling.yFactor);
    if (!(newWidth >= 1 && newWidth <= 0xFFFF && newHeight >= 1 && newHeight <= 0xFFFF)) {
        planeTable = new (std::nothrow) DiOverlayPlaneTable(1);
        if (planeTable == nullptr || !planeTable->hasSlots())
            noMemory = 1;
        if (source->getCount() > 0)
            DiMessageLine(DiMsgWarnings) << "overlay planes cannot be scaled to " << newWidth << " x " << newHeight
                                         << " pixels ... ignoring them !";
        return;
    }
    width = static_cast<Uint16>(newWidth);
    height = static_cast<Uint16>(newHeight);
    // Always the whole packed image, without interpolation.  The scaler
    // reads all of an image it holds whole, so it fails only when its own
    // step tables cannot be allocated.
    const Uint16 sw = source->width;
    const Uint16 sh = source->height;
    DiScalerTemplate<Uint16> scaler(1, sw, sh, 0, 0, sw, sh, width, height, frames);
    copyTransformed(
        source, [&](DiOverlayBitPlane& plane) { plane.scale(scaling.xFactor, scaling.yFactor); },
        [&](const Uint16* const src[], Uint16* const dest[]) {
            if (width == sw && height == sh)
                return scaler.copyValues(src, dest);
            if (width % sw == 0 && height % sh == 0)
                return scaler.enlargeByFactor(src, dest);
            if (sw % width != 0 || sh % height != 0)
                return scaler.stepResample(src, dest);
            return scaler.shrinkByFactor(src, dest);
        });
}

DiOverlaySet::DiOverlaySet(const DiOverlaySet* source, const DiOverlayFlipping& flipping)
    : leftOffset(flipping.horizontal ? 0 : source->leftOffset), topOffset(flipping.vertical ? 0 : source->topOffset),
      width(source->width), height(source->height), frames(source->frames), detached(source->detached),
      planeTable(nullptr), frameOffset(source->frameOffset), noMemory(0)
{
    const Sint32 columns = static_cast<Sint32>(flipping.columns) + source->leftOffset;
    const Sint32 rows = static_cast<Sint32>(flipping.rows) + source->topOffset;
    DiFlipperTemplate<Uint16> flipper(1, width, height, frames);
    copyTransformed(
        source, [&](DiOverlayBitPlane& plane) { plane.flip(flipping.horizontal, flipping.vertical, columns, rows); },
        [&](const Uint16* const src[], Uint16* const dest[]) {
            if (flipping.horizontal && flipping.vertical)
                flipper.mirrorBoth(src, dest);
            else if (flipping.horizontal)
                flipper.mirrorColumns(src, dest);
            else if (flipping.vertical)
                flipper.mirrorRows(src, dest);
            else
                copyWords(src[0], dest[0], static_cast<std::uint64_t>(width) * height * frames);
            return true;
        });
}

DiOverlaySet::DiOverlaySet(const DiOverlaySet* source, const DiOverlayRotation& rotation)
    : leftOffset(0), topOffset(0), width(source->width), height(source->height), frames(source->frames),
      detached(source->detached), planeTable(nullptr), frameOffset(source->frameOffset), noMemory(0)
{
    if (rotation.degrees == 90 || rotation.degrees == 270) {
        width = source->height;
        height = source->width;
    }
    DiRotatorTemplate<Uint16> rotator(1, source->width, source->height, width, height, frames);
    copyTransformed(
        source,
        [&](DiOverlayBitPlane& plane) {
            plane.rotate(rotation.degrees, source->leftOffset, source->topOffset, rotation.columns, rotation.rows);
        },
        [&](const Uint16* const src[], Uint16* const dest[]) {
            if (rotation.degrees == 90)
                rotator.turnClockwise(src, dest);
            else if (rotation.degrees == 180)
                rotator.turnHalf(src, dest);
            else if (rotation.degrees == 270)
                rotator.turnCounterClockwise(src, dest);
            else
                copyWords(src[0], dest[0], static_cast<std::uint64_t>(width) * height * frames);
            return true;
        });
}
