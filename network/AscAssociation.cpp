/*
 * Wraps the upper-layer DUL calls in handles that own what they open, and turns DUL outcomes into
 * ASC conditions. A network handle comes first; ASC_requestAssociation uses it to build an
 * association handle, negotiate through the service parameters inside the caller's params, and
 * size the send buffer from the peer's answer. Context lookup, waiting, release and abort then
 * work on that handle. ASC_disposeAssociation ends its life by closing any open connection before
 * freeing memory. Both handles come from calloc and are released with free.
 */
#include "network/AscAssociation.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "network/DulCondition.h"
#include "network/DulService.h"
#include "network/DulTransport.h"

namespace {

// The short form of the peer's host name (no option bit 4).
const int NETWORK_OPTIONS = 2;

// Supplies the role as the text DUL_OpenNetwork takes. A value outside the three constants is
// passed on as "unknown" rather than refused here.
const char* roleText(ASC_EntityRole role)
{
    switch (role) {
    case ASC_EntityAcceptor: return "AE ACCEPTOR";
    case ASC_EntityRequestor: return "AE REQUESTOR";
    case ASC_EntityBoth: return "AE BOTH";
    default: return "unknown";
    }
}

// Covers both a missing handle and one whose request failed or whose connection was dropped.
// Release, abort and deadline calls answer ASC_NullKey in that case, while closing counts it as
// already done.
bool hasAssociation(const ASC_AssociationHandle* assoc)
{
    return assoc != nullptr && assoc->dulAssociation != nullptr;
}

} // namespace

ConditionCode ASC_mapUpperLayerCondition(ConditionCode dulCode)
{
    switch (dulCode) {
    case DUL_Normal: return ASC_Normal;
    case DUL_PeerAbortedAssociation: return ASC_PeerAbortedAssociation;
    case DUL_PeerDroppedAssociation: return ASC_PeerDroppedAssociation;
    case DUL_AssociationNotEstablished: return ASC_AssociationNotEstablished;
    case DUL_ProviderAbort: return ASC_ProviderAbort;
    case DUL_AssociationRejected: return ASC_AssociationRejected;
    case DUL_ReleaseConfirmed: return ASC_ReleaseConfirmed;
    case DUL_PeerRequestedRelease: return ASC_PeerRequestedRelease;
    case DUL_ReadTimeout: return ASC_ReadTimeout;
    // Only this branch pushes a condition; the outcomes listed above are returned as plain codes.
    // Any DUL code without its own case ends up here as a network layer error.
    default: return PushCondition(ASC_NetworkLayerError, ASC_NetworkLayerError_Text);
    }
}

ConditionCode ASC_initializeNetwork(ASC_EntityRole role, int port, int timeout, ASC_NetworkHandle** network)
{
    if (network == nullptr)
        return PushCondition(ASC_NullKey, ASC_NullKey_Text);
    *network = nullptr;
    DUL_NetworkKey* key = nullptr;
    int listenPort = port;
    const ConditionCode cond =
        DUL_OpenNetwork(DUL_NETWORK_TCP, roleText(role), &listenPort, timeout, NETWORK_OPTIONS, &key);
    if (cond != DUL_Normal)
        return ASC_mapUpperLayerCondition(cond);
    ASC_NetworkHandle* handle = static_cast<ASC_NetworkHandle*>(std::calloc(1, sizeof(ASC_NetworkHandle)));
    if (handle == nullptr) {
        // Without a handle nobody could drop the network, and it is the
        // process's only one.
        DUL_DropNetwork(&key);
        return PushCondition(ASC_MallocFailed, ASC_MallocFailed_Text);
    }
    handle->entityRole = role;
    handle->listenPort = listenPort;
    handle->dulNetwork = key;
    *network = handle;
    return ASC_Normal;
}

// A null or already disposed network is a success, so repeated calls do no harm. If the drop
// fails, the handle stays allocated and *network still points to it.
ConditionCode ASC_disposeNetwork(ASC_NetworkHandle** network)
{
    if (network == nullptr || *network == nullptr)
        return ASC_Normal;
    const ConditionCode cond = DUL_DropNetwork(&(*network)->dulNetwork);
    if (cond != DUL_Normal)
        return ASC_mapUpperLayerCondition(cond);
    std::free(*network);
    *network = nullptr;
    return ASC_Normal;
}

// A plain cast could turn values above 0x7FFFFFFF negative. 0xFFFFFFFF is kept as 0x7FFFFFFF,
// which ASC_computePdvSendLength then caps like any other large value.
Sint32 ascPeerMaxPDU(Uint32 peerMaxPDU)
{
    return peerMaxPDU > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<Sint32>(peerMaxPDU);
}

// The result is even and lies between 12 and 131060. A peer maximum of 16384 gives 16372; 16383 is
// first lowered to 16382 and gives 16370; 0 stands for no limit and gives 131060.
Sint32 ASC_computePdvSendLength(std::int64_t peerMaxPDU)
{
    std::int64_t n = peerMaxPDU;
    if (n < 1 || n > ASC_MAX_PEER_PDU)
        n = ASC_MAX_PEER_PDU;
    if (n % 2 != 0) {
        std::cerr << "ASSOC: Warning: PDV send length " << n << " is odd (using " << n - 1 << ")" << std::endl;
        n -= 1;
    }
    std::int64_t d = n - 12;
    // Maxima up to 12 land here, and those from 14 to 23 in the next test. Since the default of
    // 4084 passes that next test, at most one of the two warnings appears. A maximum of 24 is the
    // smallest that is used as it is, giving 12.
    if (d < 1) {
        std::cerr << "ASSOC: Warning: PDV send length " << d << " (using default)" << std::endl;
        d = ASC_DEFAULT_PDV_SEND_LENGTH;
    }
    if (d < 12) {
        std::cerr << "ASSOC: Warning: PDV send length too small, using DUL to split larger PDVs." << std::endl;
        d = ASC_DEFAULT_PDV_SEND_LENGTH;
    }
    return static_cast<Sint32>(d);
}

// Needs theirMaxPDUReceiveSize to be set already. It may be called again, as the previous buffer
// is freed first.
ConditionCode ASC_setupSendBuffer(ASC_AssociationHandle* assoc)
{
    const Sint32 length = ASC_computePdvSendLength(assoc->associationParams->theirMaxPDUReceiveSize);
    std::free(assoc->pdvSendBuffer);
    // Cleared before the allocation so that the handle never keeps a freed pointer. After a failed
    // allocation pdvSendLength is already set, so a nonzero length alone doesn't prove there is a
    // buffer.
    assoc->pdvSendBuffer = nullptr;
    assoc->pdvSendLength = length;
    assoc->pdvSendBuffer = static_cast<Uint8*>(std::malloc(static_cast<size_t>(length)));
    if (assoc->pdvSendBuffer == nullptr)
        return PushCondition(ASC_MallocFailed, ASC_MallocFailed_Text);
    return ASC_Normal;
}

// Failures before the handle exists leave *assoc untouched and params with the caller. Once *assoc
// is stored, the handle owns params whatever the result, so the caller must not free them
// separately.
ConditionCode ASC_requestAssociation(ASC_NetworkHandle* network, ASC_AssociationParameters* params,
                                     ASC_AssociationHandle** assoc)
{
    if (network == nullptr || params == nullptr || assoc == nullptr)
        return PushCondition(ASC_NullKey, ASC_NullKey_Text);
    if (ASC_countRequestedContexts(params) == 0)
        return PushCondition(ASC_CodingError, ASC_CodingError_Text,
                             "ASC_requestAssociation: missing presentation contexts");
    ASC_AssociationHandle* handle =
        static_cast<ASC_AssociationHandle*>(std::calloc(1, sizeof(ASC_AssociationHandle)));
    if (handle == nullptr)
        return PushCondition(ASC_MallocFailed, ASC_MallocFailed_Text);
    handle->dulAssociation = nullptr;
    handle->associationParams = params;
    handle->nextMessageID = 1;
    handle->pdvSendLength = 0;
    handle->pdvSendBuffer = nullptr;
    *assoc = handle;

    // A reference into params, not a copy: the peer's answer is read back from the same structure
    // after the request.
    DUL_ServiceParameters& sp = params->serviceParameters;
    sp.maxPDU = static_cast<Uint32>(params->ourMaxPDUReceiveSize);
    dulCopyText(sp.requestorImplementationClassUID, params->ourImplementationClassUID,
                sizeof sp.requestorImplementationClassUID);
    dulCopyText(sp.requestorImplementationVersionName, params->ourImplementationVersionName,
                sizeof sp.requestorImplementationVersionName);

    ConditionCode cond = DUL_RequestAssociation(&network->dulNetwork, &sp, &handle->dulAssociation);
    if (cond != DUL_Normal)
        return ASC_mapUpperLayerCondition(cond);

    // Must precede ASC_setupSendBuffer, which derives the send length from this field.
    params->theirMaxPDUReceiveSize = ascPeerMaxPDU(sp.peerMaxPDU);
    cond = ASC_setupSendBuffer(handle);
    if (cond != ASC_Normal)
        return cond;
    dulCopyText(params->theirImplementationClassUID, sp.acceptorImplementationClassUID,
                sizeof params->theirImplementationClassUID);
    dulCopyText(params->theirImplementationVersionName, sp.acceptorImplementationVersionName,
                sizeof params->theirImplementationVersionName);
    ASC_applyAcceptedContexts(&sp);
    return ASC_Normal;
}

// The first match in list order wins when several contexts share the abstract syntax. Zero can
// signal "none" because DICOM context IDs are odd numbers from 1 to 255.
Uint8 ASC_acceptedContextIDFor(ASC_AssociationHandle* assoc, const char* abstractSyntax)
{
    if (assoc == nullptr || assoc->associationParams == nullptr || abstractSyntax == nullptr)
        return 0;
    const NetList* accepted = assoc->associationParams->serviceParameters.acceptedPresentationContexts;
    if (accepted == nullptr)
        return 0;
    for (NetListNode* n = accepted->head; n != nullptr; n = n->next) {
        // The cast relies on the list node sitting at the very start of DUL_PresentationCtx.
        const DUL_PresentationCtx* ctx = reinterpret_cast<DUL_PresentationCtx*>(n);
        if (ctx->result == ASC_ContextAccepted && std::strcmp(ctx->abstractSyntax, abstractSyntax) == 0)
            return ctx->presentationContextID;
    }
    return 0;
}

// False covers a missing handle or socket as well as a wait that ran out, so it doesn't tell the
// caller which one occurred.
bool ASC_isDataPending(ASC_AssociationHandle* assoc, int seconds)
{
    if (assoc == nullptr)
        return false;
    const int socket = DUL_AssociationSocket(assoc->dulAssociation);
    if (socket < 0)
        return false;
    return socketReadable(socket, seconds, assoc->dulAssociation->waitDeadline);
}

ConditionCode ASC_requestRelease(ASC_AssociationHandle* assoc)
{
    if (!hasAssociation(assoc))
        return ASC_NullKey;
    const ConditionCode cond = DUL_ReleaseAssociation(&assoc->dulAssociation);
    // A confirmed release is the success case here, so it is caught before the mapping, which
    // would return ASC_ReleaseConfirmed instead of ASC_Normal.
    if (cond == DUL_ReleaseConfirmed)
        return ASC_Normal;
    return ASC_mapUpperLayerCondition(cond);
}

ConditionCode ASC_setWaitDeadline(ASC_AssociationHandle* assoc, std::int64_t deadline)
{
    if (!hasAssociation(assoc))
        return ASC_NullKey;
    return ASC_mapUpperLayerCondition(DUL_SetWaitDeadline(&assoc->dulAssociation, deadline));
}

ConditionCode ASC_sendAbort(ASC_AssociationHandle* assoc)
{
    if (!hasAssociation(assoc))
        return ASC_NullKey;
    return ASC_mapUpperLayerCondition(DUL_AbortAssociation(&assoc->dulAssociation));
}

ConditionCode ASC_closeAssociation(ASC_AssociationHandle* assoc)
{
    if (!hasAssociation(assoc))
        return ASC_Normal;
    const ConditionCode cond = DUL_DropAssociation(&assoc->dulAssociation);
    if (cond != DUL_Normal)
        return ASC_mapUpperLayerCondition(cond);
    return ASC_Normal;
}

ConditionCode ASC_disposeAssociation(ASC_AssociationHandle** assoc)
{
    if (assoc == nullptr || *assoc == nullptr)
        return ASC_Normal;
    ASC_AssociationHandle* handle = *assoc;
    // The result of closing is ignored so that a failed close doesn't keep the memory from being
    // released.
    if (handle->dulAssociation != nullptr)
        ASC_closeAssociation(handle);
    // If this fails, the send buffer and handle are kept and *assoc remains set, although the
    // connection has already been closed.
    const ConditionCode cond = ASC_disposeAssociationParameters(&handle->associationParams);
    if (cond != ASC_Normal)
        return cond;
    std::free(handle->pdvSendBuffer);
    std::free(handle);
    *assoc = nullptr;
    return ASC_Normal;
}
