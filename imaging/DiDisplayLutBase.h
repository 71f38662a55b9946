#ifndef IMAGING_DIDISPLAYLUTBASE_H
#define IMAGING_DIDISPLAYLUTBASE_H

#include "imaging/DiLutBase.h"

// A table of a display's digital driving levels, one per input value 0 to
// count - 1; the display functions derive their tables from it and fill the
// entries.
class DiDisplayLutBase : public DiLutBase
{
public:
    // Bits become the significant bits of the largest output value; an
    // ambient light that is not above 0 is taken as 0.
    DiDisplayLutBase(Uint32 count, Uint16 maxOutputValue, double ambientLight = 0);
    ~DiDisplayLutBase() override;

    double getAmbientLight() const { return ambientLight; }

    double ambientLight;
};

#endif
