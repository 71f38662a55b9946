/*
 * Ties a share in the modality transformation to the life of each pixel object: built from stored
 * input it takes over the caller's reference, built from another pixel object it adds one, and the
 * destructor gives it back.
 */
#include "imaging/DiMonoPixelBase.h"

#include "imaging/DiModalityTransformation.h"
#include "imaging/DiStoredPixelBase.h"

DiMonoPixelBase::DiMonoPixelBase(Uint32 pixelCount)
    : DiPixelBase(pixelCount), modality(nullptr)
{
}

DiMonoPixelBase::DiMonoPixelBase(const DiStoredPixelBase* input, DiModalityTransformation* aModality)
    : DiPixelBase(input != nullptr ? input->getCount() : 0), modality(aModality)
{
}

DiMonoPixelBase::DiMonoPixelBase(const DiMonoPixelBase* source, Uint32 pixelCount)
    : DiPixelBase(pixelCount), modality(source != nullptr ? source->modality : nullptr)
{
    if (modality != nullptr)
        modality->addReference();
}

DiMonoPixelBase::~DiMonoPixelBase()
{
    DiRefCounted::release(modality);
}
