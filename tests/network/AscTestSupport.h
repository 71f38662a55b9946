#ifndef TESTS_NETWORK_ASCTESTSUPPORT_H
#define TESTS_NETWORK_ASCTESTSUPPORT_H

// Helpers of the association control and acceptor tests: a requestor peer
// that speaks raw PDUs to the acceptor under test, A-ASSOCIATE-RQ bytes
// built by hand, and the listening port of an acceptor network.

#include <netinet/tcp.h>

#include <algorithm>

#include <string>
#include <vector>

#include "network/AscAssociation.h"
#include "network/DulAcceptor.h"
#include "platform/PlatformSocket.h"
#include "tests/network/DulLoopback.h"
#include "tests/network/NetTestSupport.h"

namespace nettest {

const char* const kExplicitBE = "1.2.840.10008.1.2.2";
const char* const kWorklistFind = "1.2.840.10008.5.1.4.31";
const char* const kPrintMeta = "1.2.840.10008.5.1.1.9";
const char* const kJpegBaseline = "1.2.840.10008.1.2.4.50";
const char* const kDeflated = "1.2.840.10008.1.2.1.99";

struct ProposedContext
{
    std::uint8_t id;
    std::string abstractSyntax;
    std::vector<std::string> transferSyntaxes;
};

inline Bytes rqContext(const ProposedContext& c)
{
    Bytes body = {c.id, 0, 0, 0};
    Bytes a = textItem(0x30, c.abstractSyntax);
    body.insert(body.end(), a.begin(), a.end());
    for (const std::string& ts : c.transferSyntaxes) {
        Bytes t = textItem(0x40, ts);
        body.insert(body.end(), t.begin(), t.end());
    }
    return item(0x20, body);
}

// An A-ASSOCIATE-RQ; a maxLength of -1 leaves the max-length sub-item out.
inline Bytes associateRQ(const std::vector<ProposedContext>& contexts, long maxLength = 16384,
                         const std::string& called = "WORKLIST", const std::string& calling = "MODALITY",
                         std::uint16_t version = 1, const std::string& appContext = kAppContext)
{
    Bytes items = textItem(0x10, appContext);
    for (const ProposedContext& c : contexts) {
        Bytes b = rqContext(c);
        items.insert(items.end(), b.begin(), b.end());
    }
    Bytes user;
    if (maxLength >= 0)
        user = maxLengthItem(static_cast<std::uint32_t>(maxLength));
    user = cat({user, textItem(0x52, "1.2.3.9"), textItem(0x55, "MODALITY_9")});
    items = cat({items, userInfo(user)});
    return pdu(0x01, associateBody(version, called, calling, items));
}

inline Bytes verificationRQ(long maxLength = 16384)
{
    return associateRQ({{1, kVerification, {kImplicitLE}}}, maxLength);
}

// A requestor on 127.0.0.1 that connects to port and runs its script in a
// thread of its own.
class RawClient : public RawConnection
{
public:
    RawClient(int port, std::function<void(RawClient&)> script)
    {
        worker = std::thread([this, port, script]() {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a;
            std::memset(&a, 0, sizeof a);
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<std::uint16_t>(port));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                script(*this);
        });
    }
    ~RawClient()
    {
        join();
        if (fd >= 0)
            ::close(fd);
    }
};

// The port that an acceptor network listens on.
inline int listeningPort(DUL_NetworkKey* network)
{
    int port = 0;
    platformSocketLocalPort(DUL_ListenSocket(network), &port);
    return port;
}

inline int listeningPort(ASC_NetworkHandle* network)
{
    return listeningPort(network->dulNetwork);
}

// The presentation context items (type, ID, result, first sub-item text)
// of a received A-ASSOCIATE-AC body.
struct AnsweredContext
{
    std::uint8_t id;
    std::uint8_t result;
    std::string transferSyntax;
};

inline std::vector<AnsweredContext> answeredContexts(const Bytes& acBody)
{
    std::vector<AnsweredContext> out;
    std::size_t at = 68;
    while (at + 4 <= acBody.size()) {
        const std::uint8_t type = acBody[at];
        const std::size_t length = (std::size_t(acBody[at + 2]) << 8) | acBody[at + 3];
        if (at + 4 + length > acBody.size())
            break;
        if (type == 0x21 && length >= 8) {
            AnsweredContext c;
            c.id = acBody[at + 4];
            c.result = acBody[at + 6];
            const std::size_t tsLength = (std::size_t(acBody[at + 10]) << 8) | acBody[at + 11];
            if (12 + tsLength <= 4 + length)
                c.transferSyntax.assign(reinterpret_cast<const char*>(&acBody[at + 12]), tsLength);
            out.push_back(c);
        }
        at += 4 + length;
    }
    return out;
}

// The value of the max-length sub-item of an A-ASSOCIATE-RQ or -AC body; -1
// when there is none.
inline long announcedMaxLength(const Bytes& body)
{
    const Bytes needle = {0x51, 0x00, 0x00, 0x04};
    auto it = std::search(body.begin(), body.end(), needle.begin(), needle.end());
    if (it == body.end() || body.end() - it < 8)
        return -1;
    return static_cast<long>(get32(&*(it + 4)));
}

} // namespace nettest

#endif
