/*
 * Spaces lightness evenly between the display's darkest and brightest level, converts each step
 * back to a luminance and leaves the choice of DDLs to fillDisplayLut.
 */
#include "imaging/DiCielabLut.h"

#include <cmath>

#include "imaging/DiDisplayFunctionBase.h"

namespace {

// CIE 1976 lightness of a relative luminance and back.
double lightness(double relative)
{
    return relative > 0.008856 ? 116.0 * std::cbrt(relative) - 16.0 : 903.3 * relative;
}

double relativeLuminance(double lstar)
{
    // The same threshold as in lightness, applied to the linear form; the branches meet near L* 8.
    return lstar / 903.3 > 0.008856 ? std::pow((lstar + 16.0) / 116.0, 3.0) : lstar / 903.3;
}

} // namespace

DiCielabLut::DiCielabLut(Uint32 aCount, Uint16 maxDDL, const Uint16* ddl, const double* luminance,
                         std::size_t valueCount, double minLuminance, double maxLuminance, double light,
                         std::vector<double>* targetsOut)
    : DiDisplayLutBase(aCount, maxDDL, light)
{
    // The negated comparison also rejects a NaN maximum.
    if (ddl == nullptr || luminance == nullptr || valueCount == 0 || !(maxLuminance > 0) || count == 0 ||
        count > DiDisplayFunctionBase::MaxLutEntries)
        return;
    const double brightest = maxLuminance + ambientLight;
    const double darkest = lightness((minLuminance + ambientLight) / brightest);
    std::vector<double> targets(count);
    for (Uint32 i = 0; i < count; ++i) {
        // A table of one entry holds the darkest level: there is no step.
        const double lstar = count > 1 ? darkest + (100.0 - darkest) * i / (count - 1) : darkest;
        targets[i] = brightest * relativeLuminance(lstar);
    }
    if (!DiDisplayFunctionBase::fillDisplayLut(*this, targets, ddl, luminance, valueCount, "CIELAB"))
        return;
    // Reached only after a successful fill, so a failure leaves the caller's vector unchanged.
    if (targetsOut != nullptr)
        targetsOut->swap(targets);
}

DiCielabLut::~DiCielabLut()
{
}
