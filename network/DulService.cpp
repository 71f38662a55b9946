#include "network/DulService.h"

#include <cstdlib>
#include <cstring>

#include "network/DulAssociatePdu.h"
#include "network/DulDataPdu.h"
#include "network/DulPduReader.h"
#include "network/DulStateMachine.h"
#include "network/DulTransport.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformSocket.h"

namespace {

bool networkInitialized = false;
int upperLayerDebug = 0;

const int DEFAULT_TIMEOUT = 100;

// A PDU that breaks the protocol (unknown type, longer than allowed, items
// that do not add up) is answered with a provider A-ABORT, as the table
// does for an unrecognised PDU; in Sta13 the connection is closing anyway.
bool isInvalidPDU(ConditionCode cond)
{
    return cond == DUL_UnrecognizedPDUType || cond == DUL_IllegalPDULength || cond == DUL_IllFormedPDU ||
           cond == DUL_IllegalTransferSyntaxCount;
}

void refuseInvalidPDU(DUL_AssociationKey** association)
{
    const int state = (*association)->state;
    const PRV_StateTableEntry* entry = PRV_StateTableEntryFor(DUL_EV_InvalidPdu, state);
    if (state == DUL_Sta13 || entry == nullptr || entry->actionFunction == nullptr || (*association)->socket < 0)
        return;
    PRV_StateMachine(nullptr, association, DUL_EV_InvalidPdu, state, nullptr);
}

// Reads the next PDU head and turns it, a closed connection or an expired
// wait, into its event.  Another failure is returned (and refused with an
// abort when the peer broke the protocol).
ConditionCode nextEvent(DUL_AssociationKey** association, int block, int timeout, int* event, bool refuse)
{
    Uint8 type = 0;
    const ConditionCode cond = peekPDUType(*association, block, timeout, &type);
    if (cond == DUL_Normal) {
        *event = pduTypeEvent(type);
        return DUL_Normal;
    }
    if (cond == DUL_NetworkClosed) {
        *event = DUL_EV_TransportConnClosed;
        return DUL_Normal;
    }
    if (cond == DUL_ReadTimeout) {
        *event = DUL_EV_ARTIMTimerExpired;
        return DUL_Normal;
    }
    if (refuse && isInvalidPDU(cond))
        refuseInvalidPDU(association);
    return cond;
}

ConditionCode runEvent(DUL_NetworkKey** network, DUL_AssociationKey** association, int event, void* parameter)
{
    return PRV_StateMachine(network, association, event, (*association)->state, parameter);
}

// Sends the A-RELEASE-RQ and runs what the peer sends through the table
// until the release is confirmed or has failed.  Data that the peer still
// sends (an N-EVENT-REPORT after its last response, or after our request
// and before its answer) is read and dropped: nothing sent on the
// association is answered once its release is asked for.  A release
// collision takes the collision states: a requestor answers the peer's
// request at once and then awaits the answer to its own, an acceptor
// awaits that answer first.
ConditionCode awaitRelease(DUL_AssociationKey** association)
{
    ConditionCode cond = runEvent(nullptr, association, DUL_EV_ReleaseRequest, nullptr);
    if (cond != DUL_Normal)
        return cond;
    for (;;) {
        const int state = (*association)->state;
        if (state == DUL_Sta9 || state == DUL_Sta12) {
            // The peer's release request waits for our answer.
            cond = runEvent(nullptr, association, DUL_EV_ReleaseResponse, nullptr);
            if (cond != DUL_Normal)
                return cond;
            // An acceptor's answer ends the collision: its own request was
            // confirmed before.
            if ((*association)->state == DUL_Sta13)
                return DUL_ReleaseConfirmed;
            continue;
        }
        int event = DUL_EV_InvalidPdu;
        cond = nextEvent(association, 1, -1, &event, true);
        if (cond != DUL_Normal)
            return cond;
        if (event == DUL_EV_ARTIMTimerExpired && state != DUL_Sta7) {
            // No answer in a collision state, where the table knows no
            // time-out: the association is given up.
            runEvent(nullptr, association, DUL_EV_AbortRequest, nullptr);
            return PushCondition(DUL_ReadTimeout, DUL_ReadTimeout_Text);
        }
        cond = runEvent(nullptr, association, event, nullptr);
        if (cond == DUL_ReadTimeout)
            return PushCondition(DUL_ReadTimeout, DUL_ReadTimeout_Text);
        if (cond == DUL_PDataArrived || cond == DUL_PeerRequestedRelease)
            continue;
        if (cond == DUL_ReleaseConfirmed && (*association)->state == DUL_Sta12)
            continue;  // an acceptor in a collision still answers
        if (cond == DUL_ReleaseConfirmed)
            return cond;
        // An association PDU in answer, or data once both sides asked for
        // release, was refused with an abort: the association is gone, but
        // it was not released.
        if (cond == DUL_Normal)
            return PushCondition(DUL_UnexpectedPDU, DUL_UnexpectedPDU_Text);
        if (isInvalidPDU(cond))
            refuseInvalidPDU(association);
        return cond;
    }
}

} // namespace

int pduTypeEvent(Uint8 type)
{
    switch (type) {
    case DUL_TYPE_ASSOCIATE_RQ: return DUL_EV_AssociateRQPdu;
    case DUL_TYPE_ASSOCIATE_AC: return DUL_EV_AssociateACPdu;
    case DUL_TYPE_ASSOCIATE_RJ: return DUL_EV_AssociateRJPdu;
    case DUL_TYPE_DATA: return DUL_EV_PDataTFPdu;
    case DUL_TYPE_RELEASE_RQ: return DUL_EV_ReleaseRQPdu;
    case DUL_TYPE_RELEASE_RP: return DUL_EV_ReleaseRPPdu;
    case DUL_TYPE_ABORT: return DUL_EV_AbortPdu;
    default: return DUL_EV_InvalidPdu;
    }
}

void DUL_SetDebugLevel(int level)
{
    upperLayerDebug = level;
    PRV_SetStateMachineDebug(level);
    PRV_SetConstructDebug(level);
}

bool dulUpperLayerDebug()
{
    return upperLayerDebug != 0;
}

ConditionCode DUL_OpenNetwork(const char* networkType, const char* mode, void* params, int timeout, int options,
                              DUL_NetworkKey** key)
{
    PRV_InitStateTable();
    if (key == nullptr)
        return PushCondition(DUL_NullKey, DUL_NullKey_Text, "DUL_OpenNetwork");
    *key = nullptr;
    if (networkInitialized)
        return PushCondition(DUL_NetworkAlreadyInitialized, DUL_NetworkAlreadyInitialized_Text);
    if (networkType == nullptr || std::strcmp(networkType, DUL_NETWORK_TCP) != 0)
        return PushCondition(DUL_UnsupportedNetworkType, DUL_UnsupportedNetworkType_Text,
                             networkType != nullptr ? networkType : "");
    int roleBits = 0;
    if (mode != nullptr && std::strcmp(mode, "AE REQUESTOR") == 0)
        roleBits = DUL_ROLE_REQUESTOR;
    else if (mode != nullptr && std::strcmp(mode, "AE ACCEPTOR") == 0)
        roleBits = DUL_ROLE_ACCEPTOR;
    else if (mode != nullptr && std::strcmp(mode, "AE BOTH") == 0)
        roleBits = DUL_ROLE_BOTH;
    else
        return PushCondition(DUL_UnrecognizedApplicationEntity, DUL_UnrecognizedApplicationEntity_Text,
                             mode != nullptr ? mode : "");

    DUL_NetworkKey* k = static_cast<DUL_NetworkKey*>(std::calloc(1, sizeof(DUL_NetworkKey)));
    if (k == nullptr)
        return PushCondition(DUL_KeyCreateFailed, DUL_KeyCreateFailed_Text);
    dulCopyText(k->keyTag, DUL_KEY_NETWORK, sizeof k->keyTag);
    dulCopyText(k->networkType, DUL_NETWORK_TCP, sizeof k->networkType);
    k->roleBits = roleBits;
    k->initialState = DUL_Sta1;
    k->timeout = timeout > 0 ? timeout : DEFAULT_TIMEOUT;
    k->options = options;
    k->listenPort = 0;
    k->listenSocket = -1;
    if (roleBits & DUL_ROLE_ACCEPTOR) {
        if (params == nullptr) {
            std::free(k);
            return PushCondition(DUL_IllegalParameter, DUL_IllegalParameter_Text, "port", "DUL_OpenNetwork");
        }
        const ConditionCode cond = openListenerTCP(k, *static_cast<int*>(params));
        if (cond != DUL_Normal) {
            std::free(k);
            return cond;
        }
    }
    networkInitialized = true;
    *key = k;
    return DUL_Normal;
}

ConditionCode DUL_DropNetwork(DUL_NetworkKey** key)
{
    const ConditionCode cond = checkNetworkKey(key, "DUL_DropNetwork");
    if (cond != DUL_Normal)
        return cond;
    DUL_NetworkKey* k = *key;
    if ((k->roleBits & DUL_ROLE_ACCEPTOR) && k->listenSocket >= 0) {
        platformSocketShutdownSend(k->listenSocket);
        platformSocketClose(k->listenSocket);
        k->listenSocket = -1;
    }
    networkInitialized = false;
    std::memset(k->keyTag, 0, sizeof k->keyTag);
    std::free(k);
    *key = nullptr;
    return DUL_Normal;
}

ConditionCode DUL_RequestAssociation(DUL_NetworkKey** network, DUL_ServiceParameters* params,
                                     DUL_AssociationKey** association)
{
    ConditionCode cond = checkNetworkKey(network, "DUL_RequestAssociation");
    if (cond != DUL_Normal)
        return cond;
    if (association == nullptr)
        return PushCondition(DUL_NullKey, DUL_NullKey_Text, "DUL_RequestAssociation");
    if (((*network)->roleBits & DUL_ROLE_REQUESTOR) == 0)
        return PushCondition(DUL_RequestByAcceptor, DUL_RequestByAcceptor_Text);
    if (params == nullptr)
        return PushCondition(DUL_IllegalParameter, DUL_IllegalParameter_Text, "params", "DUL_RequestAssociation");
    if (params->maxPDU < DUL_MIN_OWN_MAX_PDU || params->maxPDU > DUL_MAX_OWN_MAX_PDU)
        return PushCondition(DUL_IllegalParameter, DUL_IllegalParameter_Text, "maxPDU", "DUL_RequestAssociation");

    cond = makeAssociationKey(*network, "", params->maxPDU, association);
    if (cond != DUL_Normal)
        return cond;

    cond = runEvent(network, association, DUL_EV_AssociateRequestLocalUser, params);
    if (cond != DUL_Normal) {
        runEvent(network, association, DUL_EV_TransportConnClosed, nullptr);
        destroyAssociationKey(association);
        return PushCondition(DUL_AssociationNotEstablished, DUL_AssociationNotEstablished_Text);
    }
    cond = runEvent(network, association, DUL_EV_TransportConnConfirmLocal, params);
    if (cond != DUL_Normal) {
        destroyAssociationKey(association);
        return cond;
    }
    // The answer to the request is awaited for the network's time-out: a
    // peer that takes the connection and never answers must not hold the
    // requestor for ever.
    int event = DUL_EV_InvalidPdu;
    cond = nextEvent(association, 1, -1, &event, true);
    if (cond == DUL_Normal && event == DUL_EV_ARTIMTimerExpired)
        cond = PushCondition(DUL_ReadTimeout, DUL_ReadTimeout_Text);
    if (cond != DUL_Normal) {
        destroyAssociationKey(association);
        return cond;
    }
    cond = runEvent(network, association, event, params);
    if (cond == DUL_Normal && (*association)->state != DUL_Sta6) {
        // Anything but an answer was refused with an abort: no association.
        cond = PushCondition(DUL_UnexpectedPDU, DUL_UnexpectedPDU_Text);
    } else if (isInvalidPDU(cond)) {
        refuseInvalidPDU(association);
    }
    if (cond != DUL_Normal)
        destroyAssociationKey(association);
    return cond;
}

ConditionCode DUL_DropAssociation(DUL_AssociationKey** association)
{
    const ConditionCode cond = checkAssociationKey(association, "DUL_DropAssociation");
    if (cond != DUL_Normal)
        return cond;
    destroyAssociationKey(association);
    return DUL_Normal;
}

ConditionCode DUL_ReleaseAssociation(DUL_AssociationKey** association)
{
    ConditionCode cond = checkAssociationKey(association, "DUL_ReleaseAssociation");
    if (cond != DUL_Normal)
        return cond;
    DUL_AssociationKey* key = *association;
    // The whole release, however much the peer sends before its answer, ends
    // within the network's time-out (or the caller's deadline, if sooner).
    const std::int64_t callerDeadline = key->waitDeadline;
    const std::int64_t ownDeadline = platformMonotonicMilliseconds() + static_cast<std::int64_t>(key->timeout) * 1000;
    key->waitDeadline = callerDeadline != 0 && callerDeadline < ownDeadline ? callerDeadline : ownDeadline;
    cond = awaitRelease(association);
    if (*association != nullptr)
        (*association)->waitDeadline = callerDeadline;
    return cond;
}

ConditionCode DUL_AbortAssociation(DUL_AssociationKey** association)
{
    ConditionCode cond = checkAssociationKey(association, "DUL_AbortAssociation");
    if (cond != DUL_Normal)
        return cond;
    DUL_AbortRejectParameters abort = {0, DUL_ABORT_SOURCE_USER, DUL_ABORT_REASON_NOT_SPECIFIED};
    cond = runEvent(nullptr, association, DUL_EV_AbortRequest, &abort);
    if (cond != DUL_Normal)
        return cond;
    // What the peer still sends is dropped until it closes or the ARTIM
    // timer runs out; every wait is bounded by the rest of that timer.
    while ((*association)->state == DUL_Sta13) {
        int event = DUL_EV_InvalidPdu;
        cond = nextEvent(association, 1, -1, &event, false);
        if (cond == DUL_IllegalPDULength) {
            // Held all the same; dropping it needs no room for it.
            event = pduTypeEvent((*association)->pduHead.type);
        } else if (cond != DUL_Normal) {
            return cond;
        }
        cond = runEvent(nullptr, association, event, nullptr);
        if (cond == DUL_Normal)
            break;
        // A PDU that could not be read to its end closed the connection; the
        // next turn sees that.  Anything else ends the wait.
        if (cond != DUL_NetworkClosed && cond != DUL_ReadTimeout)
            return cond;
    }
    return DUL_Normal;
}

ConditionCode DUL_SetWaitDeadline(DUL_AssociationKey** association, std::int64_t deadline)
{
    const ConditionCode cond = checkAssociationKey(association, "DUL_SetWaitDeadline");
    if (cond != DUL_Normal)
        return cond;
    (*association)->waitDeadline = deadline > 0 ? deadline : 0;
    return DUL_Normal;
}

ConditionCode DUL_WritePDVs(DUL_AssociationKey** association, DUL_PdvArray* pdvs)
{
    const ConditionCode cond = checkAssociationKey(association, "DUL_WritePDVs");
    if (cond != DUL_Normal)
        return cond;
    return runEvent(nullptr, association, DUL_EV_PDataRequest, pdvs);
}

ConditionCode DUL_ReadPDVs(DUL_AssociationKey** association, DUL_PdvArray*, int block, int timeout)
{
    ConditionCode cond = checkAssociationKey(association, "DUL_ReadPDVs");
    if (cond != DUL_Normal)
        return cond;
    DUL_AssociationKey* key = *association;
    const int seconds = timeout == -1 ? key->timeout : timeout;
    const std::int64_t wait = readWaitMilliseconds(key->timerStart, seconds, key->waitDeadline);
    if (block == 1 && key->headState != DUL_HEAD_HELD && key->socket >= 0 &&
        platformSocketWaitReadable(key->socket, wait) != 1)
        return DUL_ReadTimeout;
    int event = DUL_EV_InvalidPdu;
    cond = nextEvent(association, 0, seconds, &event, true);
    if (cond != DUL_Normal)
        return cond;
    if (event == DUL_EV_ARTIMTimerExpired)
        return DUL_ReadTimeout;
    cond = runEvent(nullptr, association, event, nullptr);
    if (isInvalidPDU(cond))
        refuseInvalidPDU(association);
    return cond;
}

ConditionCode DUL_NextPDV(DUL_AssociationKey** association, DUL_PdvRecord* pdv)
{
    const ConditionCode cond = checkAssociationKey(association, "DUL_NextPDV");
    if (cond != DUL_Normal)
        return cond;
    if (pdv == nullptr)
        return PushCondition(DUL_IllegalParameter, DUL_IllegalParameter_Text, "pdv", "DUL_NextPDV");
    return nextPDVOfBody(*association, pdv);
}

int DUL_AssociationSocket(DUL_AssociationKey* key)
{
    return key == nullptr ? -1 : key->socket;
}
