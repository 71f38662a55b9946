// An image file, as the print spooler opens one for an image box: the input
// is the file's content, opened through the image handle and rendered at
// every output depth (1 to 32 bits and three samples of 8 bits), into the
// renderer's own array and into caller buffers, with the presentation shape
// changed, through the bitmap and graymap writers, as frame copies and as
// scaled, clipped, flipped and rotated copies, and flipped and rotated in
// place.
//
// The renderer is registered in one place, registerRenderer() below: the
// test renderer of the image library's tests until the rendering library is
// linked in.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiImageHandle.h"
#include "imaging/DiMessage.h"
#include "imaging/DiMonochromeImage.h"
#include "imaging/DiRenderBase.h"
#include "tests/fuzz/FuzzScratchFile.h"
#include "tests/imaging/DiTestRenderer.h"

namespace {

void registerRenderer()
{
    diSetRendererFactory(&diTestRendererFactory);
}

std::string imageFile;
std::FILE* sink = nullptr;

// The library allocates what an image declares (a frame of Rows x Columns,
// padded with zeros where the data are short; a blank image as large as
// its overlay planes reach): images declaring more than this are not
// opened, so that the fuzzer's memory limit stays for real faults.
const std::uint64_t MaxDeclaredPixels = 1u << 20;
// Images larger than this (all frames) are opened but not rendered, to
// keep each input quick.
const std::uint64_t MaxRenderedPixels = 1u << 16;

std::uint64_t declaredPixels(const DiDocumentWrapper& document)
{
    Uint16 rows = 0;
    Uint16 columns = 0;
    document.getValue(DCM_Rows, rows);
    document.getValue(DCM_Columns, columns);
    std::uint64_t largest = static_cast<std::uint64_t>(rows) * columns;
    std::int64_t bottom = 0;
    std::int64_t right = 0;
    std::int64_t frames = 1;
    for (Uint16 group = 0x6000; group <= 0x601E; group += 2) {
        Uint16 planeRows = 0;
        Uint16 planeColumns = 0;
        Sint16 top = 1;
        Sint16 left = 1;
        Sint32 planeFrames = 1;
        document.getValue(DcmTagId(group, 0x0010), planeRows);
        document.getValue(DcmTagId(group, 0x0011), planeColumns);
        document.getValue(DcmTagId(group, 0x0050), top, 0);
        document.getValue(DcmTagId(group, 0x0050), left, 1);
        document.getValue(DcmTagId(group, 0x0015), planeFrames);
        if (top + planeRows > bottom)
            bottom = top + planeRows;
        if (left + planeColumns > right)
            right = left + planeColumns;
        if (planeFrames > frames)
            frames = planeFrames;
    }
    const std::uint64_t overlay = static_cast<std::uint64_t>(bottom) * static_cast<std::uint64_t>(right) *
                                  static_cast<std::uint64_t>(frames);
    return overlay > largest ? overlay : largest;
}

// Every byte of a frame of output, read: the sanitizers see a frame that is
// shorter than it claims.
unsigned touch(const void* data, std::size_t bytes)
{
    unsigned sum = 0;
    const Uint8* p = static_cast<const Uint8*>(data);
    for (std::size_t i = 0; i < bytes; ++i)
        sum += p[i];
    return sum;
}

int itemSizeOf(int bits)
{
    return bits <= 8 ? 1 : (bits <= 16 ? 2 : 4);
}

void render(DiImageHandle& handle, DiMonochromeImage& image)
{
    const std::uint64_t frameSize = static_cast<std::uint64_t>(image.Rows) * image.Columns;
    const Uint32 frames = image.numberOfFrames;
    const Uint32 picks[] = {0, 1, frames > 0 ? frames - 1 : 0, frames};
    for (Uint32 frame : picks) {
        for (int bits : {-1, 0, 1, 7, 8, 9, 12, 16, 17, 24, 32}) {
            const void* out = handle.renderFrame(frame, bits);
            if (frame >= frames && out != nullptr)
                std::abort();
            if (out == nullptr)
                continue;
            const DiRenderBase* output = image.outputRepresentation;
            const int depth = image.normaliseBits(bits);
            if (output == nullptr || output->frameSize != frameSize || output->count > frameSize ||
                output->itemSize() != itemSizeOf(depth) || image.currentOutput() != out)
                std::abort();
            touch(out, static_cast<std::size_t>(frameSize) * output->itemSize());
        }
    }
    // Caller buffers: the exact size is enough, one byte less is refused.
    for (int bits : {8, 12, 24}) {
        const std::size_t size = static_cast<std::size_t>(frameSize) * itemSizeOf(bits);
        std::vector<Uint8> buffer(size + 1);
        const bool fits = image.renderFrameInto(buffer.data(), static_cast<Uint32>(size), 0, bits, 0);
        if (fits && image.currentOutput() != buffer.data())
            std::abort();
        if (size > 0 && image.renderFrameInto(buffer.data(), static_cast<Uint32>(size - 1), 0, bits, 0))
            std::abort();
    }
    image.setPresentationShape(image.presentationShape == DiShapeIdentity ? DiShapeInverse : DiShapeIdentity);
    handle.renderFrame(0, 8);

    // The writers.
    std::unique_ptr<Uint8[]> dib(static_cast<Uint8*>(image.makeDib24(0)));
    if (dib != nullptr)
        touch(dib.get(), static_cast<std::size_t>(image.Rows) * (image.Columns + image.Columns % 4) * 3);
    std::unique_ptr<Uint8[]> packed8(static_cast<Uint8*>(image.makePackedBitmap(0, 8)));
    if (packed8 != nullptr)
        touch(packed8.get(), static_cast<std::size_t>(frameSize));
    std::unique_ptr<Uint32[]> packed32(static_cast<Uint32*>(image.makePackedBitmap(0, 32)));
    if (packed32 != nullptr)
        touch(packed32.get(), static_cast<std::size_t>(frameSize) * 4);
    if (image.outputRepresentation != nullptr)
        std::abort();
    if (frameSize <= 4096) {
        image.writePnmFile(sink, 0, 12);
        image.writeRawPnmFile(sink, 0, 16);
        image.writeRawPnmFile(sink, 0, 8);
    }

    // Copies: every frame from one on, and a range past the end.
    std::unique_ptr<DiImageBase> copy(image.copyFrames(1, 0));
    if (copy != nullptr && copy->getStatus() == DiStatusOk)
        copy->renderFrame(0, 12, 0);
    std::unique_ptr<DiImageBase> past(image.copyFrames(frames, 1));
    if (past != nullptr && past->renderFrame(0, 8, 0) != nullptr)
        std::abort();
}

// The geometry copies and the in-place operations, each rendered with its
// overlays; sizes kept small, areas also partly outside the image.
void transform(DiMonochromeImage& image)
{
    const Uint32 columns = image.Columns;
    const Uint32 rows = image.Rows;
    const Uint32 last = image.numberOfFrames > 0 ? image.numberOfFrames - 1 : 0;
    std::unique_ptr<DiImageBase> copies[] = {
        std::unique_ptr<DiImageBase>(image.copyScaled(0, 0, columns, rows, 2 * columns, rows + 1, 0, 0, 0)),
        std::unique_ptr<DiImageBase>(image.copyScaled(0, 0, columns, rows, (columns + 1) / 2, 3, 1, 1, 0)),
        std::unique_ptr<DiImageBase>(image.copyScaled(-1, 1, columns, rows, columns, rows, 0, 0, 65535)),
        std::unique_ptr<DiImageBase>(image.copyScaled(1, 0, columns, rows, 5, 5, 2, 0, 100)),
        std::unique_ptr<DiImageBase>(image.copyFlipped(1, 0)),
        std::unique_ptr<DiImageBase>(image.copyFlipped(1, 1)),
        std::unique_ptr<DiImageBase>(image.copyRotated(90)),
        std::unique_ptr<DiImageBase>(image.copyRotated(180)),
        std::unique_ptr<DiImageBase>(image.copyRotated(270)),
    };
    for (auto& copy : copies) {
        if (copy == nullptr || copy->getStatus() != DiStatusOk)
            continue;
        const Uint32 frame = copy->getNumberOfFrames() > 0 ? copy->getNumberOfFrames() - 1 : 0;
        const void* out = copy->renderFrame(frame, 8, 0);
        if (out != nullptr)
            touch(out, static_cast<std::size_t>(copy->getRows()) * copy->getColumns());
    }
    // A copy of a copy transforms the packed overlays directly.
    if (copies[6] != nullptr && copies[6]->getStatus() == DiStatusOk) {
        std::unique_ptr<DiImageBase> twice(copies[6]->copyFlipped(0, 1));
        if (twice != nullptr)
            twice->renderFrame(0, 8, 0);
    }
    image.flipInPlace(1, 1);
    image.rotateInPlace(90);
    image.rotateInPlace(45);
    const void* out = image.renderFrame(last, 12, 0);
    if (out != nullptr)
        touch(out, static_cast<std::size_t>(image.Rows) * image.Columns * 2);
}

void open(DiDocumentFlags flags)
{
    DiImageHandle handle(imageFile.c_str(), flags);
    if (handle.status() == DiStatusMissingAttribute && flags == DiFlagNone) {
        open(DiFlagAssumeMonochrome2);
        return;
    }
    DiMonochromeImage* image = handle.monochromeImage();
    if (handle.status() != DiStatusOk || image == nullptr) {
        if (handle.renderFrame(0, 8) != nullptr)
            std::abort();
        return;
    }
    if (static_cast<std::uint64_t>(image->Rows) * image->Columns * image->numberOfFrames <= MaxRenderedPixels) {
        render(handle, *image);
        transform(*image);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    DiMessageLevel = 0;
    imageFile = fuzzfile::scratch("fuzz_image");
    std::atexit([] { unlink(imageFile.c_str()); });
    sink = std::fopen("/dev/null", "wb");
    registerRenderer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzfile::write(imageFile, data, size);
    {
        DiDocumentWrapper document(imageFile.c_str());
        if (declaredPixels(document) > MaxDeclaredPixels)
            return 0;
    }
    open(DiFlagNone);
    return 0;
}
