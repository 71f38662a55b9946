/*
 * Takes incoming connections on the listening socket and brings them through the acceptor's half
 * of association set-up. DUL_ReceiveAssociationRQ makes the association key, waits for a
 * connection, prepares its socket and turns the first PDU, a closed connection or a time-out into
 * an event for the state machine. The caller then answers with DUL_AcknowledgeAssociationRQ or
 * DUL_RejectAssociationRQ, and later with DUL_AcknowledgeRelease, each of which checks the key and
 * runs one event. The state kept in the association key ties these calls together. Helpers reset
 * service parameters, build presentation contexts and print extended negotiation items.
 */
#include "network/DulAcceptor.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "network/DulAssociatePdu.h"
#include "network/DulPduReader.h"
#include "network/DulService.h"
#include "network/DulTransport.h"
#include "network/NetUidName.h"
#include "platform/PlatformAcceptor.h"
#include "platform/PlatformSocket.h"

namespace {

const int DEFAULT_BUFFER_LENGTH = 32768;
const int DEFAULT_NO_DELAY = 1;
// The blocking wait for a connection looks at the listening socket in rounds.
const int LISTEN_ROUND_MILLISECONDS = 5000;
// Option bit of the network key: keep the peer's full host name.
const int OPTION_FULL_HOST_NAME = 4;
const int HOST_NAME_BUFFER = 1025;

const char* const RECEIVE_TRANSPORT = "receiveTransportConnectionTCP";

// A PDU that breaks the protocol is answered with an A-ABORT, as the table
// does for an unrecognised PDU.
bool isInvalidPDU(ConditionCode cond)
{
    // Time-outs and closed connections are left out on purpose: they have events of their own and
    // there is nobody to send an abort to.
    return cond == DUL_UnrecognizedPDUType || cond == DUL_IllegalPDULength || cond == DUL_IllFormedPDU ||
           cond == DUL_IllegalTransferSyntaxCount;
}

// Runs the invalid-PDU event only where it can do something: not in Sta13, not without a table
// entry and action for the state, and not without an open socket. The outcome is ignored, so the
// caller still returns the condition that named the broken PDU.
void refuseInvalidPDU(DUL_NetworkKey** network, DUL_AssociationKey** association)
{
    const int state = (*association)->state;
    const PRV_StateTableEntry* entry = PRV_StateTableEntryFor(DUL_EV_InvalidPdu, state);
    if (state == DUL_Sta13 || entry == nullptr || entry->actionFunction == nullptr || (*association)->socket < 0)
        return;
    PRV_StateMachine(network, association, DUL_EV_InvalidPdu, state, nullptr);
}

// Empties the parameters of a request that was not taken, so that nothing
// of it can be acted upon.
void forgetRequest(DUL_ServiceParameters* params)
{
    // Freeing has to come first, because the reset sets the list pointers to null without
    // releasing anything.
    DUL_FreeServiceParameterLists(params);
    DUL_ResetServiceParameters(params);
}

// Looks up the state at the moment of the call, so that a second event, such as a rejection after
// a failed request, starts from the state the first one left.
ConditionCode runEvent(DUL_NetworkKey** network, DUL_AssociationKey** association, int event, void* parameter)
{
    return PRV_StateMachine(network, association, event, (*association)->state, parameter);
}

// A socket option of the new connection could not be set: the failure is
// pushed (the position first, when given) and the connection closed.
ConditionCode socketSetupFailed(int socket, bool withPosition)
{
    // Saved before anything else, as pushing conditions or closing the socket may change errno.
    const int error = errno;
    ConditionCode cond = DUL_Normal;
    if (withPosition) {
        PushCondition(DUL_TCPInitializationError, "In %s, socket %d", RECEIVE_TRANSPORT, socket);
        cond = PushCondition(DUL_TCPInitializationError, "%s", std::strerror(error));
    } else {
        cond = PushCondition(DUL_TCPInitializationError, DUL_TCPInitializationError_Text, std::strerror(error));
    }
    // The socket is closed here, so a caller that gets this failure must neither use nor close it
    // again.
    platformSocketClose(socket);
    return cond;
}

ConditionCode applyAcceptedNoDelay(int socket)
{
    const int noDelay = environmentSetting("TCP_NODELAY", DEFAULT_NO_DELAY, "DUL", std::cout);
    // A setting of 0 leaves the socket as the system made it; any other value is handed on to the
    // option. On failure the socket is already closed when this returns.
    if (noDelay != 0 && platformSocketSetNoDelay(socket, noDelay) != 0) {
        return socketSetupFailed(socket, false);
    }
    return DUL_Normal;
}

// Waits until a connection can be taken: once (DUL_NOBLOCK) or without
// limit in rounds.
ConditionCode waitForConnection(int listenSocket, int block)
{
    if (block == DUL_NOBLOCK) {
        // Zero milliseconds: 1 means a connection is ready, a negative value is an error, and 0
        // becomes DUL_NoAssociationRequests, which tells a polling caller to come back later.
        const int r = platformSocketWaitReadable(listenSocket, 0);
        if (r == 1)
            return DUL_Normal;
        if (r < 0)
            return PushCondition(DUL_TCPInitializationError, "%s", platformSocketErrorText());
        return PushCondition(DUL_NoAssociationRequests, DUL_NoAssociationRequests_Text);
    }
    // A round that ends with 0 just starts the next one, so this returns only with a connection or
    // an error.
    for (;;) {
        const int r = platformSocketWaitReadable(listenSocket, LISTEN_ROUND_MILLISECONDS);
        if (r == 1)
            return DUL_Normal;
        if (r < 0)
            return PushCondition(DUL_TCPInitializationError, "%s", platformSocketErrorText());
    }
}

// Records who is calling. With a host name, both the association and the parameters receive it;
// without one, only callingPresentationAddress is filled, with the numeric address, and
// peerHostName stays as it was.
void notePeerName(DUL_NetworkKey* network, Uint32 address, DUL_ServiceParameters* params,
                  DUL_AssociationKey* association)
{
    char full[HOST_NAME_BUFFER];
    if (platformPeerHostName(address, full, sizeof full)) {
        // Sized like the association's field, so the name is cut once, before it is copied to both
        // places.
        char name[sizeof association->peerHostName];
        dulPeerNameForOptions(full, network->options, name, sizeof name);
        dulCopyText(association->peerHostName, name, sizeof association->peerHostName);
        dulCopyText(params->callingPresentationAddress, name, sizeof params->callingPresentationAddress);
        return;
    }
    // The bytes are printed in memory order, which gives the usual dotted form only because the
    // address is held in network byte order; swapping it beforehand would print it reversed.
    const Uint8* b = reinterpret_cast<const Uint8*>(&address);
    std::snprintf(params->callingPresentationAddress, sizeof params->callingPresentationAddress,
                  "%-d.%-d.%-d.%-d", b[0], b[1], b[2], b[3]);
}

} // namespace

// Copies the host name up to its first dot, or whole when the option bit is set. With options 0,
// "ct1.ward.local" becomes "ct1"; with 4 it stays complete. The output is terminated whenever it
// has room for at least one byte, and is empty for a null name.
void dulPeerNameForOptions(const char* fullName, int options, char* out, Uint32 size)
{
    if (out == nullptr || size == 0)
        return;
    out[0] = '\0';
    if (fullName == nullptr)
        return;
    Uint32 n = 0;
    // n + 1 keeps one byte for the terminator: a size of 4 takes at most three characters.
    while (n + 1 < size && fullName[n] != '\0' && ((options & OPTION_FULL_HOST_NAME) != 0 || fullName[n] != '.')) {
        out[n] = fullName[n];
        ++n;
    }
    out[n] = '\0';
}

void applyAcceptedBufferLength(int socket)
{
    platformSocketSetBufferLength(socket,
                                  environmentSetting("TCP_BUFFER_LENGTH", DEFAULT_BUFFER_LENGTH, "DUL", std::cerr));
}

// Gives -1 for a null key or another network type, so the result can be tested like a failed
// socket call.
int DUL_ListenSocket(DUL_NetworkKey* network)
{
    if (network == nullptr || std::strncmp(network->networkType, DUL_NETWORK_TCP, DUL_KEY_TAG_SIZE) != 0)
        return -1;
    return network->listenSocket;
}

// Waits for a connection, accepts it and prepares its socket. The association receives the socket
// only after the options have been dealt with; until then each failure closes it here, so the key
// never holds a closed descriptor.
ConditionCode receiveTransportConnectionTCP(DUL_NetworkKey** network, int block, DUL_ServiceParameters* params,
                                            DUL_AssociationKey** association)
{
    const int listenSocket = (*network)->listenSocket;
    Uint32 address = 0;
    int s = -1;
    for (;;) {
        ConditionCode cond = waitForConnection(listenSocket, block);
        if (cond != DUL_Normal)
            return cond;
        int error = 0;
        do {
            if (dulUpperLayerDebug())
                std::cout << "\n\n\n*************BEFORE ACCEPT*************\n" << std::flush;
            s = platformSocketAcceptPending(listenSocket, &address);
            // Taken at once, since the debug output below could overwrite errno. It is 0 when a
            // socket was returned.
            error = s < 0 ? errno : 0;
            if (dulUpperLayerDebug())
                std::cout << "*************AFTER ACCEPT(sock: " << s << "/errno: " << error
                          << ")*************\n\n\n" << std::flush;
        } while (s < 0 && error == EINTR);
        // From here on s is open and must be either handed to the association or closed.
        if (s >= 0)
            break;
        // A connection that went away before it was taken, or one refused on
        // its way, is no reason to give up listening.
        if (platformAcceptErrorIsTransient(error))
            continue;
        // Two conditions are pushed, first the place and then the system's text; the second is
        // what the caller gets.
        PushCondition(DUL_TCPInitializationError, "Accept Error In %s, socket %d", RECEIVE_TRANSPORT, listenSocket);
        return PushCondition(DUL_TCPInitializationError, "%s", std::strerror(error));
    }

    if (platformSocketSetLingerOff(s) != 0)
        return socketSetupFailed(s, true);
    if (platformSocketSetReuseAddress(s) != 0)
        return socketSetupFailed(s, false);
    // Nothing is reported back from this step, so unlike the other options it cannot cost the
    // connection.
    applyAcceptedBufferLength(s);
    const ConditionCode cond = applyAcceptedNoDelay(s);
    if (cond != DUL_Normal)
        return cond;
    // Comes last because it may have to ask a name service, which would be wasted on a connection
    // that is then dropped.
    notePeerName(*network, address, params, *association);
    (*association)->socket = s;
    (*association)->transportState = 3;
    return DUL_Normal;
}

ConditionCode awaitTransportConnection(DUL_NetworkKey** network, int block, DUL_ServiceParameters* params,
                                       DUL_AssociationKey** association)
{
    // Checked before the listening socket is touched, as only a TCP key has one to wait on.
    if (std::strncmp((*network)->networkType, DUL_NETWORK_TCP, DUL_KEY_TAG_SIZE) != 0)
        return PushCondition(DUL_UnsupportedNetworkType, DUL_UnsupportedNetworkType_Text, (*network)->networkType);
    return receiveTransportConnectionTCP(network, block, params, association);
}

ConditionCode DUL_ReceiveAssociationRQ(DUL_NetworkKey** network, int block, DUL_ServiceParameters* params,
                                       DUL_AssociationKey** association)
{
    ConditionCode cond = checkNetworkKey(network, "DUL_ReceiveAssociationRQ");
    if (cond != DUL_Normal)
        return cond;
    if (association == nullptr)
        return PushCondition(DUL_NullKey, DUL_NullKey_Text, "DUL_ReceiveAssociationRQ");
    // Only a network key opened with the acceptor role may take requests; a key for requesting
    // alone is turned away before any key is made or any wait begins.
    if (((*network)->roleBits & DUL_ROLE_ACCEPTOR) == 0)
        return PushCondition(DUL_AcceptByRequestor, DUL_AcceptByRequestor_Text);
    if (params == nullptr)
        return PushCondition(DUL_IllegalParameter, DUL_IllegalParameter_Text, "params", "DUL_ReceiveAssociationRQ");
    if (params->maxPDU < DUL_MIN_OWN_MAX_PDU || params->maxPDU > DUL_MAX_OWN_MAX_PDU)
        return PushCondition(DUL_IllegalParameter, DUL_IllegalParameter_Text, "maxPDU", "DUL_RequestAssociation");

    // The key must exist before the wait, because the socket and the peer's name are stored in it.
    // maxPDU was checked above and is still valid after the parameters are emptied, as the reset
    // does not touch it.
    cond = makeAssociationKey(*network, "", params->maxPDU, association);
    if (cond != DUL_Normal)
        return cond;
    // The parameters own their lists: what an earlier request left goes.
    forgetRequest(params);

    cond = awaitTransportConnection(network, block, params, association);
    if (cond != DUL_Normal)
        return cond;
    // Tells the state machine that the transport is open; without this step the PDU event below
    // would be looked up for the wrong state.
    cond = runEvent(network, association, DUL_EV_TransportConnIndication, nullptr);
    if (cond != DUL_Normal)
        return cond;
    // The ARTIM timer bounds the wait for the request, so that a peer that
    // connects and says nothing cannot hold the server.
    PRV_StartARTIMTimer(*association);

    int event = DUL_EV_InvalidPdu;
    Uint8 type = 0;
    // Only the type is needed at this point, to choose the event; the parameters go along with
    // that event and are filled from the request there.
    cond = peekPDUType(*association, 1, -1, &type);
    if (cond == DUL_Normal) {
        event = pduTypeEvent(type);
    } else if (cond == DUL_NetworkClosed) {
        // A peer that leaves or stays silent is no early return: it becomes an event as well, so
        // that the state machine can end the association in an orderly way.
        event = DUL_EV_TransportConnClosed;
    } else if (cond == DUL_ReadTimeout) {
        event = DUL_EV_ARTIMTimerExpired;
    } else {
        if (isInvalidPDU(cond))
            refuseInvalidPDU(network, association);
        // No event fits the remaining failures. The parameters were emptied above and hold nothing
        // but the peer's address.
        return cond;
    }

    cond = runEvent(network, association, event, params);
    if (cond == DUL_UnsupportedPeerProtocol) {
        // In the order result, source, reason: a permanent rejection by the service provider
        // because the protocol version is not supported. It goes straight to the state machine,
        // since DUL_RejectAssociationRQ would replace the source by 1.
        DUL_AbortRejectParameters reject = {1, 2, 2};
        runEvent(network, association, DUL_EV_AssociateResponseReject, &reject);
        forgetRequest(params);
        // Returns the protocol condition, whatever became of sending the rejection.
        return cond;
    }
    if (event == DUL_EV_AssociateRQPdu && (cond == DUL_ReadTimeout || cond == DUL_NetworkClosed)) {
        // The request stopped half-way: the reader has closed the connection,
        // and the association ends as for a peer that sent nothing.
        forgetRequest(params);
        // The time-out and the closed connection each get their own event, with null since no
        // parameters are left to fill.
        return runEvent(network, association,
                        cond == DUL_ReadTimeout ? DUL_EV_ARTIMTimerExpired : DUL_EV_TransportConnClosed, nullptr);
    }
    if (cond == DUL_Normal && (*association)->state == DUL_Sta3 &&
        NetList_count(&params->requestedPresentationContexts) > DUL_MAX_PRESENTATION_CONTEXTS) {
        // More contexts than there are IDs: not a request to negotiate.
        cond = PushCondition(DUL_IllFormedPDU, DUL_IllFormedPDU_Text, static_cast<unsigned>(DUL_TYPE_ASSOCIATE_RQ));
    }
    // On every failure that gets here the caller finds emptied parameters. The abort is sent only
    // for a PDU that broke the protocol.
    if (cond != DUL_Normal) {
        if (isInvalidPDU(cond))
            refuseInvalidPDU(network, association);
        forgetRequest(params);
    }
    return cond;
}

ConditionCode DUL_AcknowledgeAssociationRQ(DUL_AssociationKey** association, DUL_ServiceParameters* params)
{
    const ConditionCode cond = checkAssociationKey(association, "DUL_AcknowledgeAssociationRQ");
    if (cond != DUL_Normal)
        return cond;
    if (params == nullptr)
        return PushCondition(DUL_IllegalParameter, DUL_IllegalParameter_Text, "params",
                             "DUL_AcknowledgeAssociationRQ");
    // There is no network key to pass in this call, in the rejection or in the release answer, so
    // the actions behind these events have to work with null.
    return runEvent(nullptr, association, DUL_EV_AssociateResponseAccept, params);
}

ConditionCode DUL_RejectAssociationRQ(DUL_AssociationKey** association, const DUL_AbortRejectParameters* params)
{
    const ConditionCode cond = checkAssociationKey(association, "DUL_RejectAssociationRQ");
    if (cond != DUL_Normal)
        return cond;
    if (params == nullptr)
        return PushCondition(DUL_IllegalParameter, DUL_IllegalParameter_Text, "params", "DUL_RejectAssociationRQ");
    const Uint8 reason = params->reason;
    // The reasons the standard gives to a rejection by the service user; 4 to 6 are reserved and
    // would mean nothing to the peer.
    if (reason != 1 && reason != 2 && reason != 3 && reason != 7)
        return PushCondition(DUL_IllegalRejectReason, DUL_IllegalRejectReason_Text, static_cast<unsigned>(reason));
    // 1 rejects for good, 2 for the time being.
    if (params->result != 1 && params->result != 2)
        return PushCondition(DUL_IllegalRejectResult, DUL_IllegalRejectResult_Text,
                             static_cast<unsigned>(params->result));
    // A rejection asked for here always names the service user as its source.
    DUL_AbortRejectParameters reject = {params->result, 1, reason};
    // A local copy is sent, so the caller's parameters stay unchanged. With result 1, source 2 and
    // reason 7 given, the peer receives 1, 1, 7.
    return runEvent(nullptr, association, DUL_EV_AssociateResponseReject, &reject);
}

ConditionCode DUL_AcknowledgeRelease(DUL_AssociationKey** association)
{
    const ConditionCode cond = checkAssociationKey(association, "DUL_AcknowledgeRelease");
    if (cond != DUL_Normal)
        return cond;
    return runEvent(nullptr, association, DUL_EV_ReleaseResponse, nullptr);
}

// Clears the texts, the result fields and the list pointers, but frees nothing: lists still in use
// elsewhere survive, and lists owned here must be released first. Fields not named here, maxPDU
// among them, keep their values, so one structure can serve request after request.
DUL_ServiceParameters* DUL_ResetServiceParameters(DUL_ServiceParameters* params)
{
    if (params == nullptr)
        return nullptr;
    params->applicationContextName[0] = '\0';
    params->callingAPTitle[0] = '\0';
    params->calledAPTitle[0] = '\0';
    params->respondingAPTitle[0] = '\0';
    params->callingPresentationAddress[0] = '\0';
    params->calledPresentationAddress[0] = '\0';
    params->requestorImplementationClassUID[0] = '\0';
    params->requestorImplementationVersionName[0] = '\0';
    params->result = 0;
    params->source = 0;
    params->reason = 0;
    params->requestedPresentationContexts = nullptr;
    params->acceptedPresentationContexts = nullptr;
    params->requestedExtNegList = nullptr;
    params->acceptedExtNegList = nullptr;
    return params;
}

// Builds a context with its proposed transfer syntaxes, given as a variable list that must end
// with a null const char pointer; without it the loop would read past the arguments. The result is
// the caller's to free. On failure *ctx is not written, and on success its old value is
// overwritten without being freed.
ConditionCode DUL_MakePresentationCtx(DUL_PresentationCtx** ctx, int proposedSCRole, int acceptedSCRole,
                                      int presentationContextID, int result, const char* abstractSyntax,
                                      const char* acceptedTransferSyntax, ...)
{
    const char* routine = "DUL_MakePresentationCtx";
    if (ctx == nullptr)
        return PushCondition(DUL_NullKey, DUL_NullKey_Text, routine);
    DUL_PresentationCtx* made = static_cast<DUL_PresentationCtx*>(std::calloc(1, sizeof(DUL_PresentationCtx)));
    if (made == nullptr)
        return PushCondition(DUL_MallocFailed, DUL_MallocFailed_Text, routine,
                             static_cast<int>(sizeof(DUL_PresentationCtx)));
    made->proposedTransferSyntaxes = NetList_create();
    if (made->proposedTransferSyntaxes == nullptr) {
        std::free(made);
        return PushCondition(DUL_ListCreateFailed, DUL_ListCreateFailed_Text, routine);
    }
    // ID and result are narrowed to one byte, so callers must pass 0 to 255.
    made->presentationContextID = static_cast<Uint8>(presentationContextID);
    made->result = static_cast<Uint8>(result);
    made->proposedSCRole = proposedSCRole;
    made->acceptedSCRole = acceptedSCRole;
    dulCopyText(made->abstractSyntax, abstractSyntax != nullptr ? abstractSyntax : "", sizeof made->abstractSyntax);
    dulCopyText(made->acceptedTransferSyntax, acceptedTransferSyntax != nullptr ? acceptedTransferSyntax : "",
                sizeof made->acceptedTransferSyntax);

    ConditionCode cond = DUL_Normal;
    va_list args;
    va_start(args, acceptedTransferSyntax);
    for (const char* ts = va_arg(args, const char*); ts != nullptr; ts = va_arg(args, const char*)) {
        // Empty names are skipped rather than ending the list, so a caller may pass a blank for a
        // syntax it does not want. Duplicates are kept.
        if (ts[0] == '\0')
            continue;
        DUL_TransferSyntaxNode* node =
            static_cast<DUL_TransferSyntaxNode*>(std::calloc(1, sizeof(DUL_TransferSyntaxNode)));
        if (node == nullptr) {
            cond = PushCondition(DUL_MallocFailed, DUL_MallocFailed_Text, routine,
                                 static_cast<int>(sizeof(DUL_TransferSyntaxNode)));
            break;
        }
        dulCopyText(node->transferSyntax, ts, sizeof node->transferSyntax);
        // The list links the node itself and makes no copy, so the node may be freed here only
        // when it was not taken.
        if (NetList_enqueue(&made->proposedTransferSyntaxes, &node->node) != NetList_Normal) {
            std::free(node);
            cond = PushCondition(DUL_ListError, DUL_ListError_Text, routine);
            break;
        }
    }
    // The loop leaves by break and not by return, so that this runs after a failure too.
    va_end(args);
    if (cond != DUL_Normal) {
        NetListNode* n;
        // Each list node is freed through its link member, which works only as long as that member
        // stands first in DUL_TransferSyntaxNode.
        while ((n = NetList_dequeue(&made->proposedTransferSyntaxes)) != nullptr)
            std::free(n);
        NetList_destroy(&made->proposedTransferSyntaxes);
        std::free(made);
        return cond;
    }
    *ctx = made;
    return DUL_Normal;
}

// Prints each item as two lines, the UID with its name and then the information bytes in
// hexadecimal. The bytes 1 and 0 appear as [0x01, 0x00], and an item without information as [].
// Null items are passed over.
void printExtNegList(DUL_ExtNegList* list)
{
    if (list == nullptr)
        return;
    for (DUL_ExtNegList::iterator i = list->begin(); i != list->end(); ++i) {
        const DUL_ExtNegItem* item = *i;
        if (item == nullptr)
            continue;
        const char* uid = item->sopClassUID.c_str();
        const char* name = netUidName(uid);
        std::cout << "  =" << (name != nullptr ? name : "Unknown-UID") << " (" << uid << ")" << std::endl;
        std::cout << "    [";
        // Room enough for "0xff" and its terminator, the longest text one byte can give.
        char hex[8];
        for (Uint16 k = 0; k < item->applicationInfoLength; ++k) {
            std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned>(item->applicationInfo[k]));
            std::cout << (k > 0 ? ", " : "") << hex;
        }
        std::cout << "]" << std::endl;
    }
}
