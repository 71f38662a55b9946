// The acceptor's side of an association as the worklist server meets any
// host that connects: association control receives the request off a real
// connection on 127.0.0.1 (the upper layer's acceptor reads it), the
// server's choice of contexts and transfer syntaxes answers it, and the
// association then reads P-DATA-TF, release and abort PDUs until it is over;
// a release request is acknowledged and the association dropped, as the
// server does.  Once the script is used up the association runs the
// server's command loop: message exchange receives each command (and its
// data set), a C-ECHO is answered, a C-FIND runs through the C-FIND provider
// with a fixed answer, and any failure aborts the association.  Option bit
// 2 rejects the request instead of accepting it.  See FuzzUpperLayer.h for
// the input layout; a script step of 5 (counted modulo 6) runs one turn of
// the command loop.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "datamodel/DcmDataset.h"
#include "network/AscAcceptor.h"
#include "network/AscAssociation.h"
#include "network/DimseMessage.h"
#include "network/DimseProvider.h"
#include "tests/fuzz/FuzzUpperLayer.h"

namespace {

using namespace fuzzul;

ASC_NetworkHandle network;
sockaddr_in listenAddress;
// The error stream as it was before the fuzzer closed the program's own.
int diagnostics = 2;

// The connecting peer: sends all of the input (what fits the socket
// buffers, without waiting) and closes its sending side before the acceptor
// takes the connection.
class Peer
{
public:
    Peer(const Uint8* bytes, std::size_t n) : fd(connectToAcceptor())
    {
        while (n > 0) {
            const ssize_t sent = send(fd, bytes, n, MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            bytes += sent;
            n -= static_cast<std::size_t>(sent);
        }
        shutdown(fd, SHUT_WR);
    }
    ~Peer()
    {
        // Reset rather than close: no connection of a run lingers on.
        const linger abortive = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        close(fd);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

private:
    // From 127.0.0.1, which the acceptor's look-up of the peer's name finds
    // in the hosts file.  The loopback of some sandboxes now and then drops
    // a connection request of the many a run makes: such an attempt is given
    // up after a second, whatever it left in the listening socket's queue is
    // taken and closed (so that the acceptor takes this run's connection),
    // and the connection is tried again.
    static int connectToAcceptor()
    {
        int error = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            drainListenQueue();
            const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (s < 0) {
                error = errno;
                break;
            }
            int r = connect(s, reinterpret_cast<const sockaddr*>(&listenAddress), sizeof listenAddress);
            if (r != 0 && errno == EINPROGRESS) {
                pollfd p = {s, POLLOUT, 0};
                int soError = ETIMEDOUT;
                socklen_t length = sizeof soError;
                if (poll(&p, 1, 1000) == 1)
                    getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &length);
                r = soError == 0 ? 0 : -1;
                errno = soError;
            }
            if (r == 0)
                return s;
            error = errno;
            close(s);
        }
        dprintf(diagnostics, "fuzz_acceptor: cannot connect to the acceptor: %s\n", std::strerror(error));
        std::abort();
    }

    static void drainListenQueue()
    {
        const int listener = network.dulNetwork->listenSocket;
        int s;
        while ((s = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0)
            close(s);
    }

    int fd;
};

const Uint8 StepCommand = 5;

const char* const kAbstractSyntaxes[] = {kVerification, kWorklistFind};
const char* const kTransferSyntaxes[] = {kExplicitLE, "1.2.840.10008.1.2.2", kImplicitLE};

// The answer to every C-FIND: one pending response without identifiers
// (the identifiers received are walked as a worklist query would be), then
// success.
void answerFind(void*, bool, CFindRQ*, DcmDataset* identifiers, int responseCount, CFindRSP* response,
                DcmDataset** responseIdentifiers, DcmDataset** statusDetail)
{
    *statusDetail = nullptr;
    *responseIdentifiers = nullptr;
    if (responseCount == 1 && identifiers != nullptr) {
        identifiers->loadAllValues();
        std::ostringstream printed;
        identifiers->print(printed, true);
        response->Status = DIMSE_FindStatusPending;
        *responseIdentifiers = new DcmDataset;
        return;
    }
    response->Status = DIMSE_StatusSuccess;
}

// One turn of the server's command loop; true when the association is over.
bool serveCommand(ASC_AssociationHandle* assoc)
{
    Uint8 id = 0;
    DIMSE_MessageRecord msg;
    std::memset(&msg, 0, sizeof msg);
    DcmDataset* detail = nullptr;
    ConditionCode cond = DIMSE_receiveCommand(assoc, DIMSE_WaitBlocking, 0, &id, &msg, &detail);
    delete detail;
    if (cond == DIMSE_PeerRequestedRelease) {
        ASC_acknowledgeReleaseRQ(assoc);
        ASC_dropAcceptedAssociation(assoc);
        return true;
    }
    if (cond == DIMSE_PeerAbortedAssociation)
        return true;
    if (cond == DIMSE_Normal) {
        switch (msg.CommandField) {
        case DIMSE_CmdCEchoRQ:
            cond = DIMSE_sendCEchoRSP(assoc, id, &msg.msg.CEchoRQ, DIMSE_StatusSuccess, nullptr);
            break;
        case DIMSE_CmdCFindRQ:
            cond = DIMSE_findProvider(assoc, id, &msg.msg.CFindRQ, answerFind, nullptr, DIMSE_WaitBlocking, 0);
            break;
        default:
            cond = DIMSE_BadCommandType;
            break;
        }
    }
    DIMSE_freeReceivedAttributeList(&msg);
    if (cond == DIMSE_Normal)
        return false;
    ASC_sendAbort(assoc);
    return true;
}

// The script, then the command loop until the association is over.
void runServer(ASC_AssociationHandle* assoc, const Input& in)
{
    bool done = false;
    for (int i = 0; i < kMaxSteps && !done; ++i) {
        DUL_AssociationKey* key = assoc->dulAssociation;
        if (key == nullptr || key->state == DUL_Sta1 || key->socket < 0)
            break;
        const Uint8 step = static_cast<std::size_t>(i) < in.scriptLength ? in.script[i] : StepCommand;
        if (step % 6 == StepCommand) {
            done = serveCommand(assoc);
            continue;
        }
        if (runStep(&assoc->dulAssociation, step, &done) == DUL_PeerRequestedRelease) {
            ASC_acknowledgeReleaseRQ(assoc);
            ASC_dropAcceptedAssociation(assoc);
            done = true;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    diagnostics = dup(2);
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    std::memset(&listenAddress, 0, sizeof listenAddress);
    listenAddress.sin_family = AF_INET;
    listenAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof listenAddress;
    if (s < 0 || bind(s, reinterpret_cast<const sockaddr*>(&listenAddress), sizeof listenAddress) != 0 ||
        listen(s, 16) != 0 || getsockname(s, reinterpret_cast<sockaddr*>(&listenAddress), &length) != 0)
        std::abort();
    // Never blocks the queue's draining; the acceptor waits with select.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
    network.entityRole = ASC_EntityAcceptor;
    network.listenPort = ntohs(listenAddress.sin_port);
    network.dulNetwork = networkKey(DUL_ROLE_ACCEPTOR);
    network.dulNetwork->listenSocket = s;
    network.dulNetwork->listenPort = network.listenPort;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in;
    if (!splitInput(data, size, &in))
        return 0;
    const Uint32 ownMax = kOwnMaxPDU[in.options & 3];
    Peer peer(in.stream, in.streamLength);

    ASC_AssociationHandle* assoc = nullptr;
    ConditionCode cond = ASC_receiveAssociation(&network, &assoc, static_cast<int>(ownMax));
    if (cond == ASC_Normal && assoc != nullptr && assoc->dulAssociation != nullptr &&
        assoc->dulAssociation->state == DUL_Sta3) {
        ASC_AssociationParameters* params = assoc->associationParams;
        char context[65];
        char calling[17];
        char called[17];
        ASC_readApplicationContextName(params, context);
        ASC_readAPTitles(params, calling, called, nullptr);
        char callingAddress[64];
        char calledAddress[64];
        ASC_readPresentationAddresses(params, callingAddress, calledAddress);
        DUL_ExtNegList* extNeg = nullptr;
        ASC_readRequestedExtNeg(params, &extNeg);
        if (extNeg != nullptr)
            printExtNegList(extNeg);
        ASC_PresentationContextInfo info;
        for (int i = 0; i < ASC_countRequestedContexts(params); ++i)
            ASC_getPresentationContext(params, i, &info);
        if ((in.options & 4) != 0) {
            const ASC_RejectionInfo reject = {1, 1, 0x0102};
            ASC_rejectAssociationRQ(assoc, &reject);
        } else {
            ASC_acceptByPreferredTransferSyntaxes(params, const_cast<const char**>(kAbstractSyntaxes), 2,
                                                  const_cast<const char**>(kTransferSyntaxes), 3, ASC_RoleDefault);
            if (ASC_acknowledgeAssociationRQ(assoc) == ASC_Normal)
                runServer(assoc, in);
        }
    }
    ASC_disposeAssociation(&assoc);
    DropConditions(true);
    return 0;
}
