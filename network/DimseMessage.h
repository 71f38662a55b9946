#ifndef NETWORK_DIMSEMESSAGE_H
#define NETWORK_DIMSEMESSAGE_H

#include "datamodel/DcmCodingModes.h"
#include "datamodel/DcmTransferSyntax.h"
#include "foundation/FndTypes.h"
#include "network/AscAssociation.h"
#include "network/DimseCommand.h"
#include "network/DimseCondition.h"

class DcmDataset;

// Message exchange over an established association: a command set (always
// implicit VR little endian) and, when its DataSetType says so, a data set
// in the transfer syntax of the presentation context, both carried as PDVs
// of at most the association's pdvSendLength bytes.  The receiver feeds PDV
// after PDV into the data model's incremental parser; nothing is encoded or
// decoded as a whole in memory.
//
// A requestor: DIMSE_sendMessageObject, then DIMSE_receiveCommand and, when
// the response announces one, DIMSE_receiveDataSetInMemory.  Message IDs
// are the caller's (the association's nextMessageID).

enum DIMSE_WaitMode : int
{
    // Waits for each PDU as long as it takes.
    DIMSE_WaitBlocking = 0,
    // Waits at most the time-out (seconds) for the first PDV of a message;
    // DIMSE_NoDataAvailable when none came.  Once a message has begun, the
    // rest of it is awaited with the network's time-out.
    DIMSE_WaitNonBlocking = 1
};

// Called after every data PDV sent or received with the bytes so far.
typedef void (*DIMSE_ProgressFn)(void* callbackContext, unsigned long bytesTransferred);

// How group lengths are written in data sets that are sent (command sets
// always get new ones); initially GL_Recalc.
extern DcmGroupLengthMode DIMSE_dataSetGroupLengthMode;
// How sequences and items are written, in command sets and data sets;
// initially LEN_Explicit.
extern DcmLengthEncoding DIMSE_dataSetLengthMode;

// The largest command set accepted from a peer; a command set carries a
// few hundred bytes.
const Uint32 DIMSE_MAX_COMMAND_SET_LENGTH = 65536;
// The largest data set that DIMSE_receiveDataSetInMemory accepts from a
// peer: query identifiers, printer attributes and event information are a
// few kilobytes at most.
const Uint32 DIMSE_MAX_DATASET_IN_MEMORY_LENGTH = 4u * 1024u * 1024u;

// The DIMSE debug switch (0 at start): when set, what is sent and received
// is printed on the standard output stream.
void DIMSE_setDebugLevel(int level);
bool dimseDebug();

// Sends msg's command set and, when msg announces one, the data set given
// as object or read from the named DICOM file.  Everything but assoc and
// msg may be null; the objects stay the caller's.  The elements of
// statusDetail are moved into the command set, leaving it empty.
ConditionCode DIMSE_sendMessage(ASC_AssociationHandle* assoc, Uint8 presentationContextID, DIMSE_MessageRecord* msg,
                                DcmDataset* statusDetail, DcmDataset* dataObject, const char* dataFileName,
                                DIMSE_ProgressFn callback, void* callbackContext);
ConditionCode DIMSE_sendMessageObject(ASC_AssociationHandle* assoc, Uint8 presentationContextID,
                                      DIMSE_MessageRecord* msg, DcmDataset* statusDetail, DcmDataset* dataObject,
                                      DIMSE_ProgressFn callback, void* callbackContext);

// Waits for and decodes the next command.  statusDetail may be null; else
// it is set to null first and receives a new data set (the caller deletes
// it) only when the command set held elements beyond the command's own.
// A received N-GET-RQ's attribute list is the caller's to free
// (DIMSE_freeReceivedAttributeList).
ConditionCode DIMSE_receiveCommand(ASC_AssociationHandle* assoc, DIMSE_WaitMode blockMode, int timeout,
                                   Uint8* presentationContextID, DIMSE_MessageRecord* msg,
                                   DcmDataset** statusDetail);
// Reads the data set that follows a command: into *dataObject, or into a
// new data set for the caller when *dataObject is null.  On failure both
// outputs stay as they were.
ConditionCode DIMSE_receiveDataSetInMemory(ASC_AssociationHandle* assoc, DIMSE_WaitMode blockMode, int timeout,
                                           Uint8* presentationContextID, DcmDataset** dataObject,
                                           DIMSE_ProgressFn callback, void* callbackContext);

// Writes one command set (isDataSet false) or data set as PDVs.
ConditionCode sendDcmDataset(ASC_AssociationHandle* assoc, DcmDataset* object, Uint8 presentationContextID,
                             DcmTransferSyntaxId transferSyntax, bool isDataSet, DIMSE_ProgressFn callback,
                             void* callbackContext);
// The next PDV, reading a new P-DATA-TF when the current one is used up.
ConditionCode DIMSE_nextPDVWait(ASC_AssociationHandle* assoc, DIMSE_WaitMode blockMode, int timeout,
                                DUL_PdvRecord* pdv);
// Reads and drops data PDVs up to the last fragment; DIMSE_UnexpectedPDVType
// (not pushed) at a command PDV.
ConditionCode DIMSE_drainDataSet(ASC_AssociationHandle* assoc, DIMSE_WaitMode blockMode, int timeout, Uint32* bytes,
                                 Uint32* pdvCount);

ConditionCode DIMSE_validateMessage(ASC_AssociationHandle* assoc, const DIMSE_MessageRecord* msg);
ConditionCode DIMSE_checkContextForCommand(ASC_AssociationHandle* assoc, const DIMSE_MessageRecord* msg,
                                           Uint8 presentationContextID, DcmTransferSyntaxId* transferSyntax);
ConditionCode DIMSE_contextTransferSyntax(ASC_AssociationHandle* assoc, Uint8 presentationContextID,
                                          DcmTransferSyntaxId* transferSyntax);
bool DIMSE_haveDataDictionary();

// "DIMSE Warning: (calling,called): " + the text + a line end, on the error
// stream.
void DIMSE_printWarning(ASC_AssociationHandle* assoc, const char* format, ...) __attribute__((format(printf, 2, 3)));

#endif
