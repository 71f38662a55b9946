#ifndef TESTS_E2E_E2ERAWPEER_H
#define TESTS_E2E_E2ERAWPEER_H

// A peer written with plain sockets and PDUs encoded here by hand,
// independently of this project's network library: for the malformed and
// hostile connections, for requests the library peers cannot make (no
// implementation class UID, another application context, another protocol
// version), and for a C-ECHO that needs nothing but the test itself.

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

typedef std::string Bytes;

const char* const kVerificationUid = "1.2.840.10008.1.1";
const char* const kWorklistFindUid = "1.2.840.10008.5.1.4.31";
const char* const kApplicationContextUid = "1.2.840.10008.3.1.1.1";
const char* const kImplicitLittleUid = "1.2.840.10008.1.2";
const char* const kExplicitLittleUid = "1.2.840.10008.1.2.1";
const char* const kExplicitBigUid = "1.2.840.10008.1.2.2";

struct ProposedContext
{
    int id;
    std::string abstractSyntax;
    std::vector<std::string> transferSyntaxes;
};

// What goes into an A-ASSOCIATE-RQ.
struct AssociateRequest
{
    std::string called = "WL";
    std::string calling = "RAWPEER";
    int protocolVersion = 1;
    std::string applicationContext = kApplicationContextUid;
    std::vector<ProposedContext> contexts = {{1, kVerificationUid, {kImplicitLittleUid}}};
    std::uint32_t maxPduLength = 16384;
    std::string implementationClassUid = "1.2.826.0.1.3680043.9.7777.1";  // "" leaves it out
};

Bytes encodeAssociateRequest(const AssociateRequest& request);
// Elements of a command set (implicit VR little endian, group 0000).
Bytes commandUS(std::uint16_t element, std::uint16_t value);
Bytes commandUI(std::uint16_t element, const std::string& uid);
// A P-DATA-TF with one PDV holding the whole command set of the elements,
// its group length put in front.
Bytes encodeCommand(int contextId, const Bytes& elements);
// The same for a C-ECHO-RQ.
Bytes encodeEchoCommand(int contextId, std::uint16_t messageId);
Bytes encodeReleaseRequest();
Bytes be16(std::uint16_t v);
Bytes be32(std::uint32_t v);
// An item of a PDU's variable part (type, reserved byte, 16-bit length,
// value) and a whole PDU (type, reserved byte, 32-bit length, body).
Bytes encodeItem(int type, const Bytes& value);
Bytes encodePdu(int type, const Bytes& body);
// Readers of PDU fields (big endian) and command set values (little
// endian); the caller checks that the bytes are there.
std::uint16_t readBe16(const Bytes& b, size_t at);
std::uint32_t readBe32(const Bytes& b, size_t at);
std::uint16_t readLe16(const Bytes& b, size_t at);
std::uint32_t readLe32(const Bytes& b, size_t at);

struct Pdu
{
    int type = 0;  // 0 when none could be read
    Bytes body;
};

// One TCP connection to 127.0.0.1.
class RawConnection
{
public:
    RawConnection() = default;
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool open(int port);
    // Takes over a connected socket (one that a listener accepted).
    void adopt(int socket);
    bool isOpen() const { return fd >= 0; }
    bool send(const Bytes& bytes);
    // The next whole PDU within the time; type 0 on time-out, close or a
    // PDU longer than 1 MiB.
    Pdu readPdu(int timeoutMs);
    // True when the peer closes (or resets) the connection within the time,
    // whatever it sends meanwhile.
    bool waitClosed(int timeoutMs);
    void close();

private:
    bool readExactly(Bytes& out, size_t n, int timeoutMs);
    int fd = -1;
};

// The outcome of a whole C-ECHO exchange by the raw peer.
struct RawEchoResult
{
    bool accepted = false;
    int rejectResult = 0, rejectSource = 0, rejectReason = 0;  // from an A-ASSOCIATE-RJ
    int contextResult = -1;   // of the Verification context in the A-ASSOCIATE-AC
    int commandField = 0;     // of the response, 0x8030 for a C-ECHO-RSP
    int status = -1;          // its status
    int messageIdRespondedTo = -1;
    bool released = false;    // the A-RELEASE-RP arrived
    size_t largestDataPdu = 0;  // the longest P-DATA-TF body received
    std::string problem;      // what went wrong, for failure messages
};

// Associates (with the request given), sends a C-ECHO-RQ on the first
// accepted Verification context and releases.
RawEchoResult rawEcho(int port, const AssociateRequest& request = AssociateRequest(), int timeoutMs = 10000);

// Parses an A-ASSOCIATE-AC body: the result of each presentation context
// by ID, and the transfer syntax of the accepted ones.
struct AcceptedContext
{
    int id;
    int result;
    std::string transferSyntax;
};
std::vector<AcceptedContext> parseAssociateAccept(const Bytes& body);

} // namespace e2e

#endif
