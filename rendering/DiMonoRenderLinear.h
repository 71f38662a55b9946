#ifndef RENDERING_DIMONORENDERLINEAR_H
#define RENDERING_DIMONORENDERLINEAR_H

// The linear mapping of the modality range onto the output range, for an
// image with neither a VOI LUT nor a window.

#include "rendering/DiMonoRenderTemplate.h"

template <typename T1, typename T2, typename T3>
void DiMonoRenderTemplate<T1, T2, T3>::nowindow(const DiMonoPixelTemplate<T1>* pixels, Uint32 start,
                                                const DiDicomLut* presentationLut,
                                                DiDisplayFunctionBase* displayFunction, T3 low, T3 high)
{
    const T1* data = beginFrame(pixels);
    if (data == nullptr)
        return;
    DiMessageLine(DiMsgInfo) << "using VOI routine 'nowindow()'";
    const DiModalityTransformation* modality = pixels->getModality();
    const double minimum = modality != nullptr ? modality->absMinimum : 0.0;
    const double maximum = modality != nullptr ? modality->absMaximum : 0.0;
    // The largest offset in the range, and the range's span R.
    const double top = maximum - minimum;
    const double span = top + 1;
    const double lowReal = low;
    // The output span S of the normal direction.
    const double outputSpan = (static_cast<double>(high) - lowReal) + 1;
    const bool reversed = low > high;
    // The offset x of a value in the modality range.  Every value of a sound
    // image lies in the range; one outside it (an image without modality
    // transformation counts as the range 0 .. 0) takes the nearer end, so
    // that it neither leaves the tables nor wraps round in the output.
    auto offset = [minimum, top](std::int64_t v) {
        const double x = static_cast<double>(v) - minimum;
        return x > 0 ? (x < top ? x : top) : 0.0;
    };
    const T1* values = data + start;

    if (diUsableLut(presentationLut)) {
        DiMessageLine(DiMsgInfo) << DiPresentationLutText;
        const unsigned int bits = presentationLut->bits;
        const DiBoundedTable entries(presentationLut);
        // Presentation LUT entries per modality value.
        const double scale = static_cast<double>(presentationLut->count) / span;
        const std::int64_t first = presentationLut->unsignedFirstEntry();
        diWithEntryStage(diChooseDisplayLut(displayFunction, static_cast<int>(bits)), bits, low, high,
                         [&](auto stage) {
                             mapFrame(values, modality, [&](std::int64_t v) {
                                 return stage(entries[diTruncate(offset(v) * scale) - first]);
                             });
                         });
    } else {
        const DiBoundedTable display = diChooseDisplayLut(displayFunction, modality != nullptr ? modality->bits : 0);
        if (!display.empty() && !reversed) {
            mapFrame(values, modality,
                     [&](std::int64_t v) { return static_cast<T3>(display[diTruncate(offset(v)) & 0xFFFF]); });
        } else if (!display.empty()) {
            // The minimum takes entry M - m, the maximum entry 0.
            mapFrame(values, modality,
                     [&](std::int64_t v) { return static_cast<T3>(display[diTruncate(top - offset(v)) & 0xFFFF]); });
        } else if (reversed) {
            // The exact negative of the normal mapping: low - trunc(x x
            // (low - high + 1) / R).  S itself is one short for a reversed
            // range (-254 for 255 .. 0, and 0 for 1 .. 0), which would never
            // reach high.  Formed as low + trunc(x x -scale), truncation
            // being symmetric.  Over a range so wide that the product rounds
            // up to the span, high is where the negative stops, as the normal
            // mapping stops at its top.
            const double negativeScale = -((lowReal - static_cast<double>(high)) + 1) / span;
            const std::int64_t lowInteger = low;
            const std::int64_t highInteger = high;
            mapFrame(values, modality, [&](std::int64_t v) {
                const std::int64_t negative = diTruncate(offset(v) * negativeScale) + lowInteger;
                return diLowBitsAs<T3>(negative < highInteger ? highInteger : negative);
            });
        } else {
            const double scale = outputSpan / span;
            const std::int64_t first = low;
            const std::int64_t last = high;
            mapFrame(values, modality,
                     [&](std::int64_t v) { return diOutputValueWithin<T3>(offset(v) * scale + lowReal, first, last); });
        }
    }
    clearRest();
}

#endif
