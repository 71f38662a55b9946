#ifndef IMAGING_DIGSDFLUT_H
#define IMAGING_DIGSDFLUT_H

#include <cstddef>
#include <vector>

#include "foundation/FndTypes.h"
#include "imaging/DiDisplayLutBase.h"

// A display LUT in equal steps of just-noticeable differences (JNDs) of the
// Grayscale Standard Display Function: entry i is the DDL whose luminance
// (plus ambient light) comes nearest to the luminance of the i-th of count
// equal JND steps from the display's darkest to its brightest level.
class DiGsdfLut : public DiDisplayLutBase
{
public:
    // Over valueCount DDLs and their luminance (without ambient light), the
    // maximum luminance as measured, the luminance of JND indices 1..jndCount
    // (gsdf) with the second derivatives of its spline (gsdfSpline), and the
    // JND index range of the display.  Valid only with a curve, both tables,
    // a maximum luminance above 0 and 1..65536 entries.  The target
    // luminance of every entry goes to targets when given.
    DiGsdfLut(Uint32 count, Uint16 maxDDLValue, const Uint16* ddl, const double* luminance, std::size_t valueCount,
              double maxLuminance, const double* gsdf, const double* gsdfSpline, std::size_t jndCount,
              double jndMin, double jndMax, double ambientLight, std::vector<double>* targets = nullptr);
    ~DiGsdfLut() override;
};

#endif
