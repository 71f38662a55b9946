#ifndef PRINT_GLYXPRINTMESSAGEHANDLER_H
#define PRINT_GLYXPRINTMESSAGEHANDLER_H

#include <cstdint>
#include <iosfwd>

#include "foundation/FndString.h"
#include "foundation/FndTypes.h"
#include "network/AscAssociation.h"
#include "network/DimseCommand.h"
#include "network/DimseMessage.h"

class DcmDataset;

// The Print Management SOP classes that the handler negotiates and maps.
inline constexpr char GLYX_UID_PrintMeta[] = "1.2.840.10008.5.1.1.9";
inline constexpr char GLYX_UID_FilmSession[] = "1.2.840.10008.5.1.1.1";
inline constexpr char GLYX_UID_FilmBox[] = "1.2.840.10008.5.1.1.2";
inline constexpr char GLYX_UID_ImageBox[] = "1.2.840.10008.5.1.1.4";
inline constexpr char GLYX_UID_AnnotationBox[] = "1.2.840.10008.5.1.1.15";
inline constexpr char GLYX_UID_Printer[] = "1.2.840.10008.5.1.1.16";
inline constexpr char GLYX_UID_PrinterInstance[] = "1.2.840.10008.5.1.1.17";
inline constexpr char GLYX_UID_PresentationLUT[] = "1.2.840.10008.5.1.1.23";

// Asked for the status with which an N-EVENT-REPORT that the printer sends
// while a response is awaited is answered.
class GLYXEventReportListener
{
public:
    virtual ~GLYXEventReportListener();
    virtual Uint16 handleEventReport(const NEventReportRQ& request, DcmDataset* eventInformation,
                                     DcmDataset* statusDetail) = 0;
};

// The print service class user's side of one association with a DICOM
// printer: negotiation, the five DIMSE-N requests of Print Management one
// at a time (each waiting for its response while it answers the
// N-EVENT-REPORTs the printer sends meanwhile), release and abort.  Every
// failure is returned as a condition code with error severity and pushed on
// the condition stack with a text naming the handler and the operation;
// the caller dumps the stack.
//
// Every wait for the printer is bounded: each response by the response
// time-out; the whole receipt of one request's response, from our last
// byte sent to its last fragment (N-EVENT-REPORTs and their answers
// included), by the exchange time-out; the release answer, every pause of
// a send and every pause inside a PDU by the network time-out.  A response that does not
// answer the request (other command, other message ID), a release request
// or silence where a response is due leave the exchange out of step with
// the printer: the association is then aborted (a release request is
// answered) and the handler is left without one.
class GLYXPrintMessageHandler
{
public:
    // Each time-out's default, in seconds.
    static const int DEFAULT_TIMEOUT = 1000;

    GLYXPrintMessageHandler();
    // Aborts an association that is still open.
    virtual ~GLYXPrintMessageHandler();

    // Every DIMSE-N message goes to stream (none: no dump); a stream also
    // takes the verbose negotiation messages.  Not owned.
    void setDumpStream(std::ostream* stream);
    // Answers incoming N-EVENT-REPORTs (none: status 0x0000).  Not owned.
    void setEventReportListener(GLYXEventReportListener* listener);
    // The network time-out of the next negotiation (seconds, at least 1).
    void setNetworkTimeout(int seconds);
    // The wait for each response and data set (seconds, at least 1).
    void setResponseTimeout(int seconds);
    // The bound of the receipt of one request's response, counted from the
    // end of its sending (seconds, at least 1).
    void setExchangeTimeout(int seconds);

    // Opens the association to peerHostname:peerPort proposing Basic
    // Grayscale Print Management (context 1) and, where asked, Presentation
    // LUT (3) and Basic Annotation Box (5); a printer that refuses the
    // first is aborted.  ASC_Normal on success.
    ConditionCode negotiateAssociation(const char* myAETitle, const char* peerAETitle, const char* peerHostname,
                                       int peerPort, unsigned long maxPDU, bool proposePresentationLUT,
                                       bool proposeAnnotationBox, bool implicitOnly, bool verbose);
    // A-RELEASE; ASC_Normal also without association.
    ConditionCode closeAssociation();
    // A-ABORT; ASC_Normal also without association.
    ConditionCode abandonAssociation();

    // The request operations answer DIMSE_Normal once the response arrived;
    // status then holds its status (and keeps the caller's value
    // otherwise).  A response data set handed out is the caller's to
    // delete; it is none when the response brought none or the operation
    // failed.  UIDs longer than 64 characters are refused.

    // N-CREATE.  sopInstanceUID is sent when not empty and takes the
    // instance UID that the response carries.
    ConditionCode createRQ(const char* sopClassUID, FndString& sopInstanceUID, DcmDataset* attributeList,
                           Uint16& status, DcmDataset*& attributeListOut);
    ConditionCode setRQ(const char* sopClassUID, const char* sopInstanceUID, DcmDataset* modificationList,
                        Uint16& status, DcmDataset*& attributeListOut);
    // attributeIdentifierList holds count 16-bit values, group and element
    // in turn; none asks for every attribute.
    ConditionCode getRQ(const char* sopClassUID, const char* sopInstanceUID, const Uint16* attributeIdentifierList,
                        unsigned count, Uint16& status, DcmDataset*& attributeListOut);
    ConditionCode actionRQ(const char* sopClassUID, const char* sopInstanceUID, Uint16 actionTypeID,
                           DcmDataset* actionInformation, Uint16& status, DcmDataset*& actionReply);
    ConditionCode deleteRQ(const char* sopClassUID, const char* sopInstanceUID, Uint16& status);

    // The exchange the request operations share: sends request (and the
    // data set when it holds elements) on the context, answers
    // N-EVENT-REPORTs until the response arrives and reads its data set.
    // statusDetail and responseDataset become the caller's.
    ConditionCode sendNRequest(Uint8 presentationContextID, DIMSE_MessageRecord& request, DcmDataset* dataset,
                               DIMSE_MessageRecord& response, DcmDataset*& statusDetail,
                               DcmDataset*& responseDataset);

    // The accepted context that carries requests of the SOP class (film
    // session, film box, image box and printer go through the meta SOP
    // class); 0 when there is none or no association.
    Uint8 contextIDForSOPClass(const char* sopClassUID);
    bool peerAcceptedPresentationLUT();
    bool peerAcceptedAnnotationBox();

    // Writes the message to the dump stream, when there is one.
    void traceNMessage(const DIMSE_MessageRecord& message, DcmDataset* dataset, bool outgoing);
    // Writes the text of a DIMSE status, without line end.
    static void traceNStatus(std::ostream& stream, Uint16 status);

private:
    GLYXPrintMessageHandler(const GLYXPrintMessageHandler&) = delete;
    GLYXPrintMessageHandler& operator=(const GLYXPrintMessageHandler&) = delete;

    // Releases the association record (with the parameters it owns) or the
    // parameters, then the network.
    void dropNegotiation(ASC_AssociationParameters*& parameters);
    // Frees both records; the handler is without association afterwards.
    void disposeAssociation();
    // The first checks of a request operation: association, required
    // arguments, UID lengths, presentation context.
    ConditionCode checkRequest(const char* op, const char* sopClassUID, bool keysPresent,
                               const char* const* uids, int uidCount, Uint8& contextID);
    // sendNRequest, then the response's status into status.
    ConditionCode exchange(Uint8 contextID, DIMSE_MessageRecord& request, DcmDataset* dataset, Uint16& status,
                           DcmDataset*& responseDataset);
    // The next command within the exchange's deadline.
    ConditionCode receiveCommand(std::int64_t deadline, Uint8& contextID, DIMSE_MessageRecord& message,
                                 DcmDataset*& statusDetail);
    ConditionCode receiveDataSet(std::int64_t deadline, Uint8& contextID, DcmDataset*& dataset);
    // A receive that ended without a message where one was due (success
    // severity but no data, a release request): the exchange is lost.
    ConditionCode failLostExchange(ConditionCode cond);
    // The response was not complete by the exchange's deadline: lost too.
    ConditionCode failTimedOutExchange();
    // The association's waits are no longer bound by the exchange.
    void endExchange();
    // Ends the exchange however sendNRequest returns.
    struct ExchangeEnd
    {
        explicit ExchangeEnd(GLYXPrintMessageHandler& h) : handler(h) {}
        ~ExchangeEnd() { handler.endExchange(); }
        GLYXPrintMessageHandler& handler;
    };
    // A receive that failed: returned as it is; an abort by the printer
    // leaves the handler without association.
    ConditionCode failedReceive(ConditionCode cond);
    // Answers one N-EVENT-REPORT that came while a response is awaited.
    ConditionCode answerEventReport(std::int64_t deadline, Uint8 contextID, DIMSE_MessageRecord& report,
                                    DcmDataset*& statusDetail);

    ASC_AssociationHandle* association;
    ASC_NetworkHandle* network;
    GLYXEventReportListener* eventReportListener;
    DIMSE_WaitMode blockMode;
    int timeout;          // each response, seconds
    int exchangeTimeout;  // receipt of one response from our last byte, seconds
    int networkTimeout;   // the network's own, seconds
    std::ostream* dumpStream;
    std::ostream* logStream;
};

#endif
