/*
 * Turns the measured pairs of a DISPLAY file into one luminance per DDL and matches target
 * luminances against that curve. The constructor reads the file and lets prepareCurve order and
 * complete the pairs; the valid flag it sets gates getDisplayLut. A LUT request goes through the
 * cache to createDisplayLut of the concrete kind, and fillDisplayLut is the shared step that turns
 * target luminances into DDLs through matchTargets. Stored luminances exclude ambient light, which
 * is added while matching and printing, so a change of it needs no new curve.
 */
#include "imaging/DiDisplayFunctionBase.h"

#include <cmath>
#include <fstream>
#include <new>

#include "imaging/DiDisplayFunctionFile.h"
#include "imaging/DiMessage.h"

DiDisplayFunctionBase::DiDisplayFunctionBase(const char* fileName)
    : valid(0), valueCount(0), maxDDLValue(0), ambientLight(0), minLuminance(0), maxLuminance(0)
{
    DiDisplayFunctionFile file;
    if (!file.read(fileName))
        return;
    maxDDLValue = file.maxDDLValue;
    ambientLight = file.ambientLight;
    // The maximum must be copied first, since prepareCurve sizes its tables by it.
    valid = prepareCurve(file.ddlValues, file.luminanceValues) ? 1 : 0;
}

DiDisplayFunctionBase::~DiDisplayFunctionBase()
{
}

int DiDisplayFunctionBase::setAmbientLight(double value)
{
    // The negated comparison also refuses NaN, which a plain test for value < 0 would let through.
    if (!(value >= 0))
        return 0;
    ambientLight = value;
    return 1;
}

const DiDisplayLutBase* DiDisplayFunctionBase::getDisplayLut(int bits, Uint32 count)
{
    if (!isValid() || bits < MinLutBits || bits > MaxLutBits)
        return nullptr;
    if (count == 0)
        count = 1u << bits;
    std::unique_ptr<DiDisplayLutBase>& cached = lutCache[bits - MinLutBits];
    // Depth 8 uses slot 6 and by default 256 entries. A mismatch frees the old LUT, so a pointer
    // handed out earlier for this depth dangles from here on.
    if (cached && (cached->count != count || cached->getAmbientLight() != ambientLight))
        cached.reset();
    // A null result leaves the slot empty and the next request tries again, whereas an invalid LUT
    // is cached like a valid one.
    if (!cached)
        cached.reset(createDisplayLut(count));
    return cached.get();
}

void DiDisplayFunctionBase::reportInvalid() const
{
    if (!isValid())
        DiMessageLine(DiMsgErrors) << DiInvalidDisplayFileText;
}

bool DiDisplayFunctionBase::prepareCurve(const std::vector<Uint16>& ddl, const std::vector<double>& luminance)
{
    // For every DDL the last pair read with it; the levels in ascending
    // order; no negative luminance.
    const std::size_t slots = static_cast<std::size_t>(maxDDLValue) + 1;
    // Indexing by DDL sorts the pairs and drops duplicates in one pass; measured tells a level
    // read as 0 from one that was not read.
    std::vector<double> byDDL(slots, 0);
    std::vector<bool> measured(slots, false);
    for (std::size_t i = 0; i < ddl.size() && i < luminance.size(); ++i) {
        if (ddl[i] >= slots)
            continue;
        byDDL[ddl[i]] = luminance[i] > 0 ? luminance[i] : 0;
        measured[ddl[i]] = true;
    }
    ddlValues.clear();
    luminanceValues.clear();
    for (std::size_t d = 0; d < slots; ++d) {
        if (!measured[d])
            continue;
        ddlValues.push_back(static_cast<Uint16>(d));
        luminanceValues.push_back(byDDL[d]);
    }
    valueCount = ddlValues.size();
    if (valueCount == 0)
        return false;
    for (std::size_t i = 1; i < valueCount; ++i) {
        if (luminanceValues[i - 1] > luminanceValues[i]) {
            DiMessageLine(DiMsgWarnings) << "luminance values (ordered by DDLs) don't ascend monotonously !";
            break;
        }
    }
    // The range is taken before the spline adds levels, so values it puts above or below the
    // measured ones don't count.
    minLuminance = luminanceValues[0];
    maxLuminance = luminanceValues[0];
    for (std::size_t i = 1; i < valueCount; ++i) {
        if (luminanceValues[i] < minLuminance)
            minLuminance = luminanceValues[i];
        if (luminanceValues[i] > maxLuminance)
            maxLuminance = luminanceValues[i];
    }
    if (valueCount == slots)
        return true;

    // Some levels were not measured: the natural cubic spline through the
    // measured ones gives every level.  One measured level has no interval
    // to fit a curve in, so such a file is refused.
    if (valueCount < 2)
        return false;
    std::vector<double> x(ddlValues.begin(), ddlValues.end());
    std::vector<double> y2(valueCount);
    if (!calculateSpline(x.data(), luminanceValues.data(), valueCount, y2.data()))
        return false;
    std::vector<double> places(slots);
    for (std::size_t d = 0; d < slots; ++d)
        places[d] = static_cast<double>(d);
    // A separate target is needed because the interpolation still reads the measured luminances
    // while it writes.
    std::vector<double> completed(slots);
    if (!interpolateSpline(x.data(), luminanceValues.data(), y2.data(), valueCount, places.data(), completed.data(),
                           slots))
        return false;
    ddlValues.resize(slots);
    for (std::size_t d = 0; d < slots; ++d)
        ddlValues[d] = static_cast<Uint16>(d);
    luminanceValues.swap(completed);
    valueCount = slots;
    return true;
}

// The forward pass leaves in y2 the factor that ties each second derivative to the next one, and
// in u the constant part; the backward pass combines them. For (0,0), (1,1), (2,4) the middle
// point gives sig 0.5, p 2, y2 -0.25, slopes 2 and u 3, so the result is 0, 3, 0. Two points skip
// the forward loop and give a straight line.
bool DiDisplayFunctionBase::calculateSpline(const double* x, const double* y, std::size_t n, double* y2)
{
    if (x == nullptr || y == nullptr || y2 == nullptr || n < 2)
        return false;
    for (std::size_t i = 1; i < n; ++i)
        if (!(x[i] > x[i - 1]))
            return false;
    // The tridiagonal system of the second derivatives, solved forward and
    // back; both ends have a second derivative of 0.
    std::vector<double> u(n, 0);
    y2[0] = 0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        const double slopes = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * slopes / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    y2[n - 1] = 0;
    for (std::size_t k = n - 1; k-- > 0;)
        y2[k] = y2[k] * y2[k + 1] + u[k];
    return true;
}

// With the points (0,0), (1,1), (2,4) and second derivatives 0, 3, 0, the place 0.5 gives a = b =
// 0.5 and 0.5 + (-0.375 * 3) / 6 = 0.3125. A false return can leave earlier entries of y written.
bool DiDisplayFunctionBase::interpolateSpline(const double* xa, const double* ya, const double* y2a, std::size_t n,
                                              const double* x, double* y, std::size_t count)
{
    if (xa == nullptr || ya == nullptr || y2a == nullptr || x == nullptr || y == nullptr || n < 2)
        return false;
    std::size_t low = 0;
    std::size_t high = n - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const double place = x[i];
        // The bracket of the previous place is kept while it still fits, so neighbouring places
        // skip the bisection.
        if (place < xa[low] || place > xa[high]) {
            low = 0;
            high = n - 1;
        }
        while (high - low > 1) {
            const std::size_t middle = low + (high - low) / 2;
            if (xa[middle] > place)
                high = middle;
            else
                low = middle;
        }
        if (place == xa[high]) {
            y[i] = ya[high];
            continue;
        }
        const double h = xa[high] - xa[low];
        if (!(h > 0))
            return false;
        const double a = (xa[high] - place) / h;
        const double b = (place - xa[low]) / h;
        y[i] = a * ya[low] + b * ya[high] + ((a * a * a - a) * y2a[low] + (b * b * b - b) * y2a[high]) * (h * h) / 6.0;
    }
    return true;
}

// Targets should ascend, because the search moves back at most one step per target. With
// luminances 1, 3, 7 and no ambient light, target 4 stops at 7 and steps back to 3; target 5 is 2
// away from both and keeps 7. A target above an ascending curve gets the last DDL.
void DiDisplayFunctionBase::matchTargets(const double* targets, std::size_t n, const Uint16* ddl,
                                         const double* luminance, std::size_t count, double light, Uint16* entries)
{
    if (targets == nullptr || ddl == nullptr || luminance == nullptr || entries == nullptr || count == 0)
        return;
    std::size_t position = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double target = targets[i];
        std::size_t k = position;
        while (k + 1 < count && luminance[k] + light < target)
            ++k;
        // On equal distance the later value stays.
        if (k > 0 && std::fabs(luminance[k - 1] + light - target) < std::fabs(luminance[k] + light - target))
            --k;
        entries[i] = ddl[k];
        // Starting at the chosen value, not after it, lets several targets share one DDL.
        position = k;
    }
}

bool DiDisplayFunctionBase::fillDisplayLut(DiDisplayLutBase& lut, const std::vector<double>& targets,
                                           const Uint16* ddl, const double* luminance, std::size_t count,
                                           const char* kind)
{
    if (targets.empty() || targets.size() != lut.count || ddl == nullptr || luminance == nullptr || count == 0)
        return false;
    delete[] lut.ownedData;
    // Cleared before the allocation, so that a failure leaves no pointer to the freed table.
    lut.data = nullptr;
    lut.ownedData = new (std::nothrow) Uint16[targets.size()];
    if (lut.ownedData == nullptr)
        return false;
    matchTargets(targets.data(), targets.size(), ddl, luminance, count, lut.getAmbientLight(), lut.ownedData);
    lut.data = lut.ownedData;
    lut.minValue = lut.ownedData[0];
    lut.maxValue = lut.ownedData[0];
    for (std::size_t i = 1; i < targets.size(); ++i) {
        if (lut.ownedData[i] < lut.minValue)
            lut.minValue = lut.ownedData[i];
        if (lut.ownedData[i] > lut.maxValue)
            lut.maxValue = lut.ownedData[i];
    }
    lut.valid = 1;
    if (lut.bits > 0)
        DiMessageLine(DiMsgInfo) << "new " << kind << " LUT with " << lut.bits << " bits output and " << lut.count
                                 << " entries created !";
    return true;
}

bool DiDisplayFunctionBase::writeCurveFile(
    const char* fileName, bool withExtraColumns, const char* kindLine, const char* column,
    const std::string& extraHeader, const char* failureWarning,
    const std::function<DiDisplayLutBase*(std::vector<double>& targets)>& build) const
{
    if (fileName == nullptr || *fileName == '\0')
        return false;
    // An existing file is emptied here, before the LUT is built; when that LUT is unusable, the
    // new header stays behind without rows.
    std::ofstream out(fileName, std::ios::out | std::ios::trunc);
    if (!out)
        return false;
    out << std::fixed;
    out << "# Display function: " << kindLine << "\n";
    out << "# Number of DDLs  : " << valueCount << "\n";
    out << "# Luminance range : " << minLuminance << " - " << maxLuminance << "\n";
    out << "# Ambient light   : " << ambientLight << "\n";
    if (!extraHeader.empty())
        out << extraHeader << "\n";
    out << "\n";
    if (withExtraColumns)
        out << "DDL\tCC\t" << column << "\tPSC\n";
    else
        out << "DDL\t" << column << "\n";

    std::vector<double> targets;
    std::unique_ptr<DiDisplayLutBase> lut(build(targets));
    // The rows index all of these arrays up to valueCount, so the sizes are checked together up
    // front.
    const bool usable = lut && lut->isValid() && lut->data != nullptr && lut->count == valueCount &&
                        targets.size() == valueCount && ddlValues.size() == valueCount &&
                        luminanceValues.size() == valueCount;
    if (!usable) {
        DiMessageLine(DiMsgWarnings) << failureWarning;
        return false;
    }
    for (std::size_t i = 0; i < valueCount; ++i) {
        out << ddlValues[i];
        if (withExtraColumns)
            out << "\t" << luminanceValues[i] + ambientLight;
        out << "\t" << targets[i];
        if (withExtraColumns) {
            // Once prepared, position and DDL are the same (0..max).
            const Uint16 chosen = lut->data[i];
            // The bound check keeps a DDL beyond the curve from reading past its end; such an
            // entry shows 0.
            const double shown = chosen < valueCount ? luminanceValues[chosen] + ambientLight : 0;
            out << "\t" << shown;
        }
        out << "\n";
    }
    return static_cast<bool>(out);
}
