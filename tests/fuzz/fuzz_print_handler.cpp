// The printer's side of an association as the print message handler reads
// it: the handler negotiates over a real connection on 127.0.0.1 with a
// printer that answers with a fixed A-ASSOCIATE-AC (or, with option bit 7,
// with whatever the input begins with) and then sends the rest of the input
// whatever the handler asks: responses, N-EVENT-REPORTs, release and abort
// PDUs.  The handler runs a film's requests (or the script's) one after
// the other and closes the association.  Every request must end with
// DIMSE_Normal or an error code (never another code of success severity),
// and an instance UID taken from a response must fit its field.
//
// Input: byte 0 options, byte 1 the length (0 to 12) of a script that
// follows (one request per byte), and the rest is the printer's byte
// stream.  Options: bits 0-1 the contexts the printer accepts (0 print
// management, 1 and Presentation LUT, 2 and Basic Annotation Box, 3 none),
// bits 2-3 their transfer syntax (implicit, explicit little, explicit big
// endian, implicit), bit 4 ends with an abort instead of a release, bit 5
// dumps every message, bit 6 proposes implicit VR little endian only, bit
// 7 leaves the association answer to the input.  Without a script the
// handler prints one film: printer N-GET, film session and film box
// N-CREATE, image box N-SET, N-ACTION, both N-DELETEs.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"
#include "print/GLYXPrintMessageHandler.h"

namespace {

typedef std::string Bytes;

const std::size_t kMaxScript = 12;
const int kPeerWaitMs = 3000;

int listener = -1;
int listenPort = 0;

Bytes be16(unsigned v)
{
    return Bytes{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

Bytes be32(unsigned v)
{
    return be16(v >> 16) + be16(v & 0xFFFF);
}

Bytes item(int type, const Bytes& value)
{
    return Bytes{static_cast<char>(type), '\0'} + be16(static_cast<unsigned>(value.size())) + value;
}

Bytes title(const char* text)
{
    Bytes t(text);
    t.resize(16, ' ');
    return t;
}

// The printer's A-ASSOCIATE-AC to the handler's request (contexts 1, 3
// and 5 proposed, or only 1 and those asked for).
Bytes associateAccept(int accepted, int syntax)
{
    static const char* const syntaxes[] = {"1.2.840.10008.1.2", "1.2.840.10008.1.2.1", "1.2.840.10008.1.2.2",
                                           "1.2.840.10008.1.2"};
    Bytes body = be16(1) + be16(0) + title("PRINTER") + title("SPOOL") + Bytes(32, '\0');
    body += item(0x10, "1.2.840.10008.3.1.1.1");
    const int acceptedCount = accepted == 3 ? 0 : accepted + 1;
    for (int i = 0; i < 3; ++i) {
        const bool yes = i < acceptedCount;
        Bytes context{static_cast<char>(1 + 2 * i), '\0', static_cast<char>(yes ? 0 : 3), '\0'};
        context += item(0x40, syntaxes[syntax]);
        body += item(0x21, context);
    }
    body += item(0x50, item(0x51, be32(16384)) + item(0x52, "1.2.826.0.1.3680043.9.7777.3") + item(0x55, "FUZZPRINTER"));
    return Bytes{0x02, 0x00} + be32(static_cast<unsigned>(body.size())) + body;
}

// The printer: takes the connection, sends its bytes while it reads (and
// drops) everything the handler sends, closes its sending side once all is
// out and ends when the handler closes.  Every wait is bounded.
void runPrinter(const Bytes& bytes)
{
    pollfd wait = {listener, POLLIN, 0};
    if (::poll(&wait, 1, kPeerWaitMs) != 1)
        return;
    const int s = ::accept(listener, nullptr, nullptr);
    if (s < 0)
        return;
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
    std::size_t sent = 0;
    bool shut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
    for (;;) {
        if (!shut && sent == bytes.size()) {
            ::shutdown(s, SHUT_WR);
            shut = true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p = {s, static_cast<short>(POLLIN | (shut ? 0 : POLLOUT)), 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        if ((p.revents & POLLOUT) != 0 && !shut) {
            const ssize_t n = ::send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char sink[8192];
            const ssize_t n = ::recv(s, sink, sizeof sink, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;
        }
    }
    const linger abortive = {1, 0};
    ::setsockopt(s, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(s);
}

void putText(DcmItem* item, const DcmTagId& tag, const char* text)
{
    DcmElement* e = nullptr;
    if (dcmCreateElement(e, DcmTag(tag), 0) != DC_Normal || e == nullptr)
        std::abort();
    e->putString(text);
    item->insert(e, true);
}

void putUS(DcmItem* item, const DcmTagId& tag, Uint16 value)
{
    DcmElement* e = nullptr;
    if (dcmCreateElement(e, DcmTag(tag), 0) != DC_Normal || e == nullptr)
        std::abort();
    e->putUint16(value, 0);
    item->insert(e, true);
}

DcmDataset* imageBox()
{
    DcmDataset* d = new DcmDataset;
    putUS(d, DCM_ImageBoxPosition, 1);
    DcmElement* e = nullptr;
    dcmCreateElement(e, DcmTag(DCM_BasicGrayscaleImageSequence), 0);
    DcmSequenceOfItems* sequence = dynamic_cast<DcmSequenceOfItems*>(e);
    if (sequence == nullptr)
        std::abort();
    d->insert(e, true);
    DcmItem* image = new DcmItem;
    putUS(image, DCM_SamplesPerPixel, 1);
    putText(image, DCM_PhotometricInterpretation, "MONOCHROME2");
    putUS(image, DCM_Rows, 2);
    putUS(image, DCM_Columns, 2);
    putUS(image, DCM_BitsAllocated, 8);
    putUS(image, DCM_BitsStored, 8);
    putUS(image, DCM_HighBit, 7);
    putUS(image, DCM_PixelRepresentation, 0);
    DcmElement* pixels = nullptr;
    dcmCreateElement(pixels, DcmTag(DCM_PixelData), 0);
    const Uint8 values[] = {0, 85, 170, 255};
    pixels->putUint8Array(values, 4);
    image->insert(pixels, true);
    sequence->append(image);
    return d;
}

// A request's result: DIMSE_Normal or an error, nothing in between.
void checkResult(ConditionCode cond)
{
    if (conditionSucceeded(cond) && cond != DIMSE_Normal)
        std::abort();
}

// One request of the script, on the objects made so far.
void runStep(GLYXPrintMessageHandler& handler, Uint8 step, FndString& session, FndString& box)
{
    Uint16 status = 0;
    DcmDataset* out = nullptr;
    ConditionCode cond = DIMSE_Normal;
    switch (step % 8) {
    case 0:
        cond = handler.getRQ(GLYX_UID_Printer, GLYX_UID_PrinterInstance, nullptr, 0, status, out);
        break;
    case 1: {
        const Uint16 list[] = {0x2110, 0x0010, 0x2110, 0x0030};
        cond = handler.getRQ(GLYX_UID_Printer, GLYX_UID_PrinterInstance, list, 4, status, out);
        break;
    }
    case 2: {
        DcmDataset attributes;
        putText(&attributes, DCM_NumberOfCopies, "1");
        cond = handler.createRQ(GLYX_UID_FilmSession, session, &attributes, status, out);
        if (session.length() > static_cast<Uint32>(DIMSE_UID_LENGTH))
            std::abort();
        break;
    }
    case 3: {
        DcmDataset attributes;
        putText(&attributes, DCM_ImageDisplayFormat, "STANDARD\\1,1");
        if (box.length() == 0)
            box = "1.2.999.0.4401882.3.4.1";
        cond = handler.createRQ(GLYX_UID_FilmBox, box, &attributes, status, out);
        if (box.length() > static_cast<Uint32>(DIMSE_UID_LENGTH))
            std::abort();
        break;
    }
    case 4: {
        DcmDataset* image = imageBox();
        cond = handler.setRQ(GLYX_UID_ImageBox, "1.2.999.0.4401882.3.4.2", image, status, out);
        delete image;
        break;
    }
    case 5:
        cond = handler.actionRQ(GLYX_UID_FilmBox, box.length() > 0 ? box.c_str() : "1.2.3", 1, nullptr, status, out);
        break;
    case 6:
        cond = handler.deleteRQ(GLYX_UID_FilmSession, session.length() > 0 ? session.c_str() : "1.2.3", status);
        break;
    default: {
        DcmDataset text;
        putUS(&text, DCM_AnnotationPosition, 1);
        putText(&text, DCM_TextString, "FUZZ");
        cond = handler.setRQ(GLYX_UID_AnnotationBox, "1.2.999.0.4401882.3.4.3", &text, status, out);
        break;
    }
    }
    checkResult(cond);
    if (out != nullptr) {
        std::ostringstream printed;
        out->print(printed, false, 0, nullptr, nullptr);
        delete out;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at;
    std::memset(&at, 0, sizeof at);
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
        return 1;
    listenPort = ntohs(at.sin_port);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const Uint8 options = data[0];
    const std::size_t scriptLength = data[1] % (kMaxScript + 1);
    if (size < 2 + scriptLength)
        return 0;
    const Uint8* script = data + 2;
    Bytes bytes(reinterpret_cast<const char*>(data + 2 + scriptLength), size - 2 - scriptLength);
    if ((options & 0x80) == 0)
        bytes = associateAccept(options & 3, (options >> 2) & 3) + bytes;

    std::thread printer(runPrinter, bytes);
    {
        GLYXPrintMessageHandler handler;
        std::ostringstream dump;
        if ((options & 0x20) != 0)
            handler.setDumpStream(&dump);
        handler.setNetworkTimeout(1);
        handler.setResponseTimeout(1);
        handler.setExchangeTimeout(2);
        const ConditionCode cond = handler.negotiateAssociation("SPOOL", "PRINTER", "127.0.0.1", listenPort, 16384,
                                                                true, true, (options & 0x40) != 0,
                                                                (options & 0x20) != 0);
        if (conditionSucceeded(cond)) {
            FndString session, box;
            static const Uint8 film[] = {0, 2, 3, 4, 7, 5, 6};
            const Uint8* steps = scriptLength > 0 ? script : film;
            const std::size_t count = scriptLength > 0 ? scriptLength : sizeof film;
            for (std::size_t i = 0; i < count; ++i)
                runStep(handler, steps[i], session, box);
            if ((options & 0x10) != 0)
                handler.abandonAssociation();
            else
                handler.closeAssociation();
        }
    }
    printer.join();
    DropConditions(true);
    return 0;
}
