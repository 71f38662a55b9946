#include "imaging/DiOverlayOnlyImage.h"

#include <cstdint>
#include <new>

#include "imaging/DiMessage.h"
#include "imaging/DiMonoPixelTemplate.h"
#include "imaging/DiOverlayBitPlane.h"
#include "imaging/DiOverlayPlaneTable.h"
#include "imaging/DiOverlaySet.h"

DiOverlayOnlyImage::DiOverlayOnlyImage(DiDocumentWrapper* aDocument, DiImageStatus status)
    : DiMonochrome2Image(aDocument, status, DiNoPixelSetUp())
{
    if (document == nullptr) {
        imageStatus = DiStatusBadDocument;
        DiMessageLine(DiMsgErrors) << "this DICOM document is invalid !";
        return;
    }
    // No plane can lie in pixel data that the object does not have.
    if (!takeOverlaySet(0, new (std::nothrow) DiOverlaySet(document, 0)))
        return;
    defaultBits = 1;
    overlays[0]->showAllPlanes();

    // The extent in 64 bits: a plane's right edge (left + columns) reaches
    // past 65535 when it lies far to the right.
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    Uint32 frames = 0;
    const DiOverlayPlaneTable* table = overlays[0]->planeTable;
    for (Uint32 i = 0; table != nullptr && i < table->capacity; ++i) {
        const DiOverlayBitPlane* plane = table->planes[i];
        if (plane == nullptr)
            continue;
        if (plane->frames > frames)
            frames = plane->frames;
        const std::int64_t right = static_cast<std::int64_t>(plane->left) + plane->columns;
        const std::int64_t bottom = static_cast<std::int64_t>(plane->top) + plane->rows;
        if (right > columns)
            columns = right;
        if (bottom > rows)
            rows = bottom;
    }
    if (rows == 0 || columns == 0 || rows > 0xFFFF || columns > 0xFFFF) {
        imageStatus = DiStatusBadValue;
        DiMessageLine(DiMsgErrors) << "invalid value for 'Rows' (" << rows << ") and/or "
                                   << "'Columns' (" << columns << ") !";
        return;
    }
    Rows = static_cast<Uint16>(rows);
    Columns = static_cast<Uint16>(columns);
    // Every valid plane's data hold all its frames; the blank image of all
    // of them must still fit one pixel array.
    const std::uint64_t count = static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(rows * columns);
    if (count > 0xFFFFFFFFull) {
        imageStatus = DiStatusBadValue;
        DiMessageLine(DiMsgErrors) << "invalid value for 'NumberOfFramesInOverlay' (" << frames << ") "
                                   << "... " << count << " pixels exceed one image !";
        return;
    }
    numberOfFrames = frames;
    DiMonoPixelTemplate<Uint8>* blank = new (std::nothrow) DiMonoPixelTemplate<Uint8>(static_cast<Uint32>(count));
    interData = blank;
    if (blank != nullptr)
        *blank->dataArrayAddress() = new (std::nothrow) Uint8[static_cast<std::size_t>(count)]();
    checkInterData(false);
}
