#ifndef IMAGING_DIMODALITYTRANSFORMATION_H
#define IMAGING_DIMODALITYTRANSFORMATION_H

#include "foundation/FndTypes.h"
#include "imaging/DiRefCounted.h"
#include "imaging/DiRepresentation.h"

class DiDicomLut;
class DiDocumentWrapper;
class DiStoredPixelBase;

// How stored pixel values become modality values: through the modality LUT,
// through RescaleSlope and RescaleIntercept, or unchanged; with the value
// range that results and the representation chosen for it.  Shared by
// reference count between the inter-representation and its copies.  The
// renderer reads bits, absMinimum and absMaximum directly.
class DiModalityTransformation : public DiRefCounted
{
public:
    // Reads the attributes; without a document or input-representation the
    // object stays at DiRepSint32 with everything else 0.
    DiModalityTransformation(const DiDocumentWrapper* document, DiStoredPixelBase* input);
    ~DiModalityTransformation() override;

    DiRepresentation getRepresentation() const { return representation; }
    bool usesLut() const { return hasLut != 0; }
    bool usesRescale() const { return hasRescale != 0; }

    // The inter-representation's pixel type, chosen from this image's range.
    DiRepresentation representation;
    // This image's smallest and largest value after the transformation.
    double minValue;
    double maxValue;
    // Bits the transformed value range needs (with a LUT, its bits).
    int bits;
    // The range any image with these attributes can reach after the
    // transformation; the renderer maps it onto the output range.
    double absMinimum;
    double absMaximum;
    double rescaleIntercept;
    double rescaleSlope;
    // A valid modality LUT is used.
    int hasLut;
    // Both rescale values are present and used.
    int hasRescale;
    // The modality LUT (owned), or null.
    DiDicomLut* lut;

private:
    void readLut(const DiDocumentWrapper* document);
    void readRescale(const DiDocumentWrapper* document);
};

#endif
