#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/DcmTagConstants.h"
#include "network/AscCondition.h"
#include "network/DimseCondition.h"
#include "print/GLYXPrintMessageHandler.h"
#include "tests/e2e/E2ePrintSupport.h"
#include "tests/e2e/E2eRawPrinter.h"

// The print message handler against printers that break the protocol: an
// answer that responds to another request or is no response at all, a
// release request or an abort where the response is due, silence, an
// over-long instance UID, N-EVENT-REPORTs without end, and a release that
// is never answered.  Every such step fails (with error severity) within
// its time-out, and where the exchange is out of step the association is
// given up.

namespace {

using namespace e2e;

const int kNGetRSP = 0x8110;
const int kNSetRSP = 0x8120;
const int kNCreateRSP = 0x8140;
const int kNEventReportRQ = 0x0100;
const int kNEventReportRSP = 0x8100;

class PrintHandlerHostileTest : public ::testing::Test
{
protected:
    void SetUp() override { DropConditions(true); }
    void TearDown() override { DropConditions(true); }

    // A short network time-out: a test that goes wrong waits no longer.
    ConditionCode negotiate(GLYXPrintMessageHandler& handler, RawPrinter& printer, int networkTimeout = 5)
    {
        handler.setNetworkTimeout(networkTimeout);
        return handler.negotiateAssociation("SPOOLER", "RAWPRINTER", "127.0.0.1", printer.port(), 16384, false,
                                            false, false, false);
    }

    // The printer's N-GET of the printer, or an N-SET of a film session.
    static ConditionCode request(GLYXPrintMessageHandler& handler, bool get, Uint16& status, DcmDataset*& out)
    {
        if (get)
            return handler.getRQ(printuid::Printer, printuid::PrinterInstance, nullptr, 0, status, out);
        std::unique_ptr<DcmDataset> data(filmSessionAttributes());
        return handler.setRQ(printuid::FilmSession, "1.2.3.4", data.get(), status, out);
    }
};

// Answers that do not respond to the request: the step fails and the
// association is aborted, the caller's status stays.
TEST_F(PrintHandlerHostileTest, AnswerToAnotherRequestAbortsTheAssociation)
{
    struct Case
    {
        const char* what;
        bool get;
        RawPrinter::Script script;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"other message ID", true,
         [](RawPrinter& p, const RawMessage& m) { p.sendResponse(m.contextId, kNGetRSP, m.messageId + 1, 0); },
         "DIMSE: Unexpected Message ID Being Responded To: 0x2"},
        {"other response", false,
         [](RawPrinter& p, const RawMessage& m) { p.sendResponse(m.contextId, kNGetRSP, m.messageId, 0); },
         "DIMSE: Unexpected Response Command Field: 0x8110"},
        {"a request of the printer", false,
         [](RawPrinter& p, const RawMessage& m) { p.sendGetRequest(m.contextId, 77); },
         "DIMSE: Unexpected Response Command Field: 0x110"},
        {"an event report answer", true,
         [](RawPrinter& p, const RawMessage& m) { p.sendResponse(m.contextId, kNEventReportRSP, m.messageId, 0); },
         "DIMSE: Unexpected Response Command Field: 0x8100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropConditions(true);
        RawPrinter printer(c.script);
        ASSERT_TRUE(printer.listening());
        GLYXPrintMessageHandler handler;
        ASSERT_EQ(negotiate(handler, printer), ASC_Normal) << conditionStackText();
        Uint16 status = 0x1234;
        DcmDataset* out = nullptr;
        const ConditionCode cond = request(handler, c.get, status, out);
        EXPECT_EQ(cond, DIMSE_ReceiveFailed);
        EXPECT_FALSE(conditionSucceeded(cond));
        EXPECT_EQ(status, 0x1234);
        EXPECT_EQ(out, nullptr);
        EXPECT_TRUE(conditionStackHolds(c.text)) << conditionStackText();
        EXPECT_TRUE(conditionStackHolds("association aborted")) << conditionStackText();
        ASSERT_TRUE(printer.finish());
        EXPECT_TRUE(printer.abortReceived) << printer.problem;
        // Nothing is left to release; further requests are refused.
        EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
        EXPECT_EQ(request(handler, true, status, out), DIMSE_IllegalAssociation);
    }
}

// Where a response is due only a response counts: a release request (it is
// answered) and silence (the association is aborted) fail the step.
TEST_F(PrintHandlerHostileTest, ReleaseOrSilenceInPlaceOfTheResponseFailsTheStep)
{
    {
        RawPrinter printer([](RawPrinter& p, const RawMessage&) { p.send(encodeReleaseRequest()); });
        GLYXPrintMessageHandler handler;
        ASSERT_EQ(negotiate(handler, printer), ASC_Normal) << conditionStackText();
        Uint16 status = 0x1234;
        DcmDataset* out = nullptr;
        EXPECT_EQ(request(handler, false, status, out), DIMSE_ReceiveFailed);
        EXPECT_EQ(status, 0x1234);
        EXPECT_TRUE(conditionStackHolds("printer requested release while a response was awaited"))
            << conditionStackText();
        ASSERT_TRUE(printer.finish());
        EXPECT_TRUE(printer.releaseAnswered) << printer.problem;
        EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
    }
    {
        DropConditions(true);
        RawPrinter printer([](RawPrinter&, const RawMessage&) {});
        GLYXPrintMessageHandler handler;
        handler.setResponseTimeout(1);
        ASSERT_EQ(negotiate(handler, printer), ASC_Normal) << conditionStackText();
        Uint16 status = 0x1234;
        DcmDataset* out = nullptr;
        EXPECT_EQ(request(handler, true, status, out), DIMSE_ReceiveFailed);
        EXPECT_EQ(status, 0x1234);
        EXPECT_TRUE(conditionStackHolds("no message from the printer within 1 seconds")) << conditionStackText();
        ASSERT_TRUE(printer.finish());
        EXPECT_TRUE(printer.abortReceived) << printer.problem;
        EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
    }
}

// A printer that aborts in place of the response: the abort is the result,
// and the association is over.
TEST_F(PrintHandlerHostileTest, AbortInPlaceOfTheResponse)
{
    RawPrinter printer([](RawPrinter& p, const RawMessage&) {
        p.send(encodePdu(0x07, Bytes(4, '\0')));
    });
    GLYXPrintMessageHandler handler;
    ASSERT_EQ(negotiate(handler, printer), ASC_Normal) << conditionStackText();
    Uint16 status = 0x1234;
    DcmDataset* out = nullptr;
    EXPECT_EQ(request(handler, true, status, out), DIMSE_PeerAbortedAssociation);
    EXPECT_EQ(status, 0x1234);
    EXPECT_EQ(out, nullptr);
    ASSERT_TRUE(printer.finish());
    EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
    EXPECT_EQ(request(handler, true, status, out), DIMSE_IllegalAssociation);
}

// The instance UID that an N-CREATE response brings is kept only when it
// fits its 64-character field; one that does not fails the step and leaves
// the caller's UID and status as they were.
TEST_F(PrintHandlerHostileTest, CreatedInstanceUIDMustFitItsField)
{
    for (const size_t length : {64u, 65u}) {
        SCOPED_TRACE(length);
        DropConditions(true);
        const std::string uid = uidOfLength(length);
        const Bytes data = implicitElement(0x2000, 0x0010, "1");
        RawPrinter printer([&](RawPrinter& p, const RawMessage& m) {
            p.sendResponse(m.contextId, kNCreateRSP, m.messageId, 0, printuid::FilmSession, uid, data);
        });
        GLYXPrintMessageHandler handler;
        ASSERT_EQ(negotiate(handler, printer), ASC_Normal) << conditionStackText();
        std::unique_ptr<DcmDataset> attributes(filmSessionAttributes());
        FndString instance;
        Uint16 status = 0x1234;
        DcmDataset* out = nullptr;
        const ConditionCode cond = handler.createRQ(printuid::FilmSession, instance, attributes.get(), status, out);
        std::unique_ptr<DcmDataset> owner(out);
        if (length == 64) {
            EXPECT_EQ(cond, DIMSE_Normal) << conditionStackText();
            EXPECT_EQ(instance, uid.c_str());
            EXPECT_EQ(status, 0x0000);
            EXPECT_EQ(topLevelText(out, DCM_NumberOfCopies), "1");
        } else {
            EXPECT_EQ(cond, DIMSE_BadlyFormedMessage);
            EXPECT_TRUE(conditionStackHolds(
                "GLYXPrintMessageHandler::createRQ: Affected SOP Instance UID of the response longer than 64"))
                << conditionStackText();
            EXPECT_EQ(instance, "");
            EXPECT_EQ(status, 0x1234);
            EXPECT_EQ(out, nullptr);
        }
        // The exchange itself was in step: the association is released.
        EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
        ASSERT_TRUE(printer.finish());
        EXPECT_TRUE(printer.releaseRequested);
    }
}

// N-EVENT-REPORTs in a burst are all answered, each with its own message
// ID, and the response after them completes the request.
TEST_F(PrintHandlerHostileTest, BurstOfEventReportsBeforeTheResponse)
{
    const int burst = 20;
    RawPrinter printer([&](RawPrinter& p, const RawMessage& m) {
        if (m.commandField != 0x0120)
            return;
        for (int i = 0; i < burst; ++i)
            p.sendEventReport(m.contextId, 100 + i, 1 + i % 3);
        p.sendResponse(m.contextId, kNSetRSP, m.messageId, 0);
    });
    GLYXPrintMessageHandler handler;
    ASSERT_EQ(negotiate(handler, printer), ASC_Normal) << conditionStackText();
    Uint16 status = 0x1234;
    DcmDataset* out = nullptr;
    EXPECT_EQ(request(handler, false, status, out), DIMSE_Normal) << conditionStackText();
    EXPECT_EQ(status, 0x0000);
    EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
    ASSERT_TRUE(printer.finish());
    std::vector<int> answered, types;
    for (const RawMessage& m : printer.received)
        if (m.commandField == kNEventReportRSP) {
            answered.push_back(m.respondedTo);
            types.push_back(m.eventTypeId);
            EXPECT_EQ(m.status, 0x0000);
            EXPECT_EQ(m.dataSetType, 0x0101);
            EXPECT_EQ(m.sopClass, "");
        }
    ASSERT_EQ(answered.size(), static_cast<size_t>(burst));
    for (int i = 0; i < burst; ++i) {
        EXPECT_EQ(answered[static_cast<size_t>(i)], 100 + i);
        EXPECT_EQ(types[static_cast<size_t>(i)], 1 + i % 3);
    }
}

// A printer that answers every answered N-EVENT-REPORT with another one
// never lets the response come: the whole exchange is bounded.
TEST_F(PrintHandlerHostileTest, EndlessEventReportsAreCutOffByTheExchangeTimeOut)
{
    int next = 1000;
    RawPrinter printer([&](RawPrinter& p, const RawMessage& m) {
        if (m.commandField == 0x0110 || m.commandField == kNEventReportRSP)
            p.sendEventReport(m.contextId, next++);
    });
    GLYXPrintMessageHandler handler;
    handler.setResponseTimeout(30);
    handler.setExchangeTimeout(2);
    ASSERT_EQ(negotiate(handler, printer), ASC_Normal) << conditionStackText();
    Uint16 status = 0x1234;
    DcmDataset* out = nullptr;
    EXPECT_EQ(request(handler, true, status, out), DIMSE_ReceiveFailed);
    EXPECT_EQ(status, 0x1234);
    EXPECT_TRUE(conditionStackHolds("no response within 2 seconds of the request")) << conditionStackText();
    ASSERT_TRUE(printer.finish());
    EXPECT_TRUE(printer.abortReceived);
    int answers = 0;
    for (const RawMessage& m : printer.received)
        answers += m.commandField == kNEventReportRSP ? 1 : 0;
    EXPECT_GT(answers, 10);
}

// A printer that sends its response in 2-byte fragments, each within every
// time-out (1.5 seconds apart, the time-outs 2 seconds), or that floods
// empty command fragments, each in a P-DATA-TF of its own and none of them
// the last, so that one is always waiting: the receipt as a whole is
// bounded by the exchange time-out, so the step fails soon after it, not
// once the whole response has trickled in half a minute later, or once the
// printer stops.
TEST_F(PrintHandlerHostileTest, ResponseTrickledInTinyFragmentsIsCutOffByTheExchangeTimeOut)
{
    struct Case
    {
        const char* what;
        RawPrinter::Script script;
    };
    const std::vector<Case> cases = {
        {"2-byte fragments 1.5 s apart",
         [](RawPrinter& p, const RawMessage& m) {
             p.sendResponseInFragments(m.contextId, kNGetRSP, m.messageId, 0, 2, 1500);
         }},
        {"empty fragments without a pause",
         [](RawPrinter& p, const RawMessage& m) {
             const Bytes fragment = encodePdu(0x04, be32(2) + static_cast<char>(m.contextId) + '\x01');
             Bytes flood;
             for (int i = 0; i < 4096; ++i)
                 flood += fragment;
             p.floodUntilAnswered(flood, 20000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropConditions(true);
        RawPrinter printer(c.script);
        GLYXPrintMessageHandler handler;
        handler.setResponseTimeout(2);
        handler.setExchangeTimeout(2);
        ASSERT_EQ(negotiate(handler, printer, 2), ASC_Normal) << conditionStackText();
        Uint16 status = 0x1234;
        DcmDataset* out = nullptr;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(request(handler, true, status, out), DIMSE_ReceiveFailed);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(seconds, 1.9);
        // The bound, then at most the network time-out for the abort.
        EXPECT_LT(seconds, 7.0);
        EXPECT_EQ(status, 0x1234);
        EXPECT_EQ(out, nullptr);
        EXPECT_TRUE(conditionStackHolds("no response within 2 seconds of the request")) << conditionStackText();
        ASSERT_TRUE(printer.finish());
        EXPECT_TRUE(printer.abortReceived) << printer.problem;
        EXPECT_EQ(handler.closeAssociation(), ASC_Normal) << "nothing left to release";
    }
}

// A release that the printer never answers ends after the network time-out
// (5 seconds here).
TEST_F(PrintHandlerHostileTest, UnansweredReleaseEndsAfterTheNetworkTimeOut)
{
    RawPrinterOptions silent;
    silent.release = ReleaseAnswer::Ignore;
    RawPrinter printer([](RawPrinter&, const RawMessage&) {}, silent);
    GLYXPrintMessageHandler handler;
    ASSERT_EQ(negotiate(handler, printer), ASC_Normal) << conditionStackText();
    const ConditionCode cond = handler.closeAssociation();
    EXPECT_FALSE(conditionSucceeded(cond)) << std::hex << cond;
    EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
    ASSERT_TRUE(printer.finish());
    EXPECT_TRUE(printer.releaseRequested);
}

// A printer that goes away while an image box is being sent (switched off
// after its A-ABORT, or without one): the step fails at once with error
// severity, and so does the release, without waiting for any time-out.
TEST_F(PrintHandlerHostileTest, PrinterGoneWhileAnImageIsSentFailsAtOnce)
{
    for (const bool withAbort : {false, true}) {
        SCOPED_TRACE(withAbort ? "A-ABORT, then closed" : "closed");
        DropConditions(true);
        RawPrinter printer([withAbort](RawPrinter& p, const RawMessage& m) {
            p.sendResponse(m.contextId, kNGetRSP, m.messageId, 0);
            if (withAbort)
                p.send(encodePdu(0x07, Bytes(4, '\0')));
            p.hangUp();
        });
        GLYXPrintMessageHandler handler;
        handler.setNetworkTimeout(30);
        ASSERT_EQ(handler.negotiateAssociation("SPOOLER", "RAWPRINTER", "127.0.0.1", printer.port(), 16384, false,
                                               false, false, false),
                  ASC_Normal)
            << conditionStackText();
        Uint16 status = 0x1234;
        DcmDataset* out = nullptr;
        ASSERT_EQ(request(handler, true, status, out), DIMSE_Normal) << conditionStackText();
        delete out;
        ASSERT_TRUE(printer.finish());
        // 2 MiB of pixels: far more than the socket buffers hold.
        std::unique_ptr<DcmDataset> box(imageBoxAttributes(1, 1024, 1024, 12));
        status = 0x1234;
        const auto start = std::chrono::steady_clock::now();
        const ConditionCode cond = handler.setRQ(printuid::ImageBox, "1.2.3.4", box.get(), status, out);
        EXPECT_FALSE(conditionSucceeded(cond)) << std::hex << cond;
        EXPECT_EQ(status, 0x1234);
        EXPECT_EQ(out, nullptr);
        EXPECT_FALSE(conditionSucceeded(handler.closeAssociation()));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(handler.closeAssociation(), ASC_Normal) << "nothing left to release";
    }
}

} // namespace
