#ifndef TESTS_FUZZ_FUZZUPPERLAYER_H
#define TESTS_FUZZ_FUZZUPPERLAYER_H

// The upper layer of one association fed by a peer that sends the fuzz
// input: all of it is queued before the association reads a byte, with the
// end of the connection after it.  The local side is driven through the
// service functions and state machine events that the programs use, so that
// every PDU type is read the way it is read off the network.
//
// Input: byte 0 holds options (bits 0-1 the own maximum PDU length, the rest
// for the target), byte 1 the length (0 to 16) of a script that follows, one
// local step per byte, and the rest is the peer's byte stream.  Once the
// script is used up the association only reads, until the connection is gone.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "network/DulAcceptor.h"
#include "network/DulCondition.h"
#include "network/DulDataPdu.h"
#include "network/DulPduReader.h"
#include "network/DulRecords.h"
#include "network/DulService.h"
#include "network/DulStateMachine.h"

namespace fuzzul {

const char* const kAppContext = "1.2.840.10008.3.1.1.1";
const char* const kVerification = "1.2.840.10008.1.1";
const char* const kWorklistFind = "1.2.840.10008.5.1.4.31";
const char* const kPrintMeta = "1.2.840.10008.5.1.1.9";
const char* const kImplicitLE = "1.2.840.10008.1.2";
const char* const kExplicitLE = "1.2.840.10008.1.2.1";

const Uint32 kOwnMaxPDU[4] = {4096, 16384, 65536, 131072};
const std::size_t kMaxScript = 16;
const int kMaxSteps = 48;

// One local step of the script.
enum Step
{
    StepRead = 0,
    StepRelease = 1,          // DUL_ReleaseAssociation
    StepReleaseResponse = 2,  // DUL_AcknowledgeRelease
    StepAbort = 3,            // DUL_AbortAssociation
    StepWrite = 4             // DUL_WritePDVs with one command PDV
};

struct Input
{
    Uint8 options = 0;
    const Uint8* script = nullptr;
    std::size_t scriptLength = 0;
    const Uint8* stream = nullptr;
    std::size_t streamLength = 0;
};

inline bool splitInput(const std::uint8_t* data, std::size_t size, Input* in)
{
    if (size < 2)
        return false;
    in->options = data[0];
    in->scriptLength = data[1] % (kMaxScript + 1);
    if (size < 2 + in->scriptLength)
        return false;
    in->script = data + 2;
    in->stream = data + 2 + in->scriptLength;
    in->streamLength = size - 2 - in->scriptLength;
    return true;
}

inline void addTransferSyntax(DUL_PresentationCtx* ctx, const char* uid)
{
    DUL_TransferSyntaxNode* n = static_cast<DUL_TransferSyntaxNode*>(std::calloc(1, sizeof(DUL_TransferSyntaxNode)));
    if (n == nullptr)
        std::abort();
    dulCopyText(n->transferSyntax, uid, sizeof n->transferSyntax);
    NetList_enqueue(&ctx->proposedTransferSyntaxes, &n->node);
}

inline DUL_PresentationCtx* addContext(NetList** list, Uint8 id, const char* abstractSyntax, int role)
{
    if (*list == nullptr)
        *list = NetList_create();
    DUL_PresentationCtx* ctx = static_cast<DUL_PresentationCtx*>(std::calloc(1, sizeof(DUL_PresentationCtx)));
    if (*list == nullptr || ctx == nullptr)
        std::abort();
    ctx->presentationContextID = id;
    dulCopyText(ctx->abstractSyntax, abstractSyntax, sizeof ctx->abstractSyntax);
    ctx->result = 255;
    ctx->proposedSCRole = role;
    ctx->proposedTransferSyntaxes = NetList_create();
    NetList_enqueue(list, &ctx->node);
    return ctx;
}

// Service parameters as association control fills them for this system.
inline void initParameters(DUL_ServiceParameters* p, Uint32 maxPDU)
{
    std::memset(p, 0, sizeof *p);
    dulCopyText(p->applicationContextName, kAppContext, sizeof p->applicationContextName);
    dulCopyText(p->callingAPTitle, "SPOOL", sizeof p->callingAPTitle);
    dulCopyText(p->calledAPTitle, "ORDERS", sizeof p->calledAPTitle);
    p->maxPDU = maxPDU;
    dulCopyText(p->requestorImplementationClassUID, "1.2.999.0.4401882.3.0.3.4.1",
                sizeof p->requestorImplementationClassUID);
    dulCopyText(p->requestorImplementationVersionName, "TALEN_ORVIK_341",
                sizeof p->requestorImplementationVersionName);
    dulCopyText(p->acceptorImplementationClassUID, "1.2.999.0.4401882.3.0.3.4.1",
                sizeof p->acceptorImplementationClassUID);
    dulCopyText(p->acceptorImplementationVersionName, "TALEN_ORVIK_341",
                sizeof p->acceptorImplementationVersionName);
}

// The network key that DUL_OpenNetwork would make, without its listening
// socket: the process may only open one network, and a fuzz run needs none.
inline DUL_NetworkKey* networkKey(int roleBits)
{
    static DUL_NetworkKey keys[4];
    DUL_NetworkKey* k = &keys[roleBits & 3];
    if (k->keyTag[0] == '\0') {
        PRV_InitStateTable();
        dulCopyText(k->keyTag, DUL_KEY_NETWORK, sizeof k->keyTag);
        dulCopyText(k->networkType, DUL_NETWORK_TCP, sizeof k->networkType);
        k->roleBits = roleBits;
        k->initialState = DUL_Sta1;
        k->timeout = 1;
        k->listenSocket = -1;
    }
    return k;
}

// The bytes that the peer sends, all of them queued before the association
// reads, then the end of the connection.  Whatever does not fit the socket
// buffer is cut off, so that no input can block the run.
class PeerStream
{
public:
    PeerStream(const Uint8* bytes, std::size_t n) : local(-1), peer(-1)
    {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            std::abort();
        local = pair[0];
        peer = pair[1];
        int size = 1 << 20;
        setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(local, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        fcntl(peer, F_SETFL, fcntl(peer, F_GETFL) | O_NONBLOCK);
        while (n > 0) {
            const ssize_t sent = send(peer, bytes, n, MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            bytes += sent;
            n -= static_cast<std::size_t>(sent);
        }
        shutdown(peer, SHUT_WR);
    }
    ~PeerStream()
    {
        if (peer >= 0)
            close(peer);
    }
    PeerStream(const PeerStream&) = delete;
    PeerStream& operator=(const PeerStream&) = delete;

    // The association's end; the association key closes it.
    int localSocket() const { return local; }

private:
    int local;
    int peer;
};

inline bool isInvalidPDU(ConditionCode cond)
{
    return cond == DUL_UnrecognizedPDUType || cond == DUL_IllegalPDULength || cond == DUL_IllFormedPDU ||
           cond == DUL_IllegalTransferSyntaxCount;
}

// A PDU that breaks the protocol is answered with an abort, as the service
// functions do.
inline void refuseInvalidPDU(DUL_AssociationKey** key)
{
    const int state = (*key)->state;
    const PRV_StateTableEntry* entry = PRV_StateTableEntryFor(DUL_EV_InvalidPdu, state);
    if (state == DUL_Sta13 || entry == nullptr || entry->actionFunction == nullptr || (*key)->socket < 0)
        return;
    PRV_StateMachine(nullptr, key, DUL_EV_InvalidPdu, state, nullptr);
}

// The event of the next PDU (as the service functions find it), run in the
// association's state with the service parameters: the step that reads an
// A-ASSOCIATE-RQ, -AC or -RJ.
inline ConditionCode runNextPDU(DUL_NetworkKey** network, DUL_AssociationKey** key, DUL_ServiceParameters* params)
{
    Uint8 type = 0;
    ConditionCode cond = peekPDUType(*key, 1, -1, &type);
    int event = DUL_EV_InvalidPdu;
    if (cond == DUL_Normal)
        event = pduTypeEvent(type);
    else if (cond == DUL_NetworkClosed)
        event = DUL_EV_TransportConnClosed;
    else if (cond == DUL_ReadTimeout)
        event = DUL_EV_ARTIMTimerExpired;
    else {
        if (isInvalidPDU(cond))
            refuseInvalidPDU(key);
        return cond;
    }
    cond = PRV_StateMachine(network, key, event, (*key)->state, params);
    if (isInvalidPDU(cond))
        refuseInvalidPDU(key);
    return cond;
}

// Reads every byte of every PDV handed out, so that one pointing outside
// the received PDU shows.
inline void walkPDVs(DUL_AssociationKey** key)
{
    DUL_PdvRecord pdv;
    Uint32 count = 0;
    while (DUL_NextPDV(key, &pdv) == DUL_Normal) {
        if (pdv.fragmentLength > (*key)->ownMaxPDU || ++count > (*key)->ownMaxPDU)
            std::abort();
        const volatile Uint8* p = static_cast<const Uint8*>(pdv.data);
        Uint32 sum = 0;
        for (Uint32 i = 0; i < pdv.fragmentLength; ++i)
            sum += p[i];
        (void)sum;
    }
}

// One step; the result of the service function it ran.
inline ConditionCode runStep(DUL_AssociationKey** key, Uint8 step, bool* done)
{
    ConditionCode cond = DUL_Normal;
    switch (step % 5) {
    case StepRelease:
        cond = DUL_ReleaseAssociation(key);
        break;
    case StepReleaseResponse:
        cond = DUL_AcknowledgeRelease(key);
        break;
    case StepAbort:
        cond = DUL_AbortAssociation(key);
        break;
    case StepWrite: {
        Uint8 command[16] = {0};
        DUL_PdvRecord pdv = {sizeof command, 1, DUL_PdvCommand, 1, command};
        DUL_PdvArray pdvs = {1, &pdv};
        cond = DUL_WritePDVs(key, &pdvs);
        break;
    }
    default:
        cond = DUL_ReadPDVs(key, nullptr, 1, -1);
        if (cond == DUL_PDataArrived)
            walkPDVs(key);
        else if (cond == DUL_ReadTimeout)
            *done = true;
        break;
    }
    return cond;
}

// The script, then reads until the association is over.
inline void runAssociation(DUL_AssociationKey** key, const Input& in)
{
    bool done = false;
    for (int i = 0; i < kMaxSteps && !done; ++i) {
        if (*key == nullptr || (*key)->state == DUL_Sta1 || (*key)->socket < 0)
            break;
        const Uint8 step = static_cast<std::size_t>(i) < in.scriptLength ? in.script[i] : StepRead;
        runStep(key, step, &done);
    }
}

} // namespace fuzzul

#endif
