#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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

const unsigned long kMaxPDU = 16384;

class PrintHandlerScpTest : public ::testing::Test
{
protected:
    void SetUp() override { DropConditions(true); }
    void TearDown() override { DropConditions(true); }

    ConditionCode negotiate(GLYXPrintMessageHandler& handler, PrintScp& scp, bool lut = false,
                            bool annotation = false, bool implicitOnly = false, bool verbose = false)
    {
        return handler.negotiateAssociation("SPOOLER", "PRINTSCP", "127.0.0.1", scp.port(), kMaxPDU, lut, annotation,
                                            implicitOnly, verbose);
    }
};

TEST_F(PrintHandlerScpTest, PrintsAFilmThroughEveryRequest)
{
    ScratchDir images;
    PrintScp scp({"--presentation-lut", "--annotation-box", "--save", images.path()});
    START_PRINT_SCP(scp);
    GLYXPrintMessageHandler handler;
    ASSERT_EQ(negotiate(handler, scp, true, true), ASC_Normal) << conditionStackText();
    EXPECT_TRUE(handler.peerAcceptedPresentationLUT());
    EXPECT_TRUE(handler.peerAcceptedAnnotationBox());

    // The printer's attributes.
    const Uint16 wanted[] = {0x2110, 0x0010, 0x2110, 0x0030};
    Uint16 status = 0xFFFF;
    DcmDataset* printer = nullptr;
    ASSERT_EQ(handler.getRQ(printuid::Printer, printuid::PrinterInstance, wanted, 4, status, printer), DIMSE_Normal)
        << conditionStackText();
    std::unique_ptr<DcmDataset> printerOwner(printer);
    EXPECT_EQ(status, 0x0000);
    EXPECT_EQ(topLevelText(printer, DCM_PrinterName), "FILM_PRINTER_2");

    // The film session: the printer names it.
    std::unique_ptr<DcmDataset> session(filmSessionAttributes());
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
    FndString boxUid("1.2.999.0.4401882.3.4.77");
    DcmDataset* boxOut = nullptr;
    ASSERT_EQ(handler.createRQ(printuid::FilmBox, boxUid, box.get(), status, boxOut), DIMSE_Normal)
        << conditionStackText();
    std::unique_ptr<DcmDataset> boxOutOwner(boxOut);
    EXPECT_EQ(boxUid, "1.2.999.0.4401882.3.4.77");
    ASSERT_EQ(sequenceItemCount(boxOut, DCM_ReferencedImageBoxSequence), 2u);
    EXPECT_EQ(sequenceItemCount(boxOut, DCM_ReferencedBasicAnnotationBoxSequence), 2u);

    // Both image boxes, at 8 and at 12 bits.
    for (Uint32 i = 0; i < 2; ++i) {
        const std::string imageBoxUid =
            sequenceItemText(boxOut, DCM_ReferencedImageBoxSequence, i, DCM_ReferencedSOPInstanceUID);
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
    ASSERT_EQ(handler.actionRQ(printuid::FilmBox, boxUid.c_str(), 1, nullptr, status, reply), DIMSE_Normal)
        << conditionStackText();
    delete reply;
    EXPECT_EQ(status, 0x0000);
    status = 0xFFFF;
    EXPECT_EQ(handler.deleteRQ(printuid::FilmBox, boxUid.c_str(), status), DIMSE_Normal);
    EXPECT_EQ(status, 0x0000);
    status = 0xFFFF;
    EXPECT_EQ(handler.deleteRQ(printuid::FilmSession, sessionUid.c_str(), status), DIMSE_Normal);
    EXPECT_EQ(status, 0x0000);
    EXPECT_EQ(handler.closeAssociation(), ASC_Normal);

    ASSERT_FALSE(scp.next("releaseRequested").isNull()) << scp.transcript();

    // What the printer received: one request after the other, message IDs
    // counting from 1, each on the object the spooler named.
    struct Seen
    {
        const char* event;
        const char* sopClass;
        std::string sopInstance;
    };
    const std::string imageBox1 = sequenceItemText(boxOut, DCM_ReferencedImageBoxSequence, 0, DCM_ReferencedSOPInstanceUID);
    const std::string imageBox2 = sequenceItemText(boxOut, DCM_ReferencedImageBoxSequence, 1, DCM_ReferencedSOPInstanceUID);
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
    for (const char* name : {"nGet", "nCreate", "nSet", "nAction", "nDelete"})
        for (const JsonValue& v : scp.seen(name))
            requests.push_back(v);
    ASSERT_EQ(requests.size(), expected.size()) << scp.transcript();
    for (const JsonValue& r : requests) {
        const size_t id = static_cast<size_t>(r["messageId"].integer());
        ASSERT_TRUE(id >= 1 && id <= expected.size()) << r.text();
        const Seen& want = expected[id - 1];
        EXPECT_EQ(r["event"].text(), want.event) << r.text();
        EXPECT_EQ(r["sopClass"].text(), want.sopClass) << r.text();
        EXPECT_EQ(r["sopInstance"].text(), want.sopInstance) << r.text();
    }
    const JsonValue sessionRq = scp.seen("nCreate")[0];
    EXPECT_EQ(sessionRq["dataset"]["NumberOfCopies"].integer(), 1);
    EXPECT_EQ(sessionRq["dataset"]["MediumType"].text(), "BLUE FILM");
    const JsonValue boxRq = scp.seen("nCreate")[1];
    EXPECT_EQ(boxRq["dataset"]["ImageDisplayFormat"].text(), "[\"STANDARD\",\"2,1\"]");
    EXPECT_EQ(boxRq["dataset"]["ReferencedFilmSessionSequence"][0]["ReferencedSOPInstanceUID"].text(),
              sessionUid.c_str());
    EXPECT_EQ(scp.seen("nAction")[0]["actionTypeId"].integer(), 1);

    // Each image box's image as the printer saved it.
    const std::vector<JsonValue> sets = scp.seen("nSet");
    ASSERT_EQ(sets.size(), 2u);
    for (size_t i = 0; i < sets.size(); ++i) {
        SCOPED_TRACE(i);
        const JsonValue& set = sets[i];
        EXPECT_EQ(set["dataset"]["ImageBoxPosition"].integer(), static_cast<long>(i + 1));
        EXPECT_EQ(set["rows"].integer(), 8);
        EXPECT_EQ(set["columns"].integer(), 16);
        EXPECT_EQ(set["bitsStored"].integer(), i == 0 ? 8 : 12);
        EXPECT_EQ(set["pixelBytes"].integer(), i == 0 ? 128 : 256);
        ASSERT_FALSE(set["file"].text().empty()) << set.text();
        const CommandResult saved = runCommand(
            {"/usr/bin/python3", "-c",
             "import pydicom,sys\n"
             "d=pydicom.dcmread(sys.argv[1])\n"
             "print(d.Rows, d.Columns, d.BitsAllocated, d.BitsStored, d.ImageBoxPosition, d.PixelData[:4].hex(),"
             " len(d.PixelData))",
             set["file"].text()},
            20000);
        if (saved.exitCode != 0 && saved.output.find("No module named") != std::string::npos)
            continue;  // without pydicom the events must do
        EXPECT_EQ(saved.output, i == 0 ? "8 16 8 8 1 00020406 128\n" : "8 16 16 12 2 00002000 256\n");
    }
}

// Which contexts the handler proposes, with which transfer syntaxes.
TEST_F(PrintHandlerScpTest, ProposesThePrintContextsAsAsked)
{
    const std::string allSyntaxes = "[\"1.2.840.10008.1.2.1\",\"1.2.840.10008.1.2.2\",\"1.2.840.10008.1.2\"]";
    const std::string implicitOnly = "[\"1.2.840.10008.1.2\"]";
    struct Case
    {
        bool lut, annotation, implicit;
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
        EXPECT_EQ(handler.peerAcceptedPresentationLUT(), c.lut);
        EXPECT_FALSE(handler.peerAcceptedAnnotationBox());
        EXPECT_EQ(handler.contextIDForSOPClass(printuid::FilmBox), 1);
        EXPECT_EQ(handler.contextIDForSOPClass(printuid::PresentationLUT), c.lut ? 3 : 0);
        EXPECT_EQ(handler.contextIDForSOPClass(printuid::AnnotationBox), 0);
        EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
        // Once closed, a second close does nothing.
        EXPECT_EQ(handler.closeAssociation(), ASC_Normal);
        EXPECT_FALSE(handler.peerAcceptedPresentationLUT());
    }
}

} // namespace
