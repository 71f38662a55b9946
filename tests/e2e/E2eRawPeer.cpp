/*
 * Plays the requesting side of a DICOM association over a loopback TCP socket, building and taking
 * apart the bytes itself. The encoders work from the inside out, so that each length is known when
 * its header is written: elements into a command set, that into a PDV, that into a PDU. PDU and
 * item headers are big endian while command sets are little endian, hence the two families of
 * helpers. RawConnection carries the finished PDUs, and needs open() or adopt() before it can send
 * or read. rawEcho() joins both into one exchange of associate, echo and release; failures come
 * back as false, PDU type 0 or a problem text.
 */
#include "tests/e2e/E2eRawPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The length field can claim up to 4 GiB, so readPdu() checks it against this limit before it
// reads a body into memory.
const size_t kLargestPduRead = 1024 * 1024;

Bytes le16(std::uint16_t v)
{
    Bytes b(2, '\0');
    b[0] = static_cast<char>(v & 0xFF);
    b[1] = static_cast<char>(v >> 8);
    return b;
}

Bytes le32(std::uint32_t v)
{
    Bytes b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

// An AE title takes exactly 16 bytes: "WL" gets 14 spaces behind it, and a longer title is cut.
// Any other size would shift the items that follow.
Bytes aeField(const std::string& title)
{
    Bytes field = title.substr(0, 16);
    field.resize(16, ' ');
    return field;
}

// An implicit VR little endian element of the command set.
Bytes element(std::uint16_t group, std::uint16_t elem, const Bytes& value)
{
    return le16(group) + le16(elem) + le32(static_cast<std::uint32_t>(value.size())) + value;
}

// Values in a command set have even length, so the 17 characters of the Verification UID become 18
// bytes with a trailing NUL.
Bytes uidValue(const std::string& uid)
{
    Bytes v = uid;
    if (v.size() % 2 != 0)
        v += '\0';
    return v;
}

// The (0000,0100) command field, (0000,0120) message ID responded to and
// (0000,0900) status of a command set; false when it does not parse.
bool parseCommand(const Bytes& command, int& field, int& respondedTo, int& status)
{
    size_t at = 0;
    while (at + 8 <= command.size()) {
        const std::uint16_t group = readLe16(command, at);
        const std::uint16_t elem = readLe16(command, at + 2);
        const std::uint32_t length = readLe32(command, at + 4);
        at += 8;
        // The loop condition keeps at within the command, so this subtraction cannot wrap, and the
        // comparison holds for any 32-bit length.
        if (length > command.size() - at)
            return false;
        // Elements of other groups or lengths are stepped over. An output whose element is absent
        // keeps the caller's value, which is how rawEcho() shows a missing status as -1.
        if (group == 0 && length == 2) {
            const int value = readLe16(command, at);
            if (elem == 0x0100)
                field = value;
            else if (elem == 0x0120)
                respondedTo = value;
            else if (elem == 0x0900)
                status = value;
        }
        at += length;
    }
    // One to seven bytes left over are too few for an element header and make the parse fail; an
    // empty command passes.
    return at == command.size();
}

} // namespace

std::uint16_t readBe16(const Bytes& b, size_t at)
{
    // Going through unsigned char matters where char is signed: a byte 0xFF would otherwise widen
    // to -1 and overwrite the other half of the result.
    return static_cast<std::uint16_t>((static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]));
}

std::uint32_t readBe32(const Bytes& b, size_t at)
{
    return (static_cast<std::uint32_t>(readBe16(b, at)) << 16) | readBe16(b, at + 2);
}

std::uint16_t readLe16(const Bytes& b, size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t readLe32(const Bytes& b, size_t at)
{
    return readLe16(b, at) | (static_cast<std::uint32_t>(readLe16(b, at + 2)) << 16);
}

// An item of the variable part: type, reserved byte, 16-bit length, value.
Bytes encodeItem(int type, const Bytes& value)
{
    Bytes out;
    out += static_cast<char>(type);
    out += '\0';
    // The length field has 16 bits, so a value must stay within 65535 bytes to be described
    // correctly. encodePdu() has 32 bits for it.
    out += be16(static_cast<std::uint16_t>(value.size()));
    out += value;
    return out;
}

Bytes encodePdu(int type, const Bytes& body)
{
    Bytes out;
    out += static_cast<char>(type);
    out += '\0';
    out += be32(static_cast<std::uint32_t>(body.size()));
    out += body;
    return out;
}

Bytes be16(std::uint16_t v)
{
    Bytes b(2, '\0');
    b[0] = static_cast<char>(v >> 8);
    b[1] = static_cast<char>(v & 0xFF);
    return b;
}

Bytes be32(std::uint32_t v)
{
    return be16(static_cast<std::uint16_t>(v >> 16)) + be16(static_cast<std::uint16_t>(v & 0xFFFF));
}

// The fixed part comes to 2 + 2 + 16 + 16 + 32 = 68 bytes, the offset at which the readers of
// association PDUs start looking for items. The request's values go in unchecked, which lets a
// test propose unusual ones.
Bytes encodeAssociateRequest(const AssociateRequest& request)
{
    Bytes body;
    body += be16(static_cast<std::uint16_t>(request.protocolVersion));
    body += be16(0);
    body += aeField(request.called);
    body += aeField(request.calling);
    body += Bytes(32, '\0');
    body += encodeItem(0x10, request.applicationContext);
    for (const ProposedContext& c : request.contexts) {
        Bytes value;
        value += static_cast<char>(c.id);
        value += Bytes(3, '\0');
        value += encodeItem(0x30, c.abstractSyntax);
        for (const std::string& ts : c.transferSyntaxes)
            value += encodeItem(0x40, ts);
        body += encodeItem(0x20, value);
    }
    Bytes user = encodeItem(0x51, be32(request.maxPduLength));
    if (!request.implementationClassUid.empty())
        user += encodeItem(0x52, request.implementationClassUid);
    body += encodeItem(0x50, user);
    return encodePdu(0x01, body);
}

Bytes commandUS(std::uint16_t elem, std::uint16_t value)
{
    return element(0x0000, elem, le16(value));
}

Bytes commandUI(std::uint16_t elem, const std::string& uid)
{
    return element(0x0000, elem, uidValue(uid));
}

// The elements stand in ascending order, as a command set requires. They take 26 bytes for the UID
// and 10 for each of the three numbers, 56 in all; encodeCommand() adds 12 for the group length, 6
// for the PDV header and 6 for the PDU header, which makes 80. The 0x0101 in (0000,0800) says that
// no data set follows.
Bytes encodeEchoCommand(int contextId, std::uint16_t messageId)
{
    return encodeCommand(contextId, commandUI(0x0002, kVerificationUid) + commandUS(0x0100, 0x0030) +
                                        commandUS(0x0110, messageId) + commandUS(0x0800, 0x0101));
}

Bytes encodeCommand(int contextId, const Bytes& elements)
{
    // The group length counts the bytes after its own element, so it is the size of elements
    // alone.
    const Bytes command = element(0x0000, 0x0000, le32(static_cast<std::uint32_t>(elements.size()))) + elements;
    Bytes pdv;
    // The PDV length covers the context ID and the control header as well as the command, but not
    // its own four bytes.
    pdv += be32(static_cast<std::uint32_t>(command.size() + 2));
    pdv += static_cast<char>(contextId);
    pdv += static_cast<char>(0x03);  // a command, its last fragment
    pdv += command;
    return encodePdu(0x04, pdv);
}

Bytes encodeReleaseRequest()
{
    return encodePdu(0x05, Bytes(4, '\0'));
}

std::vector<AcceptedContext> parseAssociateAccept(const Bytes& body)
{
    std::vector<AcceptedContext> out;
    size_t at = 68;  // version, reserved, two titles, 32 reserved bytes
    // A body shorter than the fixed part never enters the loop and gives an empty list.
    while (at + 4 <= body.size()) {
        const int type = static_cast<unsigned char>(body[at]);
        const size_t length = readBe16(body, at + 2);
        at += 4;
        if (length > body.size() - at)
            break;
        // The value holds the context ID, a reserved byte, the result and another reserved byte,
        // then the sub-items. Rejected contexts are listed too, so callers must look at the
        // result.
        if (type == 0x21 && length >= 4) {
            AcceptedContext c;
            c.id = static_cast<unsigned char>(body[at]);
            c.result = static_cast<unsigned char>(body[at + 2]);
            size_t sub = at + 4;
            while (sub + 4 <= at + length) {
                const int subType = static_cast<unsigned char>(body[sub]);
                const size_t subLength = readBe16(body, sub + 2);
                // The bound is the end of this context item, not of the body, so a sub-item cannot
                // reach into the next context.
                if (subLength > at + length - sub - 4)
                    break;
                if (subType == 0x40)
                    c.transferSyntax = body.substr(sub + 4, subLength);
                sub += 4 + subLength;
            }
            // Some peers pad the UID with a NUL or a space; without it the text compares equal to
            // the UID constants.
            while (!c.transferSyntax.empty() && (c.transferSyntax.back() == '\0' || c.transferSyntax.back() == ' '))
                c.transferSyntax.pop_back();
            out.push_back(c);
        }
        at += length;
    }
    return out;
}

RawConnection::~RawConnection()
{
    close();
}

bool RawConnection::open(int port)
{
    close();
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in at;
    std::memset(&at, 0, sizeof at);
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        close();
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

// The connection owns the socket from here on and closes it in close() or the destructor, so the
// caller must not close it as well.
void RawConnection::adopt(int socket)
{
    close();
    fd = socket;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool RawConnection::send(const Bytes& bytes)
{
    size_t sent = 0;
    while (fd >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; the default SIGPIPE
        // would end the whole test process. A short write is continued from where it stopped.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return fd >= 0;
}

bool RawConnection::readExactly(Bytes& out, size_t n, int timeoutMs)
{
    // One deadline covers all the pieces, so a peer that trickles single bytes cannot stretch the
    // wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    out.clear();
    while (out.size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || fd < 0)
            return false;
        pollfd p = {fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[65536];
        // Reading no more than is missing leaves the start of the next PDU in the socket for the
        // next call.
        const size_t want = n - out.size() < sizeof buffer ? n - out.size() : sizeof buffer;
        const ssize_t got = ::recv(fd, buffer, want, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

// The header and the body each get the full time, so a call can last up to twice timeoutMs. After
// a type 0 the stream may stand in the middle of a PDU, so further reads may not begin at a
// header.
Pdu RawConnection::readPdu(int timeoutMs)
{
    Pdu result;
    Bytes header;
    if (!readExactly(header, 6, timeoutMs))
        return result;
    const std::uint32_t length = readBe32(header, 2);
    if (length > kLargestPduRead)
        return result;
    Bytes body;
    if (!readExactly(body, length, timeoutMs))
        return result;
    // The type is set only once the body is complete, so a truncated PDU also shows as type 0.
    result.type = static_cast<unsigned char>(header[0]);
    result.body = body;
    return result;
}

bool RawConnection::waitClosed(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p = {fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // An end of stream and an error such as a reset both count as closed. The descriptor
        // itself stays open until close().
        if (got <= 0)
            return true;
    }
    return true;
}

void RawConnection::close()
{
    if (fd >= 0)
        ::close(fd);
    // Forgetting the descriptor makes a second close() harmless and keeps a number the system may
    // have reused from being closed.
    fd = -1;
}

RawEchoResult rawEcho(int port, const AssociateRequest& request, int timeoutMs)
{
    RawEchoResult r;
    RawConnection connection;
    if (!connection.open(port)) {
        r.problem = "cannot connect to port " + std::to_string(port);
        return r;
    }
    if (!connection.send(encodeAssociateRequest(request))) {
        r.problem = "cannot send the A-ASSOCIATE-RQ";
        return r;
    }
    const Pdu answer = connection.readPdu(timeoutMs);
    // The first body byte is reserved; result, source and reason follow it.
    if (answer.type == 0x03 && answer.body.size() >= 4) {
        r.rejectResult = static_cast<unsigned char>(answer.body[1]);
        r.rejectSource = static_cast<unsigned char>(answer.body[2]);
        r.rejectReason = static_cast<unsigned char>(answer.body[3]);
        r.problem = "association rejected";
        return r;
    }
    if (answer.type != 0x02) {
        r.problem = "no A-ASSOCIATE-AC (PDU type " + std::to_string(answer.type) + ")";
        return r;
    }
    r.accepted = true;
    // Zero stands for no context yet, as presentation context IDs are odd numbers from 1 up.
    int contextId = 0;
    for (const AcceptedContext& c : parseAssociateAccept(answer.body)) {
        // The answer names contexts by ID only, so the abstract syntax has to be looked up in the
        // request. If contexts 1 and 3 both propose Verification and get results 3 and 0,
        // contextResult is 3, from the first, while the echo goes out on context 3.
        for (const ProposedContext& p : request.contexts)
            if (p.id == c.id && p.abstractSyntax == kVerificationUid) {
                if (r.contextResult < 0)
                    r.contextResult = c.result;
                if (c.result == 0 && contextId == 0)
                    contextId = c.id;
            }
    }
    if (contextId == 0) {
        r.problem = "no accepted Verification context";
        // The association does stand, so it is ended in an orderly way; the answer is read but not
        // judged.
        connection.send(encodeReleaseRequest());
        connection.readPdu(timeoutMs);
        return r;
    }
    const std::uint16_t messageId = 7;
    if (!connection.send(encodeEchoCommand(contextId, messageId))) {
        r.problem = "cannot send the C-ECHO-RQ";
        return r;
    }
    // The response command may come in several PDVs and P-DATA-TFs.
    Bytes command;
    bool last = false;
    while (!last) {
        // Each PDU gets the full time anew, so timeoutMs bounds the silence between PDUs, not the
        // whole response.
        const Pdu data = connection.readPdu(timeoutMs);
        if (data.type != 0x04) {
            r.problem = "no P-DATA-TF with the C-ECHO-RSP (PDU type " + std::to_string(data.type) + ")";
            return r;
        }
        if (data.body.size() > r.largestDataPdu)
            r.largestDataPdu = data.body.size();
        size_t at = 0;
        while (at + 6 <= data.body.size()) {
            const std::uint32_t length = readBe32(data.body, at);
            // A PDV holds at least the context ID and the control header, hence the 2; the 4 is
            // the length field itself.
            if (length < 2 || length > data.body.size() - at - 4) {
                r.problem = "a PDV length that does not fit its PDU";
                return r;
            }
            const int header = static_cast<unsigned char>(data.body[at + 5]);
            // Bit 0 marks command bytes and bit 1 the last fragment. Data fragments are skipped,
            // and only the last command fragment ends the loop.
            if ((header & 0x01) != 0)
                command += data.body.substr(at + 6, length - 2);
            if ((header & 0x03) == 0x03)
                last = true;
            at += 4 + length;
        }
    }
    if (!parseCommand(command, r.commandField, r.messageIdRespondedTo, r.status)) {
        r.problem = "the response command set does not parse";
        return r;
    }
    if (!connection.send(encodeReleaseRequest())) {
        r.problem = "cannot send the A-RELEASE-RQ";
        return r;
    }
    r.released = connection.readPdu(timeoutMs).type == 0x06;
    if (!r.released)
        r.problem = "no A-RELEASE-RP";
    return r;
}

} // namespace e2e
