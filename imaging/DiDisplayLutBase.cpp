/*
 * Hands the count and the output depth to the base class; a NaN light also becomes 0, since it
 * fails the comparison.
 */
#include "imaging/DiDisplayLutBase.h"

#include "imaging/DiPixelArithmetic.h"

DiDisplayLutBase::DiDisplayLutBase(Uint32 aCount, Uint16 maxOutputValue, double light)
    : DiLutBase(aCount, static_cast<Uint16>(diSignificantBits(maxOutputValue))),
      ambientLight(light > 0 ? light : 0)
{
}

DiDisplayLutBase::~DiDisplayLutBase()
{
}
