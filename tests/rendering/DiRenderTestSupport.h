#ifndef TESTS_RENDERING_DIRENDERTESTSUPPORT_H
#define TESTS_RENDERING_DIRENDERTESTSUPPORT_H

// Images for the renderer's tests, made through the image library as the
// monochrome image makes them: a document (over a file, or over a data set
// built here), the image base's stored values, the modality transformation,
// the inter-representation of the modality input templates, VOI and
// presentation LUTs and overlay sets read from the document.  And the
// rendering of one frame through the registered factory.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDicomLut.h"
#include "imaging/DiDisplayFunctionBase.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiModalityInputTemplate.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiMonoPixelBase.h"
#include "imaging/DiOverlaySet.h"
#include "imaging/DiRenderBase.h"
#include "imaging/DiRendererFactory.h"
#include "rendering/DiMonoRenderer.h"
#include "tests/imaging/DiDisplayTestSupport.h"
#include "tests/imaging/DiTestImage.h"
#include "tests/imaging/DiTestSupport.h"
#include "tests/platform/TestSupport.h"
#include "tests/support/PeerCommand.h"

// The attributes of an image built in memory.
struct ImageSpec
{
    Uint16 rows = 4;
    Uint16 columns = 4;
    Uint32 frames = 1;
    Uint16 bitsAllocated = 16;
    Uint16 bitsStored = 12;
    bool isSigned = false;
    // Stored values, frame after frame (cut to the cell's bits).
    std::vector<std::int64_t> values;
    // RescaleSlope and RescaleIntercept, when both are given.
    std::string slope;
    std::string intercept;
    // A modality LUT: descriptor and entries, when entries are given.
    std::vector<Uint16> modalityLutDescriptor;
    std::vector<Uint16> modalityLut;
    // VOI LUT items: descriptor and entries each.
    std::vector<std::vector<Uint16>> voiDescriptors;
    std::vector<std::vector<Uint16>> voiLuts;
};

// The data set of an image spec, owned by the caller.
DcmFileFormat* buildImage(const ImageSpec& spec);

// A monochrome image as the renderer sees it.
class RenderImage
{
public:
    // Opens the file.  Without modality, the inter-representation is made
    // without a modality transformation (the stored values as they are).
    explicit RenderImage(const std::string& fileName, bool withModality = true);
    // Over the data set, taken over.
    explicit RenderImage(DcmFileFormat* file, bool withModality = true);
    // The image of an image spec.
    explicit RenderImage(const ImageSpec& spec, bool withModality = true)
        : RenderImage(buildImage(spec), withModality)
    {
    }
    ~RenderImage();

    bool ok() const { return pixels != nullptr && pixels->dataArray() != nullptr; }
    DiDocumentWrapper* document() const { return doc; }
    DiMonoPixelBase* interRepresentation() const { return pixels; }
    DiModalityTransformation* modality() const { return pixels != nullptr ? pixels->getModality() : nullptr; }
    Uint16 rows() const { return image != nullptr ? image->getRows() : 0; }
    Uint16 columns() const { return image != nullptr ? image->getColumns() : 0; }
    Uint16 bitsAllocated() const { return image != nullptr ? image->BitsAllocated : 0; }
    // The inter-representation's values as 64-bit integers.
    std::vector<std::int64_t> values() const;

    // Item pos of the VOI LUT Sequence (owned by the image; null when there
    // is none).
    const DiDicomLut* voiLut(Uint32 pos);
    // Item pos of the Presentation LUT Sequence, built from its elements
    // with first input value mapped 0, as the monochrome image builds its
    // presentation LUT (owned by the image; null when there is none).
    const DiDicomLut* presentationLut(Uint32 pos);
    // The overlay set of the document with all its planes visible, in the
    // array the renderer receives (set 0; set 1 stays null unless given).
    DiOverlaySet* const* overlaySets(DiOverlaySet* second = nullptr);
    DiOverlaySet* overlaySet() { overlaySets(); return sets[0]; }

private:
    RenderImage(const RenderImage&);
    RenderImage& operator=(const RenderImage&);
    void open(bool withModality);

    DiDocumentWrapper* doc = nullptr;
    std::unique_ptr<TestImage> image;
    DiMonoPixelBase* pixels = nullptr;
    // The tables made, each holding its first reference.
    std::vector<DiRefCounted*> luts;
    DiOverlaySet* sets[2] = {nullptr, nullptr};
};

// What to render: a request's fields with the defaults of a plain 8-bit
// rendering of frame 0.
struct RenderOptions
{
    int bits = 8;
    bool inverted = false;
    Uint32 frame = 0;
    int samples = 1;
    const DiDicomLut* voiLut = nullptr;
    const DiDicomLut* presentationLut = nullptr;
    DiDisplayFunctionBase* displayFunction = nullptr;
    double windowCenter = 0.0;
    double windowWidth = -1.0;
    DiOverlaySet* const* overlaySets = nullptr;
    void* buffer = nullptr;
    // low and high when set, else 0 and 2^bits - 1 (exchanged when inverted).
    bool explicitRange = false;
    Uint32 low = 0;
    Uint32 high = 0;
};

// The request the monochrome image would make.
DiRenderRequest makeRequest(RenderImage& image, const RenderOptions& options);

// One rendered frame: the output-representation and its values.
struct Rendered
{
    std::unique_ptr<DiRenderBase> output;
    std::vector<std::int64_t> values;
};

// Renders through the registered factory (registering the renderer first).
Rendered render(RenderImage& image, const RenderOptions& options);

// The output values of any output-representation.
std::vector<std::int64_t> outputValues(const DiRenderBase& output);

// An image of rows x columns holding count values from first on (count
// at most rows x columns; the rest repeat the values from the start).
ImageSpec rangeImage(std::int64_t first, std::int64_t count, Uint16 rows, Uint16 columns, Uint16 bitsAllocated = 16,
                     Uint16 bitsStored = 12, bool isSigned = false);

// The output of the first pixel holding value v (fails without one).
std::int64_t outputFor(const std::vector<std::int64_t>& inputs, const Rendered& rendered, std::int64_t v);

// A LUT built from a descriptor and entries held in elements of its own,
// as the monochrome image builds its presentation LUT (first input value
// mapped forced to 0 unless forcedFirst is -1).
class ElementLut
{
public:
    ElementLut(const std::vector<Uint16>& descriptor, const std::vector<Uint16>& entries, Sint32 forcedFirst = 0);
    ~ElementLut();
    DiDicomLut* get() const { return lut; }

private:
    ElementLut(const ElementLut&);
    ElementLut& operator=(const ElementLut&);
    std::unique_ptr<DcmElement> descriptorElement;
    std::unique_ptr<DcmElement> dataElement;
    DiDicomLut* lut;
    DiRefCounted* reference;
};

// Display functions over a DISPLAY file written here: a GSDF display of
// DDLs 0 .. maxDDL with a gamma curve.  The one without LUTs is valid but
// cannot build a display LUT.
class TestDisplays
{
public:
    explicit TestDisplays(unsigned int maxDDL);
    ~TestDisplays();
    DiDisplayFunctionBase* gsdf() const { return valid.get(); }
    DiDisplayFunctionBase* withoutLuts() const { return noLuts.get(); }
    DiDisplayFunctionBase* invalid() const { return broken.get(); }
    // The entries of the function's display LUT of depth bits.
    static std::vector<Uint16> lutEntries(DiDisplayFunctionBase* function, int bits);

private:
    std::unique_ptr<DisplayFiles> files;
    std::unique_ptr<DiDisplayFunctionBase> valid;
    std::unique_ptr<DiDisplayFunctionBase> noLuts;
    std::unique_ptr<DiDisplayFunctionBase> broken;
};

// The files that fixtures/render_peer.py makes with pydicom, each fixture
// made when a test first asks for it (ctest runs every test case in a
// process of its own), in a directory removed at the end.
class PeerFixtures
{
public:
    static PeerFixtures& get();
    // Makes the fixture name (a rendering fixture, or "overlays"); false,
    // with pydicom's output on the error stream, when that fails.
    bool make(const std::string& name);
    std::string path(const std::string& name) const { return directory.path(name); }
    bool exists(const std::string& name) const;

private:
    PeerFixtures();
    ~PeerFixtures();
    testsupport::TempTree directory;
    std::map<std::string, bool> made;
};

// Skips the test without pydicom and numpy, fails it when the fixture
// cannot be made.
#define REQUIRE_PEER_FIXTURE(name)                                                                                 \
    if (!peercmd::havePydicom(true))                                                                               \
        GTEST_SKIP() << "pydicom and numpy are not installed for /usr/bin/python3";                               \
    ASSERT_TRUE(PeerFixtures::get().make(name))

// The values as 16-bit words of a pixel cell of bits bits (8: two per
// word, low byte first; 32: two words per value).
std::vector<Uint16> pixelWords(const std::vector<std::int64_t>& values, Uint16 bitsAllocated);

#endif
