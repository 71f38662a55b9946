// Allocation failures inside the image classes, injected one at a time by
// this program's operator new (FailingAllocator.h): no exception leaves an
// image, and an image that did not get the memory for its overlay planes
// is reported as having no memory, the way the print spooler then reports
// its image box as not loadable.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FailingAllocator.h"
#include "datamodel/DcmFileStream.h"
#include "imaging/DiImageHandle.h"
#include "imaging/DiOverlayPlaneTable.h"
#include "imaging/DiOverlaySet.h"
#include "tests/imaging/DiMonoTestSupport.h"
#include "tests/imaging/DiOverlayTestSupport.h"
#include "tests/imaging/DiTestRenderer.h"
#include "tests/platform/TestSupport.h"

namespace {

using failingalloc::Allocation;
using failingalloc::FailingAt;
using failingalloc::Recording;

// A MONOCHROME2 file of two 4 x 4 frames with two overlay planes (one of
// both frames, one of frame 2), in a directory of its own.
class OverlayFile
{
public:
    OverlayFile()
    {
        MonoSpec spec;
        spec.rows = spec.columns = 4;
        spec.frames = "2";
        spec.extra = [](DcmDataset& ds) {
            putText(ds, DCM_PhotometricInterpretation, EVR_CS, "MONOCHROME2");
            putUS(ds, DCM_SamplesPerPixel, {1});
            putOverlayGroup(ds, 0x6000, placedPlane(4, 4, 1, 1, 2, [](std::size_t i) {
                                return Uint16(i == 0 ? 0x8421 : 0x0FF0);
                            }));
            OverlayGroup later = placedPlane(2, 3, 2, 2, 1, [](std::size_t) { return Uint16(0x003F); });
            later.frameOrigin = {2};
            putOverlayGroup(ds, 0x6002, later);
        };
        std::unique_ptr<DcmFileFormat> file(monoFile(spec));
        DcmFileStream stream(path().c_str(), DCM_WriteMode, false);
        file->beginTransfer();
        written = file->write(stream, TS_LittleEndianExplicit, LEN_Explicit) == DC_Normal;
        file->endTransfer();
    }
    std::string path() const { return directory.path("overlays.dcm"); }
    bool ok() const { return written; }

private:
    testsupport::TempTree directory;
    bool written = false;
};

// The objects of a set that live as long as it does: the set, its table,
// the table's slot array, its packed image and its planes.
std::vector<const void*> overlayObjects(const DiOverlaySet* set)
{
    std::vector<const void*> objects;
    if (set == nullptr)
        return objects;
    objects.push_back(set);
    const DiOverlayPlaneTable* table = set->planeTable;
    if (table == nullptr)
        return objects;
    objects.push_back(table);
    objects.push_back(table->planes);
    if (table->sharedData != nullptr)
        objects.push_back(table->sharedData);
    for (Uint32 i = 0; i < table->capacity; ++i)
        if (table->planes[i] != nullptr)
            objects.push_back(table->planes[i]);
    return objects;
}

// The numbers of the allocations that made those of them allocated while
// recording (a frame-range copy's set shares the table and planes of its
// source's set).
std::vector<std::size_t> numbersOf(const std::vector<Allocation>& log, const std::vector<const void*>& objects)
{
    std::vector<std::size_t> numbers;
    for (const void* p : objects) {
        const std::size_t n = failingalloc::numberOf(log, p);
        if (n > 0)
            numbers.push_back(n);
    }
    return numbers;
}

// Every frame of the image rendered at 8 bits (empty for one that cannot
// be rendered).
std::vector<std::vector<Uint32>> frames(DiImageBase& image)
{
    std::vector<std::vector<Uint32>> out;
    for (Uint32 f = 0; f < image.getNumberOfFrames(); ++f) {
        const std::size_t size = static_cast<std::size_t>(image.getRows()) * image.getColumns();
        out.push_back(renderedValues(image.renderFrame(f, 8, 0), size, 1));
    }
    return out;
}

// The handle of the file, made with allocation failing (0: none), or with
// its allocations noted in log; whether it was made without an exception,
// and whether allocation failing was reached (with the size it asked for).
struct Opened
{
    std::unique_ptr<DiImageHandle> handle;
    bool thrown = false;
    bool failed = false;
    std::size_t failedSize = 0;
};

Opened open(const std::string& path, std::size_t failing, std::vector<Allocation>* log = nullptr)
{
    Opened o;
    std::unique_ptr<Recording> recording(log != nullptr ? new Recording() : nullptr);
    FailingAt at(failing);
    try {
        o.handle.reset(new DiImageHandle(path.c_str(), DiFlagNone));
    } catch (...) {
        o.thrown = true;
    }
    o.failed = at.failed();
    o.failedSize = at.failedSize();
    if (log != nullptr)
        *log = recording->allocations();
    return o;
}

TEST(DiAllocationFailureTest, AnOverlaySetWithoutMemoryLeavesTheImageHandleWithoutMemory)
{
    DiTestRendererScope renderer;
    OverlayFile file;
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(DiStatusOk, open(file.path(), 0).handle->status());
    // Which allocations made the overlay set, its table, slots and planes.
    std::vector<Allocation> log;
    std::vector<std::size_t> numbers;
    {
        const Opened recorded = open(file.path(), 0, &log);
        ASSERT_EQ(DiStatusOk, recorded.handle->status());
        const DiOverlaySet* set = recorded.handle->monochromeImage()->overlays[0];
        ASSERT_NE(nullptr, set);
        ASSERT_EQ(2u, set->getCount());
        numbers = numbersOf(log, overlayObjects(set));
        ASSERT_EQ(5u, numbers.size());
    }
    MessageLevel level(DiMsgErrors);
    for (std::size_t n : numbers) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(log.size()));
        CerrCapture capture;
        const Opened o = open(file.path(), n);
        ASSERT_FALSE(o.thrown);
        ASSERT_TRUE(o.failed);
        EXPECT_EQ(log[n - 1].size, o.failedSize);
        ASSERT_NE(nullptr, o.handle);
        EXPECT_EQ(DiStatusNoMemory, o.handle->status());
        EXPECT_EQ(nullptr, o.handle->monochromeImage()->overlays[0]);
        EXPECT_EQ(nullptr, o.handle->renderFrame(0, 8));
        EXPECT_EQ("ERROR: can't allocate memory for overlay planes !\n", capture.text());
    }
}

// Every allocation a copy or an in-place operation makes, failed in turn:
// nothing is thrown, and one whose overlay set could not be made whole
// leaves the image without memory.  A copy is either missing (its own
// allocation failed), unusable, or renders exactly as without the failure.
// (Turned in place without the buffer of one frame, the values stay as they
// were: the rotator's own way, outside the overlays.)
TEST(DiAllocationFailureTest, AnImageThatLacksMemoryInACopyIsUnusableNeverDifferent)
{
    DiTestRendererScope renderer;
    OverlayFile file;
    ASSERT_TRUE(file.ok());
    struct Operation
    {
        const char* what;
        // The copy made, or null for an operation in place.
        std::function<DiImageBase*(DiMonochromeImage&)> run;
    };
    const Operation operations[] = {
        {"copyFrames(1, 1)", [](DiMonochromeImage& i) { return i.copyFrames(1, 1); }},
        {"copyScaled to 6 x 5", [](DiMonochromeImage& i) { return i.copyScaled(0, 0, 4, 4, 6, 5, 0, 0, 0); }},
        {"copyScaled to 8 x 8, smoothed", [](DiMonochromeImage& i) { return i.copyScaled(0, 0, 4, 4, 8, 8, 1, 0, 0); }},
        {"copyScaled of an area", [](DiMonochromeImage& i) { return i.copyScaled(1, 1, 2, 3, 2, 3, 0, 0, 0); }},
        {"copyFlipped(1, 1)", [](DiMonochromeImage& i) { return i.copyFlipped(1, 1); }},
        {"copyRotated(90)", [](DiMonochromeImage& i) { return i.copyRotated(90); }},
        {"flipInPlace(1, 0)", [](DiMonochromeImage& i) { i.flipInPlace(1, 0); return static_cast<DiImageBase*>(nullptr); }},
        {"rotateInPlace(270)", [](DiMonochromeImage& i) { i.rotateInPlace(270); return static_cast<DiImageBase*>(nullptr); }},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.what);
        // What it gives without a failure, and how many allocations it makes.
        Opened first = open(file.path(), 0);
        ASSERT_EQ(DiStatusOk, first.handle->status());
        std::unique_ptr<DiImageBase> warm(op.run(*first.handle->monochromeImage()));
        Opened reference = open(file.path(), 0);
        DiMonochromeImage& source = *reference.handle->monochromeImage();
        std::vector<Allocation> log;
        std::unique_ptr<DiImageBase> made;
        {
            Recording recording;
            made.reset(op.run(source));
            log = recording.allocations();
        }
        DiImageBase& result = made ? *made : source;
        ASSERT_EQ(DiStatusOk, result.getStatus());
        const std::vector<std::vector<Uint32>> expected = frames(result);
        const std::vector<std::size_t> overlayNumbers = numbersOf(log, overlayObjects(result.overlaySet(0)));
        // At least the set itself is new.
        ASSERT_FALSE(overlayNumbers.empty());
        ASSERT_EQ(overlayNumbers.front(), failingalloc::numberOf(log, result.overlaySet(0)));
        for (std::size_t n = 1; n <= log.size(); ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(log.size()));
            Opened o = open(file.path(), 0);
            DiMonochromeImage& image = *o.handle->monochromeImage();
            std::unique_ptr<DiImageBase> copy;
            bool thrown = false;
            bool failed = false;
            std::size_t failedSize = 0;
            {
                FailingAt at(n);
                try {
                    copy.reset(op.run(image));
                } catch (...) {
                    thrown = true;
                }
                failed = at.failed();
                failedSize = at.failedSize();
            }
            ASSERT_FALSE(thrown);
            ASSERT_TRUE(failed);
            ASSERT_EQ(log[n - 1].size, failedSize);
            if (made && !copy)
                continue;
            DiImageBase& got = copy ? *copy : image;
            const bool overlay = std::find(overlayNumbers.begin(), overlayNumbers.end(), n) != overlayNumbers.end();
            if (overlay) {
                EXPECT_EQ(DiStatusNoMemory, got.getStatus());
            }
            if (made && got.getStatus() == DiStatusOk) {
                EXPECT_EQ(expected, frames(got));
            }
        }
    }
}

} // namespace
