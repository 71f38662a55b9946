#ifndef TESTS_NETWORK_DIMSETESTSUPPORT_H
#define TESTS_NETWORK_DIMSETESTSUPPORT_H

// Helpers of the message exchange and provider tests: data sets built with
// the data model, command sets encoded by hand (implicit VR little endian,
// independently of the library's encoders), the PDVs of received P-DATA-TF
// bodies, associations of our own requestor and acceptor on 127.0.0.1, and
// a peer in a child process (the upper layer allows one network per
// process) that reports what it saw as "key=value" lines.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmMemoryStream.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"
#include "network/AscAcceptor.h"
#include "network/AscAssociation.h"
#include "network/DimseMessage.h"
#include "tests/network/AscTestSupport.h"

namespace dimsetest {

using nettest::Bytes;

typedef std::map<std::string, std::string> Report;

inline std::string hex(ConditionCode code)
{
    std::ostringstream s;
    s << std::hex << code;
    return s.str();
}

// ---- data sets

inline void putText(DcmItem* item, const DcmTagId& tag, const char* text)
{
    DcmElement* e = nullptr;
    dcmCreateElement(e, DcmTag(tag), 0);
    e->putString(text);
    item->insert(e, true);
}

inline void putBytes(DcmItem* item, const DcmTagId& tag, const std::vector<Uint8>& bytes)
{
    DcmElement* e = nullptr;
    dcmCreateElement(e, DcmTag(tag), 0);
    e->putUint8Array(bytes.data(), static_cast<Uint32>(bytes.size()));
    item->insert(e, true);
}

// The text of an element at the top level; "<none>" when it is missing.
inline std::string textOf(DcmItem* item, const DcmTagId& tag)
{
    DcmElement* e = item == nullptr ? nullptr : item->remove(tag);
    if (e == nullptr)
        return "<none>";
    char* text = nullptr;
    std::string out = e->getString(text) == DC_Normal && text != nullptr ? text : "";
    item->insert(e, true);
    return out;
}

inline std::vector<Uint8> patternBytes(size_t n)
{
    std::vector<Uint8> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<Uint8>((i * 7 + 3) & 0xFF);
    return b;
}

// A data set with texts, a sequence of two items and a long binary value of
// odd length, so that every kind of value crosses PDV boundaries.
inline DcmDataset* sampleDataset(size_t binaryLength = 5001)
{
    DcmDataset* ds = new DcmDataset;
    putText(ds, DCM_PatientsName, "Doe^Jane");
    putText(ds, DCM_PatientID, "ID-12345");
    putText(ds, DCM_StudyDescription, "Knee, both sides");
    DcmSequenceOfItems* seq = new DcmSequenceOfItems(DcmTag(DCM_ScheduledProcedureStepSequence), 0);
    for (const char* modality : {"MR", "CT"}) {
        DcmItem* item = new DcmItem;
        putText(item, DCM_Modality, modality);
        putText(item, DCM_ScheduledStationAETitle, "STATION_1");
        seq->append(item);
    }
    ds->insert(seq, true);
    putBytes(ds, DCM_EncapsulatedDocument, patternBytes(binaryLength));
    return ds;
}

// What a received data set must show to equal sampleDataset.
inline std::string digest(DcmDataset* ds)
{
    if (ds == nullptr)
        return "<no data set>";
    std::ostringstream out;
    out << textOf(ds, DCM_PatientsName) << "|" << textOf(ds, DCM_PatientID) << "|"
        << textOf(ds, DCM_StudyDescription) << "|";
    DcmElement* seqElement = ds->remove(DCM_ScheduledProcedureStepSequence);
    DcmSequenceOfItems* seq = dynamic_cast<DcmSequenceOfItems*>(seqElement);
    if (seq != nullptr) {
        for (Uint32 i = 0; i < seq->getItemCount(); ++i)
            out << textOf(seq->getItem(i), DCM_Modality) << "/" << textOf(seq->getItem(i), DCM_ScheduledStationAETitle)
                << ";";
    }
    if (seqElement != nullptr)
        ds->insert(seqElement, true);
    DcmElement* binary = ds->remove(DCM_EncapsulatedDocument);
    if (binary != nullptr) {
        Uint8* bytes = nullptr;
        binary->getUint8Array(bytes);
        const Uint32 length = binary->getLength();
        unsigned long sum = 0;
        for (Uint32 i = 0; bytes != nullptr && i < length; ++i)
            sum = (sum * 31 + bytes[i]) % 1000000007ul;
        out << "|" << length << ":" << sum;
        ds->insert(binary, true);
    }
    out << "|" << ds->getElementCount();
    return out.str();
}

// The data set as the data model writes it in one piece.
inline Bytes encoded(DcmDataset* ds, DcmTransferSyntaxId syntax)
{
    std::vector<Uint8> buffer(1u << 22);
    DcmMemoryStream stream(buffer.data(), static_cast<Uint32>(buffer.size()), DCM_WriteMode);
    ds->beginTransfer();
    ds->write(stream, syntax, LEN_Explicit, GL_NoChange, PAD_NoChange, 0, 0, 0);
    ds->endTransfer();
    void* data = nullptr;
    Uint32 length = 0;
    stream.takeBuffer(data, length);
    const Uint8* p = static_cast<const Uint8*>(data);
    return p == nullptr ? Bytes() : Bytes(p, p + length);
}

// ---- command sets by hand

// Implicit VR little endian elements in tag order, as a peer would send.
class CommandBytes
{
public:
    CommandBytes& us(Uint16 element, Uint16 value)
    {
        head(element, 2);
        put16(value);
        return *this;
    }
    CommandBytes& ul(Uint16 element, Uint32 value)
    {
        head(element, 4);
        put16(static_cast<Uint16>(value & 0xFFFF));
        put16(static_cast<Uint16>(value >> 16));
        return *this;
    }
    // Padded with NUL to even length.
    CommandBytes& uid(Uint16 element, const std::string& text)
    {
        std::string t = text;
        if (t.size() % 2 != 0)
            t.push_back('\0');
        return raw(element, Bytes(t.begin(), t.end()));
    }
    // Padded with blanks to even length.
    CommandBytes& text(Uint16 element, const std::string& value)
    {
        std::string t = value;
        if (t.size() % 2 != 0)
            t.push_back(' ');
        return raw(element, Bytes(t.begin(), t.end()));
    }
    CommandBytes& raw(Uint16 element, const Bytes& value)
    {
        head(element, static_cast<Uint32>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
    // A header that announces more than follows.
    CommandBytes& header(Uint16 element, Uint32 length)
    {
        head(element, length);
        return *this;
    }
    // With (0000,0000) in front holding the length of the rest.
    Bytes withGroupLength() const
    {
        CommandBytes all;
        all.ul(0x0000, static_cast<Uint32>(bytes.size()));
        Bytes out = all.bytes;
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }

    Bytes bytes;

private:
    void put16(Uint16 v)
    {
        bytes.push_back(static_cast<Uint8>(v & 0xFF));
        bytes.push_back(static_cast<Uint8>(v >> 8));
    }
    void head(Uint16 element, Uint32 length)
    {
        put16(0x0000);
        put16(element);
        put16(static_cast<Uint16>(length & 0xFFFF));
        put16(static_cast<Uint16>(length >> 16));
    }
};

// A C-ECHO-RSP as a peer sends it.
inline Bytes echoResponseBytes(Uint16 respondingTo, Uint16 status = 0)
{
    return CommandBytes()
        .uid(0x0002, nettest::kVerification)
        .us(0x0100, 0x8030)
        .us(0x0120, respondingTo)
        .us(0x0800, 0x0101)
        .us(0x0900, status)
        .withGroupLength();
}

// ---- PDVs

struct Pdv
{
    std::uint8_t id;
    bool command;
    bool last;
    Bytes data;
};

// The PDV items of a P-DATA-TF body.
inline std::vector<Pdv> pdvsOf(const Bytes& body)
{
    std::vector<Pdv> out;
    size_t at = 0;
    while (at + 6 <= body.size()) {
        const std::uint32_t length = nettest::get32(&body[at]);
        if (length < 2 || at + 4 + length > body.size())
            break;
        Pdv p;
        p.id = body[at + 4];
        p.command = (body[at + 5] & 1) != 0;
        p.last = (body[at + 5] & 2) != 0;
        p.data.assign(body.begin() + static_cast<long>(at + 6), body.begin() + static_cast<long>(at + 4 + length));
        out.push_back(p);
        at += 4 + length;
    }
    return out;
}

// One P-DATA-TF per piece of data, cut at the given lengths (the rest in a
// last piece); the last piece carries the last-fragment flag.
inline std::vector<Bytes> cutIntoPdus(std::uint8_t id, bool command, const Bytes& data,
                                      const std::vector<size_t>& lengths)
{
    std::vector<Bytes> pdus;
    size_t at = 0;
    size_t i = 0;
    while (at < data.size() || pdus.empty()) {
        size_t n = i < lengths.size() ? lengths[i] : data.size() - at;
        if (n > data.size() - at)
            n = data.size() - at;
        ++i;
        const bool last = at + n == data.size();
        const std::uint8_t header = static_cast<std::uint8_t>((command ? 1 : 0) | (last ? 2 : 0));
        pdus.push_back(nettest::pdataPdu({{id, header, Bytes(data.begin() + static_cast<long>(at),
                                                             data.begin() + static_cast<long>(at + n))}}));
        at += n;
        if (n == 0 && last)
            break;
    }
    return pdus;
}

// ---- a peer process

// Runs script in a child process; finish() waits for it (killing it after
// the given seconds) and gives its report.  The child inherits the parent's
// network and listening socket.
class ForkedPeer
{
public:
    explicit ForkedPeer(std::function<void(Report&)> script)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            ::close(fds[0]);
            alarm(120);  // never outlive a parent that stopped waiting
            Report report;
            script(report);
            std::string text;
            for (const auto& kv : report)
                text += kv.first + "=" + kv.second + "\n";
            const char* p = text.data();
            size_t left = text.size();
            while (left > 0) {
                const ssize_t n = ::write(fds[1], p, left);
                if (n <= 0)
                    break;
                p += n;
                left -= static_cast<size_t>(n);
            }
            _exit(0);
        }
        ::close(fds[1]);
        readFd = fds[0];
    }

    ~ForkedPeer() { finish(5); }

    bool started() const { return pid > 0; }

    Report finish(int seconds = 60)
    {
        if (pid <= 0)
            return report;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        std::string text;
        for (;;) {
            pollfd p = {readFd, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[512];
            const ssize_t n = ::read(readFd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
        ::close(readFd);
        if (waitpid(pid, nullptr, WNOHANG) != pid) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos)
                report[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return report;
    }

private:
    pid_t pid = -1;
    int readFd = -1;
    Report report;
};

// ---- associations of our own requestor and acceptor

const char* const kSupported[] = {nettest::kVerification, nettest::kWorklistFind, nettest::kPrintMeta};

// Requests an association from the acceptor on port: context 1
// Verification, 3 worklist FIND, 5 print management, each with the given
// transfer syntax.
inline ConditionCode requestOwn(ASC_NetworkHandle* network, int port, ASC_AssociationHandle** assoc,
                                const char* syntax = nettest::kImplicitLE, int maxPDU = 16384)
{
    ASC_AssociationParameters* params = nullptr;
    ConditionCode cond = ASC_createAssociationParameters(&params, maxPDU);
    if (cond != ASC_Normal)
        return cond;
    ASC_assignAPTitles(params, "MODALITY", "WORKLIST", nullptr);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    ASC_assignPresentationAddresses(params, "localhost", address.c_str());
    const char* syntaxes[] = {syntax};
    ASC_addPresentationContext(params, 1, nettest::kVerification, syntaxes, 1, ASC_RoleDefault);
    ASC_addPresentationContext(params, 3, nettest::kWorklistFind, syntaxes, 1, ASC_RoleDefault);
    ASC_addPresentationContext(params, 5, nettest::kPrintMeta, syntaxes, 1, ASC_RoleDefault);
    cond = ASC_requestAssociation(network, params, assoc);
    if (*assoc == nullptr)
        ASC_disposeAssociationParameters(&params);
    return cond;
}

// Waits for, receives, accepts (the three abstract syntaxes in any of the
// uncompressed syntaxes) and acknowledges an association.
inline ConditionCode acceptOwn(ASC_NetworkHandle* network, ASC_AssociationHandle** assoc, int maxPDU = 16384)
{
    if (!ASC_isAssociationPending(network, 20))
        return ASC_NetworkLayerError;
    ConditionCode cond = ASC_receiveAssociation(network, assoc, maxPDU);
    if (cond != ASC_Normal)
        return cond;
    const char* preference[] = {nettest::kExplicitLE, nettest::kExplicitBE, nettest::kImplicitLE};
    cond = ASC_acceptByPreferredTransferSyntaxes((*assoc)->associationParams, const_cast<const char**>(kSupported), 3,
                                                 preference, 3, ASC_RoleDefault);
    if (conditionSucceeded(cond))
        cond = ASC_acknowledgeAssociationRQ(*assoc);
    return cond;
}

// The acceptor's end of a release: waits for the request, answers it and
// disposes of the association.  The result of the wait.
inline ConditionCode answerRelease(ASC_AssociationHandle** assoc)
{
    DIMSE_MessageRecord msg;
    Uint8 id = 0;
    const ConditionCode cond = DIMSE_receiveCommand(*assoc, DIMSE_WaitNonBlocking, 20, &id, &msg, nullptr);
    if (cond == DIMSE_PeerRequestedRelease) {
        ASC_acknowledgeReleaseRQ(*assoc);
        ASC_dropAcceptedAssociation(*assoc);
    }
    ASC_disposeAssociation(assoc);
    return cond;
}

inline DIMSE_MessageRecord zeroed()
{
    DIMSE_MessageRecord m;
    std::memset(&m, 0, sizeof m);
    return m;
}

inline DIMSE_MessageRecord echoRequest(Uint16 id)
{
    DIMSE_MessageRecord m = zeroed();
    m.CommandField = DIMSE_CmdCEchoRQ;
    m.msg.CEchoRQ.MessageID = id;
    std::strcpy(m.msg.CEchoRQ.AffectedSOPClassUID, nettest::kVerification);
    m.msg.CEchoRQ.DataSetType = DIMSE_DataSetNotPresent;
    return m;
}

inline DIMSE_MessageRecord findRequest(Uint16 id)
{
    DIMSE_MessageRecord m = zeroed();
    m.CommandField = DIMSE_CmdCFindRQ;
    m.msg.CFindRQ.MessageID = id;
    std::strcpy(m.msg.CFindRQ.AffectedSOPClassUID, nettest::kWorklistFind);
    m.msg.CFindRQ.Priority = 0;
    m.msg.CFindRQ.DataSetType = DIMSE_DataSetPresent;
    return m;
}

inline DIMSE_MessageRecord cancelRequest(Uint16 respondingTo)
{
    DIMSE_MessageRecord m = zeroed();
    m.CommandField = DIMSE_CmdCCancelRQ;
    m.msg.CCancelRQ.MessageIDBeingRespondedTo = respondingTo;
    m.msg.CCancelRQ.DataSetType = DIMSE_DataSetNotPresent;
    return m;
}

// The texts on the condition stack, newest last, joined by " | ".
inline std::string conditionTexts()
{
    std::string all;
    for (const std::string& t : nettest::takeConditionTexts())
        all += (all.empty() ? "" : " | ") + t;
    return all;
}

} // namespace dimsetest

#endif
