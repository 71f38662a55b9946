#ifndef IMAGING_DIMONOPIXELBASE_H
#define IMAGING_DIMONOPIXELBASE_H

#include "foundation/FndTypes.h"
#include "imaging/DiPixelBase.h"

class DiModalityTransformation;
class DiStoredPixelBase;

// The inter-representation of a monochrome image, whatever its pixel type:
// one value per pixel after the modality transformation, with the
// transformation that produced them (shared by reference count, or null).
class DiMonoPixelBase : public DiPixelBase
{
public:
    // No modality transformation.
    explicit DiMonoPixelBase(Uint32 pixelCount);
    // The count of the input-representation (0 without one); the caller's
    // reference to modality is taken over, not added to.
    DiMonoPixelBase(const DiStoredPixelBase* input, DiModalityTransformation* modality);
    // Shares the source's modality transformation (one more reference).
    DiMonoPixelBase(const DiMonoPixelBase* source, Uint32 pixelCount);
    // Lets go of the modality reference.
    ~DiMonoPixelBase() override;

    int planeCount() const override { return 1; }
    // The smallest and largest value held; true.
    virtual bool minMaxValues(double& minimum, double& maximum) const = 0;
    // A window over the smallest and largest value (index 0) or the second
    // smallest and second largest (index 1); true when its width is
    // positive, false for another index (outputs untouched).
    virtual bool minMaxWindow(int index, double& center, double& width) = 0;
    // A window leaving out the fraction of the pixels at both ends of the
    // histogram; true when one with positive width was found.
    virtual bool getHistogramWindow(double fraction, double& center, double& width) = 0;

    DiModalityTransformation* getModality() const { return modality; }

protected:
    DiModalityTransformation* modality;
};

#endif
