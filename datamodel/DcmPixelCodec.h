#ifndef DATAMODEL_DCMPIXELCODEC_H
#define DATAMODEL_DCMPIXELCODEC_H

#include "datamodel/DcmCondition.h"
#include "datamodel/DcmTransferSyntax.h"
#include "foundation/FndList.h"
#include "foundation/FndTypes.h"

class DcmObjectStack;
class DcmPixelSequence;

// The settings of one encoding (quality, process and the like); each codec
// brings its own kind.
class DcmCodecParameter
{
public:
    virtual ~DcmCodecParameter();
    // A new copy, owned by the caller.
    virtual DcmCodecParameter* clone() const = 0;
    // Whether other describes the same encoding.
    virtual bool equals(const DcmCodecParameter* other) const = 0;
};

// Converts pixel data between the native form and one encapsulated
// transfer syntax.  setting is the opaque value of the codec's
// registration; pixelStack is the search path from the data set down to
// the pixel data element, for codecs that need the image attributes.
class DcmPixelCodec
{
public:
    virtual ~DcmPixelCodec();

    // To native words: data is a new[] buffer of wordCount words that the
    // caller deletes with delete[].
    virtual DcmCondition decode(const DcmCodecParameter* fromParam, DcmPixelSequence* fromPixSeq,
                                Uint16*& data, Uint32& wordCount, void* setting,
                                DcmObjectStack& pixelStack) = 0;
    // From another encapsulated syntax; toPixSeq is new, owned by the caller.
    virtual DcmCondition recode(DcmTransferSyntaxId fromSyntax, const DcmCodecParameter* fromParam,
                                DcmPixelSequence* fromPixSeq, const DcmCodecParameter* toParam,
                                DcmPixelSequence*& toPixSeq, void* setting,
                                DcmObjectStack& pixelStack) = 0;
    // From the native value of byteLength bytes; toPixSeq as for recode.
    virtual DcmCondition encode(const Uint16* data, Uint32 byteLength, const DcmCodecParameter* toParam,
                                DcmPixelSequence*& toPixSeq, void* setting,
                                DcmObjectStack& pixelStack) = 0;
    virtual bool canChangeCoding(DcmTransferSyntaxId from, DcmTransferSyntaxId to) = 0;
};

// One codec for one encapsulated syntax.  Nothing here owns the codec, the
// parameter or the setting.
struct DcmCodecRegistration
{
    DcmTransferSyntaxId syntax;
    DcmPixelCodec* codec;
    DcmCodecParameter* defaultParameter;
    void* setting;
};

// Registrations in ascending order of transfer syntax.
typedef FndList<DcmCodecRegistration*> DcmCodecRegistry;

// The process-wide registry.  This system registers no codec and leaves it
// null: only representations that were read or put can be selected.
extern DcmCodecRegistry* dcmCodecRegistryHead;

// The registration for syntax, or null.
const DcmCodecRegistration* dcmFindCodecRegistration(DcmTransferSyntaxId syntax);

#endif
