#ifndef IMAGING_DICIELABLUT_H
#define IMAGING_DICIELABLUT_H

#include <cstddef>
#include <vector>

#include "foundation/FndTypes.h"
#include "imaging/DiDisplayLutBase.h"

// A display LUT in equal steps of CIE 1976 lightness L*: entry i is the DDL
// whose luminance (plus ambient light) comes nearest to the i-th of count
// lightness steps from the display's darkest to its brightest level.
class DiCielabLut : public DiDisplayLutBase
{
public:
    // Over valueCount DDLs and their luminance (without ambient light),
    // minimum and maximum luminance as measured.  Valid only with a curve,
    // a maximum luminance above 0 and 1..65536 entries.  The target
    // luminance of every entry goes to targets when given.
    DiCielabLut(Uint32 count, Uint16 maxDDLValue, const Uint16* ddl, const double* luminance,
                std::size_t valueCount, double minLuminance, double maxLuminance, double ambientLight,
                std::vector<double>* targets = nullptr);
    ~DiCielabLut() override;
};

#endif
