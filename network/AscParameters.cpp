/*
 * Builds, fills and reads the negotiation parameters of one association. A caller creates the
 * record with defaults, then overrides titles and addresses and proposes presentation contexts,
 * which go onto the requested list inside the service parameters. Once the peer has answered,
 * ASC_applyAcceptedContexts merges the answers into that same list, and
 * ASC_findAcceptedPresentationContext looks there, so the merge has to come first. Contexts and
 * transfer syntaxes are allocated records that are cast to and from their list node, which
 * therefore has to stay their first member. Disposing the parameters frees the lists with the
 * record.
 */
#include "network/AscParameters.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// The 64 characters a UID may have plus the terminating null, the same size as the UID arrays in
// the records.
const Uint32 UID_FIELD = 65;

// Null counts as not fitting, so one test covers both a missing and an overlong UID. A UID of 64
// characters passes; one of 65 fails because its null would no longer fit.
bool fitsUidField(const char* uid)
{
    return uid != nullptr && std::strlen(uid) < UID_FIELD;
}

} // namespace

// On success the caller owns *params and releases it with ASC_disposeAssociationParameters.
// Whatever *params held before is overwritten without being freed.
ConditionCode ASC_createAssociationParameters(ASC_AssociationParameters** params, int maxReceivePDUSize)
{
    if (params == nullptr)
        return PushCondition(ASC_NullKey, ASC_NullKey_Text);
    *params = static_cast<ASC_AssociationParameters*>(std::calloc(1, sizeof(ASC_AssociationParameters)));
    if (*params == nullptr)
        return PushCondition(ASC_MallocFailed, ASC_MallocFailed_Text);
    ASC_AssociationParameters* p = *params;
    DUL_ServiceParameters& sp = p->serviceParameters;
    dulCopyText(p->ourImplementationClassUID, ASC_IMPLEMENTATION_CLASS_UID, sizeof p->ourImplementationClassUID);
    dulCopyText(p->ourImplementationVersionName, ASC_IMPLEMENTATION_VERSION_NAME,
                sizeof p->ourImplementationVersionName);
    // Copied from the record's own fields, so what is sent to the peer and what is printed as ours
    // start out the same.
    dulCopyText(sp.requestorImplementationClassUID, p->ourImplementationClassUID,
                sizeof sp.requestorImplementationClassUID);
    dulCopyText(sp.requestorImplementationVersionName, p->ourImplementationVersionName,
                sizeof sp.requestorImplementationVersionName);
    dulCopyText(sp.applicationContextName, ASC_APPLICATION_CONTEXT_NAME, sizeof sp.applicationContextName);
    // Placeholder titles. They stay in force for each title that ASC_assignAPTitles is not given.
    dulCopyText(sp.callingAPTitle, "calling AP Title", sizeof sp.callingAPTitle);
    dulCopyText(sp.calledAPTitle, "called AP Title", sizeof sp.calledAPTitle);
    dulCopyText(sp.respondingAPTitle, "resp AP Title", sizeof sp.respondingAPTitle);

    // The size is made even first and raised second; the minimum is even itself, so the result
    // stays even. 16385 becomes 16384; 4097 becomes 4096 and passes; 4095 becomes 4094 and is then
    // raised to 4096, with both warnings printed.
    int size = maxReceivePDUSize;
    // Compared with 0 rather than 1 because the remainder of a negative odd number is -1.
    if (size % 2 != 0) {
        std::cerr << "ASSOC: Warning: PDV receive length " << size << " is odd (using " << size - 1 << ")"
                  << std::endl;
        size -= 1;
    }
    if (size < ASC_MIN_RECEIVE_PDU) {
        std::cerr << "ASC_createAssociationParameters: Warning: maxReceivePDUSize " << size << " too small (using "
                  << ASC_MIN_RECEIVE_PDU << ")" << std::endl;
        size = ASC_MIN_RECEIVE_PDU;
    }
    p->ourMaxPDUReceiveSize = size;
    // The size is at least 4096 by now, so the cast to unsigned cannot turn a negative number into
    // a huge one.
    sp.maxPDU = static_cast<Uint32>(size);
    p->theirMaxPDUReceiveSize = 0;
    dulCopyText(sp.callingPresentationAddress, "calling Presentation Address", sizeof sp.callingPresentationAddress);
    dulCopyText(sp.calledPresentationAddress, "called Presentation Address", sizeof sp.calledPresentationAddress);
    // There is no list until ASC_addPresentationContext stores the first proposal, so readers have
    // to accept null here.
    sp.requestedPresentationContexts = nullptr;
    sp.acceptedPresentationContexts = nullptr;
    return ASC_Normal;
}

// Null or already disposed parameters count as success, so a second call with the same pointer
// does nothing.
ConditionCode ASC_disposeAssociationParameters(ASC_AssociationParameters** params)
{
    if (params == nullptr || *params == nullptr)
        return ASC_Normal;
    // The list pointers live inside the record, so the lists have to go before the record is
    // freed.
    DUL_FreeServiceParameterLists(&(*params)->serviceParameters);
    std::free(*params);
    *params = nullptr;
    return ASC_Normal;
}

// A null title keeps the value already there, so a single title can be changed on its own.
ConditionCode ASC_assignAPTitles(ASC_AssociationParameters* params, const char* calling, const char* called,
                                 const char* responding)
{
    if (params == nullptr)
        return PushCondition(ASC_NullKey, ASC_NullKey_Text);
    DUL_ServiceParameters& sp = params->serviceParameters;
    if (calling != nullptr)
        dulCopyText(sp.callingAPTitle, calling, sizeof sp.callingAPTitle);
    if (called != nullptr)
        dulCopyText(sp.calledAPTitle, called, sizeof sp.calledAPTitle);
    if (responding != nullptr)
        dulCopyText(sp.respondingAPTitle, responding, sizeof sp.respondingAPTitle);
    return ASC_Normal;
}

// Works like ASC_assignAPTitles: an address passed as null keeps its placeholder or its earlier
// value.
ConditionCode ASC_assignPresentationAddresses(ASC_AssociationParameters* params, const char* calling,
                                              const char* called)
{
    if (params == nullptr)
        return PushCondition(ASC_NullKey, ASC_NullKey_Text);
    DUL_ServiceParameters& sp = params->serviceParameters;
    if (calling != nullptr)
        dulCopyText(sp.callingPresentationAddress, calling, sizeof sp.callingPresentationAddress);
    if (called != nullptr)
        dulCopyText(sp.calledPresentationAddress, called, sizeof sp.calledPresentationAddress);
    return ASC_Normal;
}

// The context is completed off the list and enqueued as the last step. A failure on the way frees
// just this context and leaves the earlier proposals as they were.
ConditionCode ASC_addPresentationContext(ASC_AssociationParameters* params, int presentationContextID,
                                         const char* abstractSyntax, const char* transferSyntaxes[], int count,
                                         ASC_ScpScuRole proposedRole)
{
    const char* routine = "ASC_addPresentationContext";
    if (params == nullptr)
        return PushCondition(ASC_NullKey, ASC_NullKey_Text);
    // DICOM context IDs are the odd numbers 1 to 255. With the low byte taken, 257 becomes 1 and
    // collides with an existing context 1, while 256 becomes 0 and is refused as even.
    const int id = presentationContextID & 0xFF;
    if (id % 2 == 0)
        return PushCondition(ASC_BadPresentationContextID, ASC_BadPresentationContextID_Text, id);
    // A reference to the pointer in params, so that the list created further down is stored there
    // and not in a local copy.
    NetList*& requested = params->serviceParameters.requestedPresentationContexts;
    if (ASC_findContextInList(requested, id) != nullptr)
        return PushCondition(ASC_DuplicatePresentationContextID, ASC_DuplicatePresentationContextID_Text, id);
    // A UID that does not fit its field would be proposed cut, as another
    // syntax than the caller meant.
    if (!fitsUidField(abstractSyntax))
        return PushCondition(ASC_CodingError, ASC_CodingError_Text,
                             "ASC_addPresentationContext: abstract syntax missing or longer than 64 characters");

    DUL_PresentationCtx* ctx = static_cast<DUL_PresentationCtx*>(std::calloc(1, sizeof(DUL_PresentationCtx)));
    if (ctx == nullptr)
        return PushCondition(ASC_MallocFailed, ASC_MallocFailed_Text);
    ctx->proposedTransferSyntaxes = NetList_create();
    // The context has no transfer syntax list yet, so a plain free is enough; later failures go
    // through ascFreeContext to release the list as well.
    if (ctx->proposedTransferSyntaxes == nullptr) {
        std::free(ctx);
        return PushCondition(ASC_MallocFailed, ASC_MallocFailed_Text);
    }
    ctx->presentationContextID = static_cast<Uint8>(id);
    dulCopyText(ctx->abstractSyntax, abstractSyntax, sizeof ctx->abstractSyntax);
    // Stays at this value until ASC_applyAcceptedContexts copies in the peer's answer, which is
    // how an unanswered context is told from an accepted one.
    ctx->result = ASC_ContextProposed;
    ctx->proposedSCRole = ASC_normalizeRole(proposedRole);
    ctx->acceptedSCRole = ASC_RoleDefault;

    // A proposal needs at least one transfer syntax, so a zero or negative count is refused before
    // the array is looked at.
    if (count < 1) {
        ascFreeContext(ctx);
        return PushCondition(ASC_MissingTransferSyntax, ASC_MissingTransferSyntax_Text, routine);
    }
    for (int i = 0; i < count; ++i) {
        // A null array behaves like a missing first entry and ends in the same error as a null or
        // overlong UID.
        const char* ts = transferSyntaxes != nullptr ? transferSyntaxes[i] : nullptr;
        if (!fitsUidField(ts)) {
            ascFreeContext(ctx);
            return PushCondition(ASC_CodingError, ASC_CodingError_Text,
                                 "ASC_addPresentationContext: transfer syntax missing or longer than 64 characters");
        }
        DUL_TransferSyntaxNode* node =
            static_cast<DUL_TransferSyntaxNode*>(std::calloc(1, sizeof(DUL_TransferSyntaxNode)));
        if (node == nullptr) {
            ascFreeContext(ctx);
            return PushCondition(ASC_MallocFailed, ASC_MallocFailed_Text);
        }
        dulCopyText(node->transferSyntax, ts, sizeof node->transferSyntax);
        // A node that did not get onto the list is out of reach of ascFreeContext and has to be
        // freed separately.
        if (NetList_enqueue(&ctx->proposedTransferSyntaxes, &node->node) != NetList_Normal) {
            std::free(node);
            ascFreeContext(ctx);
            return PushCondition(ASC_CodingError, ASC_CodingError_Text, routine);
        }
    }
    if (requested == nullptr) {
        requested = NetList_create();
        if (requested == nullptr) {
            ascFreeContext(ctx);
            return PushCondition(ASC_MallocFailed, ASC_MallocFailed_Text);
        }
    }
    // From here on the list owns the context, and it is freed together with the parameters.
    if (NetList_enqueue(&requested, &ctx->node) != NetList_Normal) {
        ascFreeContext(ctx);
        return PushCondition(ASC_CodingError, ASC_CodingError_Text, routine);
    }
    return ASC_Normal;
}

int ASC_countRequestedContexts(ASC_AssociationParameters* params)
{
    if (params == nullptr || params->serviceParameters.requestedPresentationContexts == nullptr)
        return 0;
    return static_cast<int>(NetList_count(&params->serviceParameters.requestedPresentationContexts));
}

// Reads the answer from the requested context itself. Before ASC_applyAcceptedContexts has run the
// result is still ASC_ContextProposed, so the lookup fails for every context.
ConditionCode ASC_findAcceptedPresentationContext(ASC_AssociationParameters* params, int presentationContextID,
                                                  ASC_PresentationContextInfo* info)
{
    if (params == nullptr || info == nullptr)
        return PushCondition(ASC_NullKey, ASC_NullKey_Text);
    const DUL_PresentationCtx* ctx =
        ASC_findContextInList(params->serviceParameters.requestedPresentationContexts, presentationContextID);
    // An ID that was not proposed and a context that was refused give the same code.
    if (ctx == nullptr || ctx->result != ASC_ContextAccepted)
        return ASC_BadPresentationContextID;
    std::memset(info, 0, sizeof *info);
    int count = 0;
    for (NetListNode* n = ctx->proposedTransferSyntaxes != nullptr ? ctx->proposedTransferSyntaxes->head : nullptr;
         n != nullptr; n = n->next) {
        // info has room for 50 transfer syntaxes, and a 51st ends the call. The count and the
        // remaining fields are not filled in yet at that point, so info is meaningful only with
        // ASC_Normal.
        if (count >= ASC_MAX_TRANSFER_SYNTAXES)
            return PushCondition(ASC_CodingError, ASC_CodingError_Text,
                                 "ASC_findAcceptedPresentationContext: too many transfer syntaxes");
        dulCopyText(info->proposedTransferSyntaxes[count], reinterpret_cast<DUL_TransferSyntaxNode*>(n)->transferSyntax,
                    sizeof info->proposedTransferSyntaxes[count]);
        ++count;
    }
    dulCopyText(info->abstractSyntax, ctx->abstractSyntax, sizeof info->abstractSyntax);
    info->presentationContextID = ctx->presentationContextID;
    info->result = ctx->result;
    info->proposedSCRole = ASC_normalizeRole(ctx->proposedSCRole);
    info->acceptedSCRole = ASC_normalizeRole(ctx->acceptedSCRole);
    info->transferSyntaxCount = static_cast<Uint8>(count);
    dulCopyText(info->acceptedTransferSyntax, ctx->acceptedTransferSyntax, sizeof info->acceptedTransferSyntax);
    return ASC_Normal;
}

// The other fields are filled before the transfer syntaxes, and the count is stored after each
// one. On false, info is therefore still consistent and holds the first 50. Neither pointer may be
// null.
bool ascFillContextInfo(const DUL_PresentationCtx* ctx, ASC_PresentationContextInfo* info)
{
    std::memset(info, 0, sizeof *info);
    info->presentationContextID = ctx->presentationContextID;
    dulCopyText(info->abstractSyntax, ctx->abstractSyntax, sizeof info->abstractSyntax);
    info->result = ctx->result;
    info->proposedSCRole = ASC_normalizeRole(ctx->proposedSCRole);
    info->acceptedSCRole = ASC_normalizeRole(ctx->acceptedSCRole);
    if (ctx->result == ASC_ContextAccepted)
        dulCopyText(info->acceptedTransferSyntax, ctx->acceptedTransferSyntax, sizeof info->acceptedTransferSyntax);
    int count = 0;
    for (NetListNode* n = ctx->proposedTransferSyntaxes != nullptr ? ctx->proposedTransferSyntaxes->head : nullptr;
         n != nullptr; n = n->next) {
        if (count >= ASC_MAX_TRANSFER_SYNTAXES)
            return false;
        dulCopyText(info->proposedTransferSyntaxes[count],
                    reinterpret_cast<const DUL_TransferSyntaxNode*>(n)->transferSyntax,
                    sizeof info->proposedTransferSyntaxes[count]);
        info->transferSyntaxCount = static_cast<Uint8>(++count);
    }
    return true;
}

// With either pointer null the call succeeds and info is left untouched.
ConditionCode ASC_readRejectParameters(ASC_AssociationParameters* params, ASC_RejectionInfo* info)
{
    if (params == nullptr || info == nullptr)
        return ASC_Normal;
    const DUL_ServiceParameters& sp = params->serviceParameters;
    info->result = sp.result;
    info->source = sp.source;
    // A reason number means different things for different sources, so the source goes into the
    // upper byte: source 1 with reason 7 becomes 0x107, source 2 with reason 2 becomes 0x202.
    info->reason = ((sp.source & 0xFF) << 8) | (sp.reason & 0xFF);
    return ASC_Normal;
}

const char* ASC_rejectResultText(int result)
{
    switch (result) {
    case 1: return "Rejected Permanent";
    case 2: return "Rejected Transient";
    default: return "UNKNOWN";
    }
}

const char* ASC_rejectSourceText(int source)
{
    switch (source) {
    case 1: return "Service User";
    case 2: return "Service Provider (ACSE Related)";
    case 3: return "Service Provider (Presentation Related)";
    default: return "UNKNOWN";
    }
}

// Takes the combined value made by ASC_readRejectParameters, not the bare reason byte: 0x107 is
// the unknown called title, while a plain 7 gives "UNKNOWN".
const char* ASC_rejectReasonText(int reason)
{
    switch (reason) {
    case 0x101:
    case 0x201: return "No Reason";
    case 0x102: return "App Context Name Not Supported";
    case 0x103: return "Calling AE Title Not Recognized";
    case 0x107: return "Called AE Title Not Recognized";
    case 0x202: return "Protocol Version Not Supported";
    case 0x301: return "Temporary Congestion";
    case 0x302: return "Local Limit Exceeded";
    default: return "UNKNOWN";
    }
}

void ASC_describeRejectParameters(FILE* stream, const ASC_RejectionInfo* info)
{
    if (stream == nullptr || info == nullptr)
        return;
    std::fprintf(stream, "Result: %s, Source: %s\nReason: %s\n", ASC_rejectResultText(info->result),
                 ASC_rejectSourceText(info->source), ASC_rejectReasonText(info->reason));
}

// Lets a role that arrives as a plain integer be cast to the enumeration without producing a value
// outside it; 7, for example, becomes ASC_RoleDefault.
ASC_ScpScuRole ASC_normalizeRole(int role)
{
    switch (role) {
    case ASC_RoleSCU: return ASC_RoleSCU;
    case ASC_RoleSCP: return ASC_RoleSCP;
    case ASC_RoleSCPSCU: return ASC_RoleSCPSCU;
    default: return ASC_RoleDefault;
    }
}

DUL_PresentationCtx* ASC_findContextInList(NetList* list, int presentationContextID)
{
    if (list == nullptr)
        return nullptr;
    // Masked in the same way as in ASC_addPresentationContext, so an ID is found by the number it
    // was added with: 259 finds context 3.
    const Uint8 id = static_cast<Uint8>(presentationContextID & 0xFF);
    for (NetListNode* n = list->head; n != nullptr; n = n->next) {
        // Valid because the node enqueued is the first member of the context, which gives both the
        // same address.
        DUL_PresentationCtx* ctx = reinterpret_cast<DUL_PresentationCtx*>(n);
        if (ctx->presentationContextID == id)
            return ctx;
    }
    return nullptr;
}

void ascFreeContext(DUL_PresentationCtx* ctx)
{
    if (ctx == nullptr)
        return;
    NetListNode* n;
    // The node is the first member of its transfer syntax record, so freeing the node frees the
    // whole record. The list is emptied before it is destroyed, while its records can still be
    // reached.
    while ((n = NetList_dequeue(&ctx->proposedTransferSyntaxes)) != nullptr)
        std::free(n);
    NetList_destroy(&ctx->proposedTransferSyntaxes);
    std::free(ctx);
}

void ASC_freeContextList(NetList** list)
{
    DUL_FreePresentationCtxList(list);
}

// The accepted list is only read and stays with the service parameters; a missing list means there
// is nothing to merge. A proposed context without an answer keeps its ASC_ContextProposed result.
ConditionCode ASC_applyAcceptedContexts(DUL_ServiceParameters* params)
{
    if (params == nullptr || params->acceptedPresentationContexts == nullptr)
        return ASC_Normal;
    for (NetListNode* n = params->acceptedPresentationContexts->head; n != nullptr; n = n->next) {
        const DUL_PresentationCtx* answer = reinterpret_cast<DUL_PresentationCtx*>(n);
        DUL_PresentationCtx* proposed =
            ASC_findContextInList(params->requestedPresentationContexts, answer->presentationContextID);
        // An answer to an ID that was not proposed has no context to go into and is skipped.
        if (proposed == nullptr)
            continue;
        proposed->result = answer->result;
        // A refused context gets an empty transfer syntax, so none is left over from an earlier
        // merge.
        if (answer->result == ASC_ContextAccepted)
            dulCopyText(proposed->acceptedTransferSyntax, answer->acceptedTransferSyntax,
                        sizeof proposed->acceptedTransferSyntax);
        else
            proposed->acceptedTransferSyntax[0] = '\0';
        proposed->acceptedSCRole = answer->acceptedSCRole;
    }
    return ASC_Normal;
}
