/*
 * Turns an image spec into an in-memory data set, opens it through the image library and renders
 * one frame of it, so that tests can compare plain integer vectors. A spec passes through
 * buildImage into a RenderImage, makeRequest combines that image with the options, and render
 * hands the request to the registered factory and copies the output. Requests only borrow their
 * pointers, so the image, LUTs and displays must outlive the render call. The rest supplies LUTs,
 * display functions and generated fixture files for those renderings.
 */
#include "DiRenderTestSupport.h"

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmItem.h"
#include "imaging/DiGsdfDisplayFunction.h"
#include "imaging/DiStoredPixelBase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

// Negative values keep their two's complement bits through the masks: -1 becomes 0xFF in an 8-bit
// cell and 0xFFFF in a 16-bit one.
std::vector<Uint16> pixelWords(const std::vector<std::int64_t>& values, Uint16 bitsAllocated)
{
    std::vector<Uint16> words;
    if (bitsAllocated == 8) {
        for (size_t i = 0; i < values.size(); i += 2) {
            const Uint16 low = static_cast<Uint16>(values[i] & 0xFF);
            // An odd count leaves the last high byte 0, so {1, 2, 3} gives the words 0x0201 and
            // 0x0003.
            const Uint16 high = i + 1 < values.size() ? static_cast<Uint16>(values[i + 1] & 0xFF) : 0;
            words.push_back(static_cast<Uint16>(low | (high << 8)));
        }
    } else if (bitsAllocated == 32) {
        for (std::int64_t v : values) {
            // The low word comes first: 100000 is 0x186A0 and is stored as 0x86A0, 0x0001.
            words.push_back(static_cast<Uint16>(v & 0xFFFF));
            words.push_back(static_cast<Uint16>((v >> 16) & 0xFFFF));
        }
    } else {
        for (std::int64_t v : values)
            words.push_back(static_cast<Uint16>(v & 0xFFFF));
    }
    return words;
}

DcmFileFormat* buildImage(const ImageSpec& spec)
{
    DcmFileFormat* file = new DcmFileFormat();
    DcmDataset& ds = *file->getDataset();
    putText(ds, DCM_PhotometricInterpretation, EVR_CS, "MONOCHROME2");
    putUS(ds, DCM_SamplesPerPixel, {1});
    putPixelModule(ds, spec.rows, spec.columns, spec.bitsAllocated, spec.bitsStored,
                   static_cast<Uint16>(spec.bitsStored - 1), static_cast<Uint16>(spec.isSigned ? 1 : 0));
    // The attribute is left out for a single frame, so that case exercises a data set without it.
    if (spec.frames != 1)
        putText(ds, DCM_NumberOfFrames, EVR_IS, std::to_string(spec.frames).c_str());
    if (!spec.slope.empty() && !spec.intercept.empty()) {
        putText(ds, DCM_RescaleSlope, EVR_DS, spec.slope.c_str());
        putText(ds, DCM_RescaleIntercept, EVR_DS, spec.intercept.c_str());
    }
    if (!spec.modalityLut.empty()) {
        DcmItem* item = addItem(ds, DCM_ModalityLUTSequence);
        putUS(*item, DCM_LUTDescriptor, spec.modalityLutDescriptor);
        putUS(*item, DCM_LUTData, spec.modalityLut);
    }
    // The loop counts voiLuts and indexes voiDescriptors alongside, so each LUT needs a descriptor
    // at the same position.
    for (size_t i = 0; i < spec.voiLuts.size(); ++i) {
        DcmItem* item = addItem(ds, DCM_VOILUTSequence);
        putUS(*item, DCM_LUTDescriptor, spec.voiDescriptors[i]);
        putUS(*item, DCM_LUTData, spec.voiLuts[i]);
    }
    putOW(ds, DCM_PixelData, pixelWords(spec.values, spec.bitsAllocated));
    return file;
}

RenderImage::RenderImage(const std::string& fileName, bool withModality)
    : doc(new DiDocumentWrapper(fileName.c_str()))
{
    open(withModality);
}

RenderImage::RenderImage(DcmFileFormat* file, bool withModality)
    : doc(new DiDocumentWrapper(file, true))
{
    open(withModality);
}

// Both early returns leave pixels null, which ok() reports as false and values() turns into an
// empty vector. A test that depends on the image should therefore check ok() first.
void RenderImage::open(bool withModality)
{
    MessageLevel quiet(0);
    if (!doc->good())
        return;
    image.reset(new TestImage(doc, DiStatusOk));
    if (image->getStatus() != DiStatusOk || image->getInputData() == nullptr)
        return;
    DiModalityTransformation* transformation =
        withModality ? new DiModalityTransformation(doc, image->getInputData()) : nullptr;
    pixels = createModalityInput(image->getInputData(), transformation);
}

// Goes in the reverse order of construction: what was made from the document or the image goes
// first, and the document's reference is dropped last. The second overlay set is not released here
// because it belongs to the caller.
RenderImage::~RenderImage()
{
    for (DiRefCounted* lut : luts)
        lut->removeReference();
    DiRefCounted::release(sets[0]);
    delete pixels;
    image.reset();
    DiRefCounted::release(doc);
}

std::vector<std::int64_t> RenderImage::values() const
{
    if (pixels == nullptr)
        return {};
    return pixelValues(pixels->representationCode(), pixels->dataArray(), pixels->getCount());
}

const DiDicomLut* RenderImage::voiLut(Uint32 pos)
{
    MessageLevel quiet(0);
    DiDicomLut* lut = new DiDicomLut(doc, DCM_VOILUTSequence, DCM_LUTDescriptor, DCM_LUTData, DCM_LUTExplanation, pos);
    // Recorded before the validity check, so that a rejected table is released by the destructor
    // too. Each call builds a new table, even for the same pos.
    luts.push_back(lut);
    return lut->isValid() ? lut : nullptr;
}

const DiDicomLut* RenderImage::presentationLut(Uint32 pos)
{
    MessageLevel quiet(0);
    DcmSequenceOfItems* sequence = nullptr;
    if (doc->getSequence(DCM_PresentationLUTSequence, sequence) <= pos || sequence == nullptr)
        return nullptr;
    DcmItem* item = sequence->getItem(pos);
    DiDicomLut* lut = new DiDicomLut(doc->search(DCM_LUTData, item), doc->search(DCM_LUTDescriptor, item),
                                     doc->search(DCM_LUTExplanation, item), 0);
    luts.push_back(lut);
    return lut->isValid() ? lut : nullptr;
}

// The document's own set is built on the first call and kept, but the second entry is overwritten
// on each call. A later call without an argument, including the one inside overlaySet(), therefore
// sets it back to null in the array handed out earlier.
DiOverlaySet* const* RenderImage::overlaySets(DiOverlaySet* second)
{
    if (sets[0] == nullptr && doc->good()) {
        MessageLevel quiet(0);
        sets[0] = new DiOverlaySet(doc, bitsAllocated());
        sets[0]->showAllPlanes();
    }
    sets[1] = second;
    return sets;
}

DiRenderRequest makeRequest(RenderImage& image, const RenderOptions& o)
{
    DiRenderRequest r;
    r.buffer = o.buffer;
    r.pixels = image.interRepresentation();
    r.inputRepresentation = r.pixels != nullptr ? r.pixels->representationCode() : DiRepUint8;
    r.overlaySets = o.overlaySets;
    r.voiLut = o.voiLut;
    r.presentationLut = o.presentationLut;
    r.displayFunction = o.displayFunction;
    r.windowCenter = o.windowCenter;
    r.windowWidth = o.windowWidth;
    // Shifting a 32-bit one by 32 is undefined, hence the separate case. For 8 bits this gives
    // 255, for 12 bits 4095.
    const Uint32 top = o.bits >= 32 ? 0xFFFFFFFFu : (1u << o.bits) - 1;
    // Inversion is expressed only by low being above high: 8 bits inverted gives low 255 and high
    // 0. An explicit range is taken as it stands, and inverted is then ignored.
    r.low = o.explicitRange ? o.low : (o.inverted ? top : 0);
    r.high = o.explicitRange ? o.high : (o.inverted ? 0 : top);
    r.columns = image.columns();
    r.rows = image.rows();
    r.frame = o.frame;
    r.bits = o.bits;
    r.samples = o.samples;
    return r;
}

std::vector<std::int64_t> outputValues(const DiRenderBase& output)
{
    const std::vector<Uint32> values = renderedValues(output.outputData(), output.frameSize, output.itemSize());
    return std::vector<std::int64_t>(values.begin(), values.end());
}

Rendered render(RenderImage& image, const RenderOptions& options)
{
    // Must come before the factory is fetched in the next statement.
    registerMonoRenderer();
    Rendered r;
    r.output.reset(diGetRendererFactory()(makeRequest(image, options)));
    // Without an output the values stay empty, which outputFor reports as a test failure.
    if (r.output)
        r.values = outputValues(*r.output);
    return r;
}

ImageSpec rangeImage(std::int64_t first, std::int64_t count, Uint16 rows, Uint16 columns, Uint16 bitsAllocated,
                     Uint16 bitsStored, bool isSigned)
{
    ImageSpec spec;
    spec.rows = rows;
    spec.columns = columns;
    spec.bitsAllocated = bitsAllocated;
    spec.bitsStored = bitsStored;
    spec.isSigned = isSigned;
    const std::int64_t pixels = static_cast<std::int64_t>(rows) * columns;
    // One frame is filled, and count must be at least 1 for the remainder. With first 0, count 256
    // and 769 pixels, pixel 256 starts again at 0 and the last one, pixel 768, holds 0 as well.
    for (std::int64_t i = 0; i < pixels; ++i)
        spec.values.push_back(first + (i % count));
    return spec;
}

// Pairs input and output by pixel index and stops at the shorter vector. The failure is non-fatal,
// so the caller continues with -1, which cannot equal a rendered value because those are widened
// from unsigned 32-bit numbers.
std::int64_t outputFor(const std::vector<std::int64_t>& inputs, const Rendered& rendered, std::int64_t v)
{
    for (size_t k = 0; k < inputs.size() && k < rendered.values.size(); ++k)
        if (inputs[k] == v)
            return rendered.values[k];
    ADD_FAILURE() << "no pixel holds " << v;
    return -1;
}

// The two elements are members, so they are destroyed only after the destructor body has dropped
// the LUT's reference.
ElementLut::ElementLut(const std::vector<Uint16>& descriptor, const std::vector<Uint16>& entries, Sint32 forcedFirst)
    : descriptorElement(newElement(DCM_LUTDescriptor, EVR_US)), dataElement(newElement(DCM_LUTData, EVR_US))
{
    descriptorElement->putUint16Array(descriptor.data(), static_cast<Uint32>(descriptor.size()));
    dataElement->putUint16Array(entries.data(), static_cast<Uint32>(entries.size()));
    MessageLevel quiet(0);
    lut = new DiDicomLut(dataElement.get(), descriptorElement.get(), nullptr, forcedFirst);
    reference = lut;
}

ElementLut::~ElementLut()
{
    // Let go through its reference-counted base, as every holder does.
    reference->removeReference();
}

namespace {

// A GSDF display that never has a display LUT to give.
class NoLutDisplay : public DiGsdfDisplayFunction
{
public:
    using DiGsdfDisplayFunction::DiGsdfDisplayFunction;
    DiDisplayLutBase* createDisplayLut(Uint32) override { return nullptr; }
};

} // namespace

TestDisplays::TestDisplays(unsigned int maxDDL)
    : files(new DisplayFiles())
{
    MessageLevel quiet(0);
    const std::string file =
        files->curve(maxDDL, 0, [maxDDL](unsigned d) { return 0.2 + 300.0 * std::pow(d / double(maxDDL), 2.2); });
    valid.reset(new DiGsdfDisplayFunction(file.c_str()));
    noLuts.reset(new NoLutDisplay(file.c_str()));
    broken.reset(new DiGsdfDisplayFunction(""));
}

TestDisplays::~TestDisplays() {}

// Returns a copy, or an empty vector when there is no table, so callers check the size before
// indexing.
std::vector<Uint16> TestDisplays::lutEntries(DiDisplayFunctionBase* function, int bits)
{
    MessageLevel quiet(0);
    const DiDisplayLutBase* lut = function->getDisplayLut(bits, 0);
    if (lut == nullptr || lut->data == nullptr)
        return {};
    return std::vector<Uint16>(lut->data, lut->data + lut->count);
}

// One instance serves the whole process, so fixtures already made are shared by later tests in it.
PeerFixtures& PeerFixtures::get()
{
    static PeerFixtures instance;
    return instance;
}

PeerFixtures::PeerFixtures() {}

PeerFixtures::~PeerFixtures() {}

bool PeerFixtures::make(const std::string& name)
{
    if (!directory.ok())
        return false;
    auto found = made.find(name);
    if (found != made.end())
        return found->second;
    const std::string script = std::string(PROJECT_SOURCE_DIR) + "/tests/rendering/fixtures/render_peer.py";
    std::string out;
    const bool ok = peercmd::runScript(script, "make '" + directory.path() + "' " + name, out) == 0;
    if (!ok)
        std::cerr << out;
    // Failures are remembered as well, so a fixture that could not be made is not tried again in
    // this process.
    made[name] = ok;
    return ok;
}

// Tests whether the file can be opened for reading, and does not make the fixture.
bool PeerFixtures::exists(const std::string& name) const
{
    return std::ifstream(path(name)).good();
}
