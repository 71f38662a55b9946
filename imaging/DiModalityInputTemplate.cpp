/*
 * Turns the stored and the modality pixel type, known only at run time, into template arguments by
 * nested dispatch and builds the matching converter, whose constructor does the mapping.
 */
#include "imaging/DiModalityInputTemplate.h"

DiMonoPixelBase* createModalityInput(DiStoredPixelBase* input, DiModalityTransformation* modality)
{
    DiMonoPixelBase* made = nullptr;
    if (input != nullptr) {
        const DiRepresentation out = modality != nullptr ? modality->representation : input->representationCode();
        made = diWithPixelType(input->representationCode(), [&](auto in) {
            return diWithPixelType(out, [&](auto value) -> DiMonoPixelBase* {
                // A failed allocation gives null, so the release below covers it too.
                return new (std::nothrow) DiModalityInputTemplate<decltype(in), decltype(value)>(input, modality);
            });
        });
    }
    // Nothing took the reference over: let go of it here.
    if (made == nullptr)
        DiRefCounted::release(modality);
    return made;
}
