#ifndef TESTS_E2E_E2ERAWPRINTER_H
#define TESTS_E2E_E2ERAWPRINTER_H

// A hostile printer written with plain sockets and PDUs encoded here by
// hand, independently of this project's network library: it listens on
// 127.0.0.1, accepts one association (every proposed context, with
// implicit VR little endian), and hands every DIMSE message it receives to
// the test's script, which answers as a broken or malicious printer would:
// with another message ID or command, a release request, an abort,
// silence, an over-long UID, N-EVENT-REPORTs without end, a response in
// tiny pieces.  Or as a legal printer that is unlike the test SCP: one
// that reads slowly through small socket buffers, sends N-EVENT-REPORTs
// around the release, or asks for release as the spooler does.  It runs in
// a thread of the test and ends with the association (release, abort,
// closed connection, or no PDU for a while).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/E2eRawPeer.h"

namespace e2e {

// One DIMSE message as the printer received it.
struct RawMessage
{
    int contextId = 0;
    Bytes command;  // the command set, group length included
    Bytes data;     // the data set that followed, when one did
    int commandField = 0;
    int messageId = -1;    // (0000,0110)
    int respondedTo = -1;  // (0000,0120)
    int dataSetType = 0x0101;
    int status = -1;
    int eventTypeId = -1;
    std::string sopClass;     // affected or requested
    std::string sopInstance;  // affected or requested
};

// What the printer does with the handler's A-RELEASE-RQ.
enum class ReleaseAnswer
{
    Answer,           // A-RELEASE-RP
    Ignore,           // nothing: the handler is to give up first
    EventReportFirst  // an N-EVENT-REPORT, then the A-RELEASE-RP
};

struct RawPrinterOptions
{
    ReleaseAnswer release = ReleaseAnswer::Answer;
    // Once associated, a pause after every PDU read (a slow printer).
    int readPauseMs = 0;
    // The connection's receive buffer (0: the system's), so that a slow
    // reader holds up the sender soon.
    int receiveBufferBytes = 0;
};

class RawPrinter
{
public:
    // Called in the printer's thread for every message received.
    typedef std::function<void(RawPrinter& printer, const RawMessage& message)> Script;

    // Starts listening and the thread that serves the one association.
    explicit RawPrinter(Script script, const RawPrinterOptions& options = RawPrinterOptions());
    ~RawPrinter();
    RawPrinter(const RawPrinter&) = delete;
    RawPrinter& operator=(const RawPrinter&) = delete;

    bool listening() const { return port_ > 0; }
    int port() const { return port_; }
    // Waits up to ms for the association to end; true when it did.
    bool finish(int ms = 20000);

    // For scripts: raw bytes, and the messages a printer sends.
    bool send(const Bytes& bytes);
    // A response: command field, message ID responded to, status, the
    // affected SOP class and instance ("" leaves one out) and, when data is
    // not empty, an implicit VR little endian data set after it.
    bool sendResponse(int contextId, int commandField, int respondedTo, int status,
                      const std::string& sopClass = "", const std::string& sopInstance = "",
                      const Bytes& data = Bytes());
    // The same response sent as command PDVs of fragmentBytes each, every
    // one in a P-DATA-TF of its own, pauseMs apart; stops once a send fails.
    bool sendResponseInFragments(int contextId, int commandField, int respondedTo, int status,
                                 size_t fragmentBytes, int pauseMs);
    // Sends bytes again and again without a pause, so that data is always
    // waiting for the handler, until the handler sends something (its
    // abort) or ms have passed; true when the handler spoke.
    bool floodUntilAnswered(const Bytes& bytes, int ms);
    // Answers a request as a printer that prints: each with status 0x0000,
    // the film session and film box created with instance UIDs of its own,
    // the film box with imageBoxes image boxes.
    bool answerAsPrinter(const RawMessage& request, int imageBoxes = 1);
    // An N-EVENT-REPORT-RQ of the printer (event type 1, no data set).
    bool sendEventReport(int contextId, int messageId, int eventType = 1);
    // The printer's own A-RELEASE-RQ.  Should the handler's A-RELEASE-RQ
    // meet it, the printer takes the acceptor's part of the collision: it
    // waits for the handler's A-RELEASE-RP, then sends its own.
    bool requestRelease();
    // An N-GET-RQ of the printer with an attribute list.
    bool sendGetRequest(int contextId, int messageId);
    // Ends the connection at once, as a printer that is switched off or
    // crashes (after an A-ABORT, or without one): what the handler still
    // sends meets a closed socket.
    void hangUp();

    // What happened; read these after finish().
    std::vector<RawMessage> received;
    bool associated = false;
    bool abortReceived = false;
    bool releaseRequested = false;  // the handler sent A-RELEASE-RQ
    bool releaseAnswered = false;   // the handler sent A-RELEASE-RP
    bool releaseCollided = false;   // both asked, and both answered
    std::string problem;

private:
    void serve();
    bool associate();
    // Waits for the socket to become readable, in short steps so that the
    // destructor can end the thread; false after ms or when it stops.
    bool waitReadable(int socket, int ms);

    // Answers the handler's A-RELEASE-RQ as the options say.
    void answerRelease();
    // The collision: the handler's A-RELEASE-RP is awaited, then answered.
    void finishCollision();

    Script script;
    RawPrinterOptions options;
    bool releaseSent = false;
    int lastContextId = 1;
    int listener = -1;
    int port_ = 0;
    int peerSocket = -1;  // the accepted connection, as the thread sees it
    RawConnection connection;
    std::atomic<bool> stopping{false};
    std::atomic<bool> done{false};
    std::thread thread;
};

// An implicit VR little endian data element (for data sets of responses).
Bytes implicitElement(std::uint16_t group, std::uint16_t element, const Bytes& value);
// A UID of n characters ("1.2.3.4..." cut or padded with digits).
std::string uidOfLength(size_t n);

} // namespace e2e

#endif
