/*
 * Drives the print message handler over a real association with a print SCP started for the test,
 * and checks both ends: the conditions, statuses and data sets the handler returns, and the JSON
 * events the printer recorded. A typical test starts a PrintScp with options that shape its
 * behaviour, negotiates, sends DIMSE-N requests, closes the association and then reads the events.
 * Status variables start at a value the printer does not send in that test, so an assertion can
 * tell a written status from an untouched one. The condition stack is shared by the whole process,
 * so the fixture empties it around each test and some tests empty it between cases.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/DcmTagConstants.h"
#include "network/AscCondition.h"
#include "network/DimseCondition.h"
#include "print/GLYXPrintMessageHandler.h"
#include "tests/e2e/E2ePrintSupport.h"
#include "tests/e2e/E2eProcess.h"

// The print message handler against an independent print SCP
// (dcmjs-dimse): negotiation, a whole film from the printer's attributes to
// the deletion of the film session, N-EVENT-REPORTs answered while a
// response is awaited, the printer's failure statuses and a printer that
// answers too late.

namespace {

using namespace e2e;

// The maximum PDU size the handler offers. The dump test depends on the same figure on the
// printer's side: 16384 less 12 bytes of headers gives the 16372 it expects.
const unsigned long kMaxPDU = 16384;

// What fn writes to the C library's standard error stream.
std::string captureStandardError(const std::function<void()>& fn)
{
    // Text still buffered from before goes to the real standard error, not into the capture.
    std::fflush(stderr);
    // A temporary file takes the output, so its length does not matter; a pipe that nobody reads
    // while fn runs could fill up and block.
    std::FILE* sink = std::tmpfile();
    // Without a temporary file fn still runs, because callers depend on its side effects, and the
    // captured text is simply empty.
    if (sink == nullptr) {
        fn();
        return "";
    }
    // The redirection works on file descriptor 2, so it catches whatever is written there, whether
    // through stderr or a C++ stream. The duplicate keeps the original target open so that it can
    // be put back afterwards.
    const int saved = ::dup(2);
    ::dup2(::fileno(sink), 2);
    fn();
    // Flushing has to come before descriptor 2 is switched back, or buffered text from fn would go
    // to the real standard error and be missing from the result.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string out;
    // The duplicated descriptor shares its file position with sink, which therefore stands at the
    // end of what fn wrote; reading needs it back at the start.
    std::rewind(sink);
    char buffer[4096];
    size_t n;
    // Appending exactly n bytes handles the short last block, and a count of 0 at the end of the
    // file ends the loop. An output of 5000 bytes comes as 4096 and then 904.
    while ((n = std::fread(buffer, 1, sizeof buffer, sink)) > 0)
        out.append(buffer, n);
    // Closing the stream also removes the temporary file.
    std::fclose(sink);
    return out;
}

// Clears the condition stack on both sides of a test, since conditionStackHolds would otherwise
// find texts that an earlier test left behind, and supplies the fixed titles, address and PDU size
// for negotiation.
class PrintHandlerScpTest : public ::testing::Test
{
protected:
    void SetUp() override { DropConditions(true); }
    void TearDown() override { DropConditions(true); }

    // The four trailing flags are all bool and are passed on in the same order, so a swapped pair
    // compiles without complaint. The defaults ask for the basic print context alone, with all
    // transfer syntaxes and no log.
    ConditionCode negotiate(GLYXPrintMessageHandler& handler, PrintScp& scp, bool lut = false,
                            bool annotation = false, bool implicitOnly = false, bool verbose = false)
    {
        return handler.negotiateAssociation("SPOOLER", "PRINTSCP", "127.0.0.1", scp.port(), kMaxPDU, lut, annotation,
                                            implicitOnly, verbose);
    }
};

TEST_F(PrintHandlerScpTest, PrintsAFilmThroughEveryRequest)
{
    // Declared before the printer that saves into it, so the directory object is destroyed after
    // the printer object.
    ScratchDir images;
    PrintScp scp({"--presentation-lut", "--annotation-box", "--save", images.path()});
    START_PRINT_SCP(scp);
    GLYXPrintMessageHandler handler;
    ASSERT_EQ(negotiate(handler, scp, true, true), ASC_Normal) << conditionStackText();
    EXPECT_TRUE(handler.peerAcceptedPresentationLUT());
    EXPECT_TRUE(handler.peerAcceptedAnnotationBox());

    // The printer's attributes.
    const Uint16 wanted[] = {0x2110, 0x0010, 0x2110, 0x0030};
    // 0xFFFF is not a status expected here, so reading 0x0000 afterwards proves that the handler
    // stored the printer's answer. The same reset precedes most of the later requests.
    Uint16 status = 0xFFFF;
    DcmDataset* printer = nullptr;
    // The count 4 is the number of Uint16 values, not of attributes: the list holds group and
    // element in turn, so these four values name the two attributes (2110,0010) and (2110,0030).
    ASSERT_EQ(handler.getRQ(printuid::Printer, printuid::PrinterInstance, wanted, 4, status, printer), DIMSE_Normal)
        << conditionStackText();
    // The data set handed out belongs to the caller, here and for the other requests, so it is
    // either put in a unique_ptr or deleted.
    std::unique_ptr<DcmDataset> printerOwner(printer);
    EXPECT_EQ(status, 0x0000);
    EXPECT_EQ(topLevelText(printer, DCM_PrinterName), "FILM_PRINTER_2");

    // The film session: the printer names it.
    std::unique_ptr<DcmDataset> session(filmSessionAttributes());
    // An empty UID makes the N-CREATE go out without an instance, which the expected list below
    // records as an empty string; the handler then fills in the UID that the printer's response
    // brings.
    FndString sessionUid;
    DcmDataset* sessionOut = nullptr;
    status = 0xFFFF;
    ASSERT_EQ(handler.createRQ(printuid::FilmSession, sessionUid, session.get(), status, sessionOut), DIMSE_Normal)
        << conditionStackText();
    std::unique_ptr<DcmDataset> sessionOutOwner(sessionOut);
    EXPECT_EQ(status, 0x0000);
    ASSERT_GT(sessionUid.length(), 0u);

    // The film box with two image boxes, named by the spooler.
    std::unique_ptr<DcmDataset> box(filmBoxAttributes("STANDARD\\2,1", sessionUid.c_str()));
    // A UID that is already set is sent along and must come back unchanged, unlike the empty one
    // of the film session.
    FndString boxUid("1.2.999.0.4401882.3.4.77");
    DcmDataset* boxOut = nullptr;
    ASSERT_EQ(handler.createRQ(printuid::FilmBox, boxUid, box.get(), status, boxOut), DIMSE_Normal)
        << conditionStackText();
    std::unique_ptr<DcmDataset> boxOutOwner(boxOut);
    EXPECT_EQ(boxUid, "1.2.999.0.4401882.3.4.77");
    // The format STANDARD\2,1 means two columns and one row, hence two image boxes. This must be
    // an ASSERT, since the loop below reads items 0 and 1.
    ASSERT_EQ(sequenceItemCount(boxOut, DCM_ReferencedImageBoxSequence), 2u);
    EXPECT_EQ(sequenceItemCount(boxOut, DCM_ReferencedBasicAnnotationBoxSequence), 2u);

    // Both image boxes, at 8 and at 12 bits.
    for (Uint32 i = 0; i < 2; ++i) {
        // The printer chooses the image box UIDs and reports them only in the film box response,
        // so boxOut has to stay alive until the last of them has been read.
        const std::string imageBoxUid =
            sequenceItemText(boxOut, DCM_ReferencedImageBoxSequence, i, DCM_ReferencedSOPInstanceUID);
        // Image box positions count from 1 while sequence items count from 0. Both images have 8
        // rows of 16 pixels; the first takes one byte a pixel, the second stores 12 bits in two
        // bytes.
        std::unique_ptr<DcmDataset> image(imageBoxAttributes(static_cast<Uint16>(i + 1), 8, 16, i == 0 ? 8 : 12));
        DcmDataset* imageOut = nullptr;
        status = 0xFFFF;
        ASSERT_EQ(handler.setRQ(printuid::ImageBox, imageBoxUid.c_str(), image.get(), status, imageOut),
                  DIMSE_Normal)
            << conditionStackText();
        delete imageOut;
        EXPECT_EQ(status, 0x0000);
    }

    DcmDataset* reply = nullptr;
    status = 0xFFFF;
    // Action type 1 on the film box asks for it to be printed. There is no action information to
    // send, hence the null pointer.
    ASSERT_EQ(handler.actionRQ(printuid::FilmBox, boxUid.c_str(), 1, nullptr, status, reply), DIMSE_Normal)
        << conditionStackText();
    delete reply;
    EXPECT_EQ(status, 0x0000);
    status = 0xFFFF;
    // The film box goes before the session that contains it, so that its own N-DELETE still has an
    // object to act on.
    EXPECT_EQ(handler.deleteRQ(printuid::FilmBox, boxUid.c_str(), status), DIMSE_Normal);
    EXPECT_EQ(status, 0x0000);
    status = 0xFFFF;
    EXPECT_EQ(handler.deleteRQ(printuid::FilmSession, sessionUid.c_str(), status), DIMSE_Normal);
    EXPECT_EQ(status, 0x0000);
    EXPECT_EQ(handler.closeAssociation(), ASC_Normal);

    // The release follows all requests on the association, so its event is awaited before the
    // recorded requests are counted.
    ASSERT_FALSE(scp.next("releaseRequested").isNull()) << scp.transcript();

    // What the printer received: one request after the other, message IDs
    // counting from 1, each on the object the spooler named.
    struct Seen
    {
        const char* event;
        const char* sopClass;
        // This member owns its text because some entries come from UIDs determined at run time;
        // the other two only point to constant strings.
        std::string sopInstance;
    };
    const std::string imageBox1 = sequenceItemText(boxOut, DCM_ReferencedImageBoxSequence, 0, DCM_ReferencedSOPInstanceUID);
    const std::string imageBox2 = sequenceItemText(boxOut, DCM_ReferencedImageBoxSequence, 1, DCM_ReferencedSOPInstanceUID);
    // The position in this list stands for the message ID: entry 0 is message 1 and entry 7 is
    // message 8. A request added to the test above must be inserted here at its place in the
    // sending order.
    const std::vector<Seen> expected = {
        {"nGet", printuid::Printer, printuid::PrinterInstance},
        {"nCreate", printuid::FilmSession, ""},
        {"nCreate", printuid::FilmBox, boxUid.c_str()},
        {"nSet", printuid::ImageBox, imageBox1},
        {"nSet", printuid::ImageBox, imageBox2},
        {"nAction", printuid::FilmBox, boxUid.c_str()},
        {"nDelete", printuid::FilmBox, boxUid.c_str()},
        {"nDelete", printuid::FilmSession, sessionUid.c_str()},
    };
    std::vector<JsonValue> requests;
    // This collects the events grouped by kind, not in the order of sending: the film session's
    // N-DELETE is message 8, yet it stands directly behind message 7 only because deletions are
    // collected last. The comparison therefore looks entries up by message ID.
    for (const char* name : {"nGet", "nCreate", "nSet", "nAction", "nDelete"})
        for (const JsonValue& v : scp.seen(name))
            requests.push_back(v);
    ASSERT_EQ(requests.size(), expected.size()) << scp.transcript();
    for (const JsonValue& r : requests) {
        const size_t id = static_cast<size_t>(r["messageId"].integer());
        // The range is checked before 1 is subtracted, because an ID of 0 would wrap around as
        // size_t and index far outside the list.
        ASSERT_TRUE(id >= 1 && id <= expected.size()) << r.text();
        const Seen& want = expected[id - 1];
        EXPECT_EQ(r["event"].text(), want.event) << r.text();
        EXPECT_EQ(r["sopClass"].text(), want.sopClass) << r.text();
        EXPECT_EQ(r["sopInstance"].text(), want.sopInstance) << r.text();
    }
    // Among the N-CREATE events, index 0 is the film session and index 1 the film box, following
    // the order in which they were created.
    const JsonValue sessionRq = scp.seen("nCreate")[0];
    EXPECT_EQ(sessionRq["dataset"]["NumberOfCopies"].integer(), 1);
    EXPECT_EQ(sessionRq["dataset"]["MediumType"].text(), "BLUE FILM");
    const JsonValue boxRq = scp.seen("nCreate")[1];
    // The backslash separates values in DICOM, so STANDARD\2,1 reaches the printer as two values
    // and shows up as a JSON array; the comma belongs to the second value.
    EXPECT_EQ(boxRq["dataset"]["ImageDisplayFormat"].text(), "[\"STANDARD\",\"2,1\"]");
    // The reference must carry the UID the printer assigned to the session, which shows that the
    // UID from the first response was carried over into the next request.
    EXPECT_EQ(boxRq["dataset"]["ReferencedFilmSessionSequence"][0]["ReferencedSOPInstanceUID"].text(),
              sessionUid.c_str());
    EXPECT_EQ(scp.seen("nAction")[0]["actionTypeId"].integer(), 1);

    // Each image box's image as the printer saved it.
    const std::vector<JsonValue> sets = scp.seen("nSet");
    // A wrong count ends the test here, as the expectations in the loop tell the 8-bit image from
    // the 12-bit one by index alone.
    ASSERT_EQ(sets.size(), 2u);
    for (size_t i = 0; i < sets.size(); ++i) {
        SCOPED_TRACE(i);
        const JsonValue& set = sets[i];
        EXPECT_EQ(set["dataset"]["ImageBoxPosition"].integer(), static_cast<long>(i + 1));
        EXPECT_EQ(set["rows"].integer(), 8);
        EXPECT_EQ(set["columns"].integer(), 16);
        EXPECT_EQ(set["bitsStored"].integer(), i == 0 ? 8 : 12);
        // 8 rows of 16 columns are 128 pixels, which make 128 bytes at one byte each and 256 bytes
        // at the two bytes a 12-bit pixel occupies.
        EXPECT_EQ(set["pixelBytes"].integer(), i == 0 ? 128 : 256);
        ASSERT_FALSE(set["file"].text().empty()) << set.text();
        // The saved file is read back with a separate DICOM implementation, so the check does not
        // rest on the handler's own library. The path is passed as an argument and needs no
        // quoting inside the script.
        const CommandResult saved = runCommand(
            {"/usr/bin/python3", "-c",
             "import pydicom,sys\n"
             "d=pydicom.dcmread(sys.argv[1])\n"
             "print(d.Rows, d.Columns, d.BitsAllocated, d.BitsStored, d.ImageBoxPosition, d.PixelData[:4].hex(),"
             " len(d.PixelData))",
             set["file"].text()},
            20000);
        // Only a missing module excuses the check. If the script fails for another reason, for
        // example on an unreadable file, its output goes on to the comparison and fails it.
        if (saved.exitCode != 0 && saved.output.find("No module named") != std::string::npos)
            continue;  // without pydicom the events must do
        // The first four bytes show depth and byte order. At 8 bits they are the pixels 0, 2, 4
        // and 6. At 12 bits they are two little-endian pixels, 0x0000 and 0x0020, so the step of 2
        // has become 32, which is 2 times 16.
        EXPECT_EQ(saved.output, i == 0 ? "8 16 8 8 1 00020406 128\n" : "8 16 16 12 2 00002000 256\n");
    }
}

// Which contexts the handler proposes, with which transfer syntaxes.
TEST_F(PrintHandlerScpTest, ProposesThePrintContextsAsAsked)
{
    // Compared as text, so the order of preference counts too: Explicit VR Little Endian, Explicit
    // VR Big Endian, then Implicit VR Little Endian.
    const std::string allSyntaxes = "[\"1.2.840.10008.1.2.1\",\"1.2.840.10008.1.2.2\",\"1.2.840.10008.1.2\"]";
    const std::string implicitOnly = "[\"1.2.840.10008.1.2\"]";
    struct Case
    {
        bool lut, annotation, implicit;
        // Context IDs are tied to the kind of context and are not numbered consecutively: 1 for
        // basic print, 3 for Presentation LUT, 5 for annotation. The case with annotation but no
        // LUT expects 1 and 5, leaving 3 unused.
        std::vector<long> ids;
        std::vector<std::string> abstractSyntaxes;
    };
    const Case cases[] = {
        {false, false, false, {1}, {printuid::Meta}},
        {true, false, false, {1, 3}, {printuid::Meta, printuid::PresentationLUT}},
        {false, true, true, {1, 5}, {printuid::Meta, printuid::AnnotationBox}},
        {true, true, true, {1, 3, 5}, {printuid::Meta, printuid::PresentationLUT, printuid::AnnotationBox}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lut) + std::to_string(c.annotation) + std::to_string(c.implicit));
        // The printer accepts Presentation LUT only.
        PrintScp scp({"--presentation-lut"});
        START_PRINT_SCP(scp);
        GLYXPrintMessageHandler handler;
        ASSERT_EQ(negotiate(handler, scp, c.lut, c.annotation, c.implicit), ASC_Normal) << conditionStackText();
        const JsonValue request = scp.next("associationRequested");
        const JsonValue& contexts = request["contexts"];
        // The sizes must agree before the loop, which uses the index of a received context on the
        // expected list as well.
        ASSERT_EQ(contexts.size(), c.abstractSyntaxes.size()) << request.text();
        std::vector<long> ids;
        for (size_t i = 0; i < contexts.size(); ++i) {
            ids.push_back(contexts[i]["id"].integer());
            EXPECT_EQ(contexts[i]["abstractSyntax"].text(), c.abstractSyntaxes[i]);
            EXPECT_EQ(contexts[i]["transferSyntaxes"].text(), c.implicit ? implicitOnly : allSyntaxes);
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(request["callingAe"].text(), "SPOOLER");
        EXPECT_EQ(request["calledAe"].text(), "PRINTSCP");
        // The printer takes the LUT context whenever it is proposed, so the answer equals the
        // flag. Annotation stays false even where it was proposed, which separates acceptance from
        // mere proposal.
        EXPECT_EQ(handler.peerAcceptedPresentationLUT(), c.lut);
        EXPECT_FALSE(handler.peerAcceptedAnnotationBox());
        // The film box has no context of its own; it belongs to the print management meta class
        // and is sent on context 1. For a class that was refused or not proposed, the lookup gives
        // 0, which is not a valid context ID.
        EXPECT_EQ(handler.contextIDForSOPClass(printuid::FilmBox), 1);
        EXPECT_EQ(handler.contextIDForSOPClass(printuid::PresentationLUT), c.lut ? 3 : 0);
        EXPECT_EQ(handler.contextIDForSOPClass(printuid::AnnotationBox), 0);
        EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
        // Once closed, a second close does nothing.
        EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
        // The accepted contexts belong to the association, so the answer drops back to false once
        // it is closed, even in the cases where it was true before.
        EXPECT_FALSE(handler.peerAcceptedPresentationLUT());
    }
}

TEST_F(PrintHandlerScpTest, PrinterWithoutPrintManagementIsAborted)
{
    // The only abstract syntax accepted is Verification, so the association itself is established
    // but offers no context for printing.
    PrintScp scp({"--accept", "1.2.840.10008.1.1"});
    START_PRINT_SCP(scp);
    GLYXPrintMessageHandler handler;
    std::ostringstream log;
    handler.setDumpStream(&log);
    // Verbose is switched on for the log comparison below. The failure is reported as a missing
    // context, not as a rejection, because the printer did accept the association.
    EXPECT_EQ(negotiate(handler, scp, false, false, false, true), DIMSE_NoValidPresentationContextID);
    EXPECT_TRUE(conditionStackHolds(
        "GLYXPrintMessageHandler::negotiateAssociation: Peer does not support Basic Grayscale Print Management"));
    EXPECT_EQ(log.str(), "Requesting Association\n"
                         "Peer does not support Basic Grayscale Print Management, aborting association.\n");
    // The printer must see an abort, which shows that the handler does not leave the unusable
    // association open.
    EXPECT_FALSE(scp.next("abort").isNull()) << scp.transcript();
    // No association is left: requests fail, close and abort do nothing.
    Uint16 status = 0x1234;
    EXPECT_EQ(handler.deleteRQ(printuid::FilmSession, "1.2.3", status), DIMSE_IllegalAssociation);
    EXPECT_EQ(status, 0x1234);
    EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
    EXPECT_EQ(handler.abandonAssociation(), ASC_Normal);
}

TEST_F(PrintHandlerScpTest, RejectionIsReportedOnlyWhenVerbose)
{
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose);
        PrintScp scp({"--reject", "1,1,3"});
        START_PRINT_SCP(scp);
        GLYXPrintMessageHandler handler;
        // Two outputs are watched: the handler's own lines go to this stream, while the details of
        // the rejection are written to standard error.
        std::ostringstream log;
        handler.setDumpStream(&log);
        ConditionCode cond = 0;
        // The result leaves the lambda through the captured reference, as captureStandardError
        // returns only the text.
        const std::string reason = captureStandardError([&] { cond = negotiate(handler, scp, true, true, false, verbose); });
        EXPECT_EQ(cond, ASC_AssociationRejected);
        if (verbose) {
            EXPECT_EQ(log.str(), "Requesting Association\nAssociation Rejected\n");
            EXPECT_NE(reason.find("Result: "), std::string::npos) << reason;
            EXPECT_NE(reason.find("Source: "), std::string::npos) << reason;
            EXPECT_NE(reason.find("Reason: "), std::string::npos) << reason;
        } else {
            EXPECT_EQ(log.str(), "");
            // Only the rejection text must be absent; unrelated output on standard error does not
            // fail the quiet case.
            EXPECT_EQ(reason.find("Result: "), std::string::npos) << reason;
        }
        // Network and association are gone: another negotiation can open
        // the process's network again.
        Uint16 status = 0;
        EXPECT_EQ(handler.deleteRQ(printuid::FilmSession, "1.2.3", status), DIMSE_IllegalAssociation);
        // The same handler object is used again with a second printer that accepts, which shows
        // that a rejection leaves no state behind that blocks a new negotiation.
        PrintScp other;
        START_PRINT_SCP(other);
        EXPECT_EQ(negotiate(handler, other), ASC_Normal) << conditionStackText();
        EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
    }
}

// The verbose negotiation and every message of an exchange go to the dump
// stream, in the order they happen.
TEST_F(PrintHandlerScpTest, DumpsTheNegotiationAndEveryMessage)
{
    // The printer's own PDU limit is fixed because it determines the dumped Max Send PDV: 16384
    // less 6 bytes of PDU header and 6 bytes of PDV header is 16372.
    PrintScp scp({"--max-pdu", "16384"});
    START_PRINT_SCP(scp);
    GLYXPrintMessageHandler handler;
    std::ostringstream dump;
    handler.setDumpStream(&dump);
    ASSERT_EQ(negotiate(handler, scp, false, false, false, true), ASC_Normal) << conditionStackText();
    Uint16 status = 0xFFFF;
    DcmDataset* printer = nullptr;
    ASSERT_EQ(handler.getRQ(printuid::Printer, printuid::PrinterInstance, nullptr, 0, status, printer), DIMSE_Normal)
        << conditionStackText();
    // The dump contains the response's data set, whose values are the printer's. Printing the
    // returned data set in the same form gives the text to splice into the expectation, and it has
    // to happen before the data set is deleted.
    std::ostringstream printed;
    printer->print(printed, false, 0, nullptr, nullptr);
    delete printer;
    EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
    // The whole stream is compared, so an extra or missing line fails the test. Nothing follows
    // the last message, which means that closing the association writes nothing here even after a
    // verbose negotiation.
    EXPECT_EQ(dump.str(),
              "Requesting Association\n"
              "Association accepted (Max Send PDV: 16372)\n"
              "===================== OUTGOING DIMSE MESSAGE ====================\n"
              "Message Type                  : N-GET RQ\n"
              "Message ID                    : 1\n"
              "Requested SOP Class UID       : PrinterSOPClass\n"
              "Requested SOP Instance UID    : 1.2.840.10008.5.1.1.17\n"
              "Data Set                      : none\n"
              "Attribute Identifier List     : none\n"
              "======================= END DIMSE MESSAGE =======================\n"
              "\n"
              "===================== INCOMING DIMSE MESSAGE ====================\n"
              "Message Type                  : N-GET RSP\n"
              "Message ID Being Responded To : 1\n"
              "Affected SOP Class UID        : PrinterSOPClass\n"
              "Affected SOP Instance UID     : 1.2.840.10008.5.1.1.17\n"
              "Data Set                      : present\n"
              "DIMSE Status                  : 0x0000: Success\n" +
                  printed.str() +
                  "======================= END DIMSE MESSAGE =======================\n"
                  "\n");
    // Guards the comparison above, which would also hold if the returned data set and the dumped
    // one were both empty.
    EXPECT_NE(printed.str().find("FILM_PRINTER_2"), std::string::npos) << printed.str();
}

// N-EVENT-REPORTs that arrive before the response are answered with the
// listener's status (0x0000 without one) and their own event type; the
// request then completes with the response that follows.
TEST_F(PrintHandlerScpTest, AnswersEventReportsWhileAResponseIsAwaited)
{
    // Records what the handler passes on and answers with 0x0110, a status that differs from the
    // 0x0000 sent without a listener, so the printer's events show which of the two was used.
    class Listener : public GLYXEventReportListener
    {
    public:
        Uint16 handleEventReport(const NEventReportRQ& request, DcmDataset* eventInformation, DcmDataset*) override
        {
            seen.push_back(request.EventTypeID);
            // A report may come without event information, in which case the pointer is null. Each
            // call overwrites the text, so the test sees that of the last report.
            informationText = eventInformation != nullptr ? topLevelText(eventInformation, DCM_PrinterStatusInfo) : "";
            return 0x0110;
        }
        std::vector<Uint16> seen;
        std::string informationText;
    };
    struct Case
    {
        int eventType;
        bool withListener;
        int answeredStatus;
    };
    // The two cases differ in event type as well as in status, so an answer with a fixed event
    // type would fail one of them.
    for (const Case& c : {Case{1, false, 0x0000}, Case{2, true, 0x0110}}) {
        SCOPED_TRACE(c.eventType);
        // The reports are tied to the second N-CREATE, that of the film box. The session's
        // creation before it runs undisturbed, and two reports then arrive while the film box
        // response is awaited.
        PrintScp scp({"--event", "nCreate#2=" + std::to_string(c.eventType), "--events", "2"});
        START_PRINT_SCP(scp);
        GLYXPrintMessageHandler handler;
        Listener listener;
        if (c.withListener)
            handler.setEventReportListener(&listener);
        std::ostringstream dump;
        handler.setDumpStream(&dump);
        ASSERT_EQ(negotiate(handler, scp), ASC_Normal) << conditionStackText();
        std::unique_ptr<DcmDataset> session(filmSessionAttributes());
        FndString sessionUid;
        Uint16 status = 0xFFFF;
        DcmDataset* out = nullptr;
        ASSERT_EQ(handler.createRQ(printuid::FilmSession, sessionUid, session.get(), status, out), DIMSE_Normal);
        delete out;
        std::unique_ptr<DcmDataset> box(filmBoxAttributes("STANDARD\\1,1", sessionUid.c_str()));
        FndString boxUid;
        status = 0xFFFF;
        ASSERT_EQ(handler.createRQ(printuid::FilmBox, boxUid, box.get(), status, out), DIMSE_Normal)
            << conditionStackText();
        std::unique_ptr<DcmDataset> boxOut(out);
        EXPECT_EQ(status, 0x0000);
        EXPECT_GT(boxUid.length(), 0u);
        EXPECT_EQ(sequenceItemCount(out, DCM_ReferencedImageBoxSequence), 1u);
        // A braced list is evaluated from left to right, so the first element is the earlier
        // answer. Its message ID is used for the dumped text below.
        const std::vector<JsonValue> answered = {scp.next("eventReportAnswered"), scp.next("eventReportAnswered")};
        ASSERT_FALSE(answered[1].isNull()) << scp.transcript();
        for (const JsonValue& a : answered) {
            EXPECT_EQ(a["status"].integer(), c.answeredStatus);
            EXPECT_EQ(a["eventTypeId"].integer(), c.eventType);
        }
        if (c.withListener) {
            // One entry for each of the two reports, both with the type that was sent: the
            // listener is called once per report, and none is lost or repeated.
            EXPECT_EQ(listener.seen, std::vector<Uint16>(2, static_cast<Uint16>(c.eventType)));
            EXPECT_EQ(listener.informationText, "SUPPLY LOW");
        }
        // The answer as dumped: no affected UIDs, no data set.
        const std::string answer = "===================== OUTGOING DIMSE MESSAGE ====================\n"
                                   "Message Type                  : N-EVENT-REPORT RSP\n"
                                   "Message ID Being Responded To : " +
                                   std::to_string(answered[0]["messageId"].integer()) +
                                   "\n"
                                   "Affected SOP Class UID        : none\n"
                                   "Affected SOP Instance UID     : none\n"
                                   "Data Set                      : none\n"
                                   "Event Type ID                 : " +
                                   std::to_string(c.eventType) +
                                   "\n"
                                   "DIMSE Status                  : " +
                                   (c.answeredStatus == 0 ? "0x0000: Success" : "0x0110: Processing failure") +
                                   "\n"
                                   "======================= END DIMSE MESSAGE =======================\n\n";
        // The message ID in this text is the one the printer gave its report, not one from the
        // handler's own count.
        EXPECT_NE(dump.str().find(answer), std::string::npos) << dump.str();
        EXPECT_NE(dump.str().find("Message Type                  : N-EVENT-REPORT RQ\n"), std::string::npos);
        // The film box response comes last.
        EXPECT_GT(dump.str().rfind("N-CREATE RSP"), dump.str().rfind("N-EVENT-REPORT RSP"));
        EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
    }
}

// A printer's failure or warning status is the request's result: the
// exchange itself succeeded.
TEST_F(PrintHandlerScpTest, PrinterStatusesReachTheCaller)
{
    struct Case
    {
        const char* option;
        Uint16 status;
    };
    // The statuses cover failures as well as one warning, 0xB603, and each of the five kinds of
    // request appears at least once.
    const Case cases[] = {
        {"nGet=0112", 0x0112}, {"nCreate=C600", 0xC600}, {"nCreate=B603", 0xB603},
        {"nSet=C605", 0xC605}, {"nAction=C602", 0xC602}, {"nDelete=0110", 0x0110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        PrintScp scp({"--status", c.option});
        START_PRINT_SCP(scp);
        GLYXPrintMessageHandler handler;
        ASSERT_EQ(negotiate(handler, scp), ASC_Normal) << conditionStackText();
        // The part before the equals sign selects the request to send: "nGet=0112" gives "nGet",
        // so the option and the request under test cannot drift apart.
        const std::string command = std::string(c.option).substr(0, std::string(c.option).find('='));
        Uint16 status = 0xFFFF;
        DcmDataset* out = nullptr;
        ConditionCode cond = 0;
        std::unique_ptr<DcmDataset> data(filmSessionAttributes());
        if (command == "nGet") {
            cond = handler.getRQ(printuid::Printer, printuid::PrinterInstance, nullptr, 0, status, out);
        } else if (command == "nCreate") {
            FndString uid;
            cond = handler.createRQ(printuid::FilmSession, uid, data.get(), status, out);
        } else if (command == "nSet") {
            cond = handler.setRQ(printuid::FilmSession, "1.2.3.4", data.get(), status, out);
        } else if (command == "nAction") {
            cond = handler.actionRQ(printuid::FilmBox, "1.2.3.4", 1, nullptr, status, out);
        } else {
            // Only nDelete is left for this branch. An N-DELETE hands out no data set, so out
            // keeps its null pointer and the check below holds for it too.
            cond = handler.deleteRQ(printuid::FilmSession, "1.2.3.4", status);
        }
        std::unique_ptr<DcmDataset> owner(out);
        // The condition tells whether the exchange worked, the status what the printer made of it.
        // A caller that looks only at the condition would take a refused request for a success.
        EXPECT_EQ(cond, DIMSE_Normal) << conditionStackText();
        EXPECT_EQ(status, c.status);
        // A failure comes without data set; the warning keeps its own.
        EXPECT_EQ(out != nullptr, c.status == 0xB603);
        EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
    }
}

// A printer that answers after the response time-out loses the step; the
// association is aborted, since its late answer would meet the next request.
TEST_F(PrintHandlerScpTest, LateResponseFailsTheStepAndAbortsTheAssociation)
{
    // The delay has to stay clearly longer than the response time-out of 1 second set below, or
    // the answer would arrive in time and the test would lose its point.
    PrintScp scp({"--delay", "nSet=3000"});
    START_PRINT_SCP(scp);
    GLYXPrintMessageHandler handler;
    handler.setResponseTimeout(1);
    ASSERT_EQ(negotiate(handler, scp), ASC_Normal) << conditionStackText();
    std::unique_ptr<DcmDataset> data(filmSessionAttributes());
    // A recognisable value that must survive: when no response is received, the handler leaves the
    // caller's status alone, so callers have to look at the condition first.
    Uint16 status = 0x1234;
    DcmDataset* out = nullptr;
    const ConditionCode cond = handler.setRQ(printuid::FilmSession, "1.2.3.4", data.get(), status, out);
    EXPECT_EQ(cond, DIMSE_ReceiveFailed);
    EXPECT_FALSE(conditionSucceeded(cond));
    EXPECT_EQ(status, 0x1234);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(conditionStackHolds("no message from the printer within 1 seconds")) << conditionStackText();
    EXPECT_FALSE(scp.next("abort").isNull()) << scp.transcript();
    EXPECT_EQ(handler.deleteRQ(printuid::FilmSession, "1.2.3.4", status), DIMSE_IllegalAssociation);
    EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
}

// What the handler refuses before anything is sent: a second negotiation,
// missing arguments, UIDs that do not fit, SOP classes without an accepted
// context, commands that are no DIMSE-N request.  Nothing of it uses up a
// message ID.
TEST_F(PrintHandlerScpTest, RefusesMisuseBeforeSending)
{
    PrintScp scp;
    START_PRINT_SCP(scp);
    GLYXPrintMessageHandler handler;
    ASSERT_EQ(negotiate(handler, scp), ASC_Normal) << conditionStackText();
    // The refusal leaves the existing association intact; the deletion at the end of the test
    // still succeeds over it.
    EXPECT_EQ(negotiate(handler, scp), DIMSE_NetworkLayerError);
    EXPECT_TRUE(conditionStackHolds("GLYXPrintMessageHandler::negotiateAssociation: association alread in place"));

    // The two lengths lie on either side of the limit: 65 characters must be refused, 64 must
    // pass.
    const std::string longUid(65, '1');
    const std::string fullUid(64, '1');
    std::unique_ptr<DcmDataset> data(filmSessionAttributes());
    Uint16 status = 0x1234;
    DcmDataset* out = nullptr;
    // Left empty on purpose: for createRQ an empty instance is allowed, so the first case fails on
    // its null class alone.
    FndString instance;
    FndString longInstance(longUid.c_str());
    struct Case
    {
        const char* what;
        // The call is stored, not made, so that it runs inside the loop after the condition stack
        // has been emptied. The lambdas capture by reference and thus share the one status and out
        // that are checked after every case.
        std::function<ConditionCode()> call;
        ConditionCode expected;
        const char* text;
    };
    // The case with the overlong class also fixes the order of the checks: no context exists for
    // such a class, yet the result is DIMSE_BuildFailed, so the length is examined before the
    // context is looked up.
    const std::vector<Case> cases = {
        {"create null class", [&] { return handler.createRQ(nullptr, instance, data.get(), status, out); },
         DIMSE_NullKey, "GLYXPrintMessageHandler::createRQ: NULL key"},
        {"set null list", [&] { return handler.setRQ(printuid::FilmSession, "1.2.3", nullptr, status, out); },
         DIMSE_NullKey, "GLYXPrintMessageHandler::setRQ: NULL key"},
        {"get null instance", [&] { return handler.getRQ(printuid::Printer, nullptr, nullptr, 0, status, out); },
         DIMSE_NullKey, "GLYXPrintMessageHandler::getRQ: NULL key"},
        {"action null class", [&] { return handler.actionRQ(nullptr, "1.2.3", 1, nullptr, status, out); },
         DIMSE_NullKey, "GLYXPrintMessageHandler::actionRQ: NULL key"},
        {"delete null instance", [&] { return handler.deleteRQ(printuid::FilmBox, nullptr, status); },
         DIMSE_NullKey, "GLYXPrintMessageHandler::deleteRQ: NULL key"},
        {"create long instance",
         [&] { return handler.createRQ(printuid::FilmSession, longInstance, data.get(), status, out); },
         DIMSE_BuildFailed, "GLYXPrintMessageHandler::createRQ: UID longer than 64 characters"},
        {"set long instance",
         [&] { return handler.setRQ(printuid::FilmSession, longUid.c_str(), data.get(), status, out); },
         DIMSE_BuildFailed, "GLYXPrintMessageHandler::setRQ: UID longer than 64 characters"},
        {"delete long class", [&] { return handler.deleteRQ(longUid.c_str(), "1.2.3", status); },
         DIMSE_BuildFailed, "GLYXPrintMessageHandler::deleteRQ: UID longer than 64 characters"},
        {"annotation not accepted",
         [&] { return handler.setRQ(printuid::AnnotationBox, "1.2.3", data.get(), status, out); },
         DIMSE_NoValidPresentationContextID, "GLYXPrintMessageHandler::setRQ: no valid presentation context"},
        {"lut not proposed", [&] { return handler.deleteRQ(printuid::PresentationLUT, "1.2.3", status); },
         DIMSE_NoValidPresentationContextID, "GLYXPrintMessageHandler::deleteRQ: no valid presentation context"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied before each call, so a text found afterwards was left by this case and not by
        // the one before.
        DropConditions(true);
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_TRUE(conditionStackHolds(c.text)) << conditionStackText();
        EXPECT_EQ(status, 0x1234);
        EXPECT_EQ(out, nullptr);
    }

    // A C-ECHO is no request of this handler.
    DIMSE_MessageRecord echo;
    // The record is zeroed first so that the command field is the only part with a meaningful
    // value when it is handed over.
    std::memset(&echo, 0, sizeof echo);
    echo.CommandField = DIMSE_CmdCEchoRQ;
    DIMSE_MessageRecord response;
    DcmDataset* detail = nullptr;
    // Context 1 is a valid one here, so the refusal comes from the command field alone. The
    // message shows it in hexadecimal: C-ECHO-RQ is 0x30.
    EXPECT_EQ(handler.sendNRequest(1, echo, nullptr, response, detail, out), DIMSE_BadCommandType);
    EXPECT_TRUE(conditionStackHolds("GLYXPrintMessageHandler::sendNRequest: Unexpected Request Command Field: 0x30"));

    // A UID of exactly 64 characters fits; the first request sent still
    // carries message ID 1.
    EXPECT_EQ(handler.deleteRQ(printuid::FilmBox, fullUid.c_str(), status), DIMSE_Normal) << conditionStackText();
    EXPECT_EQ(status, 0x0000);
    const JsonValue deleted = scp.next("nDelete");
    // The ten refused cases and the refused C-ECHO came before this request. An ID of 1 shows that
    // none of them advanced the counter, so the printer sees no gap in the numbering.
    EXPECT_EQ(deleted["messageId"].integer(), 1);
    EXPECT_EQ(deleted["sopInstance"].text(), fullUid);
    EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
}

} // namespace
