/*
 * Runs the requestor side of the library against an SCP written by others and checks each exchange
 * from both ends. Every test starts its own NodeScp, opens an association through the fixture's
 * associate(), sends a command, and reads the answer with DIMSE_receiveCommand, followed by
 * DIMSE_receiveDataSetInMemory where the response announces data. What the SCP understood is then
 * taken from the JSON events it reports. The fixture holds the network and the association, and
 * the association has to go before the network it runs on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmTagConstants.h"
#include "network/AscAssociation.h"
#include "network/DimseMessage.h"
#include "tests/network/DimseTestSupport.h"
#include "tests/network/NodeScpPeer.h"

// Message exchange of this library as requestor against an independent SCP
// (dcmjs-dimse): C-ECHO and an N-GET of printer attributes, then release
// or abort.

namespace {

using namespace dimsetest;
using nodescp::jsonField;
using nodescp::NodeScp;

// The N-GET names the Printer class and its fixed well-known instance, while the context it
// travels on is negotiated for the meta class that includes the printer.
const char* const kPrinterClass = "1.2.840.10008.5.1.1.16";
const char* const kPrinterInstance = "1.2.840.10008.5.1.1.17";

class DimseInteropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DropConditions(true);
        ASSERT_EQ(ASC_initializeNetwork(ASC_EntityRequestor, 0, 10, &network), ASC_Normal);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT, so assoc may still be null here.
        ASC_disposeAssociation(&assoc);
        EXPECT_EQ(ASC_disposeNetwork(&network), ASC_Normal);
        DropConditions(true);
    }

    // Context 1 Verification, 3 Basic Grayscale Print Management.
    ConditionCode associate(NodeScp& scp)
    {
        ASC_AssociationParameters* params = nullptr;
        ConditionCode cond = ASC_createAssociationParameters(&params, 16384);
        if (cond != ASC_Normal)
            return cond;
        ASC_assignAPTitles(params, "SPOOLER", "PRINTSCP", nullptr);
        ASC_assignPresentationAddresses(params, "localhost", scp.address().c_str());
        // The two lists put the syntaxes in opposite order of preference, so the contexts differ
        // in what they ask for first.
        const char* verification[] = {nettest::kImplicitLE, nettest::kExplicitLE};
        const char* print[] = {nettest::kExplicitLE, nettest::kImplicitLE};
        ASC_addPresentationContext(params, 1, nettest::kVerification, verification, 2, ASC_RoleDefault);
        ASC_addPresentationContext(params, 3, nettest::kPrintMeta, print, 2, ASC_RoleDefault);
        cond = ASC_requestAssociation(network, params, &assoc);
        // Once an association exists the parameters belong to it; they are disposed here only when
        // the request left none behind.
        if (assoc == nullptr)
            ASC_disposeAssociationParameters(&params);
        return cond;
    }

    ASC_NetworkHandle* network = nullptr;
    ASC_AssociationHandle* assoc = nullptr;
};

TEST_F(DimseInteropTest, EchoRoundTripsThenRelease)
{
    NodeScp scp({});
    START_NODE_SCP(scp);
    ASSERT_EQ(associate(scp), ASC_Normal) << conditionTexts();
    const Uint8 context = ASC_acceptedContextIDFor(assoc, nettest::kVerification);
    ASSERT_EQ(context, 1);
    // The second round shows that the association is still usable after a complete exchange.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The counter moves on with each request, so an answer to the first echo could not pass
        // for one to the second.
        const Uint16 id = assoc->nextMessageID++;
        DIMSE_MessageRecord rq = echoRequest(id);
        ASSERT_EQ(DIMSE_sendMessageObject(assoc, context, &rq, nullptr, nullptr, nullptr, nullptr), DIMSE_Normal)
            << conditionTexts();
        DIMSE_MessageRecord rsp = zeroed();
        Uint8 rspContext = 0;
        DcmDataset* detail = nullptr;
        // Non-blocking with a limit of 10 seconds: a silent SCP fails the test instead of hanging
        // it.
        ASSERT_EQ(DIMSE_receiveCommand(assoc, DIMSE_WaitNonBlocking, 10, &rspContext, &rsp, &detail), DIMSE_Normal)
            << conditionTexts();
        delete detail;
        EXPECT_EQ(rspContext, context);
        EXPECT_EQ(rsp.CommandField, DIMSE_CmdCEchoRSP);
        EXPECT_EQ(rsp.msg.CEchoRSP.MessageIDBeingRespondedTo, id);
        EXPECT_EQ(rsp.msg.CEchoRSP.Status, 0x0000);
        EXPECT_EQ(rsp.msg.CEchoRSP.DataSetType, DIMSE_DataSetNotPresent);
        const std::string event = scp.nextEvent("cEcho");
        EXPECT_EQ(jsonField(event, "messageId"), std::to_string(id)) << event;
    }
    EXPECT_EQ(ASC_requestRelease(assoc), ASC_Normal);
    EXPECT_FALSE(scp.nextEvent("releaseRequested").empty());
}

TEST_F(DimseInteropTest, NGetBringsThePrinterAttributesThenAbort)
{
    NodeScp scp({});
    START_NODE_SCP(scp);
    ASSERT_EQ(associate(scp), ASC_Normal) << conditionTexts();
    const Uint8 context = ASC_acceptedContextIDFor(assoc, nettest::kPrintMeta);
    ASSERT_EQ(context, 3);

    // Each tag takes two entries, group then element: (2110,0010) and (2110,0030).
    Uint16 attributes[] = {0x2110, 0x0010, 0x2110, 0x0030};
    DIMSE_MessageRecord rq = zeroed();
    rq.CommandField = DIMSE_CmdNGetRQ;
    const Uint16 id = assoc->nextMessageID++;
    rq.msg.NGetRQ.MessageID = id;
    std::strcpy(rq.msg.NGetRQ.RequestedSOPClassUID, kPrinterClass);
    std::strcpy(rq.msg.NGetRQ.RequestedSOPInstanceUID, kPrinterInstance);
    rq.msg.NGetRQ.DataSetType = DIMSE_DataSetNotPresent;
    // The record keeps a pointer to the local array, which therefore has to live until the send is
    // done.
    rq.msg.NGetRQ.AttributeIdentifierList = attributes;
    // Counts the 16-bit entries, not the tags: two tags make 4.
    rq.msg.NGetRQ.listCount = 4;
    ASSERT_EQ(DIMSE_sendMessageObject(assoc, context, &rq, nullptr, nullptr, nullptr, nullptr), DIMSE_Normal)
        << conditionTexts();

    DIMSE_MessageRecord rsp = zeroed();
    Uint8 rspContext = 0;
    DcmDataset* detail = nullptr;
    ASSERT_EQ(DIMSE_receiveCommand(assoc, DIMSE_WaitNonBlocking, 10, &rspContext, &rsp, &detail), DIMSE_Normal)
        << conditionTexts();
    delete detail;
    ASSERT_EQ(rsp.CommandField, DIMSE_CmdNGetRSP);
    EXPECT_EQ(rsp.msg.NGetRSP.MessageIDBeingRespondedTo, id);
    EXPECT_EQ(rsp.msg.NGetRSP.Status, 0x0000);
    // Checked before reading on, because without an announced data set the next receive would wait
    // for PDVs that do not come.
    ASSERT_TRUE(DIMSE_announcesDataSet(&rsp));
    DcmDataset* data = nullptr;
    ASSERT_EQ(DIMSE_receiveDataSetInMemory(assoc, DIMSE_WaitNonBlocking, 10, &rspContext, &data, nullptr, nullptr),
              DIMSE_Normal)
        << conditionTexts();
    // Owned from here on, so a later ASSERT that leaves the test still frees the data set.
    std::unique_ptr<DcmDataset> owner(data);
    EXPECT_EQ(rspContext, context);
    // The request listed only the status and the name; the status info and the manufacturer show
    // that attributes sent beyond the list are kept as well.
    EXPECT_EQ(textOf(data, DCM_PrinterStatus), "NORMAL");
    EXPECT_EQ(textOf(data, DCM_PrinterStatusInfo), "NORMAL");
    EXPECT_EQ(textOf(data, DCM_PrinterName), "FILM_PRINTER_2");
    EXPECT_EQ(textOf(data, DCM_Manufacturer), "Test Peer Imaging");

    // What the SCP decoded from our command set.
    const std::string event = scp.nextEvent("nGet");
    ASSERT_FALSE(event.empty());
    EXPECT_EQ(jsonField(event, "messageId"), std::to_string(id));
    EXPECT_EQ(jsonField(event, "sopClass"), kPrinterClass);
    EXPECT_EQ(jsonField(event, "sopInstance"), kPrinterInstance);
    // The SCP turned the four numbers back into two tags in the order sent, which proves the
    // pairing of group and element.
    EXPECT_NE(event.find("\"attributes\":[\"PrinterStatus\",\"PrinterName\"]"), std::string::npos) << event;

    // An abort has no answer, so the SCP's event is the proof that it arrived.
    EXPECT_EQ(ASC_sendAbort(assoc), ASC_Normal);
    EXPECT_FALSE(scp.nextEvent("abort").empty());
}

} // namespace
