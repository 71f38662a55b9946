#ifndef RENDERING_DIMONORENDERVOILUT_H
#define RENDERING_DIMONORENDERVOILUT_H

// The mapping of a frame through the image's VOI LUT.

#include <type_traits>

#include "rendering/DiMonoRenderTemplate.h"

template <typename T1, typename T2, typename T3>
void DiMonoRenderTemplate<T1, T2, T3>::voilut(const DiMonoPixelTemplate<T1>* pixels, Uint32 start,
                                              const DiDicomLut* voiLut, const DiDicomLut* presentationLut,
                                              DiDisplayFunctionBase* displayFunction, T3 low, T3 high)
{
    if (!diUsableLut(voiLut)) {
        outputArray = nullptr;
        return;
    }
    const T1* data = beginFrame(pixels);
    if (data == nullptr)
        return;
    DiMessageLine(DiMsgInfo) << "using VOI routine 'voilut()'";
    const DiBoundedTable voi(voiLut);
    // 8 to 16 in a DICOM LUT; bounded so that the quotient's shift is defined.
    const unsigned int voiBits = voiLut->bits < 32 ? voiLut->bits : 32;
    const bool withPresentation = diUsableLut(presentationLut);
    const DiBoundedTable presentation(withPresentation ? presentationLut : nullptr);
    const unsigned int presentationBits = withPresentation ? presentationLut->bits : 0;
    const std::uint64_t presentationCount = withPresentation ? presentationLut->count : 0;
    const std::int64_t presentationFirst = withPresentation ? presentationLut->unsignedFirstEntry() : 0;
    if (withPresentation)
        DiMessageLine(DiMsgInfo) << DiPresentationLutText;
    const unsigned int stageBits = withPresentation ? presentationBits : voiBits;
    // Every pixel's VOI entry through output (entry to output value); an
    // image whose entries are all alike takes one value for the whole frame.
    auto mapEntries = [&](auto output) {
        if (voiLut->maxValue == voiLut->minValue) {
            const T3 value = output(voiLut->minValue);
            std::fill(outputArray, outputArray + count, value);
            return;
        }
        // The first input value mapped, widened as the calculation type asks;
        // the last in 32-bit arithmetic of that type (no overflow: both come
        // from 16 bits).
        const T2 first = std::is_signed<T2>::value ? static_cast<T2>(voiLut->signedFirstEntry())
                                                   : static_cast<T2>(voiLut->unsignedFirstEntry());
        const T2 last = static_cast<T2>(first + static_cast<T2>(voiLut->count) - 1);
        const T3 belowOrFirst = output(voi[0]);
        const T3 aboveOrLast = output(voi[voiLut->count - 1]);
        mapFrame(data + start, pixels->getModality(), [&](std::int64_t v) -> T3 {
            // A value is compared as the calculation type: a Uint32 value of
            // 2^31 or more counts as negative in a signed calculation.
            const T2 x = diLowBitsAs<T2>(v);
            if (x <= first)
                return belowOrFirst;
            if (x >= last)
                return aboveOrLast;
            return output(voi[static_cast<std::int64_t>(x) - static_cast<std::int64_t>(first)]);
        });
    };
    diWithEntryStage(diChooseDisplayLut(displayFunction, static_cast<int>(stageBits)), stageBits, low, high,
                     [&](auto stage) {
                         if (!withPresentation) {
                             mapEntries(stage);
                             return;
                         }
                         // A VOI entry e through the presentation LUT: its
                         // entry at e x count / 2^vbits (an integer quotient),
                         // then the final stage.
                         mapEntries([&](Uint16 e) {
                             const std::int64_t i = static_cast<std::int64_t>(
                                 (static_cast<std::uint64_t>(e) * presentationCount) >> voiBits);
                             return stage(presentation[i - presentationFirst]);
                         });
                     });
    clearRest();
}

#endif
