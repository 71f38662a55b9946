#ifndef RENDERING_DIMONORENDERTEMPLATE_H
#define RENDERING_DIMONORENDERTEMPLATE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <ostream>

#include "foundation/FndTypes.h"
#include "imaging/DiDicomLut.h"
#include "imaging/DiMessage.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiMonoPixelTemplate.h"
#include "imaging/DiPixelArithmetic.h"
#include "imaging/DiRenderBase.h"
#include "imaging/DiRepresentationBase.h"
#include "rendering/DiRenderSupport.h"

class DiDisplayFunctionBase;
class DiOverlayBitPlane;
class DiOverlaySet;

// The output-representation of one frame of a monochrome image: T1 is the
// inter-representation's value type, T2 the calculation type of the VOI LUT
// look-up (Sint32 or Uint32), T3 the output value type (Uint8, Uint16 or
// Uint32).  Constructing one renders the frame: through the VOI LUT, the
// window or the linear mapping of the modality range (with the
// presentation LUT and the display LUT where given), then the overlays.
//
// The object uses the inter-representation, the tables, the display
// function and the overlay sets only while its constructor runs.
template <typename T1, typename T2, typename T3>
class DiMonoRenderTemplate : public DiRenderBase, public DiRepresentationBase
{
public:
    // buffer: the caller's array of Rows x Columns values of T3, or null
    // (the object then allocates and owns one); overlaySets: the address of
    // the image's two overlay sets, or null; the tables and the display
    // function may be null; low and high: the output values of the bottom
    // and the top of the input range; pastel: three samples were asked for.
    DiMonoRenderTemplate(void* buffer, const DiMonoPixelTemplate<T1>* pixels, DiOverlaySet* const* overlaySets,
                         const DiDicomLut* voiLut, const DiDicomLut* presentationLut,
                         DiDisplayFunctionBase* displayFunction, double windowCenter, double windowWidth,
                         Uint32 low, Uint32 high, Uint16 columns, Uint16 rows, Uint32 frame, bool pastel);
    ~DiMonoRenderTemplate() override;

    DiRepresentation representationCode() const override { return DiRepresentationOf<T3>::value; }
    const void* outputData() const override
    {
        return alternateOutput != nullptr ? alternateOutput->outputData() : outputArray;
    }
    void releaseOutputData() override
    {
        outputArray = nullptr;
        ownsArray = 0;
    }
    int itemSize() const override
    {
        return alternateOutput != nullptr ? alternateOutput->itemSize() : static_cast<int>(sizeof(T3));
    }
    int printValues(std::FILE* stream) const override;
    int streamValues(std::ostream& stream) const override;
    void usedValueTable() override;

    // The VOI routines: each fills the count values of the frame that
    // begins at value start of the inter-representation and clears the rest
    // of the output array.  Without pixel data the output array becomes
    // null; it is allocated (owned) when it is null on entry.
    void voilut(const DiMonoPixelTemplate<T1>* pixels, Uint32 start, const DiDicomLut* voiLut,
                const DiDicomLut* presentationLut, DiDisplayFunctionBase* displayFunction, T3 low, T3 high);
    void window(const DiMonoPixelTemplate<T1>* pixels, Uint32 start, const DiDicomLut* presentationLut,
                DiDisplayFunctionBase* displayFunction, double center, double width, T3 low, T3 high);
    void nowindow(const DiMonoPixelTemplate<T1>* pixels, Uint32 start, const DiDicomLut* presentationLut,
                  DiDisplayFunctionBase* displayFunction, T3 low, T3 high);
    // Draws the visible planes of both overlay sets that cover the frame
    // into the output array, set 0 first, each set's planes in table order.
    void applyOverlays(DiOverlaySet* const* overlaySets, DiDisplayFunctionBase* displayFunction, Uint16 columns,
                       Uint16 rows, Uint32 frame);

    // The frameSize output values: the caller's buffer or an owned array;
    // null while nothing has been rendered.
    T3* outputArray;
    // The destructor frees outputArray (set when no buffer came).
    int ownsArray;
    // Another output-representation that answers for this one while set
    // (owned).  Nothing in this system sets it.
    DiRenderBase* alternateOutput;

private:
    // The inter-representation's values, with the output array allocated
    // when there is none; null (output array then null) without values or
    // when no array can be had.
    const T1* beginFrame(const DiMonoPixelTemplate<T1>* pixels);
    // Output value k becomes map(value k) for the count values.  For 8- and
    // 16-bit values the mapping is first tabulated over the modality range
    // when the frame holds more than three values per value of the range;
    // a value outside the table is mapped directly, so the table is never
    // read past and gives what the direct mapping gives.
    template <typename Map>
    void mapFrame(const T1* values, const DiModalityTransformation* modality, Map map);
    // Output values count .. frameSize - 1 become 0.
    void clearRest();
    // The largest output value of the requested depth: the larger end of
    // the output range, within T3.
    T3 largestOutput() const
    {
        const Uint32 top = std::numeric_limits<T3>::max();
        return static_cast<T3>(maxValue < top ? maxValue : top);
    }
    void drawPlane(DiOverlayBitPlane& plane, Sint32 leftOffset, Sint32 topOffset, DiDisplayFunctionBase* displayFunction,
                   Uint16 columns, Uint16 rows, Uint32 frame);
    template <typename Change>
    void drawMarks(DiOverlayBitPlane& plane, Sint32 leftOffset, Sint32 topOffset, Uint16 columns, std::int64_t xStart,
                   std::int64_t xEnd, std::int64_t yStart, std::int64_t yEnd, Change change);
};

template <typename T1, typename T2, typename T3>
DiMonoRenderTemplate<T1, T2, T3>::DiMonoRenderTemplate(void* buffer, const DiMonoPixelTemplate<T1>* pixels,
                                                       DiOverlaySet* const* overlaySets, const DiDicomLut* voiLut,
                                                       const DiDicomLut* presentationLut,
                                                       DiDisplayFunctionBase* displayFunction, double windowCenter,
                                                       double windowWidth, Uint32 low, Uint32 high, Uint16 columns,
                                                       Uint16 rows, Uint32 frame, bool pastel)
    : DiRenderBase(pixels, static_cast<Uint32>(columns) * rows, frame, high > low ? high - low : low - high),
      outputArray(nullptr), ownsArray(buffer == nullptr ? 1 : 0), alternateOutput(nullptr)
{
    if (pixels == nullptr || count == 0)
        return;
    if (pastel) {
        // Written whatever the message level: the caller asked for output
        // that it does not get.
        DiMessageLine(true, "WARNING: ") << "pastel color output not supported !";
        return;
    }
    outputArray = static_cast<T3*>(buffer);
    // count > 0: the frame starts inside the pixel array, whose count is a
    // 32-bit number.
    const Uint32 start = static_cast<Uint32>(static_cast<std::uint64_t>(frame) * frameSize);
    const T3 first = static_cast<T3>(low);
    const T3 last = static_cast<T3>(high);
    if (diUsableLut(voiLut))
        voilut(pixels, start, voiLut, presentationLut, displayFunction, first, last);
    else if (windowWidth >= 1.0)
        window(pixels, start, presentationLut, displayFunction, windowCenter, windowWidth, first, last);
    else
        nowindow(pixels, start, presentationLut, displayFunction, first, last);
    applyOverlays(overlaySets, displayFunction, columns, rows, frame);
}

template <typename T1, typename T2, typename T3>
DiMonoRenderTemplate<T1, T2, T3>::~DiMonoRenderTemplate()
{
    if (ownsArray)
        delete[] outputArray;
    delete alternateOutput;
}

template <typename T1, typename T2, typename T3>
int DiMonoRenderTemplate<T1, T2, T3>::printValues(std::FILE* stream) const
{
    if (stream == nullptr)
        return 0;
    if (outputArray != nullptr) {
        for (Uint32 i = 0; i < frameSize; ++i)
            std::fprintf(stream, "%lu ", static_cast<unsigned long>(outputArray[i]));
        return 1;
    }
    return alternateOutput != nullptr ? alternateOutput->printValues(stream) : 0;
}

template <typename T1, typename T2, typename T3>
int DiMonoRenderTemplate<T1, T2, T3>::streamValues(std::ostream& stream) const
{
    if (outputArray != nullptr) {
        for (Uint32 i = 0; i < frameSize; ++i)
            stream << static_cast<unsigned long>(outputArray[i]) << " ";
        return 1;
    }
    return alternateOutput != nullptr ? alternateOutput->streamValues(stream) : 0;
}

template <typename T1, typename T2, typename T3>
void DiMonoRenderTemplate<T1, T2, T3>::usedValueTable()
{
    if (usedValues != nullptr || maxValue == 0 || maxValue >= 65536)
        return;
    usedValues = new (std::nothrow) Uint8[maxValue + 1]();
    if (usedValues == nullptr || outputArray == nullptr)
        return;
    for (Uint32 i = 0; i < count; ++i)
        if (outputArray[i] <= maxValue)
            usedValues[outputArray[i]] = 1;
}

template <typename T1, typename T2, typename T3>
const T1* DiMonoRenderTemplate<T1, T2, T3>::beginFrame(const DiMonoPixelTemplate<T1>* pixels)
{
    const T1* data = pixels != nullptr ? static_cast<const T1*>(pixels->dataArray()) : nullptr;
    if (data == nullptr) {
        outputArray = nullptr;
        return nullptr;
    }
    if (outputArray == nullptr) {
        outputArray = new (std::nothrow) T3[frameSize];
        if (outputArray == nullptr)
            return nullptr;
    }
    return data;
}

template <typename T1, typename T2, typename T3>
template <typename Map>
void DiMonoRenderTemplate<T1, T2, T3>::mapFrame(const T1* values, const DiModalityTransformation* modality, Map map)
{
    T3* out = outputArray;
    const Uint32 n = count;
    if constexpr (sizeof(T1) <= 2) {
        const double absMinimum = modality != nullptr ? modality->absMinimum : 0.0;
        const double absMaximum = modality != nullptr ? modality->absMaximum : 0.0;
        // The range's values counted in 64 bits: a wide rescaled range must
        // not wrap round into a small table.
        const std::uint64_t range = diRangeSize(absMinimum, absMaximum);
        if (diTableIsWorthIt(n, range)) {
            // Only the part of the range that T1 can hold is ever looked up.
            // A start further than 2^33 from 0 leaves no such part either
            // way, and bounding it keeps the sums below in 64 bits.
            const std::int64_t bound = std::int64_t(1) << 33;
            const std::int64_t base = std::min(std::max(diTruncate(absMinimum), -bound), bound);
            const std::int64_t first = std::max<std::int64_t>(base, std::numeric_limits<T1>::min());
            const std::int64_t last =
                std::min<std::int64_t>(base + static_cast<std::int64_t>(range) - 1, std::numeric_limits<T1>::max());
            T3* table = first <= last ? new (std::nothrow) T3[static_cast<std::size_t>(last - first + 1)] : nullptr;
            if (table != nullptr) {
                DiMessageLine(DiMsgInfo) << DiAdditionalLutText;
                diMapThroughTable(values, out, n, table, first, static_cast<std::uint64_t>(last - first) + 1, map);
                delete[] table;
                return;
            }
        }
    }
    for (Uint32 k = 0; k < n; ++k)
        out[k] = map(static_cast<std::int64_t>(values[k]));
}

template <typename T1, typename T2, typename T3>
void DiMonoRenderTemplate<T1, T2, T3>::clearRest()
{
    if (outputArray != nullptr && count < frameSize)
        std::fill(outputArray + count, outputArray + frameSize, T3(0));
}

#include "rendering/DiMonoRenderLinear.h"
#include "rendering/DiMonoRenderOverlays.h"
#include "rendering/DiMonoRenderVoiLut.h"
#include "rendering/DiMonoRenderWindow.h"

// The 27 instances, by input width: the unsigned input type with both
// calculation types, the signed one with Sint32, each with the three output
// types.  Declared here with prefix extern; DiMonoRenderTemplate8.cpp, 16
// and 32 compile them with an empty prefix (one file per input width keeps
// their compilation parallel).
#define DI_RENDER_OUTPUTS(prefix, T1, T2)                                                                          \
    prefix template class DiMonoRenderTemplate<T1, T2, Uint8>;                                                     \
    prefix template class DiMonoRenderTemplate<T1, T2, Uint16>;                                                    \
    prefix template class DiMonoRenderTemplate<T1, T2, Uint32>;
#define DI_RENDER_INSTANCES(prefix, U, S)                                                                          \
    DI_RENDER_OUTPUTS(prefix, U, Sint32)                                                                           \
    DI_RENDER_OUTPUTS(prefix, U, Uint32)                                                                           \
    DI_RENDER_OUTPUTS(prefix, S, Sint32)
DI_RENDER_INSTANCES(extern, Uint8, Sint8)
DI_RENDER_INSTANCES(extern, Uint16, Sint16)
DI_RENDER_INSTANCES(extern, Uint32, Sint32)

#endif
