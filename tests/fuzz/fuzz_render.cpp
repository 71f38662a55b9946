// A monochrome image rendered as the monochrome image renders it: the input
// chooses the pixel layout, the size and frames, the pixel values, the
// modality transformation (none, rescale or modality LUT), a VOI LUT, a
// window, a presentation LUT, a display function and up to four overlay
// planes (with their modes, densities and data, short or not) and the
// offsets of a second overlay set.  The image goes through the image
// library's real classes (document, image base, modality transformation,
// modality input, LUTs, overlay sets) and every frame is rendered through
// the registered renderer at every output depth from 1 to 32 bits, normal
// and inverted, by the linear mapping, the VOI LUT and the window, with the
// overlays drawn.  Every output value must lie within the requested depth.
//
// Input layout (little endian; a field past the end of the input reads 0):
//   u8  layout: bits 0-1 BitsAllocated (8, 16, 32, 32), bit 2 signed, bits
//       3-4 modality (0 none, 1 rescale, 2 LUT, 3 no modality transformation
//       at all), bit 5 VOI LUT, bit 6 presentation LUT, bit 7 a caller buffer
//   u8  BitsStored - 1 (modulo BitsAllocated)
//   u8  rows - 1 (modulo 40), u8 columns - 1 (modulo 40), u8 frames - 1 (modulo 3)
//   u8  display function: 0 none, 1 GSDF of 8 bits, 2 CIELAB of 12 bits,
//       3 GSDF of 16 bits, 4 one that is not valid
//   f32 rescale slope, f32 rescale intercept
//   f64 window centre, f64 window width
//   LUT (modality, VOI, presentation, each when chosen): u16 x 3
//       descriptor, u16 entry count (modulo 4097), that many u16 entries
//   u8  overlay planes (modulo 5); each: u8 rows, u8 columns, s8 top, s8
//       left, u8 bits allocated, u8 bit position, u8 frames, u8 frame
//       origin, u8 mode, u8 foreground and u8 threshold density (/ 128),
//       u16 fill value, u16 data bytes (0x8000 and above: no OverlayData,
//       the plane lies in the pixel data), then the data
//   s8  left and s8 top offset of the second overlay set
//   the rest: the pixel data

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiCielabDisplayFunction.h"
#include "imaging/DiDicomLut.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiGsdfDisplayFunction.h"
#include "imaging/DiMessage.h"
#include "imaging/DiModalityInputTemplate.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiOverlayBitPlane.h"
#include "imaging/DiOverlayPlaneTable.h"
#include "imaging/DiOverlaySet.h"
#include "imaging/DiRenderBase.h"
#include "imaging/DiRendererFactory.h"
#include "rendering/DiMonoRenderer.h"
#include "tests/fuzz/FuzzScratchFile.h"
#include "tests/imaging/DiTestImage.h"

namespace {

class Reader
{
public:
    Reader(const std::uint8_t* data, std::size_t size) : p(data), end(data + size) {}
    std::uint8_t u8() { return p < end ? *p++ : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
    std::uint32_t u32() { return u16() | (static_cast<std::uint32_t>(u16()) << 16); }
    float f32()
    {
        const std::uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    double f64()
    {
        const std::uint64_t bits = u32() | (static_cast<std::uint64_t>(u32()) << 32);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    std::vector<std::uint8_t> bytes(std::size_t n)
    {
        const std::size_t left = static_cast<std::size_t>(end - p);
        const std::size_t take = n < left ? n : left;
        std::vector<std::uint8_t> out(p, p + take);
        p += take;
        return out;
    }
    std::vector<std::uint8_t> rest() { return bytes(static_cast<std::size_t>(end - p)); }

private:
    const std::uint8_t* p;
    const std::uint8_t* end;
};

DcmElement* element(DcmItem& item, const DcmTagId& tag, DcmVRCode vr)
{
    DcmElement* e = nullptr;
    dcmCreateElement(e, DcmTag(tag, DcmValueRepresentation(vr)), 0);
    if (e != nullptr && item.insert(e, true) != DC_Normal) {
        delete e;
        e = nullptr;
    }
    return e;
}

void putUS(DcmItem& item, const DcmTagId& tag, const std::vector<Uint16>& values)
{
    if (DcmElement* e = element(item, tag, EVR_US))
        e->putUint16Array(values.data(), static_cast<Uint32>(values.size()));
}

void putText(DcmItem& item, const DcmTagId& tag, DcmVRCode vr, const std::string& text)
{
    if (DcmElement* e = element(item, tag, vr))
        e->putString(text.c_str());
}

void putWords(DcmItem& item, const DcmTagId& tag, const std::vector<std::uint8_t>& bytes)
{
    std::vector<Uint16> words((bytes.size() + 1) / 2, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        words[i / 2] = static_cast<Uint16>(words[i / 2] | (bytes[i] << (8 * (i % 2))));
    if (DcmElement* e = element(item, tag, EVR_OW))
        e->putUint16Array(words.data(), static_cast<Uint32>(words.size()));
}

// A LUT's descriptor and entries.
struct LutSpec
{
    std::vector<Uint16> descriptor;
    std::vector<Uint16> entries;
};

LutSpec readLut(Reader& in)
{
    LutSpec lut;
    for (int i = 0; i < 3; ++i)
        lut.descriptor.push_back(in.u16());
    const Uint16 n = static_cast<Uint16>(in.u16() % 4097);
    for (Uint16 i = 0; i < n; ++i)
        lut.entries.push_back(in.u16());
    return lut;
}

void putLutItem(DcmItem& ds, const DcmTagId& sequence, const LutSpec& lut)
{
    DcmSequenceOfItems* seq = static_cast<DcmSequenceOfItems*>(element(ds, sequence, EVR_SQ));
    if (seq == nullptr)
        return;
    DcmItem* item = new DcmItem();
    seq->append(item);
    putUS(*item, DCM_LUTDescriptor, lut.descriptor);
    putUS(*item, DCM_LUTData, lut.entries);
}

struct PlaneSpec
{
    Uint8 mode;
    double foreground, threshold;
    Uint16 fill;
};

std::string displayFile(unsigned int max)
{
    const std::string name = fuzzscratch::file("fuzz_render_display");
    std::FILE* f = std::fopen(name.c_str(), "w");
    if (f == nullptr)
        std::abort();
    std::fprintf(f, "max %u\n", max);
    for (unsigned int d = 0; d <= max; d += (max > 255 ? max / 64 : 1))
        std::fprintf(f, "%u %.4f\n", d, 0.3 + 400.0 * (d / double(max)) * (d / double(max)));
    std::fprintf(f, "%u 400.3\n", max);
    std::fclose(f);
    return name;
}

std::vector<std::unique_ptr<DiDisplayFunctionBase>> displays;
std::vector<std::string> displayFiles;

// Every output value within the depth.
void checkOutput(const DiRenderBase* out, int bits)
{
    if (out == nullptr || out->outputData() == nullptr)
        return;
    const std::uint64_t top = bits >= 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
    for (Uint32 i = 0; i < out->frameSize; ++i) {
        std::uint64_t v = 0;
        switch (out->itemSize()) {
        case 1: v = static_cast<const Uint8*>(out->outputData())[i]; break;
        case 2: v = static_cast<const Uint16*>(out->outputData())[i]; break;
        default: v = static_cast<const Uint32*>(out->outputData())[i]; break;
        }
        if (v > top)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (unsigned int max : {255u, 4095u, 65535u})
        displayFiles.push_back(displayFile(max));
    std::atexit([] {
        for (const std::string& f : displayFiles)
            unlink(f.c_str());
    });
    displays.emplace_back(new DiGsdfDisplayFunction(displayFiles[0].c_str()));
    displays.emplace_back(new DiCielabDisplayFunction(displayFiles[1].c_str()));
    displays.emplace_back(new DiGsdfDisplayFunction(displayFiles[2].c_str()));
    displays.emplace_back(new DiGsdfDisplayFunction(""));
    for (std::size_t i = 0; i + 1 < displays.size(); ++i)
        if (!displays[i]->isValid())
            std::abort();
    registerMonoRenderer();
    // Every message is formatted (the fuzzer closes the error stream).
    DiMessageLevel = DiMsgErrors | DiMsgWarnings | DiMsgInfo;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    const Uint8 layout = in.u8();
    const Uint16 allocated = layout % 4 == 0 ? 8 : (layout % 4 == 1 ? 16 : 32);
    const bool isSigned = (layout & 4) != 0;
    const int modalityKind = (layout >> 3) & 3;
    const bool withVoi = (layout & 32) != 0;
    const bool withPresentation = (layout & 64) != 0;
    const bool withBuffer = (layout & 128) != 0;
    const Uint16 stored = static_cast<Uint16>(1 + in.u8() % allocated);
    const Uint16 rows = static_cast<Uint16>(1 + in.u8() % 40);
    const Uint16 columns = static_cast<Uint16>(1 + in.u8() % 40);
    const Uint32 frames = 1 + in.u8() % 3;
    const Uint8 displayChoice = in.u8() % 5;
    const float slope = in.f32();
    const float intercept = in.f32();
    const double windowCenter = in.f64();
    const double windowWidth = in.f64();
    LutSpec modalityLut, voiLut, presentationLut;
    if (modalityKind == 2)
        modalityLut = readLut(in);
    if (withVoi)
        voiLut = readLut(in);
    if (withPresentation)
        presentationLut = readLut(in);

    DcmFileFormat* file = new DcmFileFormat();
    DcmDataset& ds = *file->getDataset();
    putText(ds, DCM_PhotometricInterpretation, EVR_CS, "MONOCHROME2");
    putUS(ds, DCM_SamplesPerPixel, {1});
    putUS(ds, DCM_Rows, {rows});
    putUS(ds, DCM_Columns, {columns});
    putText(ds, DCM_NumberOfFrames, EVR_IS, std::to_string(frames));
    putUS(ds, DCM_BitsAllocated, {allocated});
    putUS(ds, DCM_BitsStored, {stored});
    putUS(ds, DCM_HighBit, {static_cast<Uint16>(stored - 1)});
    putUS(ds, DCM_PixelRepresentation, {static_cast<Uint16>(isSigned ? 1 : 0)});
    if (modalityKind == 1) {
        char text[2][32];
        std::snprintf(text[0], sizeof text[0], "%.7g", static_cast<double>(slope));
        std::snprintf(text[1], sizeof text[1], "%.7g", static_cast<double>(intercept));
        putText(ds, DCM_RescaleSlope, EVR_DS, text[0]);
        putText(ds, DCM_RescaleIntercept, EVR_DS, text[1]);
    } else if (modalityKind == 2) {
        putLutItem(ds, DCM_ModalityLUTSequence, modalityLut);
    }
    if (withVoi)
        putLutItem(ds, DCM_VOILUTSequence, voiLut);

    std::vector<PlaneSpec> planes;
    const Uint8 planeCount = in.u8() % 5;
    for (Uint8 n = 0; n < planeCount; ++n) {
        const Uint16 group = static_cast<Uint16>(0x6000 + 2 * n);
        putUS(ds, DcmTagId(group, 0x0010), {in.u8()});
        putUS(ds, DcmTagId(group, 0x0011), {in.u8()});
        const Sint8 top = static_cast<Sint8>(in.u8());
        const Sint8 left = static_cast<Sint8>(in.u8());
        if (DcmElement* e = element(ds, DcmTagId(group, 0x0050), EVR_SS)) {
            const Sint16 origin[2] = {top, left};
            e->putSint16Array(origin, 2);
        }
        putUS(ds, DcmTagId(group, 0x0100), {in.u8()});
        putUS(ds, DcmTagId(group, 0x0102), {in.u8()});
        putText(ds, DcmTagId(group, 0x0015), EVR_IS, std::to_string(in.u8()));
        putUS(ds, DcmTagId(group, 0x0051), {in.u8()});
        PlaneSpec p;
        p.mode = in.u8() % 8;
        p.foreground = in.u8() / 128.0;
        p.threshold = in.u8() / 128.0;
        p.fill = in.u16();
        planes.push_back(p);
        const Uint16 dataBytes = in.u16();
        if (dataBytes < 0x8000)
            putWords(ds, DcmTagId(group, 0x3000), in.bytes(dataBytes));
    }
    const Sint8 leftOffset = static_cast<Sint8>(in.u8());
    const Sint8 topOffset = static_cast<Sint8>(in.u8());
    putWords(ds, DCM_PixelData, in.rest());

    DiDocumentWrapper* document = new DiDocumentWrapper(file, true);
    {
        TestImage image(document, DiStatusOk);
        if (image.getStatus() != DiStatusOk || image.getInputData() == nullptr) {
            DiRefCounted::release(document);
            return 0;
        }
        DiModalityTransformation* modality =
            modalityKind == 3 ? nullptr : new DiModalityTransformation(document, image.getInputData());
        std::unique_ptr<DiMonoPixelBase> pixels(createModalityInput(image.getInputData(), modality));

        DiDicomLut* voi = withVoi ? new DiDicomLut(document, DCM_VOILUTSequence, DCM_LUTDescriptor, DCM_LUTData,
                                                   DCM_LUTExplanation)
                                  : nullptr;
        std::unique_ptr<DcmElement> plutDescriptor, plutData;
        DiDicomLut* plut = nullptr;
        if (withPresentation) {
            DcmElement* d = nullptr;
            DcmElement* e = nullptr;
            dcmCreateElement(d, DcmTag(DCM_LUTDescriptor, DcmValueRepresentation(EVR_US)), 0);
            dcmCreateElement(e, DcmTag(DCM_LUTData, DcmValueRepresentation(EVR_US)), 0);
            plutDescriptor.reset(d);
            plutData.reset(e);
            d->putUint16Array(presentationLut.descriptor.data(), 3);
            e->putUint16Array(presentationLut.entries.data(), static_cast<Uint32>(presentationLut.entries.size()));
            plut = new DiDicomLut(e, d, nullptr, 0);
        }

        DiOverlaySet* sets[2] = {new DiOverlaySet(document, image.BitsAllocated),
                                 new DiOverlaySet(document, image.BitsAllocated)};
        sets[1]->leftOffset = leftOffset;
        sets[1]->topOffset = topOffset;
        for (DiOverlaySet* set : sets) {
            set->showAllPlanes();
            for (Uint32 j = 0; j < set->getCount(); ++j) {
                DiOverlayBitPlane* plane = set->planeTable->planes[j];
                const PlaneSpec& p = planes[(plane->group - 0x6000) / 2 % planes.size()];
                if (p.mode != 0)
                    plane->mode = static_cast<DiOverlayMode>(p.mode);
                plane->foregroundDensity = p.foreground;
                plane->thresholdDensity = p.threshold;
                plane->fillValue = p.fill;
            }
        }

        DiDisplayFunctionBase* display = displayChoice == 0 ? nullptr : displays[displayChoice - 1].get();
        const Uint32 frameSize = static_cast<Uint32>(rows) * columns;
        std::vector<Uint32> buffer(frameSize);
        for (Uint32 frame = 0; frame < image.getNumberOfFrames() + 1; ++frame) {
            for (int bits = 1; bits <= 32; ++bits) {
                const Uint32 top = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
                // As the monochrome image passes it: only a display function
                // that fits the depth.
                DiDisplayFunctionBase* fitting =
                    display != nullptr && (!display->isValid() || display->getMaxDDLValue() == top) ? display
                                                                                                      : nullptr;
                for (int route = 0; route < 3; ++route) {
                    if (route == 1 && (voi == nullptr || !voi->isValid()))
                        continue;
                    if (route == 2 && !(windowWidth >= 1.0))
                        continue;
                    for (bool inverted : {false, true}) {
                        DiRenderRequest r;
                        r.buffer = withBuffer ? buffer.data() : nullptr;
                        r.pixels = pixels.get();
                        r.inputRepresentation = pixels ? pixels->representationCode() : DiRepUint8;
                        r.overlaySets = sets;
                        r.voiLut = route == 1 ? voi : nullptr;
                        r.presentationLut = plut;
                        r.displayFunction = fitting;
                        r.windowCenter = windowCenter;
                        r.windowWidth = route == 2 ? windowWidth : -1.0;
                        r.low = inverted ? top : 0;
                        r.high = inverted ? 0 : top;
                        r.columns = columns;
                        r.rows = rows;
                        r.frame = frame;
                        r.bits = bits;
                        std::unique_ptr<DiRenderBase> out(diGetRendererFactory()(r));
                        if (!out)
                            std::abort();
                        checkOutput(out.get(), bits);
                        if (bits == 8 && route == 0 && inverted) {
                            // Three samples (pastel): an object without output.
                            r.samples = 3;
                            out.reset(diGetRendererFactory()(r));
                            if (!out || out->outputData() != nullptr)
                                std::abort();
                        }
                    }
                }
            }
        }
        for (DiOverlaySet*& set : sets)
            DiRefCounted::release(set);
        if (plut != nullptr)
            static_cast<DiRefCounted*>(plut)->removeReference();
        if (voi != nullptr)
            static_cast<DiRefCounted*>(voi)->removeReference();
    }
    DiRefCounted::release(document);
    return 0;
}
