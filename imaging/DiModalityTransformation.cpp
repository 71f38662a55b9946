/*
 * Works out how stored values become modality values and which range results. The range starts as
 * the stored one, is then replaced by that of a valid LUT or scaled by slope and intercept, and
 * finally decides the output type. The steps depend on this order, because each works on the range
 * the one before it left.
 */
#include "imaging/DiModalityTransformation.h"

#include <new>

#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDicomLut.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiMessage.h"
#include "imaging/DiPixelArithmetic.h"
#include "imaging/DiStoredPixelBase.h"

DiModalityTransformation::DiModalityTransformation(const DiDocumentWrapper* document, DiStoredPixelBase* input)
    : representation(DiRepSint32), minValue(0), maxValue(0), bits(0), absMinimum(0), absMaximum(0),
      rescaleIntercept(0), rescaleSlope(0), hasLut(0), hasRescale(0), lut(nullptr)
{
    if (document == nullptr || input == nullptr)
        return;
    input->determineMinMax();
    minValue = input->minValue();
    maxValue = input->maxValue();
    bits = input->getBits();
    absMinimum = input->getAbsMinimum();
    absMaximum = input->getAbsMaximum();

    Uint16 samples = 0;
    if (document->getValue(DCM_SamplesPerPixel, samples) > 0 && samples != 1)
        DiMessageLine(DiMsgWarnings) << "invalid value for 'SamplesPerPixel' (" << samples
                                     << ") ... assuming 1 !";

    if (!document->hasFlag(DiFlagPixelModuleOnly)) {
        readLut(document);
        readRescale(document);
    }
    // Chosen last, so that the type fits the transformed values and not the stored ones.
    representation = determineRepresentation(minValue, maxValue);
}

DiModalityTransformation::~DiModalityTransformation()
{
    DiRefCounted::release(lut);
}

void DiModalityTransformation::readLut(const DiDocumentWrapper* document)
{
    lut = new (std::nothrow)
        DiDicomLut(document, DCM_ModalityLUTSequence, DCM_LUTDescriptor, DCM_LUTData, DCM_LUTExplanation);
    if (lut == nullptr)
        return;
    if (!lut->isValid()) {
        DiRefCounted::release(lut);
        return;
    }
    hasLut = 1;
    minValue = lut->minValue;
    maxValue = lut->maxValue;
    bits = lut->bits;
    absMinimum = 0;
    // The reachable range follows from the bits, not from the entries present: 12 bits give 0 to
    // 4095 even if the largest entry is 3000.
    absMaximum = static_cast<double>(diLowMask(bits >= 32 ? 32 : static_cast<unsigned int>(bits)));
}

void DiModalityTransformation::readRescale(const DiDocumentWrapper* document)
{
    const bool haveIntercept = document->getValue(DCM_RescaleIntercept, rescaleIntercept) > 0;
    const bool haveSlope = document->getValue(DCM_RescaleSlope, rescaleSlope) > 0;
    // One value without the other is not used, and the stored range then stands.
    hasRescale = haveIntercept && haveSlope;
    if (!hasRescale)
        return;
    // The range already describes the LUT's entries here, so scaling it would no longer match the
    // pixels.
    if (hasLut) {
        hasRescale = 0;
        DiMessageLine(DiMsgWarnings) << "redundant values for 'RescaleSlope/Intercept'"
                                     << " ... using modality LUT transformation !";
        return;
    }
    // A zero slope would turn every pixel into the intercept; the range is left unscaled instead.
    if (rescaleSlope == 0) {
        hasRescale = 0;
        DiMessageLine(DiMsgWarnings) << "invalid value for 'RescaleSlope' (" << rescaleSlope
                                     << ") ... ignoring modality transformation !";
        return;
    }
    const double s = rescaleSlope;
    const double i = rescaleIntercept;
    // Kept as copies because the assignments below overwrite the members they are computed from.
    const double oldMin = minValue;
    const double oldMax = maxValue;
    const double oldAbsMin = absMinimum;
    const double oldAbsMax = absMaximum;
    if (s > 0) {
        minValue = s * oldMin + i;
        maxValue = s * oldMax + i;
        absMinimum = s * oldAbsMin + i;
        absMaximum = s * oldAbsMax + i;
    } else {
        // A negative slope reverses the order, so the ends change places: slope -1 and intercept
        // 100 turn 0 to 255 into -155 to 100.
        minValue = s * oldMax + i;
        maxValue = s * oldMin + i;
        absMinimum = s * oldAbsMax + i;
        absMaximum = s * oldAbsMin + i;
    }
    // The range's width, cut to 32 bits, in significant bits.
    bits = diSignificantBits(diClampToType<Uint32>(absMaximum - absMinimum));
}
