#include "datamodel/DcmPixelCodec.h"

DcmCodecRegistry* dcmCodecRegistryHead = nullptr;

DcmCodecParameter::~DcmCodecParameter()
{
}

DcmPixelCodec::~DcmPixelCodec()
{
}

const DcmCodecRegistration* dcmFindCodecRegistration(DcmTransferSyntaxId syntax)
{
    if (dcmCodecRegistryHead == nullptr)
        return nullptr;
    // The list is ordered: the first one not below the wanted syntax is the
    // only candidate.
    for (DcmCodecRegistry::iterator it = dcmCodecRegistryHead->begin(); it != dcmCodecRegistryHead->end(); ++it) {
        const DcmCodecRegistration* registration = *it;
        if (registration == nullptr || registration->syntax < syntax)
            continue;
        return registration->syntax == syntax ? registration : nullptr;
    }
    return nullptr;
}
