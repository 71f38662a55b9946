/*
 * Answers C-ECHO requests and runs the provider side of a C-FIND over an established association.
 * DIMSE_findProvider reads the query identifiers and then loops: it polls for a cancel, calls the
 * callback and sends one response, until a status that is not pending has gone out. Responses are
 * built in a zeroed message record, take message ID and SOP class from the request through answer,
 * and leave through DIMSE_sendMessageObject. The text helpers at the end format into static
 * buffers, so their results last only until the next call.
 */
#include "network/DimseProvider.h"

#include <cstring>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmUid.h"

namespace {

char unknownStatusText[64];
// Holds "=" and up to 254 characters of a name; a longer name is cut by snprintf.
char uidNameText[256];

// The record of a response with the request's message ID and SOP class.
template <typename Part>
void answer(Part* part, Uint16 messageID, const char* sopClassUID)
{
    part->MessageIDBeingRespondedTo = messageID;
    // The precision ends the read of the request's UID after DIMSE_UID_LENGTH characters even if
    // no zero byte was met, and the destination size cuts and terminates the copy.
    std::snprintf(part->AffectedSOPClassUID, sizeof part->AffectedSOPClassUID, "%.*s", DIMSE_UID_LENGTH, sopClassUID);
    // Or-ing keeps the flags that a response filled in by the callback already carries.
    part->optionalFields |= DIMSE_OptAffectedSOPClassUID;
}

} // namespace

ConditionCode DIMSE_sendCEchoRSP(ASC_AssociationHandle* assoc, Uint8 presentationContextID, CEchoRQ* request,
                                 Uint16 status, DcmDataset* statusDetail)
{
    if (request == nullptr)
        return PushCondition(DIMSE_NullKey, DIMSE_NullKey_Text);
    DIMSE_MessageRecord message;
    // Zeroed first, so that optionalFields holds no stray flags when answer adds its own.
    std::memset(&message, 0, sizeof message);
    message.CommandField = DIMSE_CmdCEchoRSP;
    CEchoRSP& rsp = message.msg.CEchoRSP;
    answer(&rsp, request->MessageID, request->AffectedSOPClassUID);
    rsp.Status = status;
    rsp.DataSetType = DIMSE_DataSetNotPresent;
    return DIMSE_sendMessageObject(assoc, presentationContextID, &message, statusDetail, nullptr, nullptr, nullptr);
}

ConditionCode DIMSE_sendCFindRSP(ASC_AssociationHandle* assoc, Uint8 presentationContextID, CFindRQ* request,
                                 CFindRSP* response, DcmDataset* responseIdentifiers, DcmDataset* statusDetail)
{
    if (request == nullptr || response == nullptr)
        return PushCondition(DIMSE_NullKey, DIMSE_NullKey_Text);
    DIMSE_MessageRecord message;
    std::memset(&message, 0, sizeof message);
    message.CommandField = DIMSE_CmdCFindRSP;
    CFindRSP& rsp = message.msg.CFindRSP;
    rsp = *response;
    // Must follow the copy above: the ID and SOP class of the request replace whatever the
    // callback left in these fields.
    answer(&rsp, request->MessageID, request->AffectedSOPClassUID);
    // The pointer alone decides whether a data set is announced, so the command set cannot
    // disagree with what is sent after it.
    rsp.DataSetType = responseIdentifiers != nullptr ? DIMSE_DataSetPresent : DIMSE_DataSetNotPresent;
    return DIMSE_sendMessageObject(assoc, presentationContextID, &message, statusDetail, responseIdentifiers, nullptr,
                                   nullptr);
}

ConditionCode DIMSE_pollCCancelRQ(ASC_AssociationHandle* assoc, Uint8 presentationContextID, Uint16 messageID)
{
    DIMSE_MessageRecord message;
    std::memset(&message, 0, sizeof message);
    Uint8 id = 0;
    // A time-out of 0 makes this a mere look at what has arrived. A command that is read here is
    // taken off the association and cannot be put back, which is why an unexpected one ends in an
    // error.
    const ConditionCode cond = DIMSE_receiveCommand(assoc, DIMSE_WaitNonBlocking, 0, &id, &message, nullptr);
    if (cond != DIMSE_Normal)
        return cond;
    // Whatever else came is not served here; a list it brought is freed.
    DIMSE_freeReceivedAttributeList(&message);
    if (id != presentationContextID)
        return PushCondition(DIMSE_InvalidPresentationContextID, "DIMSE: Checking for C-CANCEL-RQ, bad presId");
    if (message.CommandField != DIMSE_CmdCCancelRQ)
        return PushCondition(DIMSE_UnexpectedRequest, "DIMSE: Checking for C-CANCEL-RQ, Protocol Error: Cmd=0x%x",
                             static_cast<unsigned>(message.CommandField));
    // The union member may be read only now that CommandField has shown the message to be a
    // cancel.
    if (message.msg.CCancelRQ.MessageIDBeingRespondedTo != messageID)
        return PushCondition(DIMSE_UnexpectedRequest, "DIMSE: Checking for C-CANCEL-RQ, Protocol Error: msgId=%d",
                             static_cast<int>(message.msg.CCancelRQ.MessageIDBeingRespondedTo));
    return DIMSE_Normal;
}

ConditionCode DIMSE_findProvider(ASC_AssociationHandle* assoc, Uint8 presentationContextID, CFindRQ* request,
                                 DIMSE_FindCallback callback, void* callbackData, DIMSE_WaitMode blockMode,
                                 int timeout)
{
    if (request == nullptr)
        return PushCondition(DIMSE_NullKey, DIMSE_NullKey_Text);
    DcmDataset* requestIdentifiers = nullptr;
    Uint8 dataID = 0;
    ConditionCode cond =
        DIMSE_receiveDataSetInMemory(assoc, blockMode, timeout, &dataID, &requestIdentifiers, nullptr, nullptr);
    // The identifiers have been read by now; a mismatch only skips the loop, and they are freed at
    // the end.
    if (cond == DIMSE_Normal && dataID != presentationContextID)
        cond = PushCondition(DIMSE_InvalidPresentationContextID,
                             "DIMSE: Presentation Contexts of Command and Data Differ");

    CFindRSP response;
    std::memset(&response, 0, sizeof response);
    // Starting as pending lets the loop run at least once, so a query without matches still gets
    // its final response.
    response.Status = DIMSE_FindStatusPending;
    bool cancelled = false;
    int count = 0;
    DcmDataset* responseIdentifiers = nullptr;
    DcmDataset* statusDetail = nullptr;
    // 0xFF00 and 0xFF01 both give 0xFF00 under the mask and go round again. 0x0000 or 0xFE00 ends
    // the loop, but only after that response was sent at the bottom.
    while (cond == DIMSE_Normal && (response.Status & 0xFF00) == 0xFF00) {
        ++count;
        const ConditionCode poll = DIMSE_pollCCancelRQ(assoc, presentationContextID, request->MessageID);
        if (poll == DIMSE_Normal) {
            response.Status = DIMSE_FindStatusCancelled;
            cancelled = true;
        } else if (poll == DIMSE_NoDataAvailable) {
            // No cancel is the ordinary case, so the condition pushed by the poll is dropped and
            // the query goes on.
            DropConditions(false);
        } else {
            cond = poll;
            break;
        }
        if (callback == nullptr) {
            cond = PushCondition(DIMSE_NullKey, "DIMSE_findProvider: no callback function");
            break;
        }
        // The same response record is passed in each round: a callback that leaves Status alone
        // repeats the previous value, and with a pending one the loop continues.
        callback(callbackData, cancelled, request, requestIdentifiers, count, &response, &responseIdentifiers,
                 &statusDetail);
        if (cancelled) {
            // A cancel answer carries no identifiers.
            response.Status = DIMSE_FindStatusCancelled;
            delete responseIdentifiers;
            responseIdentifiers = nullptr;
        }
        cond = DIMSE_sendCFindRSP(assoc, presentationContextID, request, &response, responseIdentifiers,
                                  statusDetail);
        // Both data sets are deleted and nulled whether or not sending worked; otherwise the next
        // round would send them again or the deletes after the loop would free them twice.
        delete responseIdentifiers;
        responseIdentifiers = nullptr;
        delete statusDetail;
        statusDetail = nullptr;
    }
    delete requestIdentifiers;
    delete responseIdentifiers;
    delete statusDetail;
    return cond;
}

const char* DIMSE_findStatusText(Uint16 status)
{
    switch (status) {
    case 0x0000: return "Success";
    case 0xA700: return "Refused: OutOfResources";
    case 0xA800: return "Refused: SOPClassNotSupported";
    case 0xA900: return "Failed: IdentifierDoesNotMatchSOPClass";
    case 0xFE00: return "Cancel: MatchingTerminatedDueToCancelRequest";
    case 0xFF00: return "Pending";
    case 0xFF01: return "Pending: WarningUnsupportedOptionalKeys";
    default: break;
    }
    // The whole range shares one text: 0xC001 and 0xCFFF both mask to 0xC000.
    if ((status & 0xF000) == 0xC000)
        return "Failed: UnableToProcess";
    std::snprintf(unknownStatusText, sizeof unknownStatusText, "Unknown Status: 0x%x", static_cast<unsigned>(status));
    return unknownStatusText;
}

const char* DIMSE_uidName(const char* uid)
{
    const char* name = dcmFindNameOfUID(uid);
    if (name == nullptr)
        return nullptr;
    std::snprintf(uidNameText, sizeof uidNameText, "=%s", name);
    return uidNameText;
}

void DIMSE_printFindRequest(FILE* stream, CFindRQ* request)
{
    if (stream == nullptr || request == nullptr)
        return;
    // One call serves both the test and the print; null falls back to the bare UID.
    const char* name = DIMSE_uidName(request->AffectedSOPClassUID);
    std::fprintf(stream, "C-Find RQ: MsgID: %d\n", static_cast<int>(request->MessageID));
    std::fprintf(stream, "  AffectedSOPClassUID: %s\n", name != nullptr ? name : request->AffectedSOPClassUID);
    std::fprintf(stream, "  Priority: %d\n", static_cast<int>(request->Priority));
    std::fprintf(stream, "  Data Set: %s\n",
                 request->DataSetType == DIMSE_DataSetNotPresent ? "Not Present" : "Present");
}
