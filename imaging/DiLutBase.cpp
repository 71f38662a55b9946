/*
 * Compares two lookup tables from their summary fields down to their entries, and frees only the
 * entries a table made itself.
 */
#include "imaging/DiLutBase.h"

DiLutBase::DiLutBase(Uint32 aCount, Uint16 aBits)
    : count(aCount), firstEntry(0), bits(aBits), minValue(0), maxValue(0), valid(0), data(nullptr),
      ownedData(nullptr)
{
}

DiLutBase::~DiLutBase()
{
    // data may point into the element value instead, so it is not deleted.
    delete[] ownedData;
}

bool DiLutBase::equals(const DiLutBase* other) const
{
    return compare(other) == 0;
}

int DiLutBase::compare(const DiLutBase* other) const
{
    if (other == nullptr || !isValid() || !other->isValid() || data == nullptr || other->data == nullptr)
        return 1;
    // Equal counts are settled here, so the loop below stays inside both arrays.
    if (count != other->count || firstEntry != other->firstEntry || bits != other->bits)
        return 2;
    if (minValue != other->minValue || maxValue != other->maxValue)
        return 3;
    for (Uint32 i = 0; i < count; ++i)
        if (data[i] != other->data[i])
            return 3;
    return 0;
}
