#ifndef APPS_ORDERSRV_ORDERSRVASSOCIATION_H
#define APPS_ORDERSRV_ORDERSRVASSOCIATION_H

#include "foundation/FndTypes.h"
#include "network/AscAssociation.h"
#include "network/AscParameters.h"
#include "network/DimseCommand.h"
#include "network/NetCondition.h"

class DcmDataset;
class DcmElement;
class WorklistDatabase;

// One association cycle of the worklist server: wait for a request, receive
// it, refuse it or accept its Verification and Modality Worklist FIND
// contexts and acknowledge it, serve its C-ECHO and C-FIND requests until
// the peer releases or aborts it or an error occurs, and end it.  Every
// setting read here is one of ordersrvSettings.
//
// Whatever one peer sends ends at most its own association: a request that
// cannot be received, accepted or acknowledged is dropped (or aborted) and
// the cycle succeeds, so that the server waits for the next one.  Only a
// failure of the listening network fails the cycle.

// The network's time-out in seconds: the ARTIM timer, the wait for the
// rest of a PDU once it has begun, and the longest pause allowed between
// two messages of an association.
const int ORDERSRV_NETWORK_TIMEOUT = 1000;
// The wait for an association request in one cycle.
const int ORDERSRV_ASSOCIATION_WAIT = 1000;

// Why an association is refused; each gives the A-ASSOCIATE-RJ of
// refusalRejection.
enum RefusalReason : int
{
    TooManyAssociations = 0,
    CannotFork = 1,
    BadAppContext = 2,
    BadAEPeer = 3,
    BadAEService = 4,
    NoReason = 5
};

// The rejection sent for a reason (any other value: as NoReason).
ASC_RejectionInfo refusalRejection(RefusalReason reason);
// "TooManyAssociations", ...; "???" for any other value.
const char* refusalReasonName(RefusalReason reason);

// The callback data of the C-FIND provider.
struct FindCallbackContext
{
    WorklistDatabase* database;
    Uint16 status;  // 0xFF00; every call starts from pending
};

// One cycle; a success condition keeps the main loop going.
ConditionCode receiveNextAssociation(ASC_NetworkHandle* network);
// Rejects, drops and disposes of the association; the result of
// ASC_disposeAssociation.
ConditionCode refuseWithReason(ASC_AssociationHandle** association, RefusalReason reason);
// The first refusal that applies to the received request, in the order
// forced by option, application context, implementation class UID, number
// of associations, called AE title; false when none applies.
bool findRefusal(ASC_AssociationParameters* params, RefusalReason* reason);
// Accepts the contexts of the two supported abstract syntaxes with the
// preferred transfer syntaxes of the settings, declines the others.
ConditionCode acceptWorklistContexts(ASC_AssociationHandle* association);
// The accepted transfer syntaxes for the preference, most preferred first;
// count receives their number.
const char** preferredTransferSyntaxes(int preference, int* count);
bool isDirectory(const char* path);
// The command loop and the end of the association; the result of
// ASC_disposeAssociation.
ConditionCode serveAssociation(ASC_AssociationHandle* association);
// The command loop; the condition that ended it.
ConditionCode dispatchCommands(ASC_AssociationHandle* association);
ConditionCode echoSCP(ASC_AssociationHandle* association, CEchoRQ* request, Uint8 presentationContextID);

// The C-FIND of one request, answered from the database.
ConditionCode serveFindRQ(ASC_AssociationHandle* association, CFindRQ* request, Uint8 presentationContextID,
                          WorklistDatabase* database);
// The provider's callback, once per response.
void findSCP(void* callbackData, bool cancelled, CFindRQ* request, DcmDataset* requestIdentifiers,
             int responseCount, CFindRSP* response, DcmDataset** responseIdentifiers, DcmDataset** statusDetail);
// Adds a copy of element (AT or LO) to the status detail, made when needed.
void addStatusDetail(DcmDataset** statusDetail, DcmElement* element);
const char* findStatusText(Uint16 status);

// Pauses for seconds, however large.
void sleepSeconds(unsigned long seconds);

#endif
