/*
 * Translates between DIMSE message records and command sets. DIMSE_buildCmdObject and
 * DIMSE_parseCmdObject are the entry points; through encodeMessage and decodeMessage they switch
 * on CommandField and hand the matching part of the record to its handler. A handler stops at the
 * first mandatory element that fails, while an optional element is mostly tied to a bit in
 * optionalFields, tested before writing and set after taking. Decoding takes elements out of the
 * command set, so what remains afterwards is status detail. A parsed N-GET request may hold an
 * attribute list, which DIMSE_freeReceivedAttributeList releases.
 */
#include "network/DimseCommand.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmTagConstants.h"
#include "network/DimseCommandElements.h"

namespace {

// A text field of a record made sure to end within its array before it is
// read.
template <size_t N>
char* field(char (&text)[N])
{
    // This writes into the record, which is why the encoders take their parts as non-const. The
    // length N comes from the array type, so a plain pointer does not compile here.
    text[N - 1] = '\0';
    return text;
}

// The record keeps these values wider than the 16 bits of a US element. Higher bits are dropped:
// 0x10002 is written as 2.
Uint16 low16(Uint32 value)
{
    return static_cast<Uint16>(value & 0xFFFFu);
}

// DICOM sets one value aside for "no data set", and any other number means that one follows.
// Folding them together lets later code compare with just two values.
DIMSE_DataSetType receivedDataSetType(Uint16 value)
{
    return value == DIMSE_DataSetNotPresent ? DIMSE_DataSetNotPresent : DIMSE_DataSetPresent;
}

// Tells whether an optional field of the record was set. The field's own content cannot show it,
// since 0 or an empty text may be a real value.
bool has(Uint32 optionalFields, Uint32 bit)
{
    return (optionalFields & bit) != 0;
}

// ---- encoders, one per command, in the order of the elements they write

ConditionCode encodeCStoreRQ(CStoreRQ* e, DcmDataset* o)
{
    // c carries the first failure down the chain. A step runs only while c is still DIMSE_Normal,
    // so the caller gets the error of the step that failed and nothing is written after it. The
    // other encoders work the same way.
    ConditionCode c = addRequestHeader(o, DIMSE_CmdCStoreRQ, e->MessageID, low16(e->DataSetType));
    if (c == DIMSE_Normal)
        c = addString(o, DCM_AffectedSOPClassUID, field(e->AffectedSOPClassUID));
    if (c == DIMSE_Normal)
        c = addString(o, DCM_AffectedSOPInstanceUID, field(e->AffectedSOPInstanceUID));
    if (c == DIMSE_Normal)
        c = addUS(o, DCM_Priority, low16(e->Priority));
    // The move originator applies to a store made on behalf of a C-MOVE, so both of its elements
    // depend on their own bits.
    if (c == DIMSE_Normal && has(e->optionalFields, DIMSE_OptMoveOriginatorAETitle))
        c = addString(o, DCM_MoveOriginatorApplicationEntityTitle, field(e->MoveOriginatorApplicationEntityTitle));
    if (c == DIMSE_Normal && has(e->optionalFields, DIMSE_OptMoveOriginatorMessageID))
        c = addUS(o, DCM_MoveOriginatorMessageID, e->MoveOriginatorMessageID);
    return c;
}

// C-FIND-RSP and C-ECHO-RSP, and the start of every other response.
template <typename Part>
ConditionCode encodeSimpleRSP(DIMSE_CommandKind kind, Part* e, DcmDataset* o)
{
    // The kind is passed in because several commands share this code and the part itself is not
    // asked for its command.
    ConditionCode c = addResponseHeader(o, static_cast<Uint16>(kind), e->MessageIDBeingRespondedTo,
                                        low16(e->DataSetType), e->Status);
    // In a response the affected SOP class is optional, unlike in the requests, where it is
    // written without a test.
    if (c == DIMSE_Normal && has(e->optionalFields, DIMSE_OptAffectedSOPClassUID))
        c = addString(o, DCM_AffectedSOPClassUID, field(e->AffectedSOPClassUID));
    return c;
}

// C-STORE-RSP, and the start of every N- response: also the affected SOP
// instance, where it is set.
template <typename Part>
ConditionCode encodeAffectedRSP(DIMSE_CommandKind kind, Part* e, DcmDataset* o)
{
    // The common start is written first; if it failed, c skips the instance UID and carries the
    // error out.
    ConditionCode c = encodeSimpleRSP(kind, e, o);
    if (c == DIMSE_Normal && has(e->optionalFields, DIMSE_OptAffectedSOPInstanceUID))
        c = addString(o, DCM_AffectedSOPInstanceUID, field(e->AffectedSOPInstanceUID));
    return c;
}

// C-GET-RQ and C-FIND-RQ, and the start of C-MOVE-RQ.
template <typename Part>
ConditionCode encodeQueryRQ(DIMSE_CommandKind kind, Part* e, DcmDataset* o)
{
    // Works for any part with a message ID, data set type, SOP class and priority. The template is
    // bound by member names, so renaming one of them in a single record breaks the build here.
    ConditionCode c = addRequestHeader(o, static_cast<Uint16>(kind), e->MessageID, low16(e->DataSetType));
    if (c == DIMSE_Normal)
        c = addString(o, DCM_AffectedSOPClassUID, field(e->AffectedSOPClassUID));
    if (c == DIMSE_Normal)
        c = addUS(o, DCM_Priority, low16(e->Priority));
    return c;
}

// C-GET-RSP and C-MOVE-RSP.
template <typename Part>
ConditionCode encodeRetrieveRSP(DIMSE_CommandKind kind, Part* e, DcmDataset* o)
{
    ConditionCode c = encodeSimpleRSP(kind, e, o);
    // Each counter has a bit of its own because 0 is a valid count: with the bit set, a remaining
    // count of 0 is written as 0, and with the bit clear the element is left out.
    if (c == DIMSE_Normal && has(e->optionalFields, DIMSE_OptRemainingSuboperations))
        c = addUS(o, DCM_NumberOfRemainingSuboperations, e->NumberOfRemainingSuboperations);
    if (c == DIMSE_Normal && has(e->optionalFields, DIMSE_OptCompletedSuboperations))
        c = addUS(o, DCM_NumberOfCompletedSuboperations, e->NumberOfCompletedSuboperations);
    if (c == DIMSE_Normal && has(e->optionalFields, DIMSE_OptFailedSuboperations))
        c = addUS(o, DCM_NumberOfFailedSuboperations, e->NumberOfFailedSuboperations);
    if (c == DIMSE_Normal && has(e->optionalFields, DIMSE_OptWarningSuboperations))
        c = addUS(o, DCM_NumberOfWarningSuboperations, e->NumberOfWarningSuboperations);
    return c;
}

// A query request with one more mandatory element, the title of the application that is to receive
// the objects.
ConditionCode encodeCMoveRQ(CMoveRQ* e, DcmDataset* o)
{
    ConditionCode c = encodeQueryRQ(DIMSE_CmdCMoveRQ, e, o);
    if (c == DIMSE_Normal)
        c = addString(o, DCM_MoveDestination, field(e->MoveDestination));
    return c;
}

// Has no priority element, so it cannot share encodeQueryRQ.
ConditionCode encodeCEchoRQ(CEchoRQ* e, DcmDataset* o)
{
    ConditionCode c = addRequestHeader(o, DIMSE_CmdCEchoRQ, e->MessageID, low16(e->DataSetType));
    if (c == DIMSE_Normal)
        c = addString(o, DCM_AffectedSOPClassUID, field(e->AffectedSOPClassUID));
    return c;
}

// A cancel has no group length and no message ID of its own.
ConditionCode encodeCCancelRQ(CCancelRQ* e, DcmDataset* o)
{
    // Written element by element, since addRequestHeader would also put in the message ID that a
    // cancel does not have. The request to be cancelled is named by the ID being responded to.
    ConditionCode c = addUS(o, DCM_CommandField, DIMSE_CmdCCancelRQ);
    if (c == DIMSE_Normal)
        c = addUS(o, DCM_MessageIDBeingRespondedTo, e->MessageIDBeingRespondedTo);
    if (c == DIMSE_Normal)
        c = addUS(o, DCM_DataSetType, low16(e->DataSetType));
    return c;
}

// N-SET-RQ and N-DELETE-RQ, and the start of N-GET-RQ and N-ACTION-RQ.
template <typename Part>
ConditionCode encodeRequestedRQ(DIMSE_CommandKind kind, Part* e, DcmDataset* o)
{
    // N- requests that act on an existing instance name it through the requested UIDs, whereas
    // N-EVENT-REPORT and N-CREATE use the affected ones and have encoders of their own.
    ConditionCode c = addRequestHeader(o, static_cast<Uint16>(kind), e->MessageID, low16(e->DataSetType));
    if (c == DIMSE_Normal)
        c = addString(o, DCM_RequestedSOPClassUID, field(e->RequestedSOPClassUID));
    if (c == DIMSE_Normal)
        c = addString(o, DCM_RequestedSOPInstanceUID, field(e->RequestedSOPInstanceUID));
    return c;
}

ConditionCode encodeNEventReportRQ(NEventReportRQ* e, DcmDataset* o)
{
    // Both UIDs and the event type are mandatory here, while the response makes all three
    // optional.
    ConditionCode c = addRequestHeader(o, DIMSE_CmdNEventReportRQ, e->MessageID, low16(e->DataSetType));
    if (c == DIMSE_Normal)
        c = addString(o, DCM_AffectedSOPClassUID, field(e->AffectedSOPClassUID));
    if (c == DIMSE_Normal)
        c = addString(o, DCM_AffectedSOPInstanceUID, field(e->AffectedSOPInstanceUID));
    if (c == DIMSE_Normal)
        c = addUS(o, DCM_EventTypeID, e->EventTypeID);
    return c;
}

ConditionCode encodeNEventReportRSP(NEventReportRSP* e, DcmDataset* o)
{
    // The event type is written last and only with its bit set, after the status and the optional
    // UIDs.
    ConditionCode c = encodeAffectedRSP(DIMSE_CmdNEventReportRSP, e, o);
    if (c == DIMSE_Normal && has(e->optionalFields, DIMSE_OptEventTypeID))
        c = addUS(o, DCM_EventTypeID, e->EventTypeID);
    return c;
}

ConditionCode encodeNGetRQ(NGetRQ* e, DcmDataset* o)
{
    ConditionCode c = encodeRequestedRQ(DIMSE_CmdNGetRQ, e, o);
    // The list has no bit in optionalFields; a null pointer is what marks it as absent. In DICOM
    // an N-GET without a list asks for all attributes, so leaving the element out has a meaning of
    // its own.
    if (c == DIMSE_Normal && e->AttributeIdentifierList != nullptr)
        c = addAttributeList(o, DCM_AttributeIdentifierList, e->AttributeIdentifierList, e->listCount);
    return c;
}

ConditionCode encodeNActionRQ(NActionRQ* e, DcmDataset* o)
{
    ConditionCode c = encodeRequestedRQ(DIMSE_CmdNActionRQ, e, o);
    // The action type is mandatory in the request and is written without a test; encodeNActionRSP
    // makes it depend on its bit.
    if (c == DIMSE_Normal)
        c = addUS(o, DCM_ActionTypeID, e->ActionTypeID);
    return c;
}

ConditionCode encodeNActionRSP(NActionRSP* e, DcmDataset* o)
{
    ConditionCode c = encodeAffectedRSP(DIMSE_CmdNActionRSP, e, o);
    if (c == DIMSE_Normal && has(e->optionalFields, DIMSE_OptActionTypeID))
        c = addUS(o, DCM_ActionTypeID, e->ActionTypeID);
    return c;
}

ConditionCode encodeNCreateRQ(NCreateRQ* e, DcmDataset* o)
{
    ConditionCode c = addRequestHeader(o, DIMSE_CmdNCreateRQ, e->MessageID, low16(e->DataSetType));
    if (c == DIMSE_Normal)
        c = addString(o, DCM_AffectedSOPClassUID, field(e->AffectedSOPClassUID));
    // The instance UID is optional in this request, because in DICOM the side that performs an
    // N-CREATE may assign the UID itself.
    if (c == DIMSE_Normal && has(e->optionalFields, DIMSE_OptAffectedSOPInstanceUID))
        c = addString(o, DCM_AffectedSOPInstanceUID, field(e->AffectedSOPInstanceUID));
    return c;
}

// ---- decoders, the mirror images of the encoders

template <typename Part>
ConditionCode takeRequestHeader(DcmDataset* o, Part* e)
{
    // The command is read into a local and dropped, since decodeMessage has already chosen the
    // handler by it. The record is written only after the whole header was read, so a failure
    // leaves it unchanged.
    Uint16 command = 0, id = 0, type = 0;
    const ConditionCode c = readRequestHeader(o, &command, &id, &type);
    if (c != DIMSE_Normal)
        return c;
    e->MessageID = id;
    e->DataSetType = receivedDataSetType(type);
    return DIMSE_Normal;
}

template <typename Part>
ConditionCode takeResponseHeader(DcmDataset* o, Part* e)
{
    // The counterpart of takeRequestHeader for responses, with the status added. Here too the
    // record is not touched until all four values are there.
    Uint16 command = 0, id = 0, type = 0, status = 0;
    const ConditionCode c = readResponseHeader(o, &command, &id, &type, &status);
    if (c != DIMSE_Normal)
        return c;
    e->MessageIDBeingRespondedTo = id;
    e->DataSetType = receivedDataSetType(type);
    e->Status = status;
    return DIMSE_Normal;
}

// The element has 16 bits and the record field 32, so the value goes through a local of the right
// width. *priority keeps its old value when the element cannot be taken.
ConditionCode takePriority(DcmDataset* o, Uint32* priority)
{
    Uint16 value = 0;
    const ConditionCode c = takeUS(o, DCM_Priority, &value);
    if (c == DIMSE_Normal)
        *priority = value;
    return c;
}

// An optional element sets its bit only when it was taken; one that cannot
// be taken stays in the command set as status detail.
void takeOptionalText(DcmDataset* o, const DcmTagId& tag, char* text, int maxLength, Uint32* fields, Uint32 bit)
{
    // The failure is not passed on, so a malformed optional element does not fail the message. A
    // clear bit means that the text must not be relied on. Bits are added to *fields, which
    // therefore has to start at 0.
    if (takeOptionalString(o, tag, text, maxLength) == DIMSE_Normal)
        *fields |= bit;
}

// Does for numbers what takeOptionalText does for texts: with the bit clear, a value of 0 means
// absent and not a received zero.
void takeOptionalNumber(DcmDataset* o, const DcmTagId& tag, Uint16* value, Uint32* fields, Uint32 bit)
{
    if (takeOptionalUS(o, tag, value) == DIMSE_Normal)
        *fields |= bit;
}

// Mandatory elements are taken first. If one of them fails, the function returns before the
// optional ones are tried, and the record is then only partly filled.
ConditionCode decodeCStoreRQ(CStoreRQ* e, DcmDataset* o)
{
    ConditionCode c = takeRequestHeader(o, e);
    if (c == DIMSE_Normal)
        c = takeString(o, DCM_AffectedSOPClassUID, e->AffectedSOPClassUID, DIMSE_UID_LENGTH);
    if (c == DIMSE_Normal)
        c = takeString(o, DCM_AffectedSOPInstanceUID, e->AffectedSOPInstanceUID, DIMSE_UID_LENGTH);
    if (c == DIMSE_Normal)
        c = takePriority(o, &e->Priority);
    if (c != DIMSE_Normal)
        return c;
    // The length constants given with a text are the limits for the record's arrays; the title and
    // the UIDs have different ones.
    takeOptionalText(o, DCM_MoveOriginatorApplicationEntityTitle, e->MoveOriginatorApplicationEntityTitle,
                     DIMSE_AE_LENGTH, &e->optionalFields, DIMSE_OptMoveOriginatorAETitle);
    takeOptionalNumber(o, DCM_MoveOriginatorMessageID, &e->MoveOriginatorMessageID, &e->optionalFields,
                       DIMSE_OptMoveOriginatorMessageID);
    return DIMSE_Normal;
}

// C-FIND-RSP and C-ECHO-RSP, and the start of every other response.
template <typename Part>
ConditionCode decodeSimpleRSP(Part* e, DcmDataset* o)
{
    // The header is mandatory in all responses, so its error is returned. The SOP class that
    // follows cannot fail the message.
    const ConditionCode c = takeResponseHeader(o, e);
    if (c != DIMSE_Normal)
        return c;
    takeOptionalText(o, DCM_AffectedSOPClassUID, e->AffectedSOPClassUID, DIMSE_UID_LENGTH, &e->optionalFields,
                     DIMSE_OptAffectedSOPClassUID);
    return DIMSE_Normal;
}

// C-STORE-RSP, and the start of every N- response.
template <typename Part>
ConditionCode decodeAffectedRSP(Part* e, DcmDataset* o)
{
    // Builds on decodeSimpleRSP just as encodeAffectedRSP builds on encodeSimpleRSP; an element
    // added to one of a pair belongs in the other too.
    const ConditionCode c = decodeSimpleRSP(e, o);
    if (c != DIMSE_Normal)
        return c;
    takeOptionalText(o, DCM_AffectedSOPInstanceUID, e->AffectedSOPInstanceUID, DIMSE_UID_LENGTH,
                     &e->optionalFields, DIMSE_OptAffectedSOPInstanceUID);
    return DIMSE_Normal;
}

template <typename Part>
ConditionCode decodeQueryRQ(Part* e, DcmDataset* o)
{
    // Serves C-GET-RQ and C-FIND-RQ fully and C-MOVE-RQ as its start. A missing priority fails the
    // request, because takePriority returns the error.
    ConditionCode c = takeRequestHeader(o, e);
    if (c == DIMSE_Normal)
        c = takeString(o, DCM_AffectedSOPClassUID, e->AffectedSOPClassUID, DIMSE_UID_LENGTH);
    if (c == DIMSE_Normal)
        c = takePriority(o, &e->Priority);
    return c;
}

template <typename Part>
ConditionCode decodeRetrieveRSP(Part* e, DcmDataset* o)
{
    // Once the common response part is decoded the function succeeds, whatever counters are there.
    // A final response without a remaining count thus leaves that one bit clear and keeps the
    // other three.
    const ConditionCode c = decodeSimpleRSP(e, o);
    if (c != DIMSE_Normal)
        return c;
    takeOptionalNumber(o, DCM_NumberOfRemainingSuboperations, &e->NumberOfRemainingSuboperations,
                       &e->optionalFields, DIMSE_OptRemainingSuboperations);
    takeOptionalNumber(o, DCM_NumberOfCompletedSuboperations, &e->NumberOfCompletedSuboperations,
                       &e->optionalFields, DIMSE_OptCompletedSuboperations);
    takeOptionalNumber(o, DCM_NumberOfFailedSuboperations, &e->NumberOfFailedSuboperations, &e->optionalFields,
                       DIMSE_OptFailedSuboperations);
    takeOptionalNumber(o, DCM_NumberOfWarningSuboperations, &e->NumberOfWarningSuboperations, &e->optionalFields,
                       DIMSE_OptWarningSuboperations);
    return DIMSE_Normal;
}

// The destination is mandatory, so its error is returned instead of being noted in a bit.
ConditionCode decodeCMoveRQ(CMoveRQ* e, DcmDataset* o)
{
    ConditionCode c = decodeQueryRQ(e, o);
    if (c == DIMSE_Normal)
        c = takeString(o, DCM_MoveDestination, e->MoveDestination, DIMSE_AE_LENGTH);
    return c;
}

// Takes no priority, matching encodeCEchoRQ.
ConditionCode decodeCEchoRQ(CEchoRQ* e, DcmDataset* o)
{
    ConditionCode c = takeRequestHeader(o, e);
    if (c == DIMSE_Normal)
        c = takeString(o, DCM_AffectedSOPClassUID, e->AffectedSOPClassUID, DIMSE_UID_LENGTH);
    return c;
}

// Does not use takeRequestHeader, which asks for a message ID. The three elements are collected in
// locals first, so the record changes only when all of them were present.
ConditionCode decodeCCancelRQ(CCancelRQ* e, DcmDataset* o)
{
    Uint16 command = 0, id = 0, type = 0;
    ConditionCode c = takeUS(o, DCM_CommandField, &command);
    if (c == DIMSE_Normal)
        c = takeUS(o, DCM_MessageIDBeingRespondedTo, &id);
    if (c == DIMSE_Normal)
        c = takeUS(o, DCM_DataSetType, &type);
    if (c != DIMSE_Normal)
        return c;
    e->MessageIDBeingRespondedTo = id;
    e->DataSetType = receivedDataSetType(type);
    return DIMSE_Normal;
}

ConditionCode decodeNEventReportRQ(NEventReportRQ* e, DcmDataset* o)
{
    ConditionCode c = takeRequestHeader(o, e);
    if (c == DIMSE_Normal)
        c = takeString(o, DCM_AffectedSOPClassUID, e->AffectedSOPClassUID, DIMSE_UID_LENGTH);
    if (c == DIMSE_Normal)
        c = takeString(o, DCM_AffectedSOPInstanceUID, e->AffectedSOPInstanceUID, DIMSE_UID_LENGTH);
    // Taken straight into the record, since the event type is a 16-bit field and needs no
    // conversion.
    if (c == DIMSE_Normal)
        c = takeUS(o, DCM_EventTypeID, &e->EventTypeID);
    return c;
}

// A peer may leave out the event type in its response; the clear bit then tells the caller.
ConditionCode decodeNEventReportRSP(NEventReportRSP* e, DcmDataset* o)
{
    const ConditionCode c = decodeAffectedRSP(e, o);
    if (c != DIMSE_Normal)
        return c;
    takeOptionalNumber(o, DCM_EventTypeID, &e->EventTypeID, &e->optionalFields, DIMSE_OptEventTypeID);
    return DIMSE_Normal;
}

// Shared by N-SET-RQ and N-DELETE-RQ, and used as the start of N-GET-RQ and N-ACTION-RQ. Both
// requested UIDs are mandatory.
template <typename Part>
ConditionCode decodeRequestedRQ(Part* e, DcmDataset* o)
{
    ConditionCode c = takeRequestHeader(o, e);
    if (c == DIMSE_Normal)
        c = takeString(o, DCM_RequestedSOPClassUID, e->RequestedSOPClassUID, DIMSE_UID_LENGTH);
    if (c == DIMSE_Normal)
        c = takeString(o, DCM_RequestedSOPInstanceUID, e->RequestedSOPInstanceUID, DIMSE_UID_LENGTH);
    return c;
}

// A list that is present is stored in the record, and the receiver of the message releases it with
// DIMSE_freeReceivedAttributeList.
ConditionCode decodeNGetRQ(NGetRQ* e, DcmDataset* o)
{
    const ConditionCode c = decodeRequestedRQ(e, o);
    if (c != DIMSE_Normal)
        return c;
    // Absent: no list and a count of 0, as the record was zeroed.
    takeOptionalAttributeList(o, DCM_AttributeIdentifierList, &e->AttributeIdentifierList, &e->listCount);
    return DIMSE_Normal;
}

ConditionCode decodeNActionRQ(NActionRQ* e, DcmDataset* o)
{
    ConditionCode c = decodeRequestedRQ(e, o);
    // Without an action type the request cannot be carried out, so unlike in the response its
    // absence is an error.
    if (c == DIMSE_Normal)
        c = takeUS(o, DCM_ActionTypeID, &e->ActionTypeID);
    return c;
}

// Succeeds once the common response part is decoded; the action type merely sets its bit when
// present.
ConditionCode decodeNActionRSP(NActionRSP* e, DcmDataset* o)
{
    const ConditionCode c = decodeAffectedRSP(e, o);
    if (c != DIMSE_Normal)
        return c;
    takeOptionalNumber(o, DCM_ActionTypeID, &e->ActionTypeID, &e->optionalFields, DIMSE_OptActionTypeID);
    return DIMSE_Normal;
}

ConditionCode decodeNCreateRQ(NCreateRQ* e, DcmDataset* o)
{
    ConditionCode c = takeRequestHeader(o, e);
    if (c == DIMSE_Normal)
        c = takeString(o, DCM_AffectedSOPClassUID, e->AffectedSOPClassUID, DIMSE_UID_LENGTH);
    // The instance UID comes after this check because it is optional: its absence leaves a clear
    // bit and the request still decodes.
    if (c != DIMSE_Normal)
        return c;
    takeOptionalText(o, DCM_AffectedSOPInstanceUID, e->AffectedSOPInstanceUID, DIMSE_UID_LENGTH, &e->optionalFields,
                     DIMSE_OptAffectedSOPInstanceUID);
    return DIMSE_Normal;
}

// Picks the encoder and the part of the record by the same command, so the two names on a line
// have to agree. A new command needs a line here and in decodeMessage, DIMSE_isKnownCommand and
// DIMSE_announcesDataSet.
ConditionCode encodeMessage(DIMSE_MessageRecord* msg, DcmDataset* o)
{
    switch (msg->CommandField) {
    case DIMSE_CmdCStoreRQ: return encodeCStoreRQ(&msg->msg.CStoreRQ, o);
    case DIMSE_CmdCStoreRSP: return encodeAffectedRSP(DIMSE_CmdCStoreRSP, &msg->msg.CStoreRSP, o);
    case DIMSE_CmdCGetRQ: return encodeQueryRQ(DIMSE_CmdCGetRQ, &msg->msg.CGetRQ, o);
    case DIMSE_CmdCGetRSP: return encodeRetrieveRSP(DIMSE_CmdCGetRSP, &msg->msg.CGetRSP, o);
    case DIMSE_CmdCFindRQ: return encodeQueryRQ(DIMSE_CmdCFindRQ, &msg->msg.CFindRQ, o);
    case DIMSE_CmdCFindRSP: return encodeSimpleRSP(DIMSE_CmdCFindRSP, &msg->msg.CFindRSP, o);
    case DIMSE_CmdCMoveRQ: return encodeCMoveRQ(&msg->msg.CMoveRQ, o);
    case DIMSE_CmdCMoveRSP: return encodeRetrieveRSP(DIMSE_CmdCMoveRSP, &msg->msg.CMoveRSP, o);
    case DIMSE_CmdCEchoRQ: return encodeCEchoRQ(&msg->msg.CEchoRQ, o);
    case DIMSE_CmdCEchoRSP: return encodeSimpleRSP(DIMSE_CmdCEchoRSP, &msg->msg.CEchoRSP, o);
    case DIMSE_CmdNEventReportRQ: return encodeNEventReportRQ(&msg->msg.NEventReportRQ, o);
    case DIMSE_CmdNEventReportRSP: return encodeNEventReportRSP(&msg->msg.NEventReportRSP, o);
    case DIMSE_CmdNGetRQ: return encodeNGetRQ(&msg->msg.NGetRQ, o);
    case DIMSE_CmdNGetRSP: return encodeAffectedRSP(DIMSE_CmdNGetRSP, &msg->msg.NGetRSP, o);
    case DIMSE_CmdNSetRQ: return encodeRequestedRQ(DIMSE_CmdNSetRQ, &msg->msg.NSetRQ, o);
    case DIMSE_CmdNSetRSP: return encodeAffectedRSP(DIMSE_CmdNSetRSP, &msg->msg.NSetRSP, o);
    case DIMSE_CmdNActionRQ: return encodeNActionRQ(&msg->msg.NActionRQ, o);
    case DIMSE_CmdNActionRSP: return encodeNActionRSP(&msg->msg.NActionRSP, o);
    case DIMSE_CmdNCreateRQ: return encodeNCreateRQ(&msg->msg.NCreateRQ, o);
    case DIMSE_CmdNCreateRSP: return encodeAffectedRSP(DIMSE_CmdNCreateRSP, &msg->msg.NCreateRSP, o);
    case DIMSE_CmdNDeleteRQ: return encodeRequestedRQ(DIMSE_CmdNDeleteRQ, &msg->msg.NDeleteRQ, o);
    case DIMSE_CmdNDeleteRSP: return encodeAffectedRSP(DIMSE_CmdNDeleteRSP, &msg->msg.NDeleteRSP, o);
    case DIMSE_CmdCCancelRQ: return encodeCCancelRQ(&msg->msg.CCancelRQ, o);
    }
    // Reached when CommandField matches no case. The switch has no default label, so a compiler
    // that checks enumerations can report a command that was left out.
    return PushCondition(DIMSE_BadCommandType, "DIMSE_buildCmdObject: Invalid Command Message: 0x%x",
                         static_cast<unsigned>(msg->CommandField));
}

// Mirrors encodeMessage case by case. CommandField has to be set and the rest of the record zeroed
// beforehand, as DIMSE_parseCmdObject does.
ConditionCode decodeMessage(DIMSE_MessageRecord* msg, DcmDataset* o)
{
    switch (msg->CommandField) {
    case DIMSE_CmdCStoreRQ: return decodeCStoreRQ(&msg->msg.CStoreRQ, o);
    case DIMSE_CmdCStoreRSP: return decodeAffectedRSP(&msg->msg.CStoreRSP, o);
    case DIMSE_CmdCGetRQ: return decodeQueryRQ(&msg->msg.CGetRQ, o);
    case DIMSE_CmdCGetRSP: return decodeRetrieveRSP(&msg->msg.CGetRSP, o);
    case DIMSE_CmdCFindRQ: return decodeQueryRQ(&msg->msg.CFindRQ, o);
    case DIMSE_CmdCFindRSP: return decodeSimpleRSP(&msg->msg.CFindRSP, o);
    case DIMSE_CmdCMoveRQ: return decodeCMoveRQ(&msg->msg.CMoveRQ, o);
    case DIMSE_CmdCMoveRSP: return decodeRetrieveRSP(&msg->msg.CMoveRSP, o);
    case DIMSE_CmdCEchoRQ: return decodeCEchoRQ(&msg->msg.CEchoRQ, o);
    case DIMSE_CmdCEchoRSP: return decodeSimpleRSP(&msg->msg.CEchoRSP, o);
    case DIMSE_CmdNEventReportRQ: return decodeNEventReportRQ(&msg->msg.NEventReportRQ, o);
    case DIMSE_CmdNEventReportRSP: return decodeNEventReportRSP(&msg->msg.NEventReportRSP, o);
    case DIMSE_CmdNGetRQ: return decodeNGetRQ(&msg->msg.NGetRQ, o);
    case DIMSE_CmdNGetRSP: return decodeAffectedRSP(&msg->msg.NGetRSP, o);
    case DIMSE_CmdNSetRQ: return decodeRequestedRQ(&msg->msg.NSetRQ, o);
    case DIMSE_CmdNSetRSP: return decodeAffectedRSP(&msg->msg.NSetRSP, o);
    case DIMSE_CmdNActionRQ: return decodeNActionRQ(&msg->msg.NActionRQ, o);
    case DIMSE_CmdNActionRSP: return decodeNActionRSP(&msg->msg.NActionRSP, o);
    case DIMSE_CmdNCreateRQ: return decodeNCreateRQ(&msg->msg.NCreateRQ, o);
    case DIMSE_CmdNCreateRSP: return decodeAffectedRSP(&msg->msg.NCreateRSP, o);
    case DIMSE_CmdNDeleteRQ: return decodeRequestedRQ(&msg->msg.NDeleteRQ, o);
    case DIMSE_CmdNDeleteRSP: return decodeAffectedRSP(&msg->msg.NDeleteRSP, o);
    case DIMSE_CmdCCancelRQ: return decodeCCancelRQ(&msg->msg.CCancelRQ, o);
    }
    // CommandField was cast from a number sent by the peer and may be no known command at all, so
    // this is an ordinary outcome for bad input.
    return PushCondition(DIMSE_BadCommandType, "DIMSE_parseCmdObject: Invalid Command Message: 0x%x",
                         static_cast<unsigned>(msg->CommandField));
}

} // namespace

// Takes the raw number, so a command can be checked before it is cast to DIMSE_CommandKind. It
// accepts the same commands that encodeMessage and decodeMessage handle.
bool DIMSE_isKnownCommand(Uint32 commandField)
{
    switch (commandField) {
    case DIMSE_CmdCStoreRQ: case DIMSE_CmdCStoreRSP:
    case DIMSE_CmdCGetRQ: case DIMSE_CmdCGetRSP:
    case DIMSE_CmdCFindRQ: case DIMSE_CmdCFindRSP:
    case DIMSE_CmdCMoveRQ: case DIMSE_CmdCMoveRSP:
    case DIMSE_CmdCEchoRQ: case DIMSE_CmdCEchoRSP:
    case DIMSE_CmdNEventReportRQ: case DIMSE_CmdNEventReportRSP:
    case DIMSE_CmdNGetRQ: case DIMSE_CmdNGetRSP:
    case DIMSE_CmdNSetRQ: case DIMSE_CmdNSetRSP:
    case DIMSE_CmdNActionRQ: case DIMSE_CmdNActionRSP:
    case DIMSE_CmdNCreateRQ: case DIMSE_CmdNCreateRSP:
    case DIMSE_CmdNDeleteRQ: case DIMSE_CmdNDeleteRSP:
    case DIMSE_CmdCCancelRQ:
        return true;
    default:
        return false;
    }
}

// The caller may pass an object to be added to or a null *cmdObject to get a new one; either way
// the caller owns the result on success.
ConditionCode DIMSE_buildCmdObject(DIMSE_MessageRecord* msg, DcmDataset** cmdObject)
{
    if (msg == nullptr || cmdObject == nullptr)
        return PushCondition(DIMSE_NullKey, DIMSE_NullKey_Text);
    // The allocation returns null instead of throwing, so running out of memory is reported as a
    // condition like other failures.
    if (*cmdObject == nullptr) {
        *cmdObject = new (std::nothrow) DcmDataset;
        if (*cmdObject == nullptr)
            return PushCondition(DIMSE_MallocFailed, DIMSE_MallocFailed_Text);
    }
    const ConditionCode cond = encodeMessage(msg, *cmdObject);
    // A half-written command set is of no use and is deleted, even when the caller supplied it. It
    // must therefore have been made with new, and the caller must not go on using another pointer
    // to it.
    if (cond != DIMSE_Normal) {
        delete *cmdObject;
        *cmdObject = nullptr;
    }
    return cond;
}

// Empties cmdObject as it goes: the elements that were recognised move into msg, and what cannot
// be taken stays behind for the caller. The caller keeps ownership of cmdObject.
ConditionCode DIMSE_parseCmdObject(DIMSE_MessageRecord* msg, DcmDataset* cmdObject)
{
    if (msg == nullptr || cmdObject == nullptr)
        return PushCondition(DIMSE_NullKey, DIMSE_NullKey_Text);
    // Done before decoding, because none of the decoders takes the group length and it would
    // otherwise be left among the status detail.
    dropCommandGroupLength(cmdObject);
    Uint16 command = 0;
    // The command is only read at this point; decodeCCancelRQ takes the element again later and
    // would fail if it were gone. Up to here msg has not been changed.
    if (readUS(cmdObject, DCM_CommandField, &command) != DIMSE_Normal)
        return PushCondition(DIMSE_ParseFailed, "DIMSE_parseCmdObject: Missing CommandField");
    // The decoders set bits with "or" and leave absent fields alone, so both rely on starting from
    // zero. An attribute list left from an earlier parse has to be freed before msg is used again,
    // since this clears its pointer.
    std::memset(msg, 0, sizeof *msg);
    msg->CommandField = static_cast<DIMSE_CommandKind>(command);
    return decodeMessage(msg, cmdObject);
}

// Tells the receiver whether a data set follows the command. Each part has its own DataSetType, so
// the switch has to find the right one by the command.
bool DIMSE_announcesDataSet(const DIMSE_MessageRecord* msg)
{
    if (msg == nullptr)
        return false;
    // The starting value also serves a command without a case, which is thus reported as having no
    // data set.
    DIMSE_DataSetType type = DIMSE_DataSetNotPresent;
    const auto& m = msg->msg;
    switch (msg->CommandField) {
    case DIMSE_CmdCStoreRQ: type = m.CStoreRQ.DataSetType; break;
    case DIMSE_CmdCStoreRSP: type = m.CStoreRSP.DataSetType; break;
    case DIMSE_CmdCGetRQ: type = m.CGetRQ.DataSetType; break;
    case DIMSE_CmdCGetRSP: type = m.CGetRSP.DataSetType; break;
    case DIMSE_CmdCFindRQ: type = m.CFindRQ.DataSetType; break;
    case DIMSE_CmdCFindRSP: type = m.CFindRSP.DataSetType; break;
    case DIMSE_CmdCMoveRQ: type = m.CMoveRQ.DataSetType; break;
    case DIMSE_CmdCMoveRSP: type = m.CMoveRSP.DataSetType; break;
    case DIMSE_CmdCEchoRQ: type = m.CEchoRQ.DataSetType; break;
    case DIMSE_CmdCEchoRSP: type = m.CEchoRSP.DataSetType; break;
    case DIMSE_CmdNEventReportRQ: type = m.NEventReportRQ.DataSetType; break;
    case DIMSE_CmdNEventReportRSP: type = m.NEventReportRSP.DataSetType; break;
    case DIMSE_CmdNGetRQ: type = m.NGetRQ.DataSetType; break;
    case DIMSE_CmdNGetRSP: type = m.NGetRSP.DataSetType; break;
    case DIMSE_CmdNSetRQ: type = m.NSetRQ.DataSetType; break;
    case DIMSE_CmdNSetRSP: type = m.NSetRSP.DataSetType; break;
    case DIMSE_CmdNActionRQ: type = m.NActionRQ.DataSetType; break;
    case DIMSE_CmdNActionRSP: type = m.NActionRSP.DataSetType; break;
    case DIMSE_CmdNCreateRQ: type = m.NCreateRQ.DataSetType; break;
    case DIMSE_CmdNCreateRSP: type = m.NCreateRSP.DataSetType; break;
    case DIMSE_CmdNDeleteRQ: type = m.NDeleteRQ.DataSetType; break;
    case DIMSE_CmdNDeleteRSP: type = m.NDeleteRSP.DataSetType; break;
    case DIMSE_CmdCCancelRQ: type = m.CCancelRQ.DataSetType; break;
    }
    // Compared with "not present" because DICOM lets any other number announce a data set.
    return type != DIMSE_DataSetNotPresent;
}

// Treats a null object and an empty one alike, so callers need no null test of their own.
bool objectHasElements(DcmDataset* object)
{
    return object != nullptr && object->getElementCount() > 0;
}

// Does nothing for other commands, so it can be called after any parse without looking at the
// command first.
void DIMSE_freeReceivedAttributeList(DIMSE_MessageRecord* msg)
{
    if (msg == nullptr || msg->CommandField != DIMSE_CmdNGetRQ)
        return;
    std::free(msg->msg.NGetRQ.AttributeIdentifierList);
    // With the pointer and count cleared, a second call frees null, which has no effect, and the
    // record reads as having no list.
    msg->msg.NGetRQ.AttributeIdentifierList = nullptr;
    msg->msg.NGetRQ.listCount = 0;
}
