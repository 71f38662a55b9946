#ifndef IMAGING_DIDICOMLUT_H
#define IMAGING_DIDICOMLUT_H

#include "datamodel/DcmTag.h"
#include "foundation/FndTypes.h"
#include "imaging/DiImageStatus.h"
#include "imaging/DiLutBase.h"
#include "imaging/DiRefCounted.h"

class DcmElement;
class DiDocumentWrapper;

// A lookup table built from a LUT descriptor (entry count, first input value
// mapped, bits per entry), LUT data and LUT explanation, with the common
// encoding faults repaired: 8-bit entries packed two per word are unpacked,
// an entry count that the data contradict is corrected, bits per entry that
// the entries contradict are corrected, and entries with bits beyond the
// bits per entry are masked.  The descriptor is read as raw 16-bit values
// whether it is US or SS, and so is the data.
//
// The entries may point straight into the LUT data element's value: that
// element must outlive every use of the table.
class DiDicomLut : public DiLutBase, public DiRefCounted
{
public:
    // From item pos of a LUT sequence of the document (the modality LUT, a
    // VOI LUT); the sequence's item count goes to itemCount when given.  An
    // explanation tag of (0000,0000) reads no explanation.
    DiDicomLut(const DiDocumentWrapper* document, const DcmTagId& sequence, const DcmTagId& descriptor,
               const DcmTagId& lutData, const DcmTagId& lutExplanation, Uint32 pos = 0,
               Uint32* itemCount = nullptr);
    // From three elements the caller holds.  A first input value to force
    // (0 or more) replaces a different one of the descriptor with a warning.
    // With a status output the faults are errors: DiStatusMissingAttribute
    // for an incomplete descriptor, DiStatusBadValue for empty data.
    DiDicomLut(DcmElement* lutData, DcmElement* descriptor, DcmElement* lutExplanation = nullptr,
               Sint32 forcedFirstEntry = -1, DiImageStatus* status = nullptr);
    ~DiDicomLut() override;

    using DiLutBase::equals;
    virtual bool equals(const DiDicomLut* other) const;

    // 16, or 8 when the data came packed two entries per word.
    Sint32 dataBitsAllocated;
    // The LUT data words as found in the data set.
    const Uint16* originalData;

private:
    // Checks the data words against the descriptor and sets the entries.
    void checkData(Uint32 dataCount, Uint16 descriptorBits, DiImageStatus* status);
    // The descriptor's three values; false (with the message) when it has
    // fewer.
    bool takeDescriptor(Uint32 valueCount, const Uint16 values[3], DiImageStatus* status);
};

#endif
