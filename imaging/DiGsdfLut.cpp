/*
 * Builds a GSDF display LUT within its constructor. Equally spaced JND indices become target
 * luminances by spline interpolation, and fillDisplayLut gets these together with the display's
 * DDL and luminance values. A failed check or step returns early and leaves targetsOut untouched.
 */
#include "imaging/DiGsdfLut.h"

#include "imaging/DiDisplayFunctionBase.h"

DiGsdfLut::DiGsdfLut(Uint32 aCount, Uint16 maxDDL, const Uint16* ddl, const double* luminance,
                     std::size_t valueCount, double maxLuminance, const double* gsdf, const double* gsdfSpline,
                     std::size_t jndCount, double jndMin, double jndMax, double light, std::vector<double>* targetsOut)
    : DiDisplayLutBase(aCount, maxDDL, light)
{
    if (ddl == nullptr || luminance == nullptr || valueCount == 0 || !(maxLuminance > 0) || gsdf == nullptr ||
        gsdfSpline == nullptr || jndCount < 2 || count == 0 || count > DiDisplayFunctionBase::MaxLutEntries)
        return;
    // Equal JND steps, each added to the one before; the last is the
    // maximum exactly.  A table of one entry holds the darkest level.
    std::vector<double> jnd(count);
    jnd[0] = jndMin;
    // With one entry the division would be by count - 1 = 0. A range of 50 to 650 over 4 entries
    // steps by 200: 50, 250, 450, 650.
    if (count > 1) {
        const double step = (jndMax - jndMin) / (count - 1);
        for (Uint32 i = 1; i < count; ++i)
            jnd[i] = jnd[i - 1] + step;
        jnd[count - 1] = jndMax;
    }
    std::vector<double> indices(jndCount);
    for (std::size_t j = 0; j < jndCount; ++j)
        indices[j] = static_cast<double>(j + 1);
    std::vector<double> targets(count);
    if (!DiDisplayFunctionBase::interpolateSpline(indices.data(), gsdf, gsdfSpline, jndCount, jnd.data(),
                                                  targets.data(), count))
        return;
    if (!DiDisplayFunctionBase::fillDisplayLut(*this, targets, ddl, luminance, valueCount, "GSDF"))
        return;
    // Swapped only after the fill succeeded, so the caller receives the targets without a copy.
    if (targetsOut != nullptr)
        targetsOut->swap(targets);
}

DiGsdfLut::~DiGsdfLut()
{
}
