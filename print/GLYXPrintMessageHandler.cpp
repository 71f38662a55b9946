/*
 * Carries DIMSE-N requests to a printer over one association and brings back its answers.
 * negotiateAssociation must succeed first; each request method then checks its arguments, fills a
 * request record and hands it to sendNRequest, which sends it, answers event reports that arrive
 * in between, and matches the response by command and message ID. One deadline, set after the
 * request is sent, bounds the whole receipt. When an exchange times out or falls out of step, the
 * association is disposed of, and further requests are refused until a new negotiation. Data sets
 * returned through reference parameters belong to the caller.
 */
#include "print/GLYXPrintMessageHandler.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "datamodel/DcmByteOrder.h"
#include "datamodel/DcmDataset.h"
#include "datamodel/DcmObjectStack.h"
#include "datamodel/DcmTagConstants.h"
#include "network/AscAcceptor.h"
#include "network/DulCondition.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformHost.h"
#include "print/GLYXMessageDump.h"

namespace {

// DICOM transfer syntax identifiers, offered to the printer in the order that negotiateAssociation
// arranges.
const char* const kImplicitLittle = "1.2.840.10008.1.2";
const char* const kExplicitLittle = "1.2.840.10008.1.2.1";
const char* const kExplicitBig = "1.2.840.10008.1.2.2";

// DICOM requires presentation context IDs to be odd and different from one another within an
// association, hence 1, 3 and 5.
const int kMetaContextID = 1;
const int kPresentationLUTContextID = 3;
const int kAnnotationBoxContextID = 5;

// Room of a presentation address: 63 characters.
const size_t kAddressLength = 63;
const size_t kHostNameBuffer = 128;

// N is deduced from the array, so the copy is cut at N - 1 characters and terminated. checkRequest
// has refused overlong UIDs before the request methods get here, so nothing is cut in practice. A
// null UID becomes an empty field.
template <size_t N>
void copyUID(char (&field)[N], const char* uid)
{
    std::snprintf(field, N, "%s", uid != nullptr ? uid : "");
}

// A null UID passes, since it has no length to exceed; whether a key may be missing is decided by
// the keysPresent argument of checkRequest.
bool fitsUIDField(const char* uid)
{
    return uid == nullptr || std::strlen(uid) <= static_cast<size_t>(DIMSE_UID_LENGTH);
}

// The response command that answers a request command; 0 for a command
// that is no DIMSE-N request of this handler.
Uint32 expectedResponse(Uint32 requestField)
{
    switch (requestField) {
    case DIMSE_CmdNGetRQ:
    case DIMSE_CmdNSetRQ:
    case DIMSE_CmdNActionRQ:
    case DIMSE_CmdNCreateRQ:
    case DIMSE_CmdNDeleteRQ:
        // DICOM marks a response by setting the top bit of the request's command: N-CREATE 0x0140
        // is answered by 0x8140.
        return requestField | 0x8000u;
    default:
        return 0;
    }
}

// Sets the request's DataSetType and answers its message ID.
Uint16 prepareRequest(DIMSE_MessageRecord& request, DIMSE_DataSetType type)
{
    // Each command has its own part in msg, so the type must be written to, and the ID read from,
    // the part that CommandField names. sendNRequest has already turned away other commands, so
    // the 0 of the default case does not reach it.
    auto& m = request.msg;
    switch (request.CommandField) {
    case DIMSE_CmdNGetRQ: m.NGetRQ.DataSetType = type; return m.NGetRQ.MessageID;
    case DIMSE_CmdNSetRQ: m.NSetRQ.DataSetType = type; return m.NSetRQ.MessageID;
    case DIMSE_CmdNActionRQ: m.NActionRQ.DataSetType = type; return m.NActionRQ.MessageID;
    case DIMSE_CmdNCreateRQ: m.NCreateRQ.DataSetType = type; return m.NCreateRQ.MessageID;
    case DIMSE_CmdNDeleteRQ: m.NDeleteRQ.DataSetType = type; return m.NDeleteRQ.MessageID;
    default: return 0;
    }
}

// What every DIMSE-N response part holds: the message ID answered and the
// status; zeros for another command.
struct ResponseHead
{
    Uint16 respondedTo;
    Uint16 status;
};

// The response parts are separate types that share these two field names, which is all the
// template relies on.
template <typename Part>
ResponseHead headOf(const Part& rsp)
{
    return {rsp.MessageIDBeingRespondedTo, rsp.Status};
}

ResponseHead responseHead(const DIMSE_MessageRecord& response)
{
    const auto& m = response.msg;
    switch (response.CommandField) {
    case DIMSE_CmdNGetRSP: return headOf(m.NGetRSP);
    case DIMSE_CmdNSetRSP: return headOf(m.NSetRSP);
    case DIMSE_CmdNActionRSP: return headOf(m.NActionRSP);
    case DIMSE_CmdNCreateRSP: return headOf(m.NCreateRSP);
    case DIMSE_CmdNDeleteRSP: return headOf(m.NDeleteRSP);
    // The zeros are not mistaken for an answer to message 0: sendNRequest compares the command
    // first and looks at the ID only when that matches.
    default: return {0, 0};
    }
}

// A zeroed request record of the command.
DIMSE_MessageRecord newRequest(DIMSE_CommandKind field)
{
    DIMSE_MessageRecord request;
    // Clearing the record leaves optionalFields at 0 and the texts empty, so a request method has
    // to fill in only what it sends.
    std::memset(&request, 0, sizeof request);
    request.CommandField = field;
    return request;
}

// The message ID and the requested object of N-SET, N-GET, N-ACTION and
// N-DELETE.
template <typename Part>
void nameRequested(Part& rq, Uint16 messageID, const char* sopClassUID, const char* sopInstanceUID)
{
    // N-CREATE is not served here because it names an Affected, not a Requested, class and
    // instance; createRQ fills those fields itself.
    rq.MessageID = messageID;
    copyUID(rq.RequestedSOPClassUID, sopClassUID);
    copyUID(rq.RequestedSOPInstanceUID, sopInstanceUID);
}

bool pastDeadline(std::int64_t deadline)
{
    // The monotonic clock is unaffected by changes to the system time, so a clock correction can
    // neither stretch nor cut short an exchange. Reaching the deadline exactly counts as past it.
    return platformMonotonicMilliseconds() >= deadline;
}

bool holdsElement(DcmDataset* dataset, const DcmTagId& tag)
{
    // Lets createRQ ask about the status detail without first testing whether there was one.
    if (dataset == nullptr)
        return false;
    DcmObjectStack stack;
    return dataset->search(tag, stack, SM_FromHere, false) == DC_Normal;
}

} // namespace

GLYXEventReportListener::~GLYXEventReportListener() = default;

GLYXPrintMessageHandler::GLYXPrintMessageHandler()
    : association(nullptr),
      network(nullptr),
      eventReportListener(nullptr),
      blockMode(DIMSE_WaitNonBlocking),
      timeout(DEFAULT_TIMEOUT),
      exchangeTimeout(DEFAULT_TIMEOUT),
      networkTimeout(DEFAULT_TIMEOUT),
      dumpStream(nullptr),
      logStream(&std::cerr)
{
}

GLYXPrintMessageHandler::~GLYXPrintMessageHandler()
{
    // Ends an association still open with an abort, not a release; a caller who wants the orderly
    // ending calls closeAssociation beforehand. Without an association this does nothing.
    abandonAssociation();
}

void GLYXPrintMessageHandler::setDumpStream(std::ostream* stream)
{
    // A null stream switches the message dump off but leaves logStream where it was, because
    // negotiateAssociation writes to logStream without testing it.
    dumpStream = stream;
    if (stream != nullptr)
        logStream = stream;
}

void GLYXPrintMessageHandler::setEventReportListener(GLYXEventReportListener* listener)
{
    // The listener is borrowed: the handler does not delete it, so it has to outlive its
    // registration. Null unregisters it, and reports are then answered with success.
    eventReportListener = listener;
}

void GLYXPrintMessageHandler::setNetworkTimeout(int seconds)
{
    // Zero and negative values become 1 second. The value is read when the network is initialised,
    // so a change takes effect at the next negotiateAssociation.
    networkTimeout = std::max(seconds, 1);
}

void GLYXPrintMessageHandler::setResponseTimeout(int seconds)
{
    // Bounds one wait for a message or data set; the exchange time-out bounds all the waits of a
    // request together, so the shorter of the two decides.
    timeout = std::max(seconds, 1);
}

void GLYXPrintMessageHandler::setExchangeTimeout(int seconds)
{
    exchangeTimeout = std::max(seconds, 1);
}

void GLYXPrintMessageHandler::dropNegotiation(ASC_AssociationParameters*& parameters)
{
    // Once the association record exists it owns the parameters, so disposing of both would free
    // them twice. The caller's pointer is cleared through the reference as well.
    if (association != nullptr)
        ASC_disposeAssociation(&association);
    else
        ASC_disposeAssociationParameters(&parameters);
    parameters = nullptr;
    ASC_disposeNetwork(&network);
    association = nullptr;
    network = nullptr;
}

void GLYXPrintMessageHandler::disposeAssociation()
{
    // Sends nothing to the printer. Callers have by then released, aborted, acknowledged a release
    // or learnt of the printer's own abort; the pointers are nulled so that a new negotiation can
    // start.
    ASC_disposeAssociation(&association);
    ASC_disposeNetwork(&network);
    association = nullptr;
    network = nullptr;
}

ConditionCode GLYXPrintMessageHandler::negotiateAssociation(const char* myAETitle, const char* peerAETitle,
                                                            const char* peerHostname, int peerPort,
                                                            unsigned long maxPDU, bool proposePresentationLUT,
                                                            bool proposeAnnotationBox, bool implicitOnly,
                                                            bool verbose)
{
    // Replacing an open association would lose its record and network, so it has to be closed or
    // abandoned first.
    if (association != nullptr)
        return PushCondition(DIMSE_NetworkLayerError,
                             "GLYXPrintMessageHandler::negotiateAssociation: association alread in place");
    if (myAETitle == nullptr || peerAETitle == nullptr || peerHostname == nullptr)
        return PushCondition(DIMSE_NullKey, "GLYXPrintMessageHandler::negotiateAssociation: NULL key");

    // A called address cut to fit its field would name another host or
    // port: refused instead.
    char called[kAddressLength + 1];
    // snprintf returns the length the full text needs, even when it had to cut it, so the test
    // below detects truncation. With a five-digit port and the colon, 63 characters leave 57 for
    // the host name.
    const int length = std::snprintf(called, sizeof called, "%s:%d", peerHostname, peerPort);
    if (length < 0 || static_cast<size_t>(length) > kAddressLength)
        return PushCondition(DUL_IllegalServiceParameter,
                             "GLYXPrintMessageHandler::negotiateAssociation: printer address longer than %d "
                             "characters",
                             static_cast<int>(kAddressLength));

    ConditionCode cond = ASC_initializeNetwork(ASC_EntityRequestor, 0, networkTimeout, &network);
    if (!conditionSucceeded(cond))
        return cond;
    ASC_AssociationParameters* parameters = nullptr;
    // The parameter call takes an int, so a larger unsigned long is capped at INT_MAX and cannot
    // turn negative in the cast.
    const int receivePDU = static_cast<int>(std::min<unsigned long>(maxPDU, INT_MAX));
    cond = ASC_createAssociationParameters(&parameters, receivePDU);
    if (!conditionSucceeded(cond)) {
        dropNegotiation(parameters);
        return cond;
    }
    ASC_assignAPTitles(parameters, myAETitle, peerAETitle, nullptr);
    char localHost[kHostNameBuffer];
    // A host without a usable name still has to give a calling address, so "localhost" stands in
    // and the negotiation goes on.
    if (!platformHostName(localHost, sizeof localHost) || localHost[0] == '\0')
        std::snprintf(localHost, sizeof localHost, "%s", "localhost");
    ASC_assignPresentationAddresses(parameters, localHost, called);

    const char* syntaxes[3] = {kImplicitLittle, nullptr, nullptr};
    int syntaxCount = 1;
    if (!implicitOnly) {
        // Explicit encoding in the machine's own byte order comes first, then the other order,
        // with implicit little endian last. A little-endian host thus offers explicit little,
        // explicit big, implicit little. With implicitOnly the list stays at its single initial
        // entry.
        const bool little = dcmLocalByteOrder == BO_LittleEndian;
        syntaxes[0] = little ? kExplicitLittle : kExplicitBig;
        syntaxes[1] = little ? kExplicitBig : kExplicitLittle;
        syntaxes[2] = kImplicitLittle;
        syntaxCount = 3;
    }
    // The print context is proposed in every negotiation; the other two are extras on request.
    // Each later step runs only while cond is still good, so the first failure falls through to
    // the common clean-up below.
    cond = ASC_addPresentationContext(parameters, kMetaContextID, GLYX_UID_PrintMeta, syntaxes, syntaxCount,
                                      ASC_RoleDefault);
    if (conditionSucceeded(cond) && proposePresentationLUT)
        cond = ASC_addPresentationContext(parameters, kPresentationLUTContextID, GLYX_UID_PresentationLUT, syntaxes,
                                          syntaxCount, ASC_RoleDefault);
    if (conditionSucceeded(cond) && proposeAnnotationBox)
        cond = ASC_addPresentationContext(parameters, kAnnotationBoxContextID, GLYX_UID_AnnotationBox, syntaxes,
                                          syntaxCount, ASC_RoleDefault);
    if (verbose)
        *logStream << "Requesting Association" << std::endl;
    if (conditionSucceeded(cond)) {
        cond = ASC_requestAssociation(network, parameters, &association);
        // This depends on the pointer and not on cond, since a refused request can also leave an
        // association record behind, and dropNegotiation must then free that record instead of the
        // parameters.
        if (association != nullptr)
            parameters = nullptr;  // the association record owns them now
        if (cond == ASC_AssociationRejected) {
            ASC_RejectionInfo rejection;
            std::memset(&rejection, 0, sizeof rejection);
            // The reasons are read out of the association's parameters, so this has to happen
            // before dropNegotiation frees them.
            ASC_readRejectParameters(association != nullptr ? association->associationParams : nullptr,
                                     &rejection);
            if (verbose) {
                *logStream << "Association Rejected" << std::endl;
                ASC_describeRejectParameters(stderr, &rejection);
            }
        }
    }
    if (!conditionSucceeded(cond)) {
        dropNegotiation(parameters);
        return cond;
    }

    // A printer may accept the association and still refuse single contexts; ID 0 means the print
    // context was not accepted, and no film could be sent. The optional contexts are not checked
    // here: callers ask peerAcceptedPresentationLUT and peerAcceptedAnnotationBox.
    if (ASC_acceptedContextIDFor(association, GLYX_UID_PrintMeta) == 0) {
        const ConditionCode refused = PushCondition(
            DIMSE_NoValidPresentationContextID,
            "GLYXPrintMessageHandler::negotiateAssociation: Peer does not support Basic Grayscale Print Management");
        if (verbose)
            *logStream << "Peer does not support Basic Grayscale Print Management, aborting association."
                       << std::endl;
        // The association does exist at this point, so it is aborted properly; the refusal
        // recorded before is what the caller gets, not the result of the abort.
        abandonAssociation();
        return refused;
    }
    if (verbose)
        *logStream << "Association accepted (Max Send PDV: " << association->pdvSendLength << ")" << std::endl;
    return cond;
}

ConditionCode GLYXPrintMessageHandler::closeAssociation()
{
    if (association == nullptr)
        return ASC_Normal;
    const ConditionCode cond = ASC_requestRelease(association);
    // Done whatever the release returned, so after this call no association is left even when the
    // printer did not answer properly.
    disposeAssociation();
    return cond;
}

ConditionCode GLYXPrintMessageHandler::abandonAssociation()
{
    // Having nothing to abort counts as success, which lets the destructor and the failure paths
    // call this without knowing whether the association is already gone.
    if (association == nullptr)
        return ASC_Normal;
    const ConditionCode cond = ASC_sendAbort(association);
    disposeAssociation();
    return cond;
}

Uint8 GLYXPrintMessageHandler::contextIDForSOPClass(const char* sopClassUID)
{
    if (association == nullptr || sopClassUID == nullptr)
        return 0;
    // These classes are not negotiated one by one: they belong to the print management meta class,
    // so their messages travel on its context. Any other class, such as the presentation LUT, is
    // looked up under its own UID.
    const char* const throughMeta[] = {GLYX_UID_FilmSession, GLYX_UID_FilmBox, GLYX_UID_ImageBox,
                                       GLYX_UID_Printer};
    const char* abstractSyntax = sopClassUID;
    for (const char* uid : throughMeta)
        if (std::strcmp(sopClassUID, uid) == 0)
            abstractSyntax = GLYX_UID_PrintMeta;
    return ASC_acceptedContextIDFor(association, abstractSyntax);
}

bool GLYXPrintMessageHandler::peerAcceptedPresentationLUT()
{
    return association != nullptr && ASC_acceptedContextIDFor(association, GLYX_UID_PresentationLUT) != 0;
}

bool GLYXPrintMessageHandler::peerAcceptedAnnotationBox()
{
    return association != nullptr && ASC_acceptedContextIDFor(association, GLYX_UID_AnnotationBox) != 0;
}

void GLYXPrintMessageHandler::traceNMessage(const DIMSE_MessageRecord& message, DcmDataset* dataset, bool outgoing)
{
    // Without a dump stream nothing is formatted, so the calls in sendNRequest and
    // answerEventReport need no test of their own.
    if (dumpStream != nullptr)
        GLYXDumpNMessage(*dumpStream, message, dataset, outgoing);
}

void GLYXPrintMessageHandler::traceNStatus(std::ostream& stream, Uint16 status)
{
    GLYXDumpNStatus(stream, status);
}

ConditionCode GLYXPrintMessageHandler::checkRequest(const char* op, const char* sopClassUID, bool keysPresent,
                                                    const char* const* uids, int uidCount, Uint8& contextID)
{
    // Stays 0 on each failure. The checks run before the caller takes a message ID, so a refused
    // request uses up no number and sends nothing.
    contextID = 0;
    if (association == nullptr)
        return PushCondition(DIMSE_IllegalAssociation,
                             "GLYXPrintMessageHandler::%s: Cannot send message with NULL association", op);
    if (!keysPresent)
        return PushCondition(DIMSE_NullKey, "GLYXPrintMessageHandler::%s: NULL key", op);
    for (int i = 0; i < uidCount; ++i)
        if (!fitsUIDField(uids[i]))
            return PushCondition(DIMSE_BuildFailed, "GLYXPrintMessageHandler::%s: UID longer than %d characters",
                                 op, DIMSE_UID_LENGTH);
    contextID = contextIDForSOPClass(sopClassUID);
    if (contextID == 0)
        return PushCondition(DIMSE_NoValidPresentationContextID,
                             "GLYXPrintMessageHandler::%s: no valid presentation context", op);
    return DIMSE_Normal;
}

ConditionCode GLYXPrintMessageHandler::createRQ(const char* sopClassUID, FndString& sopInstanceUID,
                                                DcmDataset* attributeList, Uint16& status,
                                                DcmDataset*& attributeListOut)
{
    attributeListOut = nullptr;
    // sopInstanceUID works both ways: a non-empty text asks the printer to use that name, an empty
    // one leaves the naming to the printer. This pointer into the string is used only before the
    // response's UID is assigned to it.
    const char* uids[] = {sopClassUID, sopInstanceUID.c_str()};
    Uint8 contextID = 0;
    ConditionCode cond = checkRequest("createRQ", sopClassUID, sopClassUID != nullptr, uids, 2, contextID);
    if (cond != DIMSE_Normal)
        return cond;
    DIMSE_MessageRecord request = newRequest(DIMSE_CmdNCreateRQ);
    NCreateRQ& rq = request.msg.NCreateRQ;
    rq.MessageID = association->nextMessageID++;
    copyUID(rq.AffectedSOPClassUID, sopClassUID);
    if (sopInstanceUID.length() > 0) {
        copyUID(rq.AffectedSOPInstanceUID, sopInstanceUID.c_str());
        // The flag tells the sender that the field is present; without it the UID would not count
        // as part of the request.
        rq.optionalFields |= DIMSE_OptAffectedSOPInstanceUID;
    }
    DIMSE_MessageRecord response;
    DcmDataset* statusDetail = nullptr;
    cond = sendNRequest(contextID, request, attributeList, response, statusDetail, attributeListOut);
    if (cond == DIMSE_Normal) {
        const NCreateRSP& rsp = response.msg.NCreateRSP;
        // An instance UID that did not fit its 64-character field was left
        // in the rest of the command set: the printer's name for the new
        // object is unknown, so the object cannot be used.
        if (holdsElement(statusDetail, DCM_AffectedSOPInstanceUID)) {
            cond = PushCondition(DIMSE_BadlyFormedMessage,
                                 "GLYXPrintMessageHandler::createRQ: Affected SOP Instance UID of the response "
                                 "longer than %d characters",
                                 DIMSE_UID_LENGTH);
            // The condition turns into a failure after the data set has already been received, so
            // it is freed here and the caller gets null, as for other failures.
            delete attributeListOut;
            attributeListOut = nullptr;
        } else {
            status = rsp.Status;
            // A response may leave the UID out; the caller's string then keeps the name that was
            // sent.
            if ((rsp.optionalFields & DIMSE_OptAffectedSOPInstanceUID) != 0)
                sopInstanceUID = rsp.AffectedSOPInstanceUID;
        }
    }
    delete statusDetail;
    return cond;
}

ConditionCode GLYXPrintMessageHandler::exchange(Uint8 contextID, DIMSE_MessageRecord& request, DcmDataset* dataset,
                                                Uint16& status, DcmDataset*& responseDataset)
{
    DIMSE_MessageRecord response;
    DcmDataset* statusDetail = nullptr;
    const ConditionCode cond = sendNRequest(contextID, request, dataset, response, statusDetail, responseDataset);
    // On failure the caller's status is left untouched, so it means something only when the
    // returned condition is DIMSE_Normal. A DIMSE_Normal result says that an answer arrived, not
    // that the printer agreed: a refusal is found in status.
    if (cond == DIMSE_Normal)
        status = responseHead(response).status;
    delete statusDetail;
    return cond;
}

ConditionCode GLYXPrintMessageHandler::setRQ(const char* sopClassUID, const char* sopInstanceUID,
                                             DcmDataset* modificationList, Uint16& status,
                                             DcmDataset*& attributeListOut)
{
    attributeListOut = nullptr;
    const char* uids[] = {sopClassUID, sopInstanceUID};
    Uint8 contextID = 0;
    // The modification list must not be null, but it may be empty: sendNRequest then announces the
    // request as having no data set.
    const ConditionCode cond =
        checkRequest("setRQ", sopClassUID,
                     sopClassUID != nullptr && sopInstanceUID != nullptr && modificationList != nullptr, uids, 2,
                     contextID);
    if (cond != DIMSE_Normal)
        return cond;
    DIMSE_MessageRecord request = newRequest(DIMSE_CmdNSetRQ);
    nameRequested(request.msg.NSetRQ, association->nextMessageID++, sopClassUID, sopInstanceUID);
    return exchange(contextID, request, modificationList, status, attributeListOut);
}

ConditionCode GLYXPrintMessageHandler::getRQ(const char* sopClassUID, const char* sopInstanceUID,
                                             const Uint16* attributeIdentifierList, unsigned count, Uint16& status,
                                             DcmDataset*& attributeListOut)
{
    attributeListOut = nullptr;
    const char* uids[] = {sopClassUID, sopInstanceUID};
    Uint8 contextID = 0;
    const ConditionCode cond = checkRequest("getRQ", sopClassUID,
                                            sopClassUID != nullptr && sopInstanceUID != nullptr, uids, 2, contextID);
    if (cond != DIMSE_Normal)
        return cond;
    DIMSE_MessageRecord request = newRequest(DIMSE_CmdNGetRQ);
    NGetRQ& rq = request.msg.NGetRQ;
    nameRequested(rq, association->nextMessageID++, sopClassUID, sopInstanceUID);
    // Left null, the list stays absent with a count of 0 from newRequest, which in DICOM asks for
    // all attributes of the object.
    if (attributeIdentifierList != nullptr) {
        // The record is the sender's only: the list is read, never changed.
        rq.AttributeIdentifierList = const_cast<Uint16*>(attributeIdentifierList);
        rq.listCount = static_cast<int>(std::min<unsigned>(count, INT_MAX));
    }
    return exchange(contextID, request, nullptr, status, attributeListOut);
}

ConditionCode GLYXPrintMessageHandler::actionRQ(const char* sopClassUID, const char* sopInstanceUID,
                                                Uint16 actionTypeID, DcmDataset* actionInformation, Uint16& status,
                                                DcmDataset*& actionReply)
{
    actionReply = nullptr;
    const char* uids[] = {sopClassUID, sopInstanceUID};
    Uint8 contextID = 0;
    const ConditionCode cond = checkRequest("actionRQ", sopClassUID,
                                            sopClassUID != nullptr && sopInstanceUID != nullptr, uids, 2, contextID);
    if (cond != DIMSE_Normal)
        return cond;
    DIMSE_MessageRecord request = newRequest(DIMSE_CmdNActionRQ);
    nameRequested(request.msg.NActionRQ, association->nextMessageID++, sopClassUID, sopInstanceUID);
    request.msg.NActionRQ.ActionTypeID = actionTypeID;
    // actionInformation may be null, unlike the UIDs; the request then goes out without a data
    // set.
    return exchange(contextID, request, actionInformation, status, actionReply);
}

ConditionCode GLYXPrintMessageHandler::deleteRQ(const char* sopClassUID, const char* sopInstanceUID, Uint16& status)
{
    const char* uids[] = {sopClassUID, sopInstanceUID};
    Uint8 contextID = 0;
    const ConditionCode cond = checkRequest("deleteRQ", sopClassUID,
                                            sopClassUID != nullptr && sopInstanceUID != nullptr, uids, 2, contextID);
    if (cond != DIMSE_Normal)
        return cond;
    DIMSE_MessageRecord request = newRequest(DIMSE_CmdNDeleteRQ);
    nameRequested(request.msg.NDeleteRQ, association->nextMessageID++, sopClassUID, sopInstanceUID);
    DcmDataset* responseDataset = nullptr;
    const ConditionCode result = exchange(contextID, request, nullptr, status, responseDataset);
    // The caller has no parameter for a data set, so one that the printer sends along with its
    // answer is freed here.
    delete responseDataset;
    return result;
}

void GLYXPrintMessageHandler::endExchange()
{
    // Resetting to 0 lifts the exchange's bound from later traffic. A failure path may already
    // have disposed of the association, hence the test.
    if (association != nullptr)
        ASC_setWaitDeadline(association, 0);
}

ConditionCode GLYXPrintMessageHandler::failTimedOutExchange()
{
    PushCondition(DIMSE_ReceiveFailed,
                  "GLYXPrintMessageHandler::sendNRequest: no response within %d seconds of the request",
                  exchangeTimeout);
    // Passing DIMSE_NoDataAvailable selects the path that adds no second message and aborts, so
    // the time-out text above is the one recorded.
    return failLostExchange(DIMSE_NoDataAvailable);
}

ConditionCode GLYXPrintMessageHandler::failLostExchange(ConditionCode cond)
{
    // The release answer or the abort has its own bound, not what was left
    // of the exchange's.
    endExchange();
    // This is the result for DIMSE_NoDataAvailable, whose callers have already recorded a message
    // of their own.
    ConditionCode failed = DIMSE_ReceiveFailed;
    if (cond == DIMSE_PeerRequestedRelease) {
        // The printer asked for an orderly end, so it gets an acknowledgement and the association
        // is disposed of directly; an abort on top would contradict the answer just given.
        failed = PushCondition(DIMSE_ReceiveFailed,
                               "GLYXPrintMessageHandler::sendNRequest: printer requested release while a response "
                               "was awaited");
        // The printer ends the association: its request is answered.
        ASC_acknowledgeReleaseRQ(association);
        disposeAssociation();
        return failed;
    }
    if (cond != DIMSE_NoDataAvailable)
        failed = PushCondition(DIMSE_ReceiveFailed,
                               "GLYXPrintMessageHandler::sendNRequest: receive ended with 0x%x where a message was "
                               "due",
                               static_cast<unsigned>(cond));
    // What the printer sends later would answer a request no longer
    // awaited: the association cannot go on.
    abandonAssociation();
    return failed;
}

ConditionCode GLYXPrintMessageHandler::failedReceive(ConditionCode cond)
{
    // An association the printer aborted is over: nothing is left to
    // release.
    if (cond == DIMSE_PeerAbortedAssociation)
        disposeAssociation();
    // Other receive failures are handed on unchanged with the association still in place, so the
    // caller of the request decides whether to close or abandon it.
    return cond;
}

ConditionCode GLYXPrintMessageHandler::receiveCommand(std::int64_t deadline, Uint8& contextID,
                                                      DIMSE_MessageRecord& message, DcmDataset*& statusDetail)
{
    statusDetail = nullptr;
    // sendNRequest passes the same record on every round of its loop, so what an earlier event
    // report left in it has to go.
    std::memset(&message, 0, sizeof message);
    const std::int64_t left = deadline - platformMonotonicMilliseconds();
    if (left <= 0)
        return failTimedOutExchange();
    // Rounded up to whole seconds: with 2500 ms left and a time-out of 30, (2500 + 999) / 1000
    // gives a wait of 3, and 400 ms gives 1. Rounding down would turn the last part-second into a
    // wait of 0. The deadline set on the association still cuts the wait off at the exact moment.
    const int wait = static_cast<int>(std::min<std::int64_t>(timeout, (left + 999) / 1000));
    const ConditionCode cond =
        DIMSE_receiveCommand(association, blockMode, wait, &contextID, &message, &statusDetail);
    if (cond == DIMSE_Normal)
        return cond;
    // Tested ahead of the deadline: an association the printer has aborted must not be aborted
    // again by the time-out path, even if time has run out too.
    if (cond == DIMSE_PeerAbortedAssociation)
        return failedReceive(cond);
    // However the printer spread the message out, it ran into the bound of
    // the whole exchange.
    if (cond != DIMSE_PeerRequestedRelease && pastDeadline(deadline))
        return failTimedOutExchange();
    if (!conditionSucceeded(cond))
        return failedReceive(cond);
    // What gets this far passed conditionSucceeded and still brought no command: silence, a
    // release request or some other code. Only silence is described here, since failLostExchange
    // describes the rest.
    if (cond == DIMSE_NoDataAvailable)
        PushCondition(DIMSE_ReceiveFailed,
                      "GLYXPrintMessageHandler::sendNRequest: no message from the printer within %d seconds",
                      timeout);
    return failLostExchange(cond);
}

ConditionCode GLYXPrintMessageHandler::receiveDataSet(std::int64_t deadline, Uint8& contextID, DcmDataset*& dataset)
{
    dataset = nullptr;
    // Unlike receiveCommand, this does not fail at once when time is up: the data set is already
    // announced, so at least 1 ms is assumed, which rounds to a wait of 1 second.
    const std::int64_t left = std::max<std::int64_t>(deadline - platformMonotonicMilliseconds(), 1);
    const int wait = static_cast<int>(std::min<std::int64_t>(timeout, (left + 999) / 1000));
    const ConditionCode cond =
        DIMSE_receiveDataSetInMemory(association, blockMode, wait, &contextID, &dataset, nullptr, nullptr);
    if (cond == DIMSE_Normal)
        return cond;
    if (cond == DIMSE_PeerAbortedAssociation)
        return failedReceive(cond);
    // A release request is exempt from the time-out, because it has to be acknowledged and not met
    // with an abort; failLostExchange below sees to that.
    if (cond != DIMSE_PeerRequestedRelease && pastDeadline(deadline))
        return failTimedOutExchange();
    if (!conditionSucceeded(cond))
        return failedReceive(cond);
    if (cond == DIMSE_NoDataAvailable)
        PushCondition(DIMSE_ReceiveFailed,
                      "GLYXPrintMessageHandler::sendNRequest: announced data set not received within %d seconds",
                      wait);
    return failLostExchange(cond);
}

ConditionCode GLYXPrintMessageHandler::answerEventReport(std::int64_t deadline, Uint8 contextID,
                                                         DIMSE_MessageRecord& report, DcmDataset*& statusDetail)
{
    const NEventReportRQ& rq = report.msg.NEventReportRQ;
    DcmDataset* eventInformation = nullptr;
    if (rq.DataSetType == DIMSE_DataSetPresent) {
        // The data set is received into a copy of the context ID, so that the reply goes out on
        // the context the report came in on, whatever the receive stores.
        Uint8 dataID = contextID;
        const ConditionCode cond = receiveDataSet(deadline, dataID, eventInformation);
        if (cond != DIMSE_Normal) {
            // This method takes over the status detail and frees it on this path as well as after
            // the listener has run, so the loop in sendNRequest has nothing to clean up between
            // rounds.
            delete statusDetail;
            statusDetail = nullptr;
            return cond;
        }
    }
    traceNMessage(report, eventInformation, false);
    // With no listener the report is acknowledged with 0x0000, success. The listener runs inside
    // the exchange, so its time counts against the deadline, and it must not keep the pointers:
    // both data sets are freed right after the call.
    const Uint16 answer = eventReportListener != nullptr
                              ? eventReportListener->handleEventReport(rq, eventInformation, statusDetail)
                              : 0x0000;
    delete eventInformation;
    delete statusDetail;
    statusDetail = nullptr;

    DIMSE_MessageRecord response;
    std::memset(&response, 0, sizeof response);
    response.CommandField = DIMSE_CmdNEventReportRSP;
    NEventReportRSP& rsp = response.msg.NEventReportRSP;
    rsp.MessageIDBeingRespondedTo = rq.MessageID;
    rsp.Status = answer;
    rsp.DataSetType = DIMSE_DataSetNotPresent;
    // The event type is echoed from the report, and the flag set next marks it as present.
    rsp.EventTypeID = rq.EventTypeID;
    rsp.optionalFields = DIMSE_OptEventTypeID;
    traceNMessage(response, nullptr, true);
    return DIMSE_sendMessageObject(association, contextID, &response, nullptr, nullptr, nullptr, nullptr);
}

ConditionCode GLYXPrintMessageHandler::sendNRequest(Uint8 presentationContextID, DIMSE_MessageRecord& request,
                                                    DcmDataset* dataset, DIMSE_MessageRecord& response,
                                                    DcmDataset*& statusDetail, DcmDataset*& responseDataset)
{
    statusDetail = nullptr;
    responseDataset = nullptr;
    std::memset(&response, 0, sizeof response);
    if (association == nullptr)
        return PushCondition(DIMSE_IllegalAssociation, "DIMSE: Cannot send message with NULL association");
    // An empty data set is treated like none. The type in the request and the pointer given to the
    // sender both follow from this one value, so the printer is not told to expect data that does
    // not come.
    const bool withData = dataset != nullptr && dataset->getElementCount() > 0;
    const Uint32 expected = expectedResponse(request.CommandField);
    if (expected == 0)
        return PushCondition(DIMSE_BadCommandType,
                             "GLYXPrintMessageHandler::sendNRequest: Unexpected Request Command Field: 0x%x",
                             static_cast<unsigned>(request.CommandField));
    // The ID returned here is kept to recognise the answer that belongs to this request.
    const Uint16 messageID = prepareRequest(request, withData ? DIMSE_DataSetPresent : DIMSE_DataSetNotPresent);

    traceNMessage(request, dataset, true);
    // Sending is bounded by the network time-out for each pause in which the
    // printer takes nothing; what the exchange time-out bounds is the
    // printer's answer, so it counts from our last byte.
    ConditionCode cond = DIMSE_sendMessageObject(association, presentationContextID, &request, nullptr,
                                                 withData ? dataset : nullptr, nullptr, nullptr);
    if (cond != DIMSE_Normal)
        return cond;
    // The cast comes before the multiplication: 3000000 seconds are 3000000000 ms, more than a
    // 32-bit int can hold.
    const std::int64_t deadline = platformMonotonicMilliseconds() + static_cast<std::int64_t>(exchangeTimeout) * 1000;
    // Every wait of the receipt, inside a fragment too, ends by then.
    ASC_setWaitDeadline(association, deadline);
    ExchangeEnd ending(*this);

    Uint8 contextID = presentationContextID;
    DcmDataset* detail = nullptr;
    // The printer may report events before it answers, any number of times. Each round uses the
    // same deadline, so a stream of reports cannot prolong the exchange.
    for (;;) {
        // Reset on each round, because receiving an event report may have stored that report's
        // context here.
        contextID = presentationContextID;
        cond = receiveCommand(deadline, contextID, response, detail);
        if (cond != DIMSE_Normal)
            return cond;
        if (response.CommandField != DIMSE_CmdNEventReportRQ)
            break;
        cond = answerEventReport(deadline, contextID, response, detail);
        // If receiving the report's data already ended the association, the failure is passed on
        // as it is; failTimedOutExchange needs one to abort. If it is still there and time is up,
        // the failure is reported as a time-out and the association aborted.
        if (cond != DIMSE_Normal && association != nullptr && pastDeadline(deadline))
            return failTimedOutExchange();
        if (cond != DIMSE_Normal)
            return cond;
    }

    // A response to another request, or another message, leaves the
    // exchange out of step with the printer.
    if (response.CommandField != expected || responseHead(response).respondedTo != messageID) {
        // Both tests can lead here, so the message names the one that failed: a different command,
        // or the right command with, say, ID 6 where 7 was sent.
        if (response.CommandField != expected)
            PushCondition(DIMSE_UnexpectedResponse, "DIMSE: Unexpected Response Command Field: 0x%x",
                          static_cast<unsigned>(response.CommandField));
        else
            PushCondition(DIMSE_UnexpectedResponse, "DIMSE: Unexpected Message ID Being Responded To: 0x%x",
                          static_cast<unsigned>(responseHead(response).respondedTo));
        // The record is about to be given up, so an attribute list that came with the message is
        // freed first, as is the status detail, which has not been handed to the caller yet.
        DIMSE_freeReceivedAttributeList(&response);
        delete detail;
        const ConditionCode failed = PushCondition(
            DIMSE_ReceiveFailed,
            "GLYXPrintMessageHandler::sendNRequest: the printer's answer does not respond to the request, "
            "association aborted");
        // Lifts the exchange's deadline first, so that the abort is not limited to whatever time
        // the printer left over.
        endExchange();
        abandonAssociation();
        return failed;
    }

    if (DIMSE_announcesDataSet(&response)) {
        // contextID now holds the context the response arrived on, and the data set is received
        // with the same deadline as the command.
        cond = receiveDataSet(deadline, contextID, responseDataset);
        if (cond != DIMSE_Normal) {
            delete detail;
            return cond;
        }
    }
    traceNMessage(response, responseDataset, false);
    // Ownership passes to the caller only here, at full success; on earlier returns statusDetail
    // is still the null set at the start.
    statusDetail = detail;
    return DIMSE_Normal;
}
