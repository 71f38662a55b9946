#ifndef IMAGING_DIDISPLAYFUNCTIONFILE_H
#define IMAGING_DIDISPLAYFUNCTIONFILE_H

#include <cstddef>
#include <vector>

#include "foundation/FndTypes.h"

// The message that ends the reading of a DISPLAY file the display functions
// cannot use (after "ERROR: " or "WARNING: ").
inline constexpr const char* DiInvalidDisplayFileText = "invalid DISPLAY file ... ignoring !";

// The largest maximum DDL value a DISPLAY file may give: the driving levels
// are 16-bit values.
inline constexpr std::size_t DiMaxDisplayDDLValue = 65535;

// A DISPLAY file as measured on a display: the keyword "max" with the largest
// digital driving level (DDL), optionally the keyword "amb" with the ambient
// light, then pairs of a DDL and the luminance measured for it (cd/m2).  "#"
// starts a comment that runs to the end of the line.
//
//     # a display of 8 bits
//     max 255
//     amb 10
//     0   0.5
//     255 250
//
// The reader keeps the pairs in file order, as read; ordering them and
// completing the curve is the display function's work.
class DiDisplayFunctionFile
{
public:
    DiDisplayFunctionFile();

    // Reads the file; true when it is accepted (a maximum and at least one
    // pair), with a message for every fault.  An empty or null name is
    // refused silently.
    bool read(const char* fileName);

    // The keyword max: 1..65535 in an accepted file.
    Uint16 maxDDLValue;
    // The keyword amb: 0 or more.
    double ambientLight;
    // The pairs in file order, DDLs 0..maxDDLValue, at most maxDDLValue + 1.
    std::vector<Uint16> ddlValues;
    std::vector<double> luminanceValues;
};

#endif
