#include "imaging/DiModalityInputTemplate.h"

namespace {

template <typename TIn>
DiMonoPixelBase* forInput(DiStoredPixelBase* input, DiModalityTransformation* modality)
{
    const DiRepresentation out = modality != nullptr ? modality->representation : input->representationCode();
    switch (out) {
    case DiRepUint8: return new (std::nothrow) DiModalityInputTemplate<TIn, Uint8>(input, modality);
    case DiRepSint8: return new (std::nothrow) DiModalityInputTemplate<TIn, Sint8>(input, modality);
    case DiRepUint16: return new (std::nothrow) DiModalityInputTemplate<TIn, Uint16>(input, modality);
    case DiRepSint16: return new (std::nothrow) DiModalityInputTemplate<TIn, Sint16>(input, modality);
    case DiRepUint32: return new (std::nothrow) DiModalityInputTemplate<TIn, Uint32>(input, modality);
    case DiRepSint32: return new (std::nothrow) DiModalityInputTemplate<TIn, Sint32>(input, modality);
    }
    return nullptr;
}

} // namespace

DiMonoPixelBase* createModalityInput(DiStoredPixelBase* input, DiModalityTransformation* modality)
{
    DiMonoPixelBase* made = nullptr;
    if (input != nullptr) {
        switch (input->representationCode()) {
        case DiRepUint8: made = forInput<Uint8>(input, modality); break;
        case DiRepSint8: made = forInput<Sint8>(input, modality); break;
        case DiRepUint16: made = forInput<Uint16>(input, modality); break;
        case DiRepSint16: made = forInput<Sint16>(input, modality); break;
        case DiRepUint32: made = forInput<Uint32>(input, modality); break;
        case DiRepSint32: made = forInput<Sint32>(input, modality); break;
        }
    }
    // Nothing took the reference over: let go of it here.
    if (made == nullptr)
        DiRefCounted::release(modality);
    return made;
}
