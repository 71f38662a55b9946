/*
 * Plays the printer for the spooler on a thread of its own. start() opens the listening socket,
 * learns its port and only then starts the thread, which runs serve(): one association at a time,
 * and within it one request, its data set and one response per turn. The atomic counters and the
 * stopping flag are what the two threads share while it runs. The destructor sets the flag, waits
 * for the thread and then disposes of the network.
 */
#include "bench/print/PrintBenchScp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"
#include "network/AscAcceptor.h"
#include "network/AscAssociation.h"
#include "network/DimseCommand.h"
#include "network/DimseMessage.h"
#include "network/DulAcceptor.h"
#include "network/NetCondition.h"
#include "platform/PlatformSocket.h"

namespace {

// The one abstract syntax accepted; the film session, film box and image box classes are all
// handled within its presentation context.
const char* const kPrintMeta = "1.2.840.10008.5.1.1.9";
const char* const kImageBox = "1.2.840.10008.5.1.1.4";
const char* const kFilmBox = "1.2.840.10008.5.1.1.2";
const int kTimeout = 30;

// target must have room for DIMSE_UID_LENGTH + 1 bytes; a longer UID is cut to fit and still ends
// in a null.
void copyUID(char* target, const char* uid)
{
    std::snprintf(target, DIMSE_UID_LENGTH + 1, "%s", uid);
}

// The number of image boxes a STANDARD\C,R display format asks for.
int imageBoxCount(DcmDataset* attributes)
{
    DcmElement* format = nullptr;
    // With no attributes the loop does not run and format stays null, which leads to the answer 1
    // below.
    for (Uint32 i = 0; attributes != nullptr && i < attributes->getElementCount(); ++i)
        if (attributes->getElement(i)->getTag().getTagId() == DCM_ImageDisplayFormat)
            format = attributes->getElement(i);
    FndString text;
    if (format == nullptr || format->getFullString(text, true) != DC_Normal)
        return 1;
    int columns = 0;
    int rows = 0;
    // "STANDARD\2,2" yields 4. A format of another kind, such as "ROW\2,1", does not match the
    // pattern and counts as one box, as does a zero or negative number.
    if (std::sscanf(text.c_str(), "STANDARD\\%d,%d", &columns, &rows) != 2 || columns < 1 || rows < 1)
        return 1;
    return columns * rows;
}

void putUID(DcmItem& item, const DcmTagId& tag, const char* uid)
{
    DcmUniqueIdentifier* element = new DcmUniqueIdentifier(DcmTag(tag), 0);
    element->putString(uid);
    item.insert(element, true);
}

// The film box N-CREATE response: the image boxes the printer made.
DcmDataset* filmBoxResponse(int boxes, int& serial)
{
    // The caller owns the returned data set, and through it the sequence and its items.
    DcmDataset* response = new DcmDataset();
    DcmSequenceOfItems* sequence = new DcmSequenceOfItems(DcmTag(DCM_ReferencedImageBoxSequence), 0);
    for (int k = 0; k < boxes; ++k) {
        DcmItem* item = new DcmItem();
        putUID(*item, DCM_ReferencedSOPClassUID, kImageBox);
        // serial is the caller's running number, so no image box UID repeats over the life of the
        // thread. If the film session took 1, four boxes get 2 to 5 and the film box itself then
        // gets 6.
        const std::string uid = "1.2.826.0.1.3680043.2.1143.1990." + std::to_string(++serial);
        putUID(*item, DCM_ReferencedSOPInstanceUID, uid.c_str());
        sequence->append(item);
    }
    response->insert(sequence, true);
    return response;
}

// A success response to the request, naming its SOP class and instance.
template <class Response, class Request>
void answerRequest(Response& response, const Request& request, bool withDataSet)
{
    // Serves the requests that carry a Requested SOP class and instance; N-CREATE has Affected
    // ones instead and is answered by hand in serve(). optionalFields is assigned, not added to,
    // so a caller with a further field must set its flag after this call.
    response.MessageIDBeingRespondedTo = request.MessageID;
    copyUID(response.AffectedSOPClassUID, request.RequestedSOPClassUID);
    copyUID(response.AffectedSOPInstanceUID, request.RequestedSOPInstanceUID);
    response.Status = 0x0000;
    response.DataSetType = withDataSet ? DIMSE_DataSetPresent : DIMSE_DataSetNotPresent;
    response.optionalFields = DIMSE_OptAffectedSOPClassUID | DIMSE_OptAffectedSOPInstanceUID;
}

} // namespace

BenchPrintScp::BenchPrintScp()
    : network(nullptr), listenPort(0), stopping(false), bytes(0), printed(0), released(0)
{
}

BenchPrintScp::~BenchPrintScp()
{
    // The order matters: serve() uses network until it returns, so the thread is joined before the
    // network goes. The flag is read only between associations, so the join waits for one still
    // open to end. Without a successful start() there is no thread to join.
    stopping = true;
    if (worker.joinable())
        worker.join();
    ASC_disposeNetwork(&network);
}

bool BenchPrintScp::start()
{
    // Port 0 lets the system pick a free port, which is then read back from the listening socket.
    // The port is set before the thread starts, so port() is valid as soon as start() returns
    // true.
    if (ASC_initializeNetwork(ASC_EntityAcceptor, 0, kTimeout, &network) != ASC_Normal) {
        problem = "cannot listen for the print SCP";
        return false;
    }
    platformSocketLocalPort(DUL_ListenSocket(network->dulNetwork), &listenPort);
    worker = std::thread([this]() { serve(); });
    return true;
}

void BenchPrintScp::serve()
{
    // Declared outside the loop so that UIDs stay unique across associations.
    int serial = 0;
    while (!stopping) {
        // The wait is bounded so that stopping is looked at again even when nobody connects.
        if (!ASC_isAssociationPending(network, 1))
            continue;
        ASC_AssociationHandle* association = nullptr;
        if (ASC_receiveAssociation(network, &association, 131072) != ASC_Normal ||
            association->associationParams == nullptr) {
            ASC_disposeAssociation(&association);
            continue;
        }
        const char* abstract[] = {kPrintMeta};
        // In order of preference: explicit VR little endian, then implicit.
        const char* syntaxes[] = {"1.2.840.10008.1.2.1", "1.2.840.10008.1.2"};
        ASC_acceptByPreferredTransferSyntaxes(association->associationParams, abstract, 1, syntaxes, 2,
                                              ASC_RoleDefault);
        if (ASC_acknowledgeAssociationRQ(association) != ASC_Normal) {
            ASC_disposeAssociation(&association);
            continue;
        }
        for (;;) {
            Uint8 context = 0;
            DIMSE_MessageRecord request;
            std::memset(&request, 0, sizeof request);
            // The timeout keeps a silent peer from holding the thread for good: the call then
            // returns another condition than DIMSE_Normal and the association is aborted.
            const ConditionCode cond =
                DIMSE_receiveCommand(association, DIMSE_WaitNonBlocking, kTimeout, &context, &request, nullptr);
            if (cond == DIMSE_PeerRequestedRelease) {
                ASC_acknowledgeReleaseRQ(association);
                ++released;
                break;
            }
            if (cond != DIMSE_Normal) {
                ASC_sendAbort(association);
                break;
            }
            DcmDataset* received = nullptr;
            if (DIMSE_announcesDataSet(&request)) {
                // N-SET carries the pixel data, so it is counted and dropped without building a
                // data set. Others are parsed, because the film box's display format is needed for
                // the answer.
                if (request.CommandField == DIMSE_CmdNSetRQ) {
                    Uint32 n = 0;
                    if (DIMSE_drainDataSet(association, DIMSE_WaitNonBlocking, kTimeout, &n, nullptr) != DIMSE_Normal)
                        break;
                    bytes += n;
                } else if (DIMSE_receiveDataSetInMemory(association, DIMSE_WaitNonBlocking, kTimeout, &context,
                                                        &received, nullptr, nullptr) != DIMSE_Normal) {
                    break;
                }
            }
            // Owns the parsed data set, if there is one, so it is freed at the end of each turn,
            // whichever way the turn ends.
            std::unique_ptr<DcmDataset> attributes(received);
            DIMSE_MessageRecord response;
            std::memset(&response, 0, sizeof response);
            std::unique_ptr<DcmDataset> answer;
            switch (request.CommandField) {
            case DIMSE_CmdNGetRQ:
                response.CommandField = DIMSE_CmdNGetRSP;
                answerRequest(response.msg.NGetRSP, request.msg.NGetRQ, false);
                // Frees the attribute list that came with the N-GET request; the answer does not
                // use it.
                DIMSE_freeReceivedAttributeList(&request);
                break;
            case DIMSE_CmdNSetRQ:
                response.CommandField = DIMSE_CmdNSetRSP;
                answerRequest(response.msg.NSetRSP, request.msg.NSetRQ, false);
                break;
            case DIMSE_CmdNActionRQ:
                response.CommandField = DIMSE_CmdNActionRSP;
                answerRequest(response.msg.NActionRSP, request.msg.NActionRQ, false);
                response.msg.NActionRSP.ActionTypeID = request.msg.NActionRQ.ActionTypeID;
                // Added after answerRequest, which would overwrite the flag.
                response.msg.NActionRSP.optionalFields |= DIMSE_OptActionTypeID;
                // Counted before the response is sent, so filmsPrinted() already includes the film
                // when the spooler gets its answer and exits. The benchmark reads it right after
                // that.
                ++printed;
                break;
            case DIMSE_CmdNDeleteRQ:
                response.CommandField = DIMSE_CmdNDeleteRSP;
                answerRequest(response.msg.NDeleteRSP, request.msg.NDeleteRQ, false);
                break;
            case DIMSE_CmdNCreateRQ: {
                response.CommandField = DIMSE_CmdNCreateRSP;
                NCreateRSP& r = response.msg.NCreateRSP;
                const NCreateRQ& q = request.msg.NCreateRQ;
                // Only a film box is answered with a data set, since the client needs the UIDs of
                // its image boxes to fill them. This must come before the instance UID below, as
                // both draw on serial.
                if (std::strcmp(q.AffectedSOPClassUID, kFilmBox) == 0)
                    answer.reset(filmBoxResponse(imageBoxCount(attributes.get()), serial));
                r.MessageIDBeingRespondedTo = q.MessageID;
                copyUID(r.AffectedSOPClassUID, q.AffectedSOPClassUID);
                const std::string uid = "1.2.826.0.1.3680043.2.1143.1991." + std::to_string(++serial);
                copyUID(r.AffectedSOPInstanceUID, uid.c_str());
                r.Status = 0x0000;
                // Must agree with the pointer passed to DIMSE_sendMessageObject, which is null
                // when answer is empty.
                r.DataSetType = answer ? DIMSE_DataSetPresent : DIMSE_DataSetNotPresent;
                r.optionalFields = DIMSE_OptAffectedSOPClassUID | DIMSE_OptAffectedSOPInstanceUID;
                break;
            }
            default:
                // The break leaves only the switch; the null association is what ends the request
                // loop just below, before a response is sent.
                ASC_sendAbort(association);
                ASC_disposeAssociation(&association);
                break;
            }
            if (association == nullptr)
                break;
            if (DIMSE_sendMessageObject(association, context, &response, nullptr, answer.get(), nullptr, nullptr) !=
                DIMSE_Normal) {
                ASC_sendAbort(association);
                break;
            }
        }
        ASC_disposeAssociation(&association);
        DropConditions(true);
    }
}
