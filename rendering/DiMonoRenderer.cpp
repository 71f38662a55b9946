/*
 * Turns a request into a renderer by fixing one template type at a time. The pixel representation
 * gives the input type, forInput adds the calculation type, withOutputType the output type, and
 * construct allocates the result.
 */
#include "rendering/DiMonoRenderer.h"

#include <new>
#include <type_traits>

#include "imaging/DiModalityTransformation.h"
#include "imaging/DiMonoPixelTemplate.h"
#include "rendering/DiMonoRenderTemplate.h"

namespace {

template <typename T1, typename T2, typename T3>
DiRenderBase* construct(const DiRenderRequest& r, const DiMonoPixelTemplate<T1>* pixels, bool pastel)
{
    // The non-throwing new makes a failed allocation come back as null instead of an exception.
    return new (std::nothrow) DiMonoRenderTemplate<T1, T2, T3>(
        r.buffer, pixels, r.overlaySets, r.voiLut, r.presentationLut, r.displayFunction, r.windowCenter,
        r.windowWidth, r.low, r.high, r.columns, r.rows, r.frame, pastel);
}

template <typename T1, typename T2>
DiRenderBase* withOutputType(const DiRenderRequest& r, const DiMonoPixelTemplate<T1>* pixels)
{
    // Only this branch turns the sample count into the pastel flag; wider outputs pass false.
    if (r.bits <= 8)
        return construct<T1, T2, Uint8>(r, pixels, r.samples > 1);
    if (r.bits <= 16)
        return construct<T1, T2, Uint16>(r, pixels, false);
    return construct<T1, T2, Uint32>(r, pixels, false);
}

template <typename T1>
DiRenderBase* forInput(const DiRenderRequest& r)
{
    // A pixel object of another type renders as none: its values must never
    // be read as T1.
    const DiMonoPixelTemplate<T1>* pixels = dynamic_cast<const DiMonoPixelTemplate<T1>*>(r.pixels);
    if (std::is_signed<T1>::value)
        return withOutputType<T1, Sint32>(r, pixels);
    const DiModalityTransformation* modality = pixels != nullptr ? pixels->getModality() : nullptr;
    // Unsigned input can still map below 0, for example stored 0 with an intercept of -1024, and
    // an unsigned calculation type could not hold that.
    if (modality != nullptr && modality->absMinimum < 0.0)
        return withOutputType<T1, Sint32>(r, pixels);
    return withOutputType<T1, Uint32>(r, pixels);
}

} // namespace

DiRenderBase* diCreateMonoRenderer(const DiRenderRequest& request)
{
    // Without a pixel object the request's own representation still selects an instance.
    const DiRepresentation type =
        request.pixels != nullptr ? request.pixels->representationCode() : request.inputRepresentation;
    return diWithPixelType(type, [&](auto input) { return forInput<decltype(input)>(request); });
}

void registerMonoRenderer()
{
    diSetRendererFactory(&diCreateMonoRenderer);
}
