/*
 * Plays the accepting side of a print association on a loopback port, driven by a test's script.
 * The constructor listens and starts a thread that serves one connection: it accepts the
 * association, gathers PDVs into whole messages, records each one and hands it to the script,
 * which answers through the send methods. Outgoing commands are built with the encoders of the raw
 * peer. The script runs on the serving thread, so nothing more is read until it returns. Flags and
 * the problem text record how the association ended; they are complete once finish() has returned
 * true, and the destructor stops a thread that is still running.
 */
#include "tests/e2e/E2eRawPrinter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPrinterClass = "1.2.840.10008.5.1.1.16";
const char* const kPrinterInstance = "1.2.840.10008.5.1.1.17";
const char* const kFilmBoxClass = "1.2.840.10008.5.1.1.2";
const char* const kImageBoxClass = "1.2.840.10008.5.1.1.4";
// Instance UIDs are made by appending to this root: "1" for a created instance in general, "2" for
// a film box and "3." with a number for its image boxes.
const char* const kUidRoot = "1.2.826.0.1.3680043.9.7777.";

// What the data PDV header of a command set and the PDU around it take:
// PDU head, item length, context ID, control header.
const size_t kPdvOverhead = 12;

// How long the printer waits for the association, and for each PDU once
// associated, before it gives up.
const int kAcceptWaitMs = 20000;
const int kIdleWaitMs = 20000;

Bytes le16(std::uint16_t v)
{
    Bytes b(2, '\0');
    b[0] = static_cast<char>(v & 0xFF);
    b[1] = static_cast<char>(v >> 8);
    return b;
}

Bytes le32(std::uint32_t v)
{
    return le16(static_cast<std::uint16_t>(v & 0xFFFF)) + le16(static_cast<std::uint16_t>(v >> 16));
}

// A UID value padded to even length with a NUL, as UIDs are.
Bytes uidValue(const std::string& uid)
{
    return uid.size() % 2 != 0 ? uid + '\0' : uid;
}

// The command elements of a response (without the group length).
Bytes responseElements(int commandField, int respondedTo, int status, const std::string& sopClass,
                       const std::string& sopInstance, bool withData)
{
    // The elements are added in ascending order, as a command set requires; an empty UID leaves
    // its element out altogether.
    Bytes elements;
    if (!sopClass.empty())
        elements += commandUI(0x0002, sopClass);
    elements += commandUS(0x0100, static_cast<std::uint16_t>(commandField));
    elements += commandUS(0x0120, static_cast<std::uint16_t>(respondedTo));
    // 0x0101 means that no data set follows, and any other value announces one. The flag must
    // match what is sent, or the peer waits for data that never comes.
    elements += commandUS(0x0800, withData ? 0x0001 : 0x0101);
    elements += commandUS(0x0900, static_cast<std::uint16_t>(status));
    if (!sopInstance.empty())
        elements += commandUI(0x1000, sopInstance);
    return elements;
}

std::string trimmedText(const Bytes& value)
{
    std::string text = value;
    while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The fields of a command set; false when its elements do not add up.
bool parseCommandSet(RawMessage& m)
{
    size_t at = 0;
    const Bytes& c = m.command;
    while (at + 8 <= c.size()) {
        const std::uint16_t group = readLe16(c, at);
        const std::uint16_t element = readLe16(c, at + 2);
        const std::uint32_t length = readLe32(c, at + 4);
        at += 8;
        // The loop condition keeps at within the command, so the subtraction cannot wrap and an
        // overlong length is caught before substr().
        if (length > c.size() - at)
            return false;
        const Bytes value = c.substr(at, length);
        at += length;
        if (group != 0)
            continue;
        // Every number read here is a 16-bit value, so an element of another length yields -1
        // instead of a misread number.
        const int number = length == 2 ? readLe16(value, 0) : -1;
        switch (element) {
        // Requests such as N-CREATE name the affected class (0002) and others such as N-GET the
        // requested one (0003). Both land in one field, as do the instances 1000 and 1001, so a
        // script need not tell them apart.
        case 0x0002:
        case 0x0003: m.sopClass = trimmedText(value); break;
        case 0x0100: m.commandField = number; break;
        case 0x0110: m.messageId = number; break;
        case 0x0120: m.respondedTo = number; break;
        case 0x0800: m.dataSetType = number; break;
        case 0x0900: m.status = number; break;
        case 0x1000:
        case 0x1001: m.sopInstance = trimmedText(value); break;
        case 0x1002: m.eventTypeId = number; break;
        default: break;
        }
    }
    return at == c.size();
}

// The data set goes out as a single PDV however long it is; nothing here splits it to a maximum
// PDU length.
Bytes dataPdu(int contextId, const Bytes& data)
{
    Bytes pdv = be32(static_cast<std::uint32_t>(data.size() + 2));
    pdv += static_cast<char>(contextId);
    pdv += static_cast<char>(0x02);  // data, its last fragment
    pdv += data;
    return encodePdu(0x04, pdv);
}

// The A-ASSOCIATE-AC for a request body: every proposed context accepted
// with implicit VR little endian.
Bytes associateAccept(const Bytes& request)
{
    // Copying the fixed part returns the caller's version and both titles unchanged. It relies on
    // the 68 bytes that associate() has checked for.
    Bytes body = request.substr(0, 68);  // version, reserved, titles, reserved
    body += encodeItem(0x10, kApplicationContextUid);
    size_t at = 68;
    while (at + 4 <= request.size()) {
        const int type = static_cast<unsigned char>(request[at]);
        const size_t length = readBe16(request, at + 2);
        if (length > request.size() - at - 4)
            break;
        if (type == 0x20 && length >= 4) {
            Bytes context;
            // The ID is copied so that the peer can match the answer to its proposal. The three
            // zero bytes after it are a reserved byte, the result 0 for acceptance and another
            // reserved byte.
            context += request[at + 4];
            context += Bytes(3, '\0');
            context += encodeItem(0x40, kImplicitLittleUid);
            body += encodeItem(0x21, context);
        }
        at += 4 + length;
    }
    body += encodeItem(0x50, encodeItem(0x51, be32(16384)) + encodeItem(0x52, "1.2.826.0.1.3680043.9.7777.2"));
    return encodePdu(0x02, body);
}

} // namespace

// The length written is the padded one: three characters in group 2010 give a length of 4. Outside
// group 0 the pad is a space, so a UID there must go through uidValue() first to get its NUL.
Bytes implicitElement(std::uint16_t group, std::uint16_t element, const Bytes& value)
{
    Bytes v = value;
    if (v.size() % 2 != 0)
        v += group == 0 ? '\0' : ' ';
    Bytes out = le16(group) + le16(element);
    return out + le32(static_cast<std::uint32_t>(v.size())) + v;
}

// The prefix has 27 characters, so a length of 30 appends "123": 27 % 9 is 0 and gives '1', then
// '2' and '3'. The digits run from 1 to 9, so no component starts with a zero. Lengths below 27
// cut the prefix.
std::string uidOfLength(size_t n)
{
    std::string uid = "1.2.826.0.1.3680043.9.7777.";
    while (uid.size() < n)
        uid += static_cast<char>('1' + uid.size() % 9);
    return uid.substr(0, n);
}

RawPrinter::RawPrinter(Script s, const RawPrinterOptions& o) : script(std::move(s)), options(o)
{
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        return;
    // Set before listening, so that the accepted connection has it from
    // its first byte on.
    if (options.receiveBufferBytes > 0)
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &options.receiveBufferBytes, sizeof options.receiveBufferBytes);
    sockaddr_in at;
    std::memset(&at, 0, sizeof at);
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, and getsockname() below finds out which, so
    // printers running side by side do not clash.
    at.sin_port = 0;
    socklen_t size = sizeof at;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
        ::close(listener);
        listener = -1;
        return;
    }
    port_ = ntohs(at.sin_port);
    // The thread starts last, when the port is known and the socket is listening. A client may
    // connect as soon as the constructor returns, since the backlog holds it until accept(). After
    // a failure above, no thread exists.
    thread = std::thread([this] { serve(); });
}

RawPrinter::~RawPrinter()
{
    // The order matters: the flag makes waitReadable() give up within about 100 ms, the join waits
    // for the thread to leave, and only then are the sockets it was using closed.
    stopping = true;
    if (thread.joinable())
        thread.join();
    connection.close();
    if (listener >= 0)
        ::close(listener);
}

// True means that the thread has ended and been joined, so the test can read the results without
// racing it. On false the thread runs on, and finish() may be called again.
bool RawPrinter::finish(int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!done && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done)
        return false;
    if (thread.joinable())
        thread.join();
    return true;
}

// Waits in slices of at most 100 ms so that a set stopping flag is noticed soon. True can also
// mean that the peer hung up; the read that follows finds that out.
bool RawPrinter::waitReadable(int socket, int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!stopping) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p = {socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left < 100 ? left : 100));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return false;
}

bool RawPrinter::send(const Bytes& bytes)
{
    return connection.send(bytes);
}

bool RawPrinter::sendResponse(int contextId, int commandField, int respondedTo, int status,
                              const std::string& sopClass, const std::string& sopInstance, const Bytes& data)
{
    const Bytes elements = responseElements(commandField, respondedTo, status, sopClass, sopInstance, !data.empty());
    // The command goes first, in a PDU of its own, and the data set follows only if there is one.
    if (!send(encodeCommand(contextId, elements)))
        return false;
    return data.empty() || send(dataPdu(contextId, data));
}

// Splits a response without UIDs over several P-DATA-TFs. Its command set has 52 bytes, 12 for the
// group length and 10 for each of four numbers, so a fragmentBytes of 20 gives pieces of 20, 20
// and 12. fragmentBytes must be above zero, or the loop would not advance.
bool RawPrinter::sendResponseInFragments(int contextId, int commandField, int respondedTo, int status,
                                         size_t fragmentBytes, int pauseMs)
{
    const Bytes elements = responseElements(commandField, respondedTo, status, "", "", false);
    // The command set, group length included, as the one PDV would carry it.
    const Bytes command = encodeCommand(contextId, elements).substr(kPdvOverhead);
    for (size_t at = 0; at < command.size() && !stopping; at += fragmentBytes) {
        const Bytes piece = command.substr(at, fragmentBytes);
        const bool last = at + fragmentBytes >= command.size();
        Bytes pdv = be32(static_cast<std::uint32_t>(piece.size() + 2));
        pdv += static_cast<char>(contextId);
        pdv += static_cast<char>(last ? 0x03 : 0x01);  // a command, its last fragment or not
        pdv += piece;
        if (!send(encodePdu(0x04, pdv)))
            return false;
        // The pause falls between fragments only, so the response is complete as soon as its last
        // piece is sent.
        if (!last)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return true;
}

// Repeats the bytes until the peer sends something. The poll does not wait and takes nothing from
// the socket, so the answer stays there for the serving loop. The time is checked between sends,
// and a send that blocks can overrun it.
bool RawPrinter::floodUntilAnswered(const Bytes& bytes, int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!stopping && Clock::now() < deadline) {
        if (!send(bytes))
            return false;
        pollfd p = {peerSocket, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0)
            return true;
    }
    return false;
}

bool RawPrinter::answerAsPrinter(const RawMessage& m, int imageBoxes)
{
    // A response carries the request's command field with the top bit set: 0x0140 becomes 0x8140.
    const int response = m.commandField | 0x8000;
    if (m.commandField == 0x0140 && m.sopClass == kFilmBoxClass) {
        Bytes items;
        for (int i = 1; i <= imageBoxes; ++i) {
            const Bytes item = implicitElement(0x0008, 0x1150, uidValue(kImageBoxClass)) +
                               implicitElement(0x0008, 0x1155, uidValue(kUidRoot + std::string("3.") +
                                                                        std::to_string(i)));
            // These four bytes are the item tag (FFFE,E000) in little endian. The explicit count
            // is needed because the text contains a NUL, at which a plain C string would end. For
            // the first image box the item has 8 + 22 + 8 + 30 = 68 bytes, and 76 with its own
            // header.
            items += std::string("\xFE\xFF\x00\xE0", 4) + le32(static_cast<std::uint32_t>(item.size())) + item;
        }
        return sendResponse(m.contextId, response, m.messageId, 0, m.sopClass, kUidRoot + std::string("2"),
                            implicitElement(0x2010, 0x0510, items));
    }
    if (m.commandField == 0x0140)
        return sendResponse(m.contextId, response, m.messageId, 0, m.sopClass, kUidRoot + std::string("1"));
    // Other requests act on an instance that the peer named, so its class and instance are
    // returned as they came.
    return sendResponse(m.contextId, response, m.messageId, 0, m.sopClass, m.sopInstance);
}

// Only sends the request. The peer's response comes in through the serving loop and reaches the
// script like any other message.
bool RawPrinter::sendEventReport(int contextId, int messageId, int eventType)
{
    return send(encodeCommand(contextId, commandUI(0x0002, kPrinterClass) + commandUS(0x0100, 0x0100) +
                                             commandUS(0x0110, static_cast<std::uint16_t>(messageId)) +
                                             commandUS(0x0800, 0x0101) + commandUI(0x1000, kPrinterInstance) +
                                             commandUS(0x1002, static_cast<std::uint16_t>(eventType))));
}

bool RawPrinter::sendGetRequest(int contextId, int messageId)
{
    // An attribute list is a row of tags, each a group and an element of 16 bits in little endian,
    // so these two tags take 8 bytes.
    const Bytes attributes = le16(0x2110) + le16(0x0010) + le16(0x2110) + le16(0x0030);
    return send(encodeCommand(contextId, commandUI(0x0003, kPrinterClass) + commandUS(0x0100, 0x0110) +
                                             commandUS(0x0110, static_cast<std::uint16_t>(messageId)) +
                                             commandUS(0x0800, 0x0101) + commandUI(0x1001, kPrinterInstance) +
                                             implicitElement(0x0000, 0x1005, attributes)));
}

bool RawPrinter::requestRelease()
{
    // Set before the request leaves, so that an A-RELEASE-RQ arriving from the peer afterwards is
    // taken for a collision and not for an ordinary release.
    releaseSent = true;
    return send(encodeReleaseRequest());
}

// The serving loop ends after this call, whichever way the release is answered, and then closes
// the connection.
void RawPrinter::answerRelease()
{
    releaseRequested = true;
    if (releaseSent) {
        finishCollision();
        return;
    }
    switch (options.release) {
    case ReleaseAnswer::Ignore:
        waitReadable(peerSocket, kIdleWaitMs);  // the handler is to give up first
        return;
    case ReleaseAnswer::EventReportFirst:
        // The report uses the context of the last PDV received and goes out ahead of the
        // A-RELEASE-RP, so the peer meets a request while it waits for its release. Its reply to
        // the report is not read.
        sendEventReport(lastContextId, 900);
        break;
    case ReleaseAnswer::Answer:
        break;
    }
    connection.send(encodePdu(0x06, Bytes(4, '\0')));
}

// When both sides have asked for release, the side that requested the association answers first.
// The printer accepted it, so it waits for the peer's A-RELEASE-RP before sending its own;
// releaseCollided is set only if that last step succeeds.
void RawPrinter::finishCollision()
{
    if (!waitReadable(peerSocket, kIdleWaitMs)) {
        problem = "no A-RELEASE-RP in the collision";
        return;
    }
    const Pdu answer = connection.readPdu(kIdleWaitMs);
    if (answer.type != 0x06) {
        problem = "PDU type " + std::to_string(answer.type) + " where the collision's A-RELEASE-RP was due";
        return;
    }
    releaseAnswered = true;
    releaseCollided = connection.send(encodePdu(0x06, Bytes(4, '\0')));
}

void RawPrinter::hangUp()
{
    // The serve loop then reads the end of the connection and stops.
    if (peerSocket >= 0)
        ::shutdown(peerSocket, SHUT_RDWR);
}

bool RawPrinter::associate()
{
    if (!waitReadable(listener, kAcceptWaitMs)) {
        problem = "no connection";
        return false;
    }
    peerSocket = ::accept(listener, nullptr, nullptr);
    if (peerSocket < 0) {
        problem = "accept failed";
        return false;
    }
    // The connection object now owns the socket; peerSocket is kept alongside for polling and for
    // shutdown().
    connection.adopt(peerSocket);
    if (!waitReadable(peerSocket, kAcceptWaitMs)) {
        problem = "no A-ASSOCIATE-RQ";
        return false;
    }
    const Pdu request = connection.readPdu(kAcceptWaitMs);
    // 68 bytes are the fixed part of the request, which associateAccept() copies into its answer.
    if (request.type != 0x01 || request.body.size() < 68) {
        problem = "no A-ASSOCIATE-RQ (PDU type " + std::to_string(request.type) + ")";
        return false;
    }
    associated = connection.send(associateAccept(request.body));
    return associated;
}

void RawPrinter::serve()
{
    if (associate()) {
        // The message under assembly outlives a single PDU, since its fragments may be spread over
        // several.
        RawMessage current;
        bool commandDone = false;
        for (;;) {
            // readPdu() does not look at the stopping flag, so the idle wait is done here first,
            // where the destructor can cut it short.
            if (!waitReadable(peerSocket, kIdleWaitMs))
                break;
            const Pdu pdu = connection.readPdu(kIdleWaitMs);
            // Pausing after each PDU makes the printer a slow reader, so that unread data piles up
            // on the way from the peer.
            if (options.readPauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(options.readPauseMs));
            if (pdu.type == 0x05) {
                answerRelease();
                break;
            }
            if (pdu.type == 0x06) {
                releaseAnswered = true;
                break;
            }
            if (pdu.type == 0x07) {
                abortReceived = true;
                break;
            }
            // Type 0 ends up here too, so a closed connection, a time-out and an oversized PDU all
            // end the loop.
            if (pdu.type != 0x04)
                break;
            size_t at = 0;
            while (at + 6 <= pdu.body.size()) {
                const std::uint32_t length = readBe32(pdu.body, at);
                if (length < 2 || length > pdu.body.size() - at - 4) {
                    problem = "a PDV that does not fit its PDU";
                    break;
                }
                const int header = static_cast<unsigned char>(pdu.body[at + 5]);
                current.contextId = static_cast<unsigned char>(pdu.body[at + 4]);
                lastContextId = current.contextId;
                const Bytes value = pdu.body.substr(at + 6, length - 2);
                at += 4 + length;
                bool complete = false;
                if ((header & 0x01) != 0) {
                    current.command += value;
                    if ((header & 0x02) != 0) {
                        commandDone = true;
                        if (!parseCommandSet(current))
                            problem = "a command set that does not parse";
                        // Without a data set the message is complete with its command. Otherwise
                        // it stays open until a data fragment marked as last: control headers
                        // 0x03, 0x00 and 0x02 make one message, finished by the third.
                        complete = current.dataSetType == 0x0101;
                    }
                } else {
                    current.data += value;
                    complete = commandDone && (header & 0x02) != 0;
                }
                if (complete) {
                    // Recorded before the script runs, so the message is kept even if the script
                    // hangs up on the peer.
                    received.push_back(current);
                    script(*this, received.back());
                    current = RawMessage();
                    commandDone = false;
                }
            }
        }
    }
    // Like a printer, it closes the connection once the association is
    // over, so that the handler's wait after an abort ends.
    connection.close();
    // Set last, after the connection is closed, because finish() takes it as the sign that the
    // results are final.
    done = true;
}

} // namespace e2e
