/*
 * Prepares the GSDF for one display and builds display LUTs from it. Construction tabulates the
 * standard's luminance per JND index with its spline, then turns the display's darkest and
 * brightest luminance into a JND range. LUT creation and curve output both go through buildLut,
 * which hands the tables and the range to DiGsdfLut. The tables do not depend on the display, so a
 * change of ambient light recomputes only the range.
 */
#include "imaging/DiGsdfDisplayFunction.h"

#include <cmath>
#include <new>
#include <sstream>

DiGsdfDisplayFunction::DiGsdfDisplayFunction(const char* fileName)
    : DiDisplayFunctionBase(fileName), jndMin(0), jndMax(0)
{
    // calculateGsdf runs first, so the tables are filled even when the range is refused;
    // setAmbientLight can then still make the function valid.
    if (isValid())
        valid = calculateGsdf() && calculateJndRange() ? 1 : 0;
    reportInvalid();
}

DiGsdfDisplayFunction::~DiGsdfDisplayFunction()
{
}

double DiGsdfDisplayFunction::luminanceOfJND(double index)
{
    // log10 L as a ratio of polynomials in ln j.
    const double a = -1.3011877, b = -2.5840191e-2, c = 8.0242636e-2, d = -1.0320229e-1, e = 1.3646699e-1;
    const double f = 2.8745620e-2, g = -2.5468404e-2, h = -3.1978977e-3, k = 1.2992634e-4, m = 1.3635334e-3;
    const double x = std::log(index);
    const double x2 = x * x, x3 = x2 * x, x4 = x3 * x, x5 = x4 * x;
    return std::pow(10.0, (a + c * x + e * x2 + g * x3 + m * x4) / (1.0 + b * x + d * x2 + f * x3 + h * x4 + k * x5));
}

double DiGsdfDisplayFunction::jndOfLuminance(double luminance)
{
    // The negated test refuses NaN as well; the -1 makes calculateJndRange fail.
    if (!(luminance > 0))
        return -1;
    // A polynomial of degree 8 in log10 L.
    static const double coefficients[9] = {71.498068, 94.593053,   41.912053,  9.8247004,   0.28175407,
                                           -1.1878455, -0.18014349, 0.14710899, -0.017046845};
    const double x = std::log10(luminance);
    // Horner's scheme from the highest coefficient down: a luminance of 1 gives x = 0 and so
    // 71.498068.
    double result = 0;
    for (int i = 8; i >= 0; --i)
        result = result * x + coefficients[i];
    return result;
}

bool DiGsdfDisplayFunction::calculateGsdf()
{
    gsdfTable.assign(JndCount, 0);
    gsdfSpline.assign(JndCount, 0);
    std::vector<double> indices(JndCount);
    for (std::size_t j = 0; j < JndCount; ++j) {
        // Entry j belongs to JND index j + 1; index 1 has ln 1 = 0 and so a luminance of
        // 10^-1.3011877, about 0.05.
        indices[j] = static_cast<double>(j + 1);
        gsdfTable[j] = luminanceOfJND(indices[j]);
    }
    return calculateSpline(indices.data(), gsdfTable.data(), JndCount, gsdfSpline.data());
}

bool DiGsdfDisplayFunction::calculateJndRange()
{
    jndMin = jndOfLuminance(minLuminance + ambientLight);
    jndMax = jndOfLuminance(maxLuminance + ambientLight);
    // A positive luminance alone is not enough: the polynomial falls below 0 for very small ones,
    // to about -20.8 at 0.01.
    return jndMin >= 0 && jndMax >= 0;
}

int DiGsdfDisplayFunction::setAmbientLight(double value)
{
    const int accepted = DiDisplayFunctionBase::setAmbientLight(value);
    // The tables exist only for a display whose curve was prepared.
    if (accepted && !gsdfTable.empty())
        valid = calculateJndRange() ? 1 : 0;
    return accepted;
}

DiGsdfLut* DiGsdfDisplayFunction::buildLut(Uint32 count, std::vector<double>* targets) const
{
    if (count > MaxLutEntries)
        return nullptr;
    // Empty tables are passed as null, on which the DiGsdfLut constructor returns before computing
    // anything.
    return new (std::nothrow) DiGsdfLut(count, maxDDLValue, getDDLValues(), getLuminanceValues(), valueCount,
                                        maxLuminance, gsdfTable.empty() ? nullptr : gsdfTable.data(),
                                        gsdfSpline.empty() ? nullptr : gsdfSpline.data(), gsdfTable.size(), jndMin,
                                        jndMax, ambientLight, targets);
}

DiDisplayLutBase* DiGsdfDisplayFunction::createDisplayLut(Uint32 count)
{
    return buildLut(count, nullptr);
}

bool DiGsdfDisplayFunction::writeCurveData(const char* fileName, bool withExtraColumns)
{
    std::ostringstream range;
    range.setf(std::ios::fixed);
    range << "# JND index range : " << jndMin << " - " << jndMax;
    return writeCurveFile(fileName, withExtraColumns, "GSDF (DICOM Part 14)", "GSDF", range.str(),
                          "can't write curve data, wrong DISPLAY file or GSDF LUT !",
                          [this](std::vector<double>& targets) -> DiDisplayLutBase* {
                              return buildLut(static_cast<Uint32>(valueCount), &targets);
                          });
}
