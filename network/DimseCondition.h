/*
 * Keeps message exchange's condition codes and their texts in one macro list, so that a code, its
 * text constant and its row in the lookup table cannot drift apart. The list is expanded below
 * into constants, and elsewhere by whatever other row macro is passed to DIMSE_CONDITIONS; a new
 * condition therefore takes one new row. Values have to stay distinct, because a lookup by code
 * could not tell two equal ones apart.
 */
#ifndef NETWORK_DIMSECONDITION_H
#define NETWORK_DIMSECONDITION_H

#include "network/NetCondition.h"

// Message exchange's codes (facility 0xA), in the order of the text table;
// each text is also a constant NAME_Text for checked pushes.
#define DIMSE_CONDITIONS(X) \
    X(DIMSE_Normal, 0x100A1, "Normal return from DIMSE routine") \
    X(DIMSE_NetworkLayerError, 0x200A2, "DIMSE Network layer error") \
    X(DIMSE_NullKey, 0x300A2, "DIMSE Caller passed in a NULL key") \
    X(DIMSE_IllegalAssociation, 0x400A2, "DIMSE Caller passed in an illegal association") \
    X(DIMSE_MallocFailed, 0x500A2, "DIMSE Failed to malloc a buffer") \
    X(DIMSE_PeerRequestedRelease, 0x600A1, "DIMSE Peer requested release") \
    X(DIMSE_ReadPDVFailed, 0x700A2, "DIMSE Read PDV failed") \
    X(DIMSE_BuildFailed, 0x800A2, "DIMSE Failed to build an DICOM object") \
    X(DIMSE_UnexpectedPDVType, 0x900A2, "DIMSE Unexpected PDV type") \
    X(DIMSE_PeerAbortedAssociation, 0xA00A2, "DIMSE Peer aborted association") \
    X(DIMSE_NoValidPresentationContextID, 0xB00A2, "DIMSE No valid presentation Context ID (send)") \
    X(DIMSE_BadlyFormedMessage, 0xC00A2, "DIMSE Badly formed message") \
    X(DIMSE_InappropriateData, 0xD00A2, "DIMSE Inappropriate data for message") \
    X(DIMSE_ParseFailed, 0xE00A2, "DIMSE Failed to parse received message") \
    X(DIMSE_ReceiveFailed, 0xF00A2, "DIMSE Failed to receive message") \
    X(DIMSE_InvalidPresentationContextID, 0x1000A2, "DIMSE Invalid presentation Context ID") \
    X(DIMSE_BadCommandType, 0x1100A2, "DIMSE Bad command type") \
    X(DIMSE_SendFailed, 0x1200A2, "DIMSE Failed to send message") \
    X(DIMSE_UnsupportedTransferSyntax, 0x1300A2, "DIMSE Unsupported transfer syntax: %s") \
    X(DIMSE_OutOfResources, 0x1400A2, "DIMSE Out of resources") \
    X(DIMSE_NoDataAvailable, 0x1500A1, "DIMSE No data available (timout in non-blocking mode)") \
    X(DIMSE_UnknownCommandElement, 0x1600A1, "DIMSE Unknown command element encountered") \
    X(DIMSE_UnexpectedResponse, 0x1700A1, "DIMSE Unexpected response received") \
    X(DIMSE_UnexpectedRequest, 0x1800A1, "DIMSE Unexpected request received")

// The row of DIMSE_NullKey, for example, becomes DIMSE_NullKey = 0x300A2 and the array
// DIMSE_NullKey_Text. Both are constants with internal linkage, so several sources can include
// them without clashing at link time.
#define DIMSE_DECLARE_CONDITION(name, value, text) \
    const ConditionCode name = value; \
    constexpr char name##_Text[] = text;
// DIMSE_UnsupportedTransferSyntax_Text holds a %s and needs a string argument when it is used as a
// format.
DIMSE_CONDITIONS(DIMSE_DECLARE_CONDITION)
#undef DIMSE_DECLARE_CONDITION

const char* DIMSE_conditionText(ConditionCode code);

#endif
