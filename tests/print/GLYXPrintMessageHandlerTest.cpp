/*
 * Drives the print message handler without any printer and checks its return codes, the text of
 * the newest condition and the state it leaves. Failures are reported twice, as a returned code
 * and as a condition that newestText reads, so the fixture empties the condition stack around each
 * test. Requests are tried before any association exists, then negotiation is tried with bad
 * arguments, and finally against a loopback port where nothing listens.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "network/AscCondition.h"
#include "network/DimseCondition.h"
#include "network/DulCondition.h"
#include "print/GLYXPrintMessageHandler.h"

// The print message handler without a printer: what it refuses without
// association, the checks of a negotiation, and that a failed negotiation
// leaves nothing behind.  The exchanges with printers are in the
// end-to-end tests.

namespace {

// The newest condition's text.
std::string newestText()
{
    // The buffer has one character more than the longest text for the terminator, and it starts
    // zeroed, so it is a valid empty string until a text is copied in.
    ConditionCode code = 0;
    char text[CONDITION_TEXT_LENGTH + 1] = {0};
    PeekCondition(&code, text, sizeof text);
    return text;
}

// A loopback port that nothing listens on.
int closedPort()
{
    // The socket is bound but never put into the listening state, so connecting to its port is
    // refused.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at;
    // Zeroing the address also leaves the port at 0, which asks the system to pick a free one.
    // getsockname then reads back which port it chose.
    std::memset(&at, 0, sizeof at);
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &size);
    ::close(s);
    return ntohs(at.sin_port);
}

// The condition stack lies outside the handler, so a new handler does not clear it. Dropping the
// conditions before and after keeps one test's messages out of the next.
class GLYXPrintMessageHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override { DropConditions(true); }
    void TearDown() override { DropConditions(true); }
};

TEST_F(GLYXPrintMessageHandlerTest, WithoutAssociationEveryRequestIsRefused)
{
    GLYXPrintMessageHandler handler;
    DcmDataset data;
    FndString uid("1.2.3");
    // An arbitrary non-zero value, so that a refused request which wrote a status would be
    // noticed.
    Uint16 status = 0x1234;
    // Gives out a non-null start value. Only then does a null afterwards prove that the handler
    // cleared the pointer.
    DcmDataset placeholder;
    DcmDataset* out = &placeholder;
    struct Case
    {
        const char* op;
        std::function<ConditionCode()> call;
    };
    // The lambdas capture by reference, so the calls write to the same status, uid and out that
    // the loop inspects.
    const std::vector<Case> cases = {
        {"createRQ", [&] { return handler.createRQ(GLYX_UID_FilmSession, uid, &data, status, out); }},
        {"setRQ", [&] { return handler.setRQ(GLYX_UID_ImageBox, "1.2.3", &data, status, out); }},
        {"getRQ", [&] { return handler.getRQ(GLYX_UID_Printer, GLYX_UID_PrinterInstance, nullptr, 0, status, out); }},
        {"actionRQ", [&] { return handler.actionRQ(GLYX_UID_FilmBox, "1.2.3", 1, nullptr, status, out); }},
        {"deleteRQ", [&] { return handler.deleteRQ(GLYX_UID_FilmBox, "1.2.3", status); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // Set again in each round, because the call before may have left it null.
        out = &placeholder;
        EXPECT_EQ(c.call(), DIMSE_IllegalAssociation);
        EXPECT_EQ(newestText(),
                  std::string("GLYXPrintMessageHandler::") + c.op + ": Cannot send message with NULL association");
        EXPECT_EQ(status, 0x1234);
        // deleteRQ takes no data set argument, so out still points to the placeholder after it.
        if (std::strcmp(c.op, "deleteRQ") != 0) {
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(uid, "1.2.3");

    DIMSE_MessageRecord request;
    std::memset(&request, 0, sizeof request);
    request.CommandField = DIMSE_CmdNGetRQ;
    DIMSE_MessageRecord response;
    DcmDataset* detail = nullptr;
    // Calling the common send function directly gives the same code, but its text starts with
    // "DIMSE:" and not with the name of a request method.
    EXPECT_EQ(handler.sendNRequest(1, request, nullptr, response, detail, out), DIMSE_IllegalAssociation);
    EXPECT_EQ(newestText(), "DIMSE: Cannot send message with NULL association");

    // 0 means that no presentation context was found. It cannot be mistaken for a real one, since
    // DICOM context IDs are odd numbers from 1 to 255.
    EXPECT_EQ(handler.contextIDForSOPClass(GLYX_UID_FilmBox), 0);
    EXPECT_EQ(handler.contextIDForSOPClass(nullptr), 0);
    EXPECT_FALSE(handler.peerAcceptedPresentationLUT());
    EXPECT_FALSE(handler.peerAcceptedAnnotationBox());
    // Closing or abandoning without an association succeeds, so a caller can clean up without
    // asking first whether one exists.
    EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
    EXPECT_EQ(handler.abandonAssociation(), ASC_Normal);
}

TEST_F(GLYXPrintMessageHandlerTest, NegotiationChecksItsArguments)
{
    GLYXPrintMessageHandler handler;
    struct Case
    {
        const char* me;
        const char* peer;
        const char* host;
        ConditionCode expected;
        const char* text;
    };
    // 58 characters and ":65535" make 64, one more than an address holds.
    const std::string tooLong(58, 'h');
    // The first three rows each leave out one argument; the last has all three and gets as far as
    // the length check.
    const Case cases[] = {
        {nullptr, "PRINTER", "127.0.0.1", DIMSE_NullKey, "GLYXPrintMessageHandler::negotiateAssociation: NULL key"},
        {"SPOOLER", nullptr, "127.0.0.1", DIMSE_NullKey, "GLYXPrintMessageHandler::negotiateAssociation: NULL key"},
        {"SPOOLER", "PRINTER", nullptr, DIMSE_NullKey, "GLYXPrintMessageHandler::negotiateAssociation: NULL key"},
        {"SPOOLER", "PRINTER", tooLong.c_str(), DUL_IllegalServiceParameter,
         "GLYXPrintMessageHandler::negotiateAssociation: printer address longer than 63 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The port counts towards the length. With port 104 the same host would make 58 + 1 + 3 =
        // 62 characters and fit.
        EXPECT_EQ(handler.negotiateAssociation(c.me, c.peer, c.host, 65535, 16384, false, false, false, false),
                  c.expected);
        EXPECT_EQ(newestText(), c.text);
    }
}

// A negotiation that fails leaves neither network nor association: the
// next attempt meets the same failure, not an open network, and the
// verbose lines go to the log stream that a dump stream set before.
TEST_F(GLYXPrintMessageHandlerTest, FailedNegotiationLeavesNothingBehind)
{
    GLYXPrintMessageHandler handler;
    std::ostringstream log;
    // Setting the stream and then null turns dumping off but keeps the log as the target for
    // verbose lines.
    handler.setDumpStream(&log);
    handler.setDumpStream(nullptr);
    const int port = closedPort();
    const ConditionCode first =
        handler.negotiateAssociation("SPOOLER", "PRINTER", "127.0.0.1", port, 16384, true, true, false, true);
    EXPECT_FALSE(conditionSucceeded(first));
    EXPECT_EQ(log.str(), "Requesting Association\n");
    // All four flags are the opposite of the first call's, and the log must still hold just the
    // one line from that call.
    const ConditionCode second =
        handler.negotiateAssociation("SPOOLER", "PRINTER", "127.0.0.1", port, 16384, false, false, true, false);
    // The code is compared with the first result instead of a fixed value; a network left open
    // would show as a different failure.
    EXPECT_EQ(second, first);
    EXPECT_EQ(log.str(), "Requesting Association\n");
    Uint16 status = 0;
    EXPECT_EQ(handler.deleteRQ(GLYX_UID_FilmBox, "1.2.3", status), DIMSE_IllegalAssociation);

    // Without dump stream, nothing is dumped.
    DIMSE_MessageRecord m;
    std::memset(&m, 0, sizeof m);
    m.CommandField = DIMSE_CmdNGetRQ;
    std::ostringstream captured;
    // Redirects std::cerr so that a dump falling back to it would be caught.
    std::streambuf* before = std::cerr.rdbuf(captured.rdbuf());
    handler.traceNMessage(m, nullptr, true);
    // Must come before captured is destroyed, or std::cerr would keep a dangling buffer.
    std::cerr.rdbuf(before);
    EXPECT_EQ(captured.str(), "");
    EXPECT_EQ(log.str(), "Requesting Association\n");
}

} // namespace
