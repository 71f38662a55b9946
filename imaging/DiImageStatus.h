#ifndef IMAGING_DIIMAGESTATUS_H
#define IMAGING_DIIMAGESTATUS_H

// The state of an image (and of its handle): usable, or why not.  Once a
// value other than DiStatusOk is set it is final.
enum DiImageStatus : int
{
    DiStatusOk = 0,
    DiStatusNoDictionary = 1,
    DiStatusBadDocument = 2,
    DiStatusMissingAttribute = 3,
    DiStatusBadValue = 4,
    DiStatusUnsupported = 5,
    DiStatusNoMemory = 6,
    DiStatusNoPixelData = 7
};

#endif
