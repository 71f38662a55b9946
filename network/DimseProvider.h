#ifndef NETWORK_DIMSEPROVIDER_H
#define NETWORK_DIMSEPROVIDER_H

#include <cstdio>

#include "foundation/FndTypes.h"
#include "network/AscAssociation.h"
#include "network/DimseCommand.h"
#include "network/DimseMessage.h"

class DcmDataset;

// The provider side of C-ECHO and C-FIND: answering an echo, and running a
// whole C-FIND (its identifiers, the cancel check before each response, one
// call of the caller's callback per response, the responses themselves).

// C-FIND statuses.  Every status whose high byte is 0xFF is pending.
const Uint16 DIMSE_StatusSuccess = 0x0000;
const Uint16 DIMSE_FindStatusPending = 0xFF00;
const Uint16 DIMSE_FindStatusPendingWarningUnsupportedOptionalKeys = 0xFF01;
const Uint16 DIMSE_FindStatusCancelled = 0xFE00;
const Uint16 DIMSE_FindStatusRefusedOutOfResources = 0xA700;
const Uint16 DIMSE_FindStatusRefusedSOPClassNotSupported = 0xA800;
const Uint16 DIMSE_FindStatusFailedIdentifierDoesNotMatchSOPClass = 0xA900;
const Uint16 DIMSE_FindStatusFailedUnableToProcess = 0xC000;  // 0xC000 to 0xCFFF

// Called once per response, responseCount 1 for the first.  It sets
// response->Status and may leave a new data set in *responseIdentifiers
// (for a pending status) and in *statusDetail; the provider sends and
// deletes both.  cancelled is set once a C-CANCEL-RQ for this C-FIND came.
typedef void (*DIMSE_FindCallback)(void* callbackData, bool cancelled, CFindRQ* request,
                                   DcmDataset* requestIdentifiers, int responseCount, CFindRSP* response,
                                   DcmDataset** responseIdentifiers, DcmDataset** statusDetail);

ConditionCode DIMSE_sendCEchoRSP(ASC_AssociationHandle* assoc, Uint8 presentationContextID, CEchoRQ* request,
                                 Uint16 status, DcmDataset* statusDetail);
// responseIdentifiers null: a response without data set.
ConditionCode DIMSE_sendCFindRSP(ASC_AssociationHandle* assoc, Uint8 presentationContextID, CFindRQ* request,
                                 CFindRSP* response, DcmDataset* responseIdentifiers, DcmDataset* statusDetail);
// Runs one C-FIND from the arrival of its identifiers to its final
// response.  A C-CANCEL-RQ with another message ID, or any other command,
// arriving meanwhile ends it with DIMSE_UnexpectedRequest.
ConditionCode DIMSE_findProvider(ASC_AssociationHandle* assoc, Uint8 presentationContextID, CFindRQ* request,
                                 DIMSE_FindCallback callback, void* callbackData, DIMSE_WaitMode blockMode,
                                 int timeout);
// DIMSE_Normal when a C-CANCEL-RQ for messageID is waiting, and
// DIMSE_NoDataAvailable (pushed) when nothing is.
ConditionCode DIMSE_pollCCancelRQ(ASC_AssociationHandle* assoc, Uint8 presentationContextID, Uint16 messageID);

// "Pending", "Success", ...; an unknown status is formatted into one
// process-wide buffer that the next call overwrites.
const char* DIMSE_findStatusText(Uint16 status);
// "=" + the UID's name in one process-wide buffer; null for a UID without
// name.
const char* DIMSE_uidName(const char* uid);
// Four lines: message ID, SOP class, priority, whether a data set follows.
void DIMSE_printFindRequest(FILE* stream, CFindRQ* request);

#endif
