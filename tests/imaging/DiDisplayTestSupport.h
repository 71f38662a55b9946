#ifndef TESTS_IMAGING_DIDISPLAYTESTSUPPORT_H
#define TESTS_IMAGING_DIDISPLAYTESTSUPPORT_H

// DISPLAY files made by the display function tests, and the reference
// formulas the tests hold the display functions to: CIE 1976 lightness and
// the Grayscale Standard Display Function, written here from their
// published definitions, apart from the library's own code.

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/TestSupport.h"

// A scratch folder with DISPLAY files written into it.
class DisplayFiles
{
public:
    bool ok() const { return tree.ok(); }

    // The file with exactly this text.
    std::string write(const std::string& text)
    {
        const std::string name = "display" + std::to_string(++files) + ".txt";
        tree.file(name, text);
        return tree.path(name);
    }

    // "max" and "amb" lines, then a pair for each DDL from 0 to max that
    // measured() accepts, with the luminance of luminance().
    std::string curve(unsigned max, double ambient, const std::function<double(unsigned)>& luminance,
                      const std::function<bool(unsigned)>& measured = nullptr)
    {
        std::ostringstream text;
        text.precision(17);
        text << "# made by the test\nmax " << max << "\n";
        if (ambient != 0)
            text << "amb " << ambient << "\n";
        for (unsigned d = 0; d <= max; ++d)
            if (!measured || measured(d))
                text << d << "\t" << luminance(d) << "\n";
        return write(text.str());
    }

    std::string path(const std::string& name) const { return tree.path(name); }

private:
    testsupport::TempTree tree;
    int files = 0;
};

namespace reference {

// CIE 1976 lightness L* of a luminance relative to the white, and back,
// with the exact constants (6/29)^3 and (29/3)^3.
inline double lightness(double relative)
{
    const double epsilon = 216.0 / 24389.0;
    const double kappa = 24389.0 / 27.0;
    return relative > epsilon ? 116.0 * std::cbrt(relative) - 16.0 : kappa * relative;
}

inline double relativeLuminance(double lstar)
{
    const double kappa = 24389.0 / 27.0;
    return lstar > 8.0 ? std::pow((lstar + 16.0) / 116.0, 3.0) : lstar / kappa;
}

// The Grayscale Standard Display Function: luminance (cd/m2) of the JND
// index j, 1..1023, and the JND index of a luminance.
inline double gsdfLuminance(double j)
{
    const double a = -1.3011877, b = -2.5840191e-2, c = 8.0242636e-2, d = -1.0320229e-1;
    const double e = 1.3646699e-1, f = 2.8745620e-2, g = -2.5468404e-2, h = -3.1978977e-3;
    const double k = 1.2992634e-4, m = 1.3635334e-3;
    const double x = std::log(j);
    const double numerator = a + c * x + e * std::pow(x, 2) + g * std::pow(x, 3) + m * std::pow(x, 4);
    const double denominator =
        1 + b * x + d * std::pow(x, 2) + f * std::pow(x, 3) + h * std::pow(x, 4) + k * std::pow(x, 5);
    return std::pow(10.0, numerator / denominator);
}

inline double gsdfIndex(double luminance)
{
    const double coefficients[] = {71.498068,  94.593053,   41.912053,  9.8247004,   0.28175407,
                                   -1.1878455, -0.18014349, 0.14710899, -0.017046845};
    const double x = std::log10(luminance);
    double j = 0;
    for (int i = 0; i < 9; ++i)
        j += coefficients[i] * std::pow(x, i);
    return j;
}

// The position of the value nearest to target (the first of equal ones).
inline std::size_t nearest(const std::vector<double>& values, double target)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < values.size(); ++i)
        if (std::fabs(values[i] - target) < std::fabs(values[best] - target))
            best = i;
    return best;
}

} // namespace reference

#endif
