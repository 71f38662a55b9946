#ifndef NETWORK_DIMSECOMMAND_H
#define NETWORK_DIMSECOMMAND_H

#include "foundation/FndTypes.h"
#include "network/DimseCondition.h"

class DcmDataset;

// One DIMSE command as the programs see it: the command field and one part
// per command sharing one storage; only the part that the command field
// names is meaningful.  DIMSE_buildCmdObject turns a record into the
// command set (a data set of group 0000 elements) that message exchange
// sends; DIMSE_parseCmdObject turns a received command set back into a
// record.

enum DIMSE_CommandKind : Uint32
{
    DIMSE_CmdCStoreRQ = 0x0001,
    DIMSE_CmdCStoreRSP = 0x8001,
    DIMSE_CmdCGetRQ = 0x0010,
    DIMSE_CmdCGetRSP = 0x8010,
    DIMSE_CmdCFindRQ = 0x0020,
    DIMSE_CmdCFindRSP = 0x8020,
    DIMSE_CmdCMoveRQ = 0x0021,
    DIMSE_CmdCMoveRSP = 0x8021,
    DIMSE_CmdCEchoRQ = 0x0030,
    DIMSE_CmdCEchoRSP = 0x8030,
    DIMSE_CmdNEventReportRQ = 0x0100,
    DIMSE_CmdNEventReportRSP = 0x8100,
    DIMSE_CmdNGetRQ = 0x0110,
    DIMSE_CmdNGetRSP = 0x8110,
    DIMSE_CmdNSetRQ = 0x0120,
    DIMSE_CmdNSetRSP = 0x8120,
    DIMSE_CmdNActionRQ = 0x0130,
    DIMSE_CmdNActionRSP = 0x8130,
    DIMSE_CmdNCreateRQ = 0x0140,
    DIMSE_CmdNCreateRSP = 0x8140,
    DIMSE_CmdNDeleteRQ = 0x0150,
    DIMSE_CmdNDeleteRSP = 0x8150,
    DIMSE_CmdCCancelRQ = 0x0FFF
};

// True for the 23 command field values above.
bool DIMSE_isKnownCommand(Uint32 commandField);

// The DataSetType of a part.  On receipt 0x0101 means "no data set" and any
// other value "a data set follows".
enum DIMSE_DataSetType : Uint32
{
    DIMSE_DataSetPresent = 0x0001,
    DIMSE_DataSetNotPresent = 0x0101
};

// Room of the text fields: 64 characters and the terminator for UIDs, 16
// for AE titles.
const int DIMSE_UID_LENGTH = 64;
const int DIMSE_AE_LENGTH = 16;

// Bits of optionalFields: which optional element is present.  The meaning
// of a bit depends on the part.
const Uint32 DIMSE_OptAffectedSOPClassUID = 0x01;     // every response part
const Uint32 DIMSE_OptAffectedSOPInstanceUID = 0x02;  // C-STORE-RSP, N-CREATE-RQ, N responses
const Uint32 DIMSE_OptEventTypeID = 0x04;             // N-EVENT-REPORT-RSP
const Uint32 DIMSE_OptActionTypeID = 0x04;            // N-ACTION-RSP
const Uint32 DIMSE_OptMoveOriginatorAETitle = 0x01;   // C-STORE-RQ
const Uint32 DIMSE_OptMoveOriginatorMessageID = 0x02; // C-STORE-RQ
const Uint32 DIMSE_OptRemainingSuboperations = 0x02;  // C-GET-RSP, C-MOVE-RSP
const Uint32 DIMSE_OptCompletedSuboperations = 0x04;
const Uint32 DIMSE_OptFailedSuboperations = 0x08;
const Uint32 DIMSE_OptWarningSuboperations = 0x10;

struct CEchoRQ
{
    Uint16 MessageID;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
};

struct CEchoRSP
{
    Uint16 MessageIDBeingRespondedTo;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
    Uint16 Status;
    Uint32 optionalFields;
};

struct CStoreRQ
{
    Uint16 MessageID;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    Uint32 Priority;
    DIMSE_DataSetType DataSetType;
    char AffectedSOPInstanceUID[DIMSE_UID_LENGTH + 1];
    char MoveOriginatorApplicationEntityTitle[DIMSE_AE_LENGTH + 1];
    Uint16 MoveOriginatorMessageID;
    Uint32 optionalFields;
};

struct CStoreRSP
{
    Uint16 MessageIDBeingRespondedTo;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
    Uint16 Status;
    char AffectedSOPInstanceUID[DIMSE_UID_LENGTH + 1];
    Uint32 optionalFields;
};

// Priority holds the 16-bit value of (0000,0700) as it is (0 medium, 1
// high, 2 low).
struct CFindRQ
{
    Uint16 MessageID;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    Uint32 Priority;
    DIMSE_DataSetType DataSetType;
};

struct CGetRQ
{
    Uint16 MessageID;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    Uint32 Priority;
    DIMSE_DataSetType DataSetType;
};

struct CFindRSP
{
    Uint16 MessageIDBeingRespondedTo;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
    Uint16 Status;
    Uint32 optionalFields;
};

struct CGetRSP
{
    Uint16 MessageIDBeingRespondedTo;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
    Uint16 Status;
    Uint16 NumberOfRemainingSuboperations;
    Uint16 NumberOfCompletedSuboperations;
    Uint16 NumberOfFailedSuboperations;
    Uint16 NumberOfWarningSuboperations;
    Uint32 optionalFields;
};

struct CMoveRSP
{
    Uint16 MessageIDBeingRespondedTo;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
    Uint16 Status;
    Uint16 NumberOfRemainingSuboperations;
    Uint16 NumberOfCompletedSuboperations;
    Uint16 NumberOfFailedSuboperations;
    Uint16 NumberOfWarningSuboperations;
    Uint32 optionalFields;
};

struct CMoveRQ
{
    Uint16 MessageID;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    Uint32 Priority;
    DIMSE_DataSetType DataSetType;
    char MoveDestination[DIMSE_AE_LENGTH + 1];
};

struct CCancelRQ
{
    Uint16 MessageIDBeingRespondedTo;
    DIMSE_DataSetType DataSetType;
};

struct NEventReportRQ
{
    Uint16 MessageID;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    char AffectedSOPInstanceUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
    Uint16 EventTypeID;
};

struct NEventReportRSP
{
    Uint16 MessageIDBeingRespondedTo;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    Uint16 Status;
    char AffectedSOPInstanceUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
    Uint16 EventTypeID;
    Uint32 optionalFields;
};

// listCount counts 16-bit values, two per attribute tag (group, element).
// When sending, the list is the caller's; a received list is a malloc'd
// block that the receiver frees (DIMSE_freeReceivedAttributeList).
struct NGetRQ
{
    Uint16 MessageID;
    char RequestedSOPClassUID[DIMSE_UID_LENGTH + 1];
    char RequestedSOPInstanceUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
    int listCount;
    Uint16* AttributeIdentifierList;
};

struct NSetRQ
{
    Uint16 MessageID;
    char RequestedSOPClassUID[DIMSE_UID_LENGTH + 1];
    char RequestedSOPInstanceUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
};

struct NDeleteRQ
{
    Uint16 MessageID;
    char RequestedSOPClassUID[DIMSE_UID_LENGTH + 1];
    char RequestedSOPInstanceUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
};

struct NActionRQ
{
    Uint16 MessageID;
    char RequestedSOPClassUID[DIMSE_UID_LENGTH + 1];
    char RequestedSOPInstanceUID[DIMSE_UID_LENGTH + 1];
    Uint16 ActionTypeID;
    DIMSE_DataSetType DataSetType;
};

struct NActionRSP
{
    Uint16 MessageIDBeingRespondedTo;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    Uint16 Status;
    char AffectedSOPInstanceUID[DIMSE_UID_LENGTH + 1];
    Uint16 ActionTypeID;
    DIMSE_DataSetType DataSetType;
    Uint32 optionalFields;
};

struct NCreateRQ
{
    Uint16 MessageID;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    char AffectedSOPInstanceUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
    Uint32 optionalFields;
};

// The responses of N-GET, N-SET, N-CREATE and N-DELETE.
struct NGetRSP
{
    Uint16 MessageIDBeingRespondedTo;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    Uint16 Status;
    char AffectedSOPInstanceUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
    Uint32 optionalFields;
};

struct NSetRSP
{
    Uint16 MessageIDBeingRespondedTo;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    Uint16 Status;
    char AffectedSOPInstanceUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
    Uint32 optionalFields;
};

struct NCreateRSP
{
    Uint16 MessageIDBeingRespondedTo;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    Uint16 Status;
    char AffectedSOPInstanceUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
    Uint32 optionalFields;
};

struct NDeleteRSP
{
    Uint16 MessageIDBeingRespondedTo;
    char AffectedSOPClassUID[DIMSE_UID_LENGTH + 1];
    Uint16 Status;
    char AffectedSOPInstanceUID[DIMSE_UID_LENGTH + 1];
    DIMSE_DataSetType DataSetType;
    Uint32 optionalFields;
};

struct DIMSE_MessageRecord
{
    DIMSE_CommandKind CommandField;
    union
    {
        struct CStoreRQ CStoreRQ;
        struct CStoreRSP CStoreRSP;
        struct CGetRQ CGetRQ;
        struct CGetRSP CGetRSP;
        struct CFindRQ CFindRQ;
        struct CFindRSP CFindRSP;
        struct CMoveRQ CMoveRQ;
        struct CMoveRSP CMoveRSP;
        struct CEchoRQ CEchoRQ;
        struct CEchoRSP CEchoRSP;
        struct CCancelRQ CCancelRQ;
        struct NEventReportRQ NEventReportRQ;
        struct NEventReportRSP NEventReportRSP;
        struct NGetRQ NGetRQ;
        struct NGetRSP NGetRSP;
        struct NSetRQ NSetRQ;
        struct NSetRSP NSetRSP;
        struct NActionRQ NActionRQ;
        struct NActionRSP NActionRSP;
        struct NCreateRQ NCreateRQ;
        struct NCreateRSP NCreateRSP;
        struct NDeleteRQ NDeleteRQ;
        struct NDeleteRSP NDeleteRSP;
    } msg;
};

// Adds the elements of msg's command to *cmdObject (a new data set when it
// is null), trimming msg's strings in place.  On failure the command set is
// deleted and *cmdObject is null.
ConditionCode DIMSE_buildCmdObject(DIMSE_MessageRecord* msg, DcmDataset** cmdObject);
// Zeroes and fills msg from the command set, removing every element it
// read; what stays is the status detail.
ConditionCode DIMSE_parseCmdObject(DIMSE_MessageRecord* msg, DcmDataset* cmdObject);
// True when the DataSetType of msg's part is not DIMSE_DataSetNotPresent;
// false for an unknown command field.
bool DIMSE_announcesDataSet(const DIMSE_MessageRecord* msg);
// True when the command set still holds elements.
bool objectHasElements(DcmDataset* object);
// Frees the attribute list of a received N-GET-RQ (nothing for another
// command) and clears it.  Only for records that DIMSE_parseCmdObject
// filled: a list given for sending stays its owner's.
void DIMSE_freeReceivedAttributeList(DIMSE_MessageRecord* msg);

#endif
