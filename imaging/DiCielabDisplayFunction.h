#ifndef IMAGING_DICIELABDISPLAYFUNCTION_H
#define IMAGING_DICIELABDISPLAYFUNCTION_H

#include <vector>

#include "imaging/DiCielabLut.h"
#include "imaging/DiDisplayFunctionBase.h"

// The CIELAB display function: display LUTs in equal steps of CIE 1976
// lightness L* over the display described by a DISPLAY file.
class DiCielabDisplayFunction : public DiDisplayFunctionBase
{
public:
    // Reads the DISPLAY file; "ERROR: invalid DISPLAY file ... ignoring !"
    // when the result is not valid.
    explicit DiCielabDisplayFunction(const char* fileName);
    ~DiCielabDisplayFunction() override;

    // "# Display function: CIELAB", then one row per DDL: the DDL, with
    // extra columns its luminance + ambient light, the target luminance of
    // the row, with extra columns the luminance + ambient light of the DDL
    // chosen for it.
    bool writeCurveData(const char* fileName, bool withExtraColumns = true) override;
    // A new DiCielabLut of count entries; null above 65536.
    DiDisplayLutBase* createDisplayLut(Uint32 count) override;

private:
    DiCielabLut* buildLut(Uint32 count, std::vector<double>* targets) const;
};

#endif
