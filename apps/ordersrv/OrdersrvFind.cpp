// The C-FIND side of the worklist server's association: each request is
// answered through the C-FIND provider, whose callback takes the responses
// one by one from the association's worklist database.

#include <chrono>
#include <iostream>
#include <sstream>
#include <thread>

#include "apps/ordersrv/OrdersrvAssociation.h"
#include "apps/ordersrv/OrdersrvOutput.h"
#include "apps/ordersrv/OrdersrvSettings.h"
#include "apps/ordersrv/WorklistDatabase.h"
#include "apps/ordersrv/WorklistStatus.h"
#include "datamodel/DcmDataset.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTransferSyntax.h"
#include "network/AscParameters.h"
#include "network/DimseMessage.h"
#include "network/DimseProvider.h"

namespace {

const char* const FindSeparator = "=============================\n";

bool verbose()
{
    return ordersrvSettings.verbose;
}

// A data set or element printed in full, with the peer's control
// characters made visible.
std::string printedInFull(DcmObject* object)
{
    // The object is printed into a string first, because printableLines works on finished text.
    std::ostringstream out;
    object->print(out, true);
    return printableLines(out.str());
}

// A missing data set and an empty one count alike: there is nothing to show.
bool holdsElements(DcmDataset* dataset)
{
    return dataset != nullptr && dataset->getElementCount() > 0;
}

// The status detail that goes with a failure status.
void setStatusDetail(WorklistDatabase* database, Uint16 status, DcmDataset** statusDetail)
{
    // Detail left from an earlier response is freed, so it cannot go out again with this status.
    // The pointer must therefore be null or come from new.
    delete *statusDetail;
    *statusDetail = nullptr;
    // A status of "identifier does not match" or "unable to process" gets both the offending tags
    // and the error comment, "out of resources" only the comment, and any other status no detail
    // at all.
    if (status == WLM_StatusIdentifierDoesNotMatch || status == WLM_StatusUnableToProcess)
        addStatusDetail(statusDetail, database->invalidValueTags());
    if (status == WLM_StatusIdentifierDoesNotMatch || status == WLM_StatusUnableToProcess ||
        status == WLM_StatusOutOfResources)
        addStatusDetail(statusDetail, database->errorCommentElement());
}

// The transfer syntax in which the responses on the context go out;
// TS_Unknown when the context is not known as accepted.
DcmTransferSyntaxId responseSyntaxOf(ASC_AssociationHandle* association, Uint8 presentationContextID)
{
    // Transfer syntaxes are agreed for each context separately, so the one to use is looked up by
    // the context the request arrived on.
    ASC_PresentationContextInfo info;
    if (association == nullptr || association->associationParams == nullptr ||
        ASC_findAcceptedPresentationContext(association->associationParams, presentationContextID, &info) !=
            ASC_Normal)
        return TS_Unknown;
    return DcmTransferSyntax(info.acceptedTransferSyntax).getId();
}

} // namespace

const char* findStatusText(Uint16 status)
{
    return DIMSE_findStatusText(status);
}

void sleepSeconds(unsigned long seconds)
{
    // In pieces, so that no duration overflows however many seconds.
    const unsigned long piece = 3600;
    // For 8000 seconds the pieces are 3600, 3600 and 800; for 0 the loop does not run.
    while (seconds > 0) {
        const unsigned long now = seconds < piece ? seconds : piece;
        std::this_thread::sleep_for(std::chrono::seconds(now));
        seconds -= now;
    }
}

ConditionCode serveFindRQ(ASC_AssociationHandle* association, CFindRQ* request, Uint8 presentationContextID,
                          WorklistDatabase* database)
{
    // The context lives on this stack frame, which is enough because the provider makes its
    // callbacks before it returns.
    FindCallbackContext context = {database, WLM_StatusPending};
    // Set before the provider runs, because findSCP starts drawing responses from the database
    // during that call.
    database->setResponseTransferSyntax(responseSyntaxOf(association, presentationContextID));
    if (verbose()) {
        const std::string printed =
            captureCStream([request](std::FILE* stream) { DIMSE_printFindRequest(stream, request); });
        std::cout << "Received Find SCP: " << printableLines(printed) << std::flush;
    }
    // The identifiers that follow the request are awaited no longer than
    // the network time-out.
    const ConditionCode cond = DIMSE_findProvider(association, presentationContextID, request, findSCP, &context,
                                                  DIMSE_WaitNonBlocking, ORDERSRV_NETWORK_TIMEOUT);
    // The failure is reported and returned, which ends the command loop, but a configured pause
    // still takes place first.
    if (!conditionSucceeded(cond)) {
        reportError("Find SCP Failed:");
        PrintConditions();
    }
    // The pause blocks the whole command loop: the peer's next message is not read until it is
    // over.
    if (ordersrvSettings.sleepAfterFind > 0) {
        if (verbose())
            std::cout << "SLEEPING (after find): " << ordersrvSettings.sleepAfterFind << " secs\n" << std::flush;
        sleepSeconds(ordersrvSettings.sleepAfterFind);
    }
    return cond;
}

// The first call starts the search and also fetches the first response; each later call fetches
// one more. With two matches, calls 1 and 2 return pending with identifiers, and call 3 returns
// the final status without any. Progress is kept in the database, not in the context, whose status
// stays pending throughout.
void findSCP(void* callbackData, bool cancelled, CFindRQ* request, DcmDataset* requestIdentifiers,
             int responseCount, CFindRSP* response, DcmDataset** responseIdentifiers, DcmDataset** statusDetail)
{
    (void)request;
    FindCallbackContext* context = static_cast<FindCallbackContext*>(callbackData);
    WorklistDatabase* database = context->database;
    database->setVerbose(ordersrvSettings.verbose);
    Uint16 status = context->status;

    if (responseCount == 1) {
        if (verbose()) {
            std::cout << "Find SCP Request Identifiers:\n";
            if (requestIdentifiers != nullptr)
                std::cout << printedInFull(requestIdentifiers);
            std::cout << FindSeparator << std::flush;
        }
        // There is no early return after this: a pending status goes on to fetch the first
        // response in the same call, and a failure skips the fetch below.
        status = database->startFindRequest(requestIdentifiers);
        if (status != WLM_StatusSuccess && !isPendingStatus(status) && ordersrvSettings.debugLevel != 0)
            reportError("findSCP: Worklist Database: startFindRequest() Failed (%s):", findStatusText(status));
        if (verbose())
            std::cout << FindSeparator << std::flush;
    }

    if (ordersrvSettings.sleepDuringFind > 0) {
        if (verbose())
            std::cout << "SLEEPING (during find): " << ordersrvSettings.sleepDuringFind << " secs\n" << std::flush;
        sleepSeconds(ordersrvSettings.sleepDuringFind);
    }

    // A cancel matters only while the search is pending, so a failed start keeps its own status.
    // It is looked at after the pause and before the next response is fetched.
    if (cancelled && isPendingStatus(status))
        status = database->terminateFindRequest();

    DcmDataset* identifiers = nullptr;
    if (isPendingStatus(status)) {
        // The data set becomes this function's to hand on or delete. status is updated by the same
        // call and may turn final here.
        identifiers = database->nextFindResponse(&status);
        if (status != WLM_StatusSuccess && !isPendingStatus(status) && ordersrvSettings.debugLevel != 0)
            reportError("findSCP: Worklist Database: nextFindResponse() Failed (%s):", findStatusText(status));
    }

    if (verbose()) {
        std::cout << "Worklist Find SCP Response " << responseCount << " [status: " << findStatusText(status)
                  << "]\n";
        if (holdsElements(identifiers))
            std::cout << "Response Identifiers (" << responseCount << ")\n"
                      << printedInFull(identifiers) << "-------\n";
        std::cout << std::flush;
    }

    // A final response carries no identifiers.
    if (!isPendingStatus(status) && identifiers != nullptr) {
        // Only a data set that holds elements is reported; an empty one is dropped silently.
        if (holdsElements(identifiers))
            reportError("INTERNAL ERROR: non-pending status with a response!");
        delete identifiers;
        identifiers = nullptr;
    }
    *responseIdentifiers = identifiers;
    response->Status = status;
    // Done last, since both the fetch and a cancel can still change the status.
    setStatusDetail(database, status, statusDetail);
}

void addStatusDetail(DcmDataset** statusDetail, DcmElement* element)
{
    // The database may have no element to offer, in which case no empty status detail is created.
    if (element == nullptr)
        return;
    // setStatusDetail can call this twice for one response; the second element joins the data set
    // made by the first call.
    if (*statusDetail == nullptr)
        *statusDetail = new DcmDataset;
    std::cerr << "  Status Detail: " << std::flush;
    DcmElement* copy = nullptr;
    // A copy is inserted because the element still belongs to the database. The value
    // representation decides which class the element is cast to, so a new case needs its matching
    // class.
    switch (element->ident()) {
    case EVR_AT:
        copy = new DcmAttributeTag(*static_cast<DcmAttributeTag*>(element));
        break;
    case EVR_LO:
        copy = new DcmLongString(*static_cast<DcmLongString*>(element));
        break;
    default:
        reportError("addStatusDetail: unsupported status detail type: %s",
                    DcmValueRepresentation(element->ident()).getName());
        return;
    }
    const DcmValueRepresentation vr(copy->ident());
    if (copy->getLength() > vr.getMaxValueLength())
        reportError("addStatusDetail: INTERNAL ERROR: value too large (max %d) for %s: ",
                    static_cast<int>(vr.getMaxValueLength()), vr.getName());
    // Printed before the insertion, because copy is deleted if that fails and can no longer be
    // read afterwards.
    const std::string printed = printedInFull(copy);
    // On success the data set owns the copy; otherwise it is still ours to free.
    if ((*statusDetail)->insert(copy) != DC_Normal)
        delete copy;
    std::cerr << printed << std::flush;
}
