#ifndef IMAGING_DIDISPLAYFUNCTIONBASE_H
#define IMAGING_DIDISPLAYFUNCTIONBASE_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FndTypes.h"
#include "imaging/DiDisplayLutBase.h"

// How an output device turns digital driving levels (DDLs) into luminance,
// as measured and written down in a DISPLAY file (see DiDisplayFunctionFile),
// and the display LUTs that map the output values of a rendering onto the
// DDLs that make the result perceptually linear.  The base reads the file,
// orders and completes the measurements for every DDL 0..max and caches one
// display LUT per output depth of 2 to 16 bits; the concrete kinds (CIELAB,
// GSDF) build the tables.
class DiDisplayFunctionBase
{
public:
    // The number of output depths with a cached display LUT: 2 to 16 bits.
    static const int MinLutBits = 2;
    static const int MaxLutBits = 16;
    // The largest display LUT: one entry per 16-bit input value.
    static const Uint32 MaxLutEntries = 65536;

    // Reads the DISPLAY file and prepares the curve; isValid() tells the
    // result (an empty name gives an invalid function without a message).
    explicit DiDisplayFunctionBase(const char* fileName);
    virtual ~DiDisplayFunctionBase();

    // Writes the curve data text (the target luminance of every DDL, with
    // extra columns the measured and the chosen luminance); true when the
    // LUT computed for it was valid and the rows were written.
    virtual bool writeCurveData(const char* fileName, bool withExtraColumns = true) = 0;
    // The ambient light (cd/m2) added to every luminance; a negative value
    // is refused (0), otherwise stored (1).  Cached LUTs of another ambient
    // light are rebuilt on their next request.
    virtual int setAmbientLight(double value);
    // A new display LUT of count entries over the function's curve, owned by
    // the caller; null for a count above 65536.
    virtual DiDisplayLutBase* createDisplayLut(Uint32 count) = 0;

    // The file was read and the curve completed.
    bool isValid() const { return valid != 0; }

    // The cached display LUT for an input depth of bits (2..16) with count
    // entries (0 means 2^bits), built on first use and again when the count
    // or the ambient light changed since; null when the function is not
    // valid, bits lies outside 2..16 or no LUT can be built.  The function
    // owns the LUT (which may itself be invalid); the caller neither frees
    // nor keeps it.
    const DiDisplayLutBase* getDisplayLut(int bits, Uint32 count = 0);

    Uint16 getMaxDDLValue() const { return maxDDLValue; }
    // Number of DDL and luminance pairs: maxDDLValue + 1 once prepared.
    std::size_t getValueCount() const { return valueCount; }
    double getAmbientLight() const { return ambientLight; }
    // The smallest and largest luminance measured (without ambient light).
    double getMinLuminance() const { return minLuminance; }
    double getMaxLuminance() const { return maxLuminance; }
    // getValueCount() DDLs in ascending order and their luminance (cd/m2 as
    // measured or completed, without ambient light).
    const Uint16* getDDLValues() const { return ddlValues.empty() ? nullptr : ddlValues.data(); }
    const double* getLuminanceValues() const { return luminanceValues.empty() ? nullptr : luminanceValues.data(); }

    // The second derivatives y2 of the natural cubic spline (0 at both ends)
    // through the n points (x, y), x strictly ascending.  False for fewer
    // than two points or an interval of zero width.
    static bool calculateSpline(const double* x, const double* y, std::size_t n, double* y2);
    // The spline of the n points (xa, ya) with second derivatives y2a at the
    // count places x: the bracketing pair of points is found by bisection,
    // places outside the points use the nearest end interval, a place equal
    // to the upper point of its bracket takes its value unchanged.  False
    // for fewer than two points or an interval of zero width.
    static bool interpolateSpline(const double* xa, const double* ya, const double* y2a, std::size_t n,
                                  const double* x, double* y, std::size_t count);
    // For each of the n target luminances the DDL whose luminance + ambient
    // light is nearest, searched forward from the previous choice (so the
    // work is linear in n + valueCount): the first value that reaches the
    // target, or the one before it when that is nearer.
    static void matchTargets(const double* targets, std::size_t n, const Uint16* ddl, const double* luminance,
                             std::size_t valueCount, double ambientLight, Uint16* entries);
    // Fills a display LUT of targets.size() entries (its count) with the
    // DDLs matched to the target luminances, its entry range, and marks it
    // valid with "INFO: new <kind> LUT with <bits> bits output and <count>
    // entries created !"; false when the entries cannot be allocated.
    static bool fillDisplayLut(DiDisplayLutBase& lut, const std::vector<double>& targets, const Uint16* ddl,
                               const double* luminance, std::size_t valueCount, const char* kind);

protected:
    // Writes "ERROR: invalid DISPLAY file ... ignoring !" when not valid (the
    // concrete constructors' report).
    void reportInvalid() const;

    // The curve data text shared by the concrete kinds: the header (kind
    // line, counts, ranges, the extra header line when not empty), then one
    // row per DDL from the LUT that build makes with getValueCount() entries
    // and its target luminances.  Without a valid LUT of that count the rows
    // are left out and the failure warning is written.
    bool writeCurveFile(const char* fileName, bool withExtraColumns, const char* kindLine, const char* column,
                        const std::string& extraHeader, const char* failureWarning,
                        const std::function<DiDisplayLutBase*(std::vector<double>& targets)>& build) const;

    int valid;
    std::size_t valueCount;
    Uint16 maxDDLValue;
    double ambientLight;
    std::vector<Uint16> ddlValues;
    std::vector<double> luminanceValues;
    double minLuminance;
    double maxLuminance;

private:
    DiDisplayFunctionBase(const DiDisplayFunctionBase&);
    DiDisplayFunctionBase& operator=(const DiDisplayFunctionBase&);

    // Orders the pairs read (the last one of each DDL kept), notes their
    // range and completes the curve for every DDL 0..max by spline.
    bool prepareCurve(const std::vector<Uint16>& ddl, const std::vector<double>& luminance);

    std::unique_ptr<DiDisplayLutBase> lutCache[MaxLutBits - MinLutBits + 1];
};

#endif
