/*
 * Plays the requesting side of a DICOM worklist query against 127.0.0.1. associate() negotiates
 * one presentation context and keeps its ID in findContext, find() sends a C-FIND on it and reads
 * responses up to the final one, and release() ends the association. They share assoc, where null
 * means no association: find() then reports a failure and release() does nothing. Association
 * errors go to problem, a query's errors into its own FindResult.
 */
#include "bench/ordersrv/OrdersrvBenchClient.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "datamodel/DcmDataset.h"
#include "network/AscParameters.h"
#include "network/DimseMessage.h"
#include "network/NetCondition.h"

namespace {

const char* const kWorklistFind = "1.2.840.10008.5.1.4.31";
const char* const kExplicitLittle = "1.2.840.10008.1.2.1";

// The process's one requestor network, opened on first use.
ASC_NetworkHandle* requestorNetwork()
{
    static ASC_NetworkHandle* network = nullptr;
    // A failed attempt leaves the pointer null, so the next call tries again; once open, the
    // network stays for later clients.
    if (network == nullptr && ASC_initializeNetwork(ASC_EntityRequestor, 0, 60, &network) != ASC_Normal)
        network = nullptr;
    return network;
}

std::string hex(ConditionCode code)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(code));
    return text;
}

} // namespace

BenchWorklistClient::~BenchWorklistClient()
{
    release();
}

// An earlier association is released first, so a client can be used again. Success does not clear
// problem, so error() is meaningful only after false.
bool BenchWorklistClient::associate(int port, const std::string& calledTitle)
{
    release();
    ASC_NetworkHandle* network = requestorNetwork();
    if (network == nullptr) {
        problem = "cannot open the requestor network";
        return false;
    }
    ASC_AssociationParameters* params = nullptr;
    if (ASC_createAssociationParameters(&params, 16384) != ASC_Normal) {
        problem = "cannot make association parameters";
        return false;
    }
    ASC_assignAPTitles(params, "BENCHSCU", calledTitle.c_str(), nullptr);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    ASC_assignPresentationAddresses(params, "localhost", address.c_str());
    const char* syntaxes[] = {kExplicitLittle};
    ASC_addPresentationContext(params, 1, kWorklistFind, syntaxes, 1, ASC_RoleDefault);
    const ConditionCode cond = ASC_requestAssociation(network, params, &assoc);
    // The parameters are disposed of here only when no association came of the request; otherwise
    // they are left to the association.
    if (assoc == nullptr)
        ASC_disposeAssociationParameters(&params);
    if (cond != ASC_Normal) {
        problem = "the association was not accepted (" + hex(cond) + ")";
        if (assoc != nullptr)
            ASC_disposeAssociation(&assoc);
        DropConditions(true);
        return false;
    }
    // A peer can accept the association and still decline the context, which shows as ID 0.
    findContext = ASC_acceptedContextIDFor(assoc, kWorklistFind);
    if (findContext == 0) {
        problem = "the worklist context was declined";
        release();
        return false;
    }
    return true;
}

void BenchWorklistClient::release()
{
    if (assoc == nullptr)
        return;
    // Only the low four bits decide: a code ending in hex 1 counts as released, after any other
    // the peer gets an abort.
    if ((ASC_requestRelease(assoc) & 0xF) != 1)
        ASC_sendAbort(assoc);
    ASC_disposeAssociation(&assoc);
    DropConditions(true);
}

BenchWorklistClient::FindResult BenchWorklistClient::find(DcmDataset& identifiers)
{
    FindResult result;
    if (assoc == nullptr) {
        result.problem = "no association";
        return result;
    }
    DIMSE_MessageRecord request;
    std::memset(&request, 0, sizeof request);
    request.CommandField = DIMSE_CmdCFindRQ;
    request.msg.CFindRQ.MessageID = assoc->nextMessageID++;
    std::strcpy(request.msg.CFindRQ.AffectedSOPClassUID, kWorklistFind);
    request.msg.CFindRQ.Priority = 0;
    request.msg.CFindRQ.DataSetType = DIMSE_DataSetPresent;

    const auto start = std::chrono::steady_clock::now();
    ConditionCode cond = DIMSE_sendMessageObject(assoc, findContext, &request, nullptr, &identifiers, nullptr, nullptr);
    if (cond != DIMSE_Normal) {
        result.problem = "cannot send the C-FIND-RQ (" + hex(cond) + ")";
        DropConditions(true);
        return result;
    }
    for (;;) {
        DIMSE_MessageRecord response;
        Uint8 context = 0;
        cond = DIMSE_receiveCommand(assoc, DIMSE_WaitBlocking, 0, &context, &response, nullptr);
        if (cond != DIMSE_Normal) {
            result.problem = "no C-FIND-RSP (" + hex(cond) + ")";
            DropConditions(true);
            return result;
        }
        // True only for the first response, since the loop comes round again only after counting a
        // pending one. The time is taken when the command arrives, before its identifiers are
        // read.
        if (result.pending == 0 && result.finalStatus < 0)
            result.firstResponseMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (response.CommandField != DIMSE_CmdCFindRSP ||
            response.msg.CFindRSP.MessageIDBeingRespondedTo != request.msg.CFindRQ.MessageID) {
            result.problem = "a response that does not answer the C-FIND";
            return result;
        }
        const Uint16 status = response.msg.CFindRSP.Status;
        const bool pending = status == 0xFF00 || status == 0xFF01;
        // The identifiers are not used but must be taken off the association, or the next receive
        // would meet them instead of a command. Deleting them before the check frees them on
        // failure too.
        if (DIMSE_announcesDataSet(&response)) {
            DcmDataset* found = nullptr;
            cond = DIMSE_receiveDataSetInMemory(assoc, DIMSE_WaitBlocking, 0, &context, &found, nullptr, nullptr);
            delete found;
            if (cond != DIMSE_Normal) {
                result.problem = "cannot read the identifiers of a response (" + hex(cond) + ")";
                DropConditions(true);
                return result;
            }
            if (!pending) {
                result.problem = "a final response with identifiers";
                return result;
            }
        } else if (pending) {
            result.problem = "a pending response without identifiers";
            return result;
        }
        // Here ok means that the exchange ran to its end; a failure status is stored as well, for
        // the caller to judge. Three matches give three pending responses and then status 0, so
        // pending is 3 and finalStatus 0.
        if (!pending) {
            result.finalStatus = status;
            result.ok = true;
            return result;
        }
        ++result.pending;
    }
}
