#ifndef DATAMODEL_DCMCONDITION_H
#define DATAMODEL_DCMCONDITION_H

// Result of every operation of the data model; objects also keep the
// condition of their last operation.  The underlying type is fixed so that
// any integer, also one that is no enumerator, is a valid value to ask the
// text of.
enum DcmCondition : int
{
    DC_Normal = 0,
    DC_InvalidTag = 1,
    DC_TagNotFound = 2,
    DC_InvalidVR = 3,
    DC_InvalidStream = 4,
    DC_EndOfStream = 5,
    DC_CorruptedData = 6,
    DC_IllegalCall = 7,
    DC_SequenceEnd = 8,
    DC_DoubledTag = 9,
    DC_StreamMustBeProcessedByClient = 10,
    DC_WrongStreamMode = 11,
    DC_MemoryExhausted = 12,
    DC_ItemEnd = 13,
    DC_RepresentationNotFound = 14,
    DC_CannotChangeRepresentation = 15
};

// The text of a condition; "Unknown Error" for any other value.
const char* dcmConditionText(DcmCondition condition);

#endif
