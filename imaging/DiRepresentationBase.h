#ifndef IMAGING_DIREPRESENTATIONBASE_H
#define IMAGING_DIREPRESENTATIONBASE_H

#include "imaging/DiRepresentation.h"

// What every stored, monochrome and output pixel class answers, as a second
// base beside its main one: the DiRepresentation of its pixel type.
class DiRepresentationBase
{
public:
    virtual ~DiRepresentationBase() {}
    virtual DiRepresentation representationCode() const = 0;
};

#endif
