#ifndef TESTS_NETWORK_NETTESTSUPPORT_H
#define TESTS_NETWORK_NETTESTSUPPORT_H

// Helpers of the network tests: PDUs built byte by byte (independently of
// the library's own writers), and a peer on 127.0.0.1 that speaks raw PDUs
// from a script.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/NetCondition.h"

namespace nettest {

typedef std::vector<std::uint8_t> Bytes;

inline void put16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

inline void put32(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 24));
    b.push_back(static_cast<std::uint8_t>(v >> 16));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

inline std::uint32_t get32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes textBytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// An item or sub-item with a 16-bit length.
inline Bytes item(std::uint8_t type, const Bytes& body)
{
    Bytes b;
    b.push_back(type);
    b.push_back(0);
    put16(b, static_cast<std::uint16_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline Bytes textItem(std::uint8_t type, const std::string& s)
{
    return item(type, textBytes(s));
}

// A whole PDU: type, reserved, 32-bit length, body.
inline Bytes pdu(std::uint8_t type, const Bytes& body)
{
    Bytes b;
    b.push_back(type);
    b.push_back(0);
    put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline Bytes paddedTitle(const std::string& t)
{
    Bytes b(t.begin(), t.end());
    b.resize(16, ' ');
    return b;
}

// The fixed part of an A-ASSOCIATE-RQ or -AC body followed by the items.
inline Bytes associateBody(std::uint16_t version, const std::string& called, const std::string& calling,
                           const Bytes& items)
{
    Bytes b;
    put16(b, version);
    put16(b, 0);
    Bytes t = paddedTitle(called);
    b.insert(b.end(), t.begin(), t.end());
    t = paddedTitle(calling);
    b.insert(b.end(), t.begin(), t.end());
    b.resize(b.size() + 32, 0);
    b.insert(b.end(), items.begin(), items.end());
    return b;
}

inline Bytes maxLengthItem(std::uint32_t value)
{
    Bytes v;
    put32(v, value);
    return item(0x51, v);
}

// A presentation context item of an answer.
inline Bytes acContext(std::uint8_t id, std::uint8_t result, const std::vector<std::string>& syntaxes)
{
    Bytes body = {id, 0, result, 0};
    for (const std::string& ts : syntaxes) {
        Bytes t = textItem(0x40, ts);
        body.insert(body.end(), t.begin(), t.end());
    }
    return item(0x21, body);
}

inline Bytes userInfo(const Bytes& subItems)
{
    return item(0x50, subItems);
}

const char* const kAppContext = "1.2.840.10008.3.1.1.1";
const char* const kVerification = "1.2.840.10008.1.1";
const char* const kImplicitLE = "1.2.840.10008.1.2";
const char* const kExplicitLE = "1.2.840.10008.1.2.1";

// An A-ASSOCIATE-AC that accepts context 1 with implicit little endian.
inline Bytes simpleAccept(std::uint32_t maxLength = 16384, std::uint8_t result = 0)
{
    Bytes items = cat({textItem(0x10, kAppContext), acContext(1, result, {kImplicitLE}),
                       userInfo(cat({maxLengthItem(maxLength), textItem(0x52, "1.2.3.4"),
                                     textItem(0x55, "PEER_1")}))});
    return pdu(0x02, associateBody(1, "CALLED", "CALLING", items));
}

inline Bytes shortPdu(std::uint8_t type, std::uint8_t b1 = 0, std::uint8_t b2 = 0, std::uint8_t b3 = 0)
{
    return pdu(type, Bytes{0, b1, b2, b3});
}

// One P-DATA-TF holding the given PDV items (context ID, header, data).
struct PdvItemBytes
{
    std::uint8_t id;
    std::uint8_t header;
    Bytes data;
};

inline Bytes pdataPdu(const std::vector<PdvItemBytes>& pdvs)
{
    Bytes body;
    for (const PdvItemBytes& p : pdvs) {
        put32(body, static_cast<std::uint32_t>(p.data.size() + 2));
        body.push_back(p.id);
        body.push_back(p.header);
        body.insert(body.end(), p.data.begin(), p.data.end());
    }
    return pdu(0x04, body);
}

struct ReceivedPdu
{
    std::uint8_t type;
    Bytes body;
};

// One raw connection of a scripted peer: the socket, the PDUs read on it,
// and the thread that runs the script. The two kinds of peer below differ
// only in how the connection comes about.
class RawConnection
{
public:
    static bool waitReadable(int s, int ms)
    {
        pollfd p;
        p.fd = s;
        p.events = POLLIN;
        p.revents = 0;
        return ::poll(&p, 1, ms) > 0;
    }

    bool readExact(std::uint8_t* into, std::size_t n, int ms)
    {
        std::size_t got = 0;
        while (got < n) {
            if (!waitReadable(fd, ms))
                return false;
            const ssize_t r = ::recv(fd, into + got, n - got, 0);
            if (r <= 0)
                return false;
            got += static_cast<std::size_t>(r);
        }
        return true;
    }

    // Reads one PDU and records it; false on time-out or close.
    bool readPdu(ReceivedPdu* out = nullptr, int ms = 10000)
    {
        std::uint8_t head[6];
        if (!readExact(head, 6, ms))
            return false;
        ReceivedPdu p;
        p.type = head[0];
        p.body.resize(get32(head + 2));
        if (!p.body.empty() && !readExact(p.body.data(), p.body.size(), ms))
            return false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(p);
        }
        if (out != nullptr)
            *out = p;
        return true;
    }

    void send(const Bytes& b)
    {
        std::size_t sent = 0;
        while (sent < b.size()) {
            const ssize_t r = ::send(fd, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
            if (r <= 0)
                return;
            sent += static_cast<std::size_t>(r);
        }
    }

    // True when the other side closed the connection within ms.
    bool seesClose(int ms = 10000)
    {
        std::uint8_t b;
        while (waitReadable(fd, ms)) {
            const ssize_t r = ::recv(fd, &b, 1, 0);
            if (r <= 0)
                return true;
        }
        return false;
    }

    void closeConnection()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    void join()
    {
        if (worker.joinable())
            worker.join();
    }

    std::vector<ReceivedPdu> pdus()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }

    int fd = -1;

protected:
    RawConnection() = default;
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    // The derived peer joins the script before its own members go.
    ~RawConnection() = default;

    std::thread worker;

private:
    std::mutex mutex;
    std::vector<ReceivedPdu> received;
};

// A peer on 127.0.0.1: listens on a free port, accepts one connection and
// runs its script on it in a thread of its own.
class RawPeer : public RawConnection
{
public:
    explicit RawPeer(std::function<void(RawPeer&)> script) : listenFd(-1), port(0)
    {
        listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        ::listen(listenFd, 4);
        worker = std::thread([this, script]() {
            if (waitReadable(listenFd, 20000)) {
                fd = ::accept(listenFd, nullptr, nullptr);
                if (fd >= 0)
                    script(*this);
            }
            finished = true;
        });
    }

    ~RawPeer()
    {
        join();
        if (fd >= 0)
            ::close(fd);
        ::close(listenFd);
    }

    std::string address() const { return "127.0.0.1:" + std::to_string(port); }

    int listenFd;
    int port;
    std::atomic<bool> finished{false};
};

// The texts on the condition stack, oldest first, and the stack emptied.
inline std::vector<std::string> takeConditionTexts()
{
    std::vector<std::string> texts;
    char text[CONDITION_TEXT_LENGTH + 1];
    ConditionCode code = 0;
    while (PeekCondition(&code, text, sizeof text) != ConditionStack_Empty) {
        texts.insert(texts.begin(), text);
        DropConditions(false);
    }
    return texts;
}

inline std::vector<ConditionCode> takeConditionCodes()
{
    std::vector<ConditionCode> codes;
    ConditionCode code = 0;
    while (PeekCondition(&code, nullptr, 0) != ConditionStack_Empty) {
        codes.insert(codes.begin(), code);
        DropConditions(false);
    }
    return codes;
}

} // namespace nettest

#endif
