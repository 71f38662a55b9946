#ifndef IMAGING_DIGSDFDISPLAYFUNCTION_H
#define IMAGING_DIGSDFDISPLAYFUNCTION_H

#include <cstddef>
#include <vector>

#include "imaging/DiDisplayFunctionBase.h"
#include "imaging/DiGsdfLut.h"

// The Grayscale Standard Display Function (GSDF) of DICOM: display LUTs in
// equal steps of just-noticeable differences over the display described by
// a DISPLAY file.  The function holds the standard's luminance for every
// JND index 1..1023 and the JND index range of the display (its darkest and
// brightest luminance plus the ambient light).
class DiGsdfDisplayFunction : public DiDisplayFunctionBase
{
public:
    // The JND indices of the standard's luminance table.
    static const std::size_t JndCount = 1023;

    // Reads the DISPLAY file and sets up the GSDF; "ERROR: invalid DISPLAY
    // file ... ignoring !" when the result is not valid (also for a display
    // whose darkest luminance plus ambient light is not above 0: it has no
    // JND index).
    explicit DiGsdfDisplayFunction(const char* fileName);
    ~DiGsdfDisplayFunction() override;

    // "# Display function: GSDF (DICOM Part 14)" with the JND index range,
    // then the rows as for CIELAB.
    bool writeCurveData(const char* fileName, bool withExtraColumns = true) override;
    // The base behaviour; an accepted value also recomputes the JND index
    // range, and with it whether the function is valid.
    int setAmbientLight(double value) override;
    // A new DiGsdfLut of count entries; null above 65536.
    DiDisplayLutBase* createDisplayLut(Uint32 count) override;

    double getJNDIndexMin() const { return jndMin; }
    double getJNDIndexMax() const { return jndMax; }

    // The standard's luminance (cd/m2) of a JND index, and the JND index of a
    // luminance (-1 for one that is not above 0).
    static double luminanceOfJND(double index);
    static double jndOfLuminance(double luminance);

private:
    DiGsdfLut* buildLut(Uint32 count, std::vector<double>* targets) const;
    bool calculateGsdf();
    bool calculateJndRange();

    double jndMin;
    double jndMax;
    // Luminance of JND indices 1..1023 and the second derivatives of its
    // spline.
    std::vector<double> gsdfTable;
    std::vector<double> gsdfSpline;
};

#endif
