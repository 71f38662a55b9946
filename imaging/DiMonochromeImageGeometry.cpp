// Scaled, clipped, flipped and rotated copies of the monochrome image, and
// its in-place flip and rotation: the pixels go through the geometry
// templates, the overlay sets follow as transformed copies.

#include <climits>
#include <cstdint>
#include <new>

#include "imaging/DiFlipperTemplate.h"
#include "imaging/DiMessage.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiMonoFlippedPixelTemplate.h"
#include "imaging/DiMonoRotatedPixelTemplate.h"
#include "imaging/DiMonoScaledPixelTemplate.h"
#include "imaging/DiMonochromeImage.h"
#include "imaging/DiOverlaySet.h"
#include "imaging/DiRotatorTemplate.h"

// Takes wider types than the scaling constructor so that values are judged before they are
// narrowed: 70000 columns would become 4464 as a Uint16, and 65536 would become 0.
bool DiMonochromeImage::scalingFits(signed long left, signed long top, Uint32 sourceColumns, Uint32 sourceRows,
                                    Uint32 columns, Uint32 rows)
{
    // Zero is refused because the scaled copy divides by the size of the clipping area to get its
    // overlay factors.
    const bool sizes = sourceColumns >= 1 && sourceColumns <= 0xFFFF && sourceRows >= 1 && sourceRows <= 0xFFFF &&
                       columns >= 1 && columns <= 0xFFFF && rows >= 1 && rows <= 0xFFFF;
    // signed long has 64 bits on some platforms, where a position such as 3000000000 would not
    // survive the conversion to Sint32.
    const bool position = left >= INT32_MIN && left <= INT32_MAX && top >= INT32_MIN && top <= INT32_MAX;
    if (!sizes || !position)
        DiMessageLine(DiMsgErrors) << "invalid clipping area (" << left << ", " << top << ", " << sourceColumns
                                   << " x " << sourceRows << ") or image size (" << columns << " x " << rows
                                   << ") for scaling !";
    return sizes && position;
}

// Shared body of the three geometry constructors, run after the base class has set the copy's
// sizes. Clearing has to come first, because copyMonochrome takes references that a later clearing
// would lose.
template <typename MakePixels, typename MakeSet>
void DiMonochromeImage::buildGeometryCopy(const DiMonochromeImage* source, MakePixels makePixels, MakeSet makeSet)
{
    clearMonochrome();
    copyMonochrome(source);
    const DiMonoPixelBase* s = source->interData;
    if (imageStatus != DiStatusOk || s == nullptr)
        return;
    interData = diWithPixelType(s->representationCode(),
                                [&](auto type) -> DiMonoPixelBase* { return makePixels(s, type); });
    // Overlays follow only once the pixels are usable. The pixel count is not compared here.
    if (checkInterData(false))
        transformOverlays(source->overlays, makeSet);
}

// Serves copies and in-place changes alike. A set without planes is skipped: a new copy keeps its
// null there, an image changed in place keeps the set it has.
template <typename MakeSet>
void DiMonochromeImage::transformOverlays(DiOverlaySet* const from[2], MakeSet makeSet)
{
    for (int i = 0; i < 2; ++i) {
        DiOverlaySet* set = from[i];
        if (set == nullptr || set->getCount() == 0)
            continue;
        // The new set is made from the old one, so the old one may be let go of only afterwards.
        DiOverlaySet* made = makeSet(set);
        // True only when the image transforms its own sets. In a copy this entry is still null,
        // and the set belongs to the source, whose reference must stay.
        if (overlays[i] == set)
            DiRefCounted::release(overlays[i]);
        if (!takeOverlaySet(i, made))
            return;
    }
}

DiMonochromeImage::DiMonochromeImage(const DiMonochromeImage* source, DiScaledCopy, Sint32 left, Sint32 top,
                                     Uint16 sourceColumns, Uint16 sourceRows, Uint16 columns, Uint16 rows,
                                     int interpolate, int keepAspect, Uint16 fillValue)
    : DiImageBase(source, columns, rows, keepAspect)
{
    // Read before buildGeometryCopy makes its own null test, hence the separate check of the
    // source's pixels. With bits 0 the fill level becomes 0 whatever fillValue says; with 12 bits,
    // a fillValue of 65535 becomes 4095.
    const DiModalityTransformation* m = source->interData != nullptr ? source->interData->getModality() : nullptr;
    const int bits = m != nullptr ? m->bits : 0;
    // Overlay planes are scaled by factors, not sizes: a clipping area 256 columns wide shown in
    // 512 columns gives 2.0. The cast keeps the division from dropping the fraction.
    const DiOverlayScaling scaling{left, top, static_cast<double>(columns) / sourceColumns,
                                   static_cast<double>(rows) / sourceRows};
    buildGeometryCopy(
        source,
        [&](const DiMonoPixelBase* s, auto type) -> DiMonoPixelBase* {
            return new (std::nothrow) DiMonoScaledPixelTemplate<decltype(type)>(
                s, source->Columns, source->Rows, left, top, sourceColumns, sourceRows, columns, rows, numberOfFrames,
                bits, interpolate, fillValue);
        },
        [&](const DiOverlaySet* set) { return new (std::nothrow) DiOverlaySet(set, scaling); });
}

// Uses the same base constructor as the rotated copy, with an angle of 0, so columns and rows are
// not exchanged.
DiMonochromeImage::DiMonochromeImage(const DiMonochromeImage* source, DiFlippedCopy, int horizontal, int vertical)
    : DiImageBase(source, 0)
{
    const DiOverlayFlipping flipping{horizontal, vertical, Columns, Rows};
    buildGeometryCopy(
        source,
        [&](const DiMonoPixelBase* s, auto type) -> DiMonoPixelBase* {
            return new (std::nothrow)
                DiMonoFlippedPixelTemplate<decltype(type)>(s, Columns, Rows, numberOfFrames, horizontal, vertical);
        },
        [&](const DiOverlaySet* set) { return new (std::nothrow) DiOverlaySet(set, flipping); });
}

DiMonochromeImage::DiMonochromeImage(const DiMonochromeImage* source, DiRotatedCopy, int degrees)
    : DiImageBase(source, degrees)
{
    // Columns and Rows are already the sizes after the turn. A source of 512 x 256 turned by 90
    // degrees is described here as 256 x 512, while the pixel template below gets both pairs.
    const DiOverlayRotation rotation{degrees, Columns, Rows};
    buildGeometryCopy(
        source,
        [&](const DiMonoPixelBase* s, auto type) -> DiMonoPixelBase* {
            return new (std::nothrow) DiMonoRotatedPixelTemplate<decltype(type)>(
                s, source->Columns, source->Rows, Columns, Rows, numberOfFrames, degrees);
        },
        [&](const DiOverlaySet* set) { return new (std::nothrow) DiOverlaySet(set, rotation); });
}

// Gives 1 even when nothing was flipped. If a flipped overlay set cannot be made, the pixels are
// already mirrored and the failure shows in imageStatus, not in the result.
int DiMonochromeImage::flipInPlace(int horizontal, int vertical)
{
    // An unusable image may hold fewer values than its frames need.
    if (imageStatus != DiStatusOk || interData == nullptr)
        return 1;
    if (interData->getCount() > 0 && interData->planeCount() >= 1)
        diWithPixelType(interData->representationCode(), [&](auto type) {
            // The constructor does the flipping on the image's own values; the object itself is
            // not used afterwards.
            DiFlipperTemplate<decltype(type)> flipper(interData, Columns, Rows, numberOfFrames, horizontal, vertical);
        });
    const DiOverlayFlipping flipping{horizontal, vertical, Columns, Rows};
    transformOverlays(overlays, [&](const DiOverlaySet* set) { return new (std::nothrow) DiOverlaySet(set, flipping); });
    return 1;
}

int DiMonochromeImage::rotateInPlace(int degrees)
{
    // Returns before the sizes are exchanged, so an unusable image keeps its columns and rows.
    if (imageStatus != DiStatusOk || interData == nullptr)
        return 1;
    // Saved before the base class exchanges the sizes, since the rotator needs the layout of the
    // values both before and after the turn.
    const Uint16 oldColumns = Columns;
    const Uint16 oldRows = Rows;
    DiImageBase::rotateInPlace(degrees);
    // Also a single row or column: half a turn reverses it, and a quarter
    // turn counter-clockwise too.
    if (interData->getCount() > 0 && interData->planeCount() >= 1)
        diWithPixelType(interData->representationCode(), [&](auto type) {
            DiRotatorTemplate<decltype(type)> rotator(interData, oldColumns, oldRows, Columns, Rows, numberOfFrames,
                                                      degrees);
        });
    // Built after the exchange, so it holds the new sizes, just as in the rotated copy.
    const DiOverlayRotation rotation{degrees, Columns, Rows};
    transformOverlays(overlays, [&](const DiOverlaySet* set) { return new (std::nothrow) DiOverlaySet(set, rotation); });
    return 1;
}
