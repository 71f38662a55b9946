/*
 * Carries one association from the wait for a request to the disposal of its handle, all in the
 * calling thread. receiveNextAssociation drives the cycle: findRefusal decides on a rejection,
 * acceptWorklistContexts negotiates, and after the acknowledgement serveAssociation runs the
 * command loop of dispatchCommands. The cycle owns the handle, so a path that has received one
 * must end in ASC_disposeAssociation, usually through dropUnservedAssociation. Errors travel
 * twice, as return values and as entries on a shared condition stack, which endCycle empties. The
 * options in ordersrvSettings must be read before the first cycle.
 */
#include "apps/ordersrv/OrdersrvAssociation.h"

#include <cstring>
#include <iostream>
#include <string>

#include "apps/ordersrv/OrdersrvOptions.h"
#include "apps/ordersrv/OrdersrvOutput.h"
#include "apps/ordersrv/OrdersrvSettings.h"
#include "apps/ordersrv/WorklistDatabase.h"
#include "apps/ordersrv/WorklistDirectory.h"
#include "datamodel/DcmByteOrder.h"
#include "network/AscAcceptor.h"
#include "network/AscPrint.h"
#include "network/DimseMessage.h"
#include "network/DimseProvider.h"
#include "network/DulAcceptor.h"
#include "network/DulCondition.h"
#include "platform/PlatformFileAttributes.h"
#include "platform/PlatformSocket.h"

namespace {

const char* const VerificationSOPClass = "1.2.840.10008.1.1";
const char* const WorklistFindSOPClass = "1.2.840.10008.5.1.4.31";
const char* const ExplicitLittleEndian = "1.2.840.10008.1.2.1";
const char* const ExplicitBigEndian = "1.2.840.10008.1.2.2";
const char* const ImplicitLittleEndian = "1.2.840.10008.1.2";

// acceptWorklistContexts passes the length of this array as a literal 2, so an entry added here
// has no effect until that number grows with it.
const char* supportedAbstractSyntaxes[] = {VerificationSOPClass, WorklistFindSOPClass};

// The host's own byte order comes first, which spares swapping bytes when the peer offers it. On a
// little-endian host the order is 1.2.840.10008.1.2.1, then 1.2.840.10008.1.2.2, then
// 1.2.840.10008.1.2.
const char* localOrderSyntaxes[] = {
    dcmLocalByteOrder == BO_BigEndian ? ExplicitBigEndian : ExplicitLittleEndian,
    dcmLocalByteOrder == BO_BigEndian ? ExplicitLittleEndian : ExplicitBigEndian,
    ImplicitLittleEndian,
};
// Implicit little endian closes both explicit lists because it is DICOM's default transfer syntax,
// so a peer without the preferred explicit one can still agree on a context.
const char* littleExplicitSyntaxes[] = {ExplicitLittleEndian, ImplicitLittleEndian};
const char* bigExplicitSyntaxes[] = {ExplicitBigEndian, ImplicitLittleEndian};
const char* implicitSyntaxes[] = {ImplicitLittleEndian};

bool verbose()
{
    return ordersrvSettings.verbose;
}

// The negotiation as ASC_printParameters shows it, with the peer's texts
// made printable.
void printParameters(ASC_AssociationParameters* params)
{
    std::cout << printableLines(captureStandardOutput([params]() { ASC_printParameters(params); }));
}

// The listening socket can no longer wait for connections: the one failure
// that ends the server.
bool listeningNetworkFailed(ASC_NetworkHandle* network)
{
    // Checked first because the next step reads dulNetwork through the handle.
    if (network == nullptr || network->dulNetwork == nullptr)
        return true;
    const int socket = DUL_ListenSocket(network->dulNetwork);
    // A wait of 0 only polls. A negative result marks the socket as broken, while "nobody is
    // calling" still counts as working.
    return socket < 0 || platformSocketWaitReadable(socket, 0) < 0;
}

// The failure is pushed onto the condition stack before the stack is printed, so it appears
// together with whatever led to it. Without a network handle the socket is shown as -1.
ConditionCode reportListeningFailure(ASC_NetworkHandle* network)
{
    const int socket = network != nullptr ? DUL_ListenSocket(network->dulNetwork) : -1;
    const ConditionCode cond =
        PushCondition(ASC_NetworkLayerError, "Listening socket %d unusable: %s", socket, platformSocketErrorText());
    reportError("Listening network failed:");
    PrintConditions();
    return cond;
}

// Closes and disposes of an association that will not be served.
ConditionCode dropUnservedAssociation(ASC_AssociationHandle** association)
{
    // A close that fails is reported but does not stop the disposal, or the handle would leak. The
    // result is that of the disposal alone, which keeps a broken connection to one peer from
    // failing the cycle. serveAssociation ends its associations here too.
    if (!conditionSucceeded(ASC_closeAssociation(*association))) {
        std::cerr << "Cannot Drop Association:\n";
        PrintConditions();
    }
    const ConditionCode cond = ASC_disposeAssociation(association);
    if (!conditionSucceeded(cond)) {
        std::cerr << "Cannot Destroy Association:\n";
        PrintConditions();
    }
    return cond;
}

// What is left on the condition stack is shown (with "+V") and cleared,
// so that each association starts from an empty stack.
ConditionCode endCycle(ConditionCode result)
{
    char text[CONDITION_TEXT_LENGTH + 1];
    // The peek makes the heading appear only when there is something to list below it.
    if (verbose() && PeekCondition(nullptr, text, sizeof text) != ConditionStack_Empty) {
        std::cout << "CONDITIONS Remaining:" << std::flush;
        PrintConditions();
    }
    // With true the whole stack goes, while each DropConditions(false) in serveAssociation takes
    // off one entry. The result passes through unchanged, so callers can return this call
    // directly.
    DropConditions(true);
    return result;
}

// A receive that failed: the association of this one peer is dropped and
// the server goes on, unless the listening network itself failed.
ConditionCode endFailedReceive(ASC_NetworkHandle* network, ASC_AssociationHandle** association, ConditionCode cond)
{
    if (verbose()) {
        reportError("Failed to receive association:");
        PrintConditions();
    }
    // The top condition is noted now, before closing the association can put others above it; the
    // pause at the end depends on it.
    ConditionCode top = ConditionStack_Empty;
    PeekCondition(&top, nullptr, 0);
    if (listeningNetworkFailed(network)) {
        ASC_disposeAssociation(association);
        reportListeningFailure(network);
        // A receive may have reported success and still given no association. Returning that
        // success would keep the main loop running on a dead listening socket, so
        // ASC_NetworkLayerError takes its place.
        return endCycle(conditionSucceeded(cond) ? ASC_NetworkLayerError : cond);
    }
    const ConditionCode result = dropUnservedAssociation(association);
    // The system refused to hand over or set up the connection (no
    // descriptors left, no memory): the connection may still wait, so a
    // pause keeps the loop from spinning until the shortage ends.
    if (top == DUL_TCPInitializationError)
        sleepSeconds(1);
    return endCycle(result);
}

// The summary line depends on verbose and the full parameters on debugLevel, independently of each
// other. Titles and address are the peer's own text, hence printableText.
void printReceived(ASC_AssociationParameters* params)
{
    if (verbose()) {
        const DUL_ServiceParameters& sp = params->serviceParameters;
        std::cout << "Association Received (" << printableText(sp.callingPresentationAddress) << ":"
                  << printableText(sp.callingAPTitle) << " -> " << printableText(sp.calledAPTitle) << ")\n";
    }
    if (ordersrvSettings.debugLevel != 0) {
        std::cout << "Parameters:\n";
        printParameters(params);
    }
    std::cout << std::flush;
}

// Unlike in printReceived, debugLevel alone prints nothing here: without verbose the function
// returns at once.
void printAcknowledged(ASC_AssociationHandle* association)
{
    if (!verbose())
        return;
    std::cout << "Association Acknowledged (Max Send PDV: " << static_cast<unsigned long>(association->pdvSendLength)
              << ")\n";
    // An association without a usable context is still acknowledged; this line is the only sign of
    // it in the output.
    if (ASC_countAcceptedContexts(association->associationParams) == 0)
        std::cout << "    (but no valid presentation contexts)\n";
    if (ordersrvSettings.debugLevel != 0)
        printParameters(association->associationParams);
    std::cout << std::flush;
}

} // namespace

// The numbers are result, source and reason, in the order of an A-ASSOCIATE-RJ. Result 1 is a
// permanent rejection and 2 a transient one, after which the peer may try again. The high byte of
// the reason repeats the source: 0x302 is source 3 with reason 2, local limit exceeded.
ASC_RejectionInfo refusalRejection(RefusalReason reason)
{
    switch (reason) {
    case TooManyAssociations: return {2, 3, 0x302};
    case CannotFork: return {1, 3, 0x301};
    case BadAppContext: return {2, 1, 0x102};
    case BadAEPeer: return {1, 1, 0x103};
    case BadAEService: return {1, 1, 0x107};
    case NoReason:
    default: return {1, 1, 0x101};
    }
}

const char* refusalReasonName(RefusalReason reason)
{
    switch (reason) {
    case TooManyAssociations: return "TooManyAssociations";
    case CannotFork: return "CannotFork";
    case BadAppContext: return "BadAppContext";
    case BadAEPeer: return "BadAEPeer";
    case BadAEService: return "BadAEService";
    case NoReason: return "NoReason";
    default: return "???";
    }
}

// findRefusal uses this to decide whether a called AE title is served: a title without a directory
// is refused as BadAEService.
bool isDirectory(const char* path)
{
    return platformIsDirectory(path);
}

ConditionCode receiveNextAssociation(ASC_NetworkHandle* network)
{
    // childProcessCount returns 0, so the wait is the full ORDERSRV_ASSOCIATION_WAIT; a running
    // child would cut it to 1.
    const int wait = childProcessCount() > 0 ? 1 : ORDERSRV_ASSOCIATION_WAIT;
    if (!ASC_isAssociationPending(network, wait)) {
        // Nothing pending means either a quiet time-out or a dead listening socket, and only this
        // probe tells them apart. Without it a broken socket would look like success and the main
        // loop would go round for ever.
        if (listeningNetworkFailed(network))
            return endCycle(reportListeningFailure(network));
        return ASC_Normal;
    }

    ASC_AssociationHandle* association = nullptr;
    ConditionCode cond =
        ASC_receiveAssociation(network, &association, static_cast<int>(ordersrvSettings.maxReceivePDU));
    // Success without a handle counts as a failed receive as well, since everything below reads
    // through association.
    if (!conditionSucceeded(cond) || association == nullptr)
        return endFailedReceive(network, &association, cond);

    ASC_AssociationParameters* params = association->associationParams;
    printReceived(params);

    // A request gets one answer, a rejection or an acknowledgement, so the refusals are settled
    // before any context is accepted.
    RefusalReason reason = NoReason;
    if (findRefusal(params, &reason))
        return endCycle(refuseWithReason(&association, reason));

    cond = acceptWorklistContexts(association);
    if (!conditionSucceeded(cond)) {
        // The request was read but cannot be answered: the peer learns it
        // from an A-ABORT rather than from a connection closed on it.
        ASC_sendAbort(association);
        return endCycle(dropUnservedAssociation(&association));
    }

    // The acknowledgement tells the peer which contexts were accepted, so it has to follow the
    // negotiation.
    cond = ASC_acknowledgeAssociationRQ(association);
    if (cond != ASC_Normal) {
        PrintConditions();
        return endCycle(dropUnservedAssociation(&association));
    }
    printAcknowledged(association);

    if (!ordersrvSettings.singleProcess) {
        // A child process would serve it; this version starts none.
        return endCycle(dropUnservedAssociation(&association));
    }
    // serveAssociation disposes of the handle through its own copy of the pointer, so association
    // must not be used after this call.
    return endCycle(serveAssociation(association));
}

// reason is written only when the result is true; on false the caller's value stays as it was.
bool findRefusal(ASC_AssociationParameters* params, RefusalReason* reason)
{
    if (ordersrvSettings.refuseAll) {
        if (verbose())
            std::cout << "Refusing Association (forced via command line)\n" << std::flush;
        *reason = NoReason;
        return true;
    }
    // A DICOM UID has at most 64 characters, plus the terminator. The empty start means that a
    // name that is not filled in fails the comparison and the request is refused.
    char contextName[65] = "";
    ASC_readApplicationContextName(params, contextName);
    if (std::strcmp(contextName, ASC_APPLICATION_CONTEXT_NAME) != 0) {
        if (verbose())
            reportError("Bad AppContextName: %s", printableText(contextName).c_str());
        *reason = BadAppContext;
        return true;
    }
    if (ordersrvSettings.requireImplementationClassUID && params->theirImplementationClassUID[0] == '\0') {
        reportError("Refusing Association: No implementation Class UID provided");
        *reason = NoReason;
        return true;
    }
    // With childProcessCount at 0 this applies only if maxAssociations is not above 0.
    if (childProcessCount() >= ordersrvSettings.maxAssociations) {
        *reason = TooManyAssociations;
        return true;
    }
    // An AE title has at most 16 characters, plus the terminator.
    char called[17] = "";
    ASC_readAPTitles(params, nullptr, called, nullptr);
    std::string directory;
    // The order matters: directory is tested only after worklistDirectoryFor has filled it.
    // dispatchCommands derives the same path again to open the database.
    if (!worklistDirectoryFor(ordersrvSettings.basePath, called, directory) || !isDirectory(directory.c_str())) {
        *reason = BadAEService;
        return true;
    }
    return false;
}

ConditionCode refuseWithReason(ASC_AssociationHandle** association, RefusalReason reason)
{
    if (verbose())
        std::cout << "Refusing Association (" << refusalReasonName(reason) << ")\n" << std::flush;
    const ASC_RejectionInfo rejection = refusalRejection(reason);
    // If the rejection cannot be sent, for instance because the peer has gone, that is reported
    // and the association is dropped all the same.
    if (ASC_rejectAssociationRQ(*association, &rejection) != ASC_Normal) {
        std::cerr << "Association Reject Failed:\n";
        PrintConditions();
    }
    return dropUnservedAssociation(association);
}

// The arrays are the static ones above, so the caller must not free them. Each count has to match
// its array's length, since the negotiation has no other way to know where the list ends.
const char** preferredTransferSyntaxes(int preference, int* count)
{
    switch (preference) {
    case TSP_LittleEndianExplicit:
        *count = 2;
        return littleExplicitSyntaxes;
    case TSP_BigEndianExplicit:
        *count = 2;
        return bigExplicitSyntaxes;
    case TSP_LittleEndianImplicit:
        *count = 1;
        return implicitSyntaxes;
    case TSP_LocalByteOrder:
    default:
        *count = 3;
        return localOrderSyntaxes;
    }
}

ConditionCode acceptWorklistContexts(ASC_AssociationHandle* association)
{
    int count = 0;
    const char** syntaxes = preferredTransferSyntaxes(ordersrvSettings.transferSyntaxPreference, &count);
    const ConditionCode cond = ASC_acceptByPreferredTransferSyntaxes(
        association->associationParams, supportedAbstractSyntaxes, 2, syntaxes, count, ASC_RoleDefault);
    // The failure is only reported here; receiveNextAssociation sends the abort and disposes of
    // the association.
    if (!conditionSucceeded(cond)) {
        reportError("Cannot accept presentation contexts:");
        PrintConditions();
    }
    return cond;
}

ConditionCode serveAssociation(ASC_AssociationHandle* association)
{
    const ConditionCode cond = dispatchCommands(association);
    if (cond == DIMSE_PeerRequestedRelease) {
        // A release is a normal end, so its condition is taken off the stack; otherwise endCycle
        // would list it as remaining.
        DropConditions(false);
        if (verbose())
            std::cout << "Association Release\n" << std::flush;
        // The peer waits for the answer to its release request, so that goes out before the
        // connection is dropped.
        ASC_acknowledgeReleaseRQ(association);
        ASC_dropAcceptedAssociation(association);
    } else if (cond == DIMSE_PeerAbortedAssociation) {
        // The upper layer and message exchange each noted the abort.
        DropConditions(false);
        DropConditions(false);
        if (verbose())
            std::cout << "Association Aborted\n" << std::flush;
    } else {
        // Everything else ends here: a time-out, a response that could not be sent, or an
        // unsupported command. The abort tells the peer that no more answers will come.
        reportError("DIMSE Failure (aborting association):\n");
        PrintConditions();
        ASC_sendAbort(association);
    }
    // All three endings still hold the handle. The disposal's result is returned instead of the
    // loop's, so a DIMSE failure costs this peer its association but does not stop the server.
    const ConditionCode result = dropUnservedAssociation(&association);
    if (verbose())
        std::cout << "+++++++++++++++++++++++++++++\n" << std::flush;
    return result;
}

ConditionCode dispatchCommands(ASC_AssociationHandle* association)
{
    char called[17] = "";
    ASC_readAPTitles(association->associationParams, nullptr, called, nullptr);
    std::string directory;
    const bool hasDirectory = worklistDirectoryFor(ordersrvSettings.basePath, called, directory);
    // One database object serves all C-FIND requests of the association and is destroyed when the
    // loop ends.
    WorklistDatabase database(hasDirectory ? directory.c_str() : nullptr);
    database.setFailOnInvalidQuery(ordersrvSettings.failOnInvalidQuery);

    ConditionCode cond = DIMSE_Normal;
    while (cond == DIMSE_Normal) {
        DIMSE_MessageRecord message;
        // The record is cleared for each message, so no field of the previous command can be taken
        // for part of this one.
        std::memset(&message, 0, sizeof message);
        Uint8 presentationContextID = 0;
        // A peer silent for longer than the network time-out between two
        // messages is given up, so that it cannot hold the server.
        cond = DIMSE_receiveCommand(association, DIMSE_WaitNonBlocking, ORDERSRV_NETWORK_TIMEOUT,
                                    &presentationContextID, &message, nullptr);
        if (cond != DIMSE_Normal)
            break;
        // CommandField decides which member of message.msg may be read.
        switch (message.CommandField) {
        case DIMSE_CmdCFindRQ:
            cond = serveFindRQ(association, &message.msg.CFindRQ, presentationContextID, &database);
            break;
        case DIMSE_CmdCEchoRQ:
            cond = echoSCP(association, &message.msg.CEchoRQ, presentationContextID);
            break;
        // serveFindRQ returns only when its find is over, so a cancel that arrives here has
        // nothing left to stop. cond stays DIMSE_Normal and the loop goes on.
        case DIMSE_CmdCCancelRQ:
            if (verbose())
                std::cout << "WARNING: late C-CANCEL-RQ, ignoring\n" << std::flush;
            break;
        default:
            reportError("Cannot handle command: 0x%x\n", static_cast<unsigned>(message.CommandField));
            // The received attribute list is released before the record goes out of scope.
            // DIMSE_BadCommandType then ends the loop, and serveAssociation aborts the
            // association.
            DIMSE_freeReceivedAttributeList(&message);
            cond = DIMSE_BadCommandType;
            break;
        }
    }
    return cond;
}

ConditionCode echoSCP(ASC_AssociationHandle* association, CEchoRQ* request, Uint8 presentationContextID)
{
    if (verbose())
        std::cout << "Received Echo SCP RQ: MsgID " << request->MessageID << "\n" << std::flush;
    // The response goes back on the context the request came in on. A failure is returned and so
    // ends the command loop.
    const ConditionCode cond =
        DIMSE_sendCEchoRSP(association, presentationContextID, request, DIMSE_StatusSuccess, nullptr);
    if (!conditionSucceeded(cond)) {
        reportError("echoSCP: Echo Response Failed:");
        PrintConditions();
    }
    return cond;
}
