#ifndef NETWORK_DIMSECOMMANDELEMENTS_H
#define NETWORK_DIMSECOMMANDELEMENTS_H

#include "datamodel/DcmTag.h"
#include "foundation/FndTypes.h"
#include "network/DimseCondition.h"

class DcmDataset;

// The element functions on a command set that the command encoders and
// decoders are made of, and the blank trimming of their strings.  Elements
// get the VR that the data dictionary gives their tag.  Build failures push
// DIMSE_BuildFailed, parse failures DIMSE_ParseFailed, each naming the
// element.

// White space is what isspace calls space.  Each answers s (null for null).
char* trimTrailingBlanks(char* s);
char* trimLeadingBlanks(char* s);
char* trimBlanks(char* s);

// Each adds its element, replacing one with the same tag.
ConditionCode addString(DcmDataset* cmdSet, const DcmTagId& tag, char* text);  // trims text in place
ConditionCode addUS(DcmDataset* cmdSet, const DcmTagId& tag, Uint16 value);
ConditionCode addUL(DcmDataset* cmdSet, const DcmTagId& tag, Uint32 value);
// An AT element of listCount / 2 tags from list (group word, element word).
ConditionCode addAttributeList(DcmDataset* cmdSet, const DcmTagId& tag, const Uint16* list, int listCount);
// (0000,0000) UL 0, (0000,0100), (0000,0110), (0000,0800).
ConditionCode addRequestHeader(DcmDataset* cmdSet, Uint16 commandField, Uint16 messageID, Uint16 dataSetType);
// (0000,0000) UL 0, (0000,0100), (0000,0120), (0000,0800), (0000,0900).
ConditionCode addResponseHeader(DcmDataset* cmdSet, Uint16 commandField, Uint16 messageIDBeingRespondedTo,
                                Uint16 dataSetType, Uint16 status);
ConditionCode reportBuildFailure(const char* message, const DcmTagId& tag);

// The first value of the element; DIMSE_ParseFailed without a push when it
// is missing or holds no value of that type.
ConditionCode readUS(DcmDataset* cmdSet, const DcmTagId& tag, Uint16* value);
ConditionCode readUL(DcmDataset* cmdSet, const DcmTagId& tag, Uint32* value);
// buffer holds maxLength + 1 bytes.  A value longer than maxLength bytes
// (its padding to even length counted) is refused with a push; a missing
// element fails without one.
ConditionCode getString(DcmDataset* cmdSet, const DcmTagId& tag, char* buffer, int maxLength);
ConditionCode deleteElem(DcmDataset* cmdSet, const DcmTagId& tag);
ConditionCode reportParseFailure(const char* message, const DcmTagId& tag);
ConditionCode reportMissingElement(const DcmTagId& tag);

// A required element read and deleted; a failed read is reported as
// missing.
ConditionCode takeUS(DcmDataset* cmdSet, const DcmTagId& tag, Uint16* value);
ConditionCode takeString(DcmDataset* cmdSet, const DcmTagId& tag, char* buffer, int maxLength);
// The same for an optional element: a failed read returns its code without
// a push and leaves the element where it is.
ConditionCode takeOptionalUS(DcmDataset* cmdSet, const DcmTagId& tag, Uint16* value);
ConditionCode takeOptionalString(DcmDataset* cmdSet, const DcmTagId& tag, char* buffer, int maxLength);

ConditionCode readRequestHeader(DcmDataset* cmdSet, Uint16* commandField, Uint16* messageID, Uint16* dataSetType);
ConditionCode readResponseHeader(DcmDataset* cmdSet, Uint16* commandField, Uint16* messageIDBeingRespondedTo,
                                 Uint16* dataSetType, Uint16* status);
// Deletes (0000,0000) when it is there.
ConditionCode dropCommandGroupLength(DcmDataset* cmdSet);
// *listCount = value length / 2; *list a malloc'd copy of the values (the
// caller frees it), null for a length below 2.
ConditionCode readAttributeList(DcmDataset* cmdSet, const DcmTagId& tag, Uint16** list, int* listCount);
ConditionCode takeOptionalAttributeList(DcmDataset* cmdSet, const DcmTagId& tag, Uint16** list, int* listCount);

#endif
