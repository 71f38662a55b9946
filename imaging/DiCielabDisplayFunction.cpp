/*
 * Builds CIELAB tables from the display's measured curve, with one private builder serving both
 * the plain table and the curve file, which also needs the target luminances.
 */
#include "imaging/DiCielabDisplayFunction.h"

#include <new>

DiCielabDisplayFunction::DiCielabDisplayFunction(const char* fileName)
    : DiDisplayFunctionBase(fileName)
{
    reportInvalid();
}

DiCielabDisplayFunction::~DiCielabDisplayFunction()
{
}

// The caller owns the result. A count of 0 passes here and is turned away in the DiCielabLut
// constructor, so a non-null table may still be invalid.
DiCielabLut* DiCielabDisplayFunction::buildLut(Uint32 count, std::vector<double>* targets) const
{
    if (count > MaxLutEntries)
        return nullptr;
    return new (std::nothrow) DiCielabLut(count, maxDDLValue, getDDLValues(), getLuminanceValues(), valueCount,
                                          minLuminance, maxLuminance, ambientLight, targets);
}

DiDisplayLutBase* DiCielabDisplayFunction::createDisplayLut(Uint32 count)
{
    return buildLut(count, nullptr);
}

bool DiCielabDisplayFunction::writeCurveData(const char* fileName, bool withExtraColumns)
{
    return writeCurveFile(fileName, withExtraColumns, "CIELAB", "CIELAB", "",
                          "can't write curve data, wrong DISPLAY file or CIELAB LUT !",
                          [this](std::vector<double>& targets) -> DiDisplayLutBase* {
                              // One entry per DDL, so that each row has its own target.
                              return buildLut(static_cast<Uint32>(valueCount), &targets);
                          });
}
