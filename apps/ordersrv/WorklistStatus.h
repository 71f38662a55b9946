#ifndef APPS_ORDERSRV_WORKLISTSTATUS_H
#define APPS_ORDERSRV_WORKLISTSTATUS_H

#include "foundation/FndTypes.h"
#include "network/DimseProvider.h"

// The C-FIND statuses that the worklist database answers, under the names
// of the database's own outcomes.
const Uint16 WLM_StatusSuccess = DIMSE_StatusSuccess;
const Uint16 WLM_StatusPending = DIMSE_FindStatusPending;
// Pending, with optional keys in the query that the database does not match.
const Uint16 WLM_StatusPendingWarning = DIMSE_FindStatusPendingWarningUnsupportedOptionalKeys;
const Uint16 WLM_StatusCancel = DIMSE_FindStatusCancelled;
// No worklist directory for the called AE title.
const Uint16 WLM_StatusOutOfResources = DIMSE_FindStatusRefusedOutOfResources;
// The query keys do not fit the information model.
const Uint16 WLM_StatusIdentifierDoesNotMatch = DIMSE_FindStatusFailedIdentifierDoesNotMatchSOPClass;
// A worklist file could not be used.
const Uint16 WLM_StatusUnableToProcess = DIMSE_FindStatusFailedUnableToProcess;

inline bool isPendingStatus(Uint16 status)
{
    return status == WLM_StatusPending || status == WLM_StatusPendingWarning;
}

#endif
