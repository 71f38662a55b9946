/*
 * Picks one pixel formula per frame and has mapFrame apply it to the values from start on. The
 * choice rests on three things: a usable presentation LUT, a display LUT from the display
 * function, and a ramp of zero length. Deciding this before the loop leaves each formula with only
 * its own comparisons. beginFrame comes first because a null result ends the call, and clearRest
 * runs after the pixels are mapped.
 */
#ifndef RENDERING_DIMONORENDERWINDOW_H
#define RENDERING_DIMONORENDERWINDOW_H

// The mapping of a frame through a VOI window of center and width: the
// linear ramp from center - 0.5 - (width - 1) / 2 to center - 0.5 + (width
// - 1) / 2, low below it and high above it.

#include "rendering/DiMonoRenderTemplate.h"

template <typename T1, typename T2, typename T3>
void DiMonoRenderTemplate<T1, T2, T3>::window(const DiMonoPixelTemplate<T1>* pixels, Uint32 start,
                                              const DiDicomLut* presentationLut,
                                              DiDisplayFunctionBase* displayFunction, double center, double width,
                                              T3 low, T3 high)
{
    const T1* data = beginFrame(pixels);
    if (data == nullptr)
        return;
    DiMessageLine(DiMsgInfo) << "using VOI routine 'window()'";
    // Center 128 and width 256 give ramp 255, middle 127.5, lower 0 and upper 255. A width of 1
    // gives ramp 0, which the divisions below must avoid.
    const double ramp = width - 1;
    const double middle = center - 0.5;
    const double lower = middle - ramp / 2;
    const double upper = middle + ramp / 2;
    const double lowReal = low;
    // Negative for a reversed range, -255 for 255 down to 0, so the formulas without a display LUT
    // need no separate reversed case.
    const double outputSpan = static_cast<double>(high) - lowReal;
    const bool reversed = low > high;
    const T1* values = data + start;
    const DiModalityTransformation* modality = pixels->getModality();

    if (diUsableLut(presentationLut)) {
        DiMessageLine(DiMsgInfo) << DiPresentationLutText;
        const unsigned int bits = presentationLut->bits;
        const DiBoundedTable display = diChooseDisplayLut(displayFunction, static_cast<int>(bits));
        const DiBoundedTable entries(presentationLut);
        const double entryTop = diPowerOfTwo(bits) - 1;
        const std::int64_t last = static_cast<std::int64_t>(presentationLut->count) - 1;
        // LUT entries per unit of input. With ramp 0, lower equals upper, so each value takes an
        // end entry and this factor is not used.
        const double positions = ramp == 0 ? 0 : static_cast<double>(last) / ramp;
        const std::int64_t first = presentationLut->unsignedFirstEntry();
        // The presentation LUT entry of a value: its position along the ramp.
        auto entry = [=](double x) -> std::int64_t {
            // i counts from 0 along the ramp, while the table is indexed relative to its first
            // entry; DiBoundedTable clamps whatever falls outside.
            const std::int64_t i = x <= lower ? 0 : (x > upper ? last : diTruncate((x - lower) * positions));
            return entries[i - first];
        };
        if (!display.empty()) {
            const double lastDisplay = static_cast<double>(display.size()) - 1;
            const double base = reversed ? lastDisplay : 0;
            // Spreads entries 0 to entryTop over the whole display LUT. With 8 bits and 256
            // levels, a reversed range has base 255 and step -1, so entry 10 reads level 245.
            const double step = (reversed ? -lastDisplay : lastDisplay) / entryTop;
            mapFrame(values, modality, [=](std::int64_t v) {
                return static_cast<T3>(display[diTruncate(base + step * entry(static_cast<double>(v))) & 0xFFFF]);
            });
        } else {
            const double scale = outputSpan / entryTop;
            mapFrame(values, modality, [=](std::int64_t v) {
                return diOutputValue<T3>(entry(static_cast<double>(v)) * scale + lowReal);
            });
        }
    } else {
        const DiBoundedTable display = diChooseDisplayLut(displayFunction, static_cast<int>(8 * sizeof(T1)));
        if (!display.empty() && ramp == 0) {
            // A window of width 1: the display's first level at or below
            // the edge, its last above it.
            const T3 atOrBelow = static_cast<T3>(display[reversed ? display.size() - 1 : 0]);
            const T3 above = static_cast<T3>(display[reversed ? 0 : display.size() - 1]);
            mapFrame(values, modality,
                     [=](std::int64_t v) -> T3 { return static_cast<double>(v) <= lower ? atOrBelow : above; });
        } else if (!display.empty()) {
            const double lastDisplay = static_cast<double>(display.size()) - 1;
            const double base = reversed ? lastDisplay : 0;
            const double step = (reversed ? -lastDisplay : lastDisplay) / ramp;
            mapFrame(values, modality, [=](std::int64_t v) -> T3 {
                double d = static_cast<double>(v) - lower;
                // Values outside the window are held at the ramp's ends, so they take the
                // display's end levels.
                d = d > 0 ? (d < ramp ? d : ramp) : 0;
                return static_cast<T3>(display[diTruncate(base + step * d) & 0xFFFF]);
            });
        } else {
            // The standard's ((x - c) / w + 0.5) x S + low, as slope and
            // offset computed once.
            const double slope = ramp == 0 ? 0 : outputSpan / ramp;
            // Chosen so that the line reaches high at upper. For center 128, width 256 and output
            // 0 to 255, slope is 1 and offset is 255 - (0.5 + 0.5) x 255 = 0, so 100 maps to 100.
            const double offset = ramp == 0 ? 0 : static_cast<double>(high) - (middle / ramp + 0.5) * outputSpan;
            mapFrame(values, modality, [=](std::int64_t v) -> T3 {
                const double x = static_cast<double>(v);
                if (x <= lower)
                    return low;
                if (x > upper)
                    return high;
                // Slope and offset of a far-off center cancel inexactly.
                return diOutputValueWithin<T3>(offset + slope * x, low, high);
            });
        }
    }
    clearRest();
}

#endif
