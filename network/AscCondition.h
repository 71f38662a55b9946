#ifndef NETWORK_ASCCONDITION_H
#define NETWORK_ASCCONDITION_H

#include "network/NetCondition.h"

// Association control's codes (facility 9).  The rows with a text form the
// text table in this order; each text is also a constant NAME_Text, so that
// a push names its format by the code and the compiler checks the arguments.
#define ASC_CONDITIONS_WITH_TEXT(X) \
    X(ASC_Normal, 0x10091, "Normal return from ASC routine") \
    X(ASC_NetworkLayerError, 0x20092, "ASC Network layer error") \
    X(ASC_NullKey, 0x30092, "ASC Caller passed in a NULL key") \
    X(ASC_IllegalKey, 0x40092, "ASC Caller passed in an illegal key") \
    X(ASC_MallocFailed, 0x50092, "ASC Failed to malloc a buffer") \
    X(ASC_CodingError, 0x60092, "ASC Coding error in: %s") \
    X(ASC_BadPresentationContextID, 0x70092, "ASC Bad presentation context ID: %d") \
    X(ASC_DuplicatePresentationContextID, 0x80092, "ASC Duplicate presentation context ID: %d") \
    X(ASC_BadPresentationContextPosition, 0x90092, "ASC Bad presentation context position: %d") \
    X(ASC_MissingTransferSyntax, 0xA0092, "ASC Missing transfer syntax: %s") \
    X(ASC_AssociationRejected, 0xB0092, "ASC Association rejected")

#define ASC_DECLARE_CONDITION(name, value, text) \
    const ConditionCode name = value; \
    constexpr char name##_Text[] = text;
ASC_CONDITIONS_WITH_TEXT(ASC_DECLARE_CONDITION)
#undef ASC_DECLARE_CONDITION

// Images of upper-layer outcomes: returned, never pushed, so without text.
const ConditionCode ASC_PeerAbortedAssociation = 0xD0092;
const ConditionCode ASC_PeerDroppedAssociation = 0xE0092;
const ConditionCode ASC_AssociationNotEstablished = 0xF0092;
const ConditionCode ASC_ProviderAbort = 0x100092;
const ConditionCode ASC_ReleaseConfirmed = 0x110091;
const ConditionCode ASC_PeerRequestedRelease = 0x120091;
const ConditionCode ASC_ReadTimeout = 0x130095;

const char* ASC_conditionText(ConditionCode code);

#endif
