/*
 * Handles the acceptor's side of a DICOM association: it polls the listening socket, takes in a
 * request, answers its presentation contexts, acknowledges or rejects it, and later confirms
 * release and closes the connection. The state lives in ASC_AssociationParameters, whose service
 * parameters hold two lists: the contexts the peer requested and the answers built here.
 * ASC_receiveAssociation must come first, since it creates the handle and parameters that the
 * other calls work on. Accept and decline calls then record their outcome in both lists, so they
 * belong before ASC_acknowledgeAssociationRQ, which hands the parameters to the DUL layer.
 * Failures of that layer are translated to ASC conditions on the way out.
 */
#include "network/AscAcceptor.h"

#include <cstdlib>
#include <cstring>

#include "network/DulAcceptor.h"
#include "network/DulService.h"
#include "network/DulTransport.h"

namespace {

// Implicit VR Little Endian, the DICOM default, fills the transfer syntax field of declined
// answers. The standard gives that field no significance when a context is refused.
const char* const DECLINED_TRANSFER_SYNTAX = "1.2.840.10008.1.2";

// A handle alone is not enough: dulAssociation starts out null and is filled in by the receive
// call, so both levels are tested before it is passed on.
bool hasAssociation(const ASC_AssociationHandle* assoc)
{
    return assoc != nullptr && assoc->dulAssociation != nullptr;
}

// Appends an answer to the accepted list, creating the list first.
ConditionCode appendAnswer(DUL_ServiceParameters& sp, DUL_PresentationCtx* ctx)
{
    // This function takes over ctx in all cases: it is either linked into the list or freed here,
    // so callers must not free it after a failure.
    if (sp.acceptedPresentationContexts == nullptr) {
        sp.acceptedPresentationContexts = NetList_create();
        if (sp.acceptedPresentationContexts == nullptr) {
            ascFreeContext(ctx);
            return PushCondition(ASC_MallocFailed, ASC_MallocFailed_Text);
        }
    }
    // The list links the node embedded in the context. The loops in this code cast a node pointer
    // straight back to DUL_PresentationCtx, which needs node to stay the first member.
    if (NetList_enqueue(&sp.acceptedPresentationContexts, &ctx->node) != NetList_Normal) {
        ascFreeContext(ctx);
        return PushCondition(ASC_CodingError, ASC_CodingError_Text, "ASC_acceptPresentationContext");
    }
    return ASC_Normal;
}

} // namespace

// False covers a null network, no listening socket and no connection within the given seconds, so
// a caller can't tell these apart from the result.
bool ASC_isAssociationPending(ASC_NetworkHandle* network, int seconds)
{
    if (network == nullptr)
        return false;
    const int socket = DUL_ListenSocket(network->dulNetwork);
    if (socket < 0)
        return false;
    return socketReadable(socket, seconds);
}

ConditionCode ASC_receiveAssociation(ASC_NetworkHandle* network, ASC_AssociationHandle** assoc,
                                     int maxReceivePDUSize)
{
    if (network == nullptr || assoc == nullptr)
        return PushCondition(ASC_NullKey, ASC_NullKey_Text);
    ASC_AssociationParameters* params = nullptr;
    ConditionCode cond = ASC_createAssociationParameters(&params, maxReceivePDUSize);
    if (cond != ASC_Normal)
        return cond;
    // calloc zeroes the handle, so dulAssociation is null until the DUL layer sets it and
    // hasAssociation answers false up to then.
    ASC_AssociationHandle* handle =
        static_cast<ASC_AssociationHandle*>(std::calloc(1, sizeof(ASC_AssociationHandle)));
    if (handle == nullptr) {
        // The handle does not hold the parameters yet, so they have to be disposed of separately
        // here.
        ASC_disposeAssociationParameters(&params);
        return PushCondition(ASC_MallocFailed, ASC_MallocFailed_Text);
    }
    handle->associationParams = params;
    handle->nextMessageID = 1;
    *assoc = handle;

    DUL_ServiceParameters& sp = params->serviceParameters;
    // The caller's pointer is already set at this point. If receiving fails, the handle and its
    // parameters are not freed here, and the caller has to dispose of them.
    cond = DUL_ReceiveAssociationRQ(&network->dulNetwork, DUL_BLOCK, &sp, &handle->dulAssociation);
    if (cond != DUL_Normal)
        return ASC_mapUpperLayerCondition(cond);

    if (sp.requestedPresentationContexts != nullptr) {
        // Marks the contexts as still unanswered. The mark stays on a requested context until an
        // accept or decline call overwrites it with its result.
        for (NetListNode* n = sp.requestedPresentationContexts->head; n != nullptr; n = n->next)
            reinterpret_cast<DUL_PresentationCtx*>(n)->result = ASC_ContextProposed;
    }
    dulCopyText(params->theirImplementationClassUID, sp.requestorImplementationClassUID,
                sizeof params->theirImplementationClassUID);
    dulCopyText(params->theirImplementationVersionName, sp.requestorImplementationVersionName,
                sizeof params->theirImplementationVersionName);
    params->theirMaxPDUReceiveSize = ascPeerMaxPDU(sp.peerMaxPDU);
    // There is no send buffer during negotiation. ASC_acknowledgeAssociationRQ has it set up once
    // the acknowledgement has succeeded.
    handle->pdvSendLength = 0;
    handle->pdvSendBuffer = nullptr;
    return ASC_Normal;
}

ConditionCode ASC_readAPTitles(ASC_AssociationParameters* params, char* calling, char* called, char* responding)
{
    if (params == nullptr)
        return PushCondition(ASC_NullKey, ASC_NullKey_Text);
    const DUL_ServiceParameters& sp = params->serviceParameters;
    // A null output pointer means the caller doesn't want that title. The size passed is that of
    // the source field, so a caller's buffer must be at least as large as the field in
    // DUL_ServiceParameters.
    if (calling != nullptr)
        dulCopyText(calling, sp.callingAPTitle, sizeof sp.callingAPTitle);
    if (called != nullptr)
        dulCopyText(called, sp.calledAPTitle, sizeof sp.calledAPTitle);
    if (responding != nullptr)
        dulCopyText(responding, sp.respondingAPTitle, sizeof sp.respondingAPTitle);
    return ASC_Normal;
}

ConditionCode ASC_readApplicationContextName(ASC_AssociationParameters* params, char* name)
{
    if (params == nullptr)
        return PushCondition(ASC_NullKey, ASC_NullKey_Text);
    // As with the titles, the caller's buffer must be as large as the source field, because its
    // real size is not known here.
    if (name != nullptr)
        dulCopyText(name, params->serviceParameters.applicationContextName,
                    sizeof params->serviceParameters.applicationContextName);
    return ASC_Normal;
}

ConditionCode ASC_readPresentationAddresses(ASC_AssociationParameters* params, char* calling, char* called)
{
    if (params == nullptr)
        return PushCondition(ASC_NullKey, ASC_NullKey_Text);
    const DUL_ServiceParameters& sp = params->serviceParameters;
    // Both addresses are optional outputs, and the limits again come from the source fields and
    // not from the caller's buffers.
    if (calling != nullptr)
        dulCopyText(calling, sp.callingPresentationAddress, sizeof sp.callingPresentationAddress);
    if (called != nullptr)
        dulCopyText(called, sp.calledPresentationAddress, sizeof sp.calledPresentationAddress);
    return ASC_Normal;
}

void ASC_readRequestedExtNeg(ASC_AssociationParameters* params, DUL_ExtNegList** out)
{
    // Hands out the pointer held in the parameters, not a copy, so the list still belongs to them.
    // Null parameters give a null list and no error.
    if (out != nullptr)
        *out = params != nullptr ? params->serviceParameters.requestedExtNegList : nullptr;
}

void ASC_readAcceptedExtNeg(ASC_AssociationParameters* params, DUL_ExtNegList** out)
{
    // Same sharing as for the requested list: changes made through this pointer change the
    // association's own parameters.
    if (out != nullptr)
        *out = params != nullptr ? params->serviceParameters.acceptedExtNegList : nullptr;
}

int ASC_countAcceptedContexts(ASC_AssociationParameters* params)
{
    if (params == nullptr || params->serviceParameters.acceptedPresentationContexts == nullptr)
        return 0;
    int count = 0;
    for (NetListNode* n = params->serviceParameters.acceptedPresentationContexts->head; n != nullptr; n = n->next) {
        // The accepted list also contains declined answers, so its length is not the result. With
        // three answers of which one is declined, this gives 2.
        if (reinterpret_cast<DUL_PresentationCtx*>(n)->result == ASC_ContextAccepted)
            ++count;
    }
    return count;
}

ConditionCode ASC_getPresentationContext(ASC_AssociationParameters* params, int position,
                                         ASC_PresentationContextInfo* info)
{
    if (params == nullptr || info == nullptr)
        return PushCondition(ASC_NullKey, ASC_NullKey_Text);
    // Clearing first means that a position outside the list leaves the caller with zeros and not
    // with the data of an earlier call.
    std::memset(info, 0, sizeof *info);
    const NetList* list = params->serviceParameters.requestedPresentationContexts;
    // The position counts from 0 in the requested list and is not the presentation context ID. A
    // negative one starts at null and ends in the same error as one past the end: with three
    // contexts, position 2 gives the last and 3 runs off the list.
    NetListNode* n = list != nullptr && position >= 0 ? list->head : nullptr;
    for (int i = 0; n != nullptr && i < position; ++i)
        n = n->next;
    if (n == nullptr)
        return PushCondition(ASC_BadPresentationContextPosition, ASC_BadPresentationContextPosition_Text, position);
    if (!ascFillContextInfo(reinterpret_cast<DUL_PresentationCtx*>(n), info))
        return PushCondition(ASC_CodingError, ASC_CodingError_Text,
                             "ASC_getPresentationContext: too many transfer syntaxes");
    return ASC_Normal;
}

ConditionCode ASC_acceptPresentationContext(ASC_AssociationParameters* params, int presentationContextID,
                                            const char* transferSyntax, ASC_ScpScuRole role)
{
    if (params == nullptr)
        return PushCondition(ASC_NullKey, ASC_NullKey_Text);
    if (transferSyntax == nullptr)
        return PushCondition(ASC_CodingError, ASC_CodingError_Text,
                             "ASC_acceptPresentationContext: no transfer syntax");
    DUL_ServiceParameters& sp = params->serviceParameters;
    // The ID must be among the requested contexts. This is checked before anything is written, so
    // an unknown ID leaves both lists unchanged. Whether the peer proposed this transfer syntax is
    // not checked here; ASC_acceptByTransferSyntax makes that comparison before it calls.
    DUL_PresentationCtx* proposed = ASC_findContextInList(sp.requestedPresentationContexts, presentationContextID);
    if (proposed == nullptr)
        return PushCondition(ASC_BadPresentationContextID, ASC_BadPresentationContextID_Text, presentationContextID);
    const ASC_ScpScuRole accepted = ASC_normalizeRole(role);
    dulCopyText(proposed->acceptedTransferSyntax, transferSyntax, sizeof proposed->acceptedTransferSyntax);
    proposed->result = ASC_ContextAccepted;
    proposed->acceptedSCRole = accepted;

    DUL_PresentationCtx* answer = ASC_findContextInList(sp.acceptedPresentationContexts, presentationContextID);
    // An existing answer is updated in place, so repeated calls for one ID do not add a second
    // answer. This lets a later acceptance replace the transfer syntax of an earlier one, and
    // turns a decline into an acceptance.
    if (answer != nullptr) {
        answer->result = ASC_ContextAccepted;
        dulCopyText(answer->abstractSyntax, proposed->abstractSyntax, sizeof answer->abstractSyntax);
        dulCopyText(answer->acceptedTransferSyntax, transferSyntax, sizeof answer->acceptedTransferSyntax);
        answer->proposedSCRole = proposed->proposedSCRole;
        answer->acceptedSCRole = accepted;
        return ASC_Normal;
    }
    // First answer for this ID: a new context is built from the proposal, and appendAnswer then
    // takes ownership of it.
    const ConditionCode cond = DUL_MakePresentationCtx(&answer, proposed->proposedSCRole, accepted,
                                                       proposed->presentationContextID, ASC_ContextAccepted,
                                                       proposed->abstractSyntax, transferSyntax,
                                                       static_cast<const char*>(nullptr));
    if (cond != DUL_Normal)
        return cond;
    return appendAnswer(sp, answer);
}

ConditionCode ASC_declinePresentationContext(ASC_AssociationParameters* params, int presentationContextID,
                                             ASC_ContextResult reason)
{
    if (params == nullptr)
        return PushCondition(ASC_NullKey, ASC_NullKey_Text);
    DUL_ServiceParameters& sp = params->serviceParameters;
    DUL_PresentationCtx* proposed = ASC_findContextInList(sp.requestedPresentationContexts, presentationContextID);
    if (proposed == nullptr)
        return PushCondition(ASC_BadPresentationContextID, ASC_BadPresentationContextID_Text, presentationContextID);
    // Overwrites an earlier acceptance too. Callers that want to keep one must test for it first,
    // as ASC_acceptByTransferSyntax does.
    proposed->result = static_cast<Uint8>(reason);

    DUL_PresentationCtx* answer = ASC_findContextInList(sp.acceptedPresentationContexts, presentationContextID);
    // As when accepting, an ID that already has an answer keeps its single entry, here with the
    // new reason and the placeholder transfer syntax.
    if (answer != nullptr) {
        answer->result = static_cast<Uint8>(reason);
        dulCopyText(answer->abstractSyntax, proposed->abstractSyntax, sizeof answer->abstractSyntax);
        dulCopyText(answer->acceptedTransferSyntax, DECLINED_TRANSFER_SYNTAX, sizeof answer->acceptedTransferSyntax);
        return ASC_Normal;
    }
    const ConditionCode cond =
        DUL_MakePresentationCtx(&answer, ASC_RoleDefault, ASC_RoleDefault, proposed->presentationContextID, reason,
                                proposed->abstractSyntax, DECLINED_TRANSFER_SYNTAX, static_cast<const char*>(nullptr));
    if (cond != DUL_Normal)
        return cond;
    return appendAnswer(sp, answer);
}

ConditionCode ASC_acceptByTransferSyntax(ASC_AssociationParameters* params, const char* transferSyntax,
                                         const char* abstractSyntaxes[], int abstractCount, ASC_ScpScuRole role)
{
    if (params == nullptr || transferSyntax == nullptr)
        return PushCondition(ASC_NullKey, ASC_NullKey_Text);
    const int contexts = ASC_countRequestedContexts(params);
    ASC_PresentationContextInfo info;
    for (int i = 0; i < contexts; ++i) {
        // An error ends the loop at once, and contexts handled before it keep their answers.
        ConditionCode cond = ASC_getPresentationContext(params, i, &info);
        if (cond != ASC_Normal)
            return cond;
        bool supported = false;
        // A null array or null entries match nothing, so with a null array no context is accepted
        // in this pass.
        for (int a = 0; a < abstractCount && !supported; ++a)
            supported = abstractSyntaxes != nullptr && abstractSyntaxes[a] != nullptr &&
                        std::strcmp(abstractSyntaxes[a], info.abstractSyntax) == 0;
        bool proposed = false;
        // The transfer syntaxes are searched only for a supported abstract syntax, so proposed
        // stays false otherwise.
        for (int t = 0; supported && t < info.transferSyntaxCount && !proposed; ++t)
            proposed = std::strcmp(info.proposedTransferSyntaxes[t], transferSyntax) == 0;

        if (supported && proposed) {
            cond = ASC_acceptPresentationContext(params, info.presentationContextID, transferSyntax, role);
        } else {
            const DUL_PresentationCtx* answer = ASC_findContextInList(
                params->serviceParameters.acceptedPresentationContexts, info.presentationContextID);
            if (answer != nullptr && answer->result == ASC_ContextAccepted)
                continue;  // an earlier acceptance stands
            // The refusal reason must survive several passes. A supported abstract syntax without
            // this transfer syntax is refused for the transfer syntax. If a later pass with other
            // abstract syntaxes doesn't support the context, the earlier reason is kept and not
            // replaced by the abstract syntax one.
            const bool transferRefused =
                supported || (answer != nullptr && answer->result == ASC_ContextTransferSyntaxesNotSupported);
            cond = ASC_declinePresentationContext(params, info.presentationContextID,
                                                  transferRefused ? ASC_ContextTransferSyntaxesNotSupported
                                                                  : ASC_ContextAbstractSyntaxNotSupported);
        }
        if (!conditionSucceeded(cond))
            return cond;
    }
    return ASC_Normal;
}

ConditionCode ASC_acceptByPreferredTransferSyntaxes(ASC_AssociationParameters* params,
                                                    const char* abstractSyntaxes[], int abstractCount,
                                                    const char* transferSyntaxes[], int transferCount,
                                                    ASC_ScpScuRole role)
{
    // From the least preferred to the most: each acceptance overwrites the
    // one before, and a decline never undoes an acceptance.
    for (int t = transferCount - 1; t >= 0; --t) {
        // For the preferences {A, B}, the B pass runs first and the A pass second. A context that
        // proposes both ends with A, one that proposes just B keeps B, and one with neither stays
        // declined. A count of 0 makes no pass and leaves the contexts unanswered, while a null
        // array with a positive count fails with ASC_NullKey.
        const ConditionCode cond = ASC_acceptByTransferSyntax(
            params, transferSyntaxes != nullptr ? transferSyntaxes[t] : nullptr, abstractSyntaxes, abstractCount, role);
        if (!conditionSucceeded(cond))
            return cond;
    }
    return ASC_Normal;
}

ConditionCode ASC_acknowledgeAssociationRQ(ASC_AssociationHandle* assoc)
{
    if (!hasAssociation(assoc) || assoc->associationParams == nullptr)
        return ASC_NullKey;
    ASC_AssociationParameters* params = assoc->associationParams;
    DUL_ServiceParameters& sp = params->serviceParameters;
    // The DUL layer is given the service parameters alone, so our own PDU limit and implementation
    // identity have to be copied into them before the call.
    sp.maxPDU = static_cast<Uint32>(params->ourMaxPDUReceiveSize);
    dulCopyText(sp.acceptorImplementationClassUID, params->ourImplementationClassUID,
                sizeof sp.acceptorImplementationClassUID);
    dulCopyText(sp.acceptorImplementationVersionName, params->ourImplementationVersionName,
                sizeof sp.acceptorImplementationVersionName);
    const ConditionCode cond = DUL_AcknowledgeAssociationRQ(&assoc->dulAssociation, &sp);
    if (cond == DUL_Normal) {
        // Done after the acknowledgement has succeeded. An error from this step therefore reaches
        // the caller when the association has already been acknowledged.
        const ConditionCode setup = ASC_setupSendBuffer(assoc);
        if (setup != ASC_Normal)
            return setup;
    }
    return ASC_mapUpperLayerCondition(cond);
}

ConditionCode ASC_rejectAssociationRQ(ASC_AssociationHandle* assoc, const ASC_RejectionInfo* info)
{
    if (!hasAssociation(assoc) || info == nullptr)
        return ASC_NullKey;
    DUL_AbortRejectParameters reject;
    reject.result = static_cast<Uint8>(info->result);
    reject.source = static_cast<Uint8>(info->source);
    // Keeps the low byte of the reason, as the DUL field is a Uint8: 0x0102 becomes 0x02.
    reject.reason = static_cast<Uint8>(info->reason & 0xFF);
    const ConditionCode cond = DUL_RejectAssociationRQ(&assoc->dulAssociation, &reject);
    return ASC_mapUpperLayerCondition(cond);
}

ConditionCode ASC_acknowledgeReleaseRQ(ASC_AssociationHandle* assoc)
{
    if (!hasAssociation(assoc))
        return ASC_NullKey;
    // Answers the peer's release request without dropping the association;
    // ASC_dropAcceptedAssociation does that afterwards.
    return ASC_mapUpperLayerCondition(DUL_AcknowledgeRelease(&assoc->dulAssociation));
}

ConditionCode ASC_dropAcceptedAssociation(ASC_AssociationHandle* assoc)
{
    // Having nothing to drop counts as success, unlike in the acknowledge and reject calls, which
    // return ASC_NullKey.
    if (!hasAssociation(assoc))
        return ASC_Normal;
    // The peer gets the time to read the release answer and close first.
    ASC_isDataPending(assoc, ASC_RELEASE_CLOSE_WAIT_SECONDS);
    // The result of the wait is ignored: the association is dropped whether or not the peer
    // reacted in time.
    return ASC_mapUpperLayerCondition(DUL_DropAssociation(&assoc->dulAssociation));
}
