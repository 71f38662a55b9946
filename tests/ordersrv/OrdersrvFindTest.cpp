// The worklist server's C-FIND callback as the provider calls it, once per
// response: the pending responses with identifiers, the final one without,
// a cancel, the failure statuses with their status detail; and the status
// detail copies themselves.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/ordersrv/OrdersrvAssociation.h"
#include "apps/ordersrv/OrdersrvSettings.h"
#include "apps/ordersrv/WorklistDatabase.h"
#include "apps/ordersrv/WorklistStatus.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmStringElement.h"
#include "WorklistTestSupport.h"

using namespace wltest;

namespace {

// What one callback call left for the provider to send.
struct Response
{
    Uint16 status;
    // The number of top-level elements, so -1 keeps a response without identifiers apart from one
    // whose identifiers are an empty dataset.
    int identifierElements;  // -1 for none
    // Only the tags are kept, because the datasets are deleted before the tests look at the
    // result. Empty also when the callback left no detail.
    std::vector<DcmTagId> detail;
};

// Gives each test a worklist directory with three entries and a driver, run(), that plays the
// provider's part towards findSCP. Two entries have modality MR and one has CT, so the query from
// mrQuery() should lead to two pending responses and a final one.
class FindCallback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are process-wide, so each test starts from the defaults and leaves them
        // behind again in TearDown.
        ordersrvSettings = OrdersrvSettings();
        ordersrvSettings.programName = "ordersrv";
        dir = base.title("WORKLIST");
        const struct
        {
            const char* id;
            const char* modality;
        } entries[] = {{"P1", "MR"}, {"P2", "MR"}, {"P3", "CT"}};
        for (const auto& e : entries) {
            // The entries differ only in patient ID and modality; the modality alone decides which
            // of them mrQuery() selects.
            std::unique_ptr<DcmDataset> entry(dataset(
                {el(DCM_PatientsName, "Doe^John"), el(DCM_PatientID, e.id),
                 sps({item({el(DCM_Modality, e.modality), el(DCM_ScheduledStationAETitle, "MR1")})})}));
            ASSERT_TRUE(writeWorklistFile(dir + "/" + e.id + ".wl", *entry, TS_LittleEndianExplicit));
        }
    }
    void TearDown() override { ordersrvSettings = OrdersrvSettings(); }

    // Calls the callback as the provider does until the status is no
    // longer pending; cancelFrom is the first call that sees a cancel.
    std::vector<Response> run(WorklistDatabase& db, DcmDataset* query, int cancelFrom = 0)
    {
        // One context serves all calls of a run, so what the callback stores there in one call is
        // seen by the next.
        FindCallbackContext context = {&db, WLM_StatusPending};
        CFindRQ request = {};
        request.MessageID = 5;
        std::vector<Response> responses;
        StreamCapture out(std::cout);
        StreamCapture err(std::cerr);
        // The bound ends the loop for a callback that stays pending for ever; the test then gets
        // 20 responses and fails on their number instead of hanging.
        for (int count = 1; count <= 20; ++count) {
            // A fresh response for each call, preset to pending, so no status is carried over from
            // the call before.
            CFindRSP response = {};
            response.Status = WLM_StatusPending;
            DcmDataset* identifiers = nullptr;
            DcmDataset* detail = nullptr;
            // With cancelFrom 0 no call sees a cancel. With 2, the call with count 1 gets false,
            // and those from count 2 on get true.
            findSCP(&context, cancelFrom > 0 && count >= cancelFrom, &request, query, count, &response,
                    &identifiers, &detail);
            Response r = {response.Status, -1, {}};
            if (identifiers != nullptr)
                r.identifierElements = static_cast<int>(identifiers->getElementCount());
            if (detail != nullptr)
                r.detail = tagsOf(detail);
            // Both datasets belong to the caller once the callback returns. The element count and
            // the tags have been taken by now, and deleting a null pointer does nothing.
            delete identifiers;
            delete detail;
            responses.push_back(r);
            // The response is stored before this check, so the last element of the result is the
            // one that ended the run.
            if (!isPendingStatus(response.Status))
                break;
        }
        // Overwritten by each run, so a test that loops over cases sees the text of its latest run
        // only.
        output = out.text();
        errors = err.text();
        return responses;
    }

    BaseDirectory base;
    std::string dir;
    std::string output;
    std::string errors;
};

// The tags that the tests expect in a status detail; the elements there are compared by tag and
// order, not by value.
const DcmTagId OffendingElement(0x0000, 0x0901);
const DcmTagId ErrorComment(0x0000, 0x0902);

// Builds a new dataset that the caller must delete. It has three top-level elements: two empty
// ones that ask for values and a sequence whose item holds the matching key MR.
DcmDataset* mrQuery()
{
    return dataset({el(DCM_PatientsName), el(DCM_PatientID), sps({item({el(DCM_Modality, "MR")})})});
}

TEST_F(FindCallback, PendingResponsesWithIdentifiersThenFinalWithout)
{
    ordersrvSettings.verbose = true;
    WorklistDatabase db(dir.c_str());
    std::unique_ptr<DcmDataset> query(mrQuery());
    const std::vector<Response> r = run(db, query.get());
    // Two MR entries match and P3 with CT does not: two pending responses and the final one.
    ASSERT_EQ(r.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r[i].status, WLM_StatusPending);
        // Name, patient ID and the sequence, the same three elements as in the query.
        EXPECT_EQ(r[i].identifierElements, 3);
        EXPECT_TRUE(r[i].detail.empty());
    }
    EXPECT_EQ(r[2].status, WLM_StatusSuccess);
    EXPECT_EQ(r[2].identifierElements, -1);
    EXPECT_TRUE(r[2].detail.empty());
    EXPECT_NE(output.find("Find SCP Request Identifiers:\n"), std::string::npos);
    EXPECT_NE(output.find("=============================\n"), std::string::npos);
    EXPECT_NE(output.find("Worklist Find SCP Response 1 [status: Pending]\nResponse Identifiers (1)\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("-------\nWorklist Find SCP Response 3 [status: Success]\n"), std::string::npos);
    // Verbose text goes to the output stream only; nothing reaches the error stream as long as no
    // response has a detail.
    EXPECT_EQ(errors, "");
}

TEST_F(FindCallback, QuietWithoutVerbose)
{
    WorklistDatabase db(dir.c_str());
    std::unique_ptr<DcmDataset> query(mrQuery());
    // The same number of responses as with verbose, so the switch changes the printing and not the
    // search.
    EXPECT_EQ(run(db, query.get()).size(), 3u);
    // Only the database's list of the files it read.
    EXPECT_EQ(output.find("Find SCP"), std::string::npos) << output;
    EXPECT_EQ(output.find("Identifiers"), std::string::npos) << output;
    EXPECT_EQ(errors, "");
}

TEST_F(FindCallback, CancelEndsWithoutIdentifiers)
{
    // A cancel seen by the first call replaces the first match, which leaves one response. Seen by
    // the second call, it follows one pending response, which makes two.
    const struct
    {
        const char* name;
        int cancelFrom;
        size_t responses;
    } cases[] = {{"cancel before the first response", 1, 1}, {"cancel before the second", 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case, so that no search state is left from the case before.
        WorklistDatabase db(dir.c_str());
        std::unique_ptr<DcmDataset> query(mrQuery());
        const std::vector<Response> r = run(db, query.get(), c.cancelFrom);
        ASSERT_EQ(r.size(), c.responses);
        EXPECT_EQ(r.back().status, WLM_StatusCancel);
        EXPECT_EQ(r.back().identifierElements, -1);
        EXPECT_TRUE(r.back().detail.empty());
        // Matches not yet delivered at the cancel must be dropped: both MR entries in the first
        // case, one in the second.
        EXPECT_EQ(db.matchesLeft(), 0u);
    }
}

TEST_F(FindCallback, FailuresCarryTheirStatusDetail)
{
    struct Case
    {
        const char* name;
        bool withDirectory;
        // A bare pointer, so that the case can be copied into the vector; the loop below takes
        // over the ownership.
        DcmDataset* query;
        bool failOnInvalidQuery;
        Uint16 status;
        std::vector<DcmTagId> detail;
    };
    // The lower-case "mr" makes the first query invalid, and the failure status depends on
    // setFailOnInvalidQuery being on. The second query is a good one, so its failure comes from
    // the database having no directory.
    std::vector<Case> cases = {
        {"invalid query", true, dataset({sps({item({el(DCM_Modality, "mr")})})}), true,
         WLM_StatusIdentifierDoesNotMatch, {OffendingElement, ErrorComment}},
        // The database leaves its error comment empty here, so no detail.
        {"no directory for the title", false, mrQuery(), true, WLM_StatusOutOfResources, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each query is handed over once and deleted at the end of its turn; c.query must not be
        // used after that.
        std::unique_ptr<DcmDataset> query(c.query);
        WorklistDatabase db(c.withDirectory ? dir.c_str() : nullptr);
        db.setFailOnInvalidQuery(c.failOnInvalidQuery);
        const std::vector<Response> r = run(db, query.get());
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].status, c.status);
        EXPECT_EQ(r[0].identifierElements, -1);
        EXPECT_EQ(r[0].detail, c.detail);
        // The detail is shown on the error stream, also without verbose.
        EXPECT_EQ(errors.find("  Status Detail: ") != std::string::npos, !c.detail.empty()) << errors;
        EXPECT_EQ(output.find("Find SCP"), std::string::npos) << output;
    }
}

TEST_F(FindCallback, UnreadableWorklistFileGivesUnableToProcess)
{
    // The three good entries are still there, yet one unreadable file makes the first response a
    // failure without any match before it.
    writeAll(dir + "/broken.wl", "not a DICOM file at all");
    WorklistDatabase db(dir.c_str());
    std::unique_ptr<DcmDataset> query(mrQuery());
    const std::vector<Response> r = run(db, query.get());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].status, WLM_StatusUnableToProcess);
    EXPECT_EQ(r[0].identifierElements, -1);
    // The error comment stands alone here, as no element of the query is to blame, unlike with the
    // invalid query above.
    EXPECT_EQ(r[0].detail, (std::vector<DcmTagId>{ErrorComment}));
}

TEST(StatusDetail, CopiesOfTagAndCommentElements)
{
    ordersrvSettings.programName = "ordersrv";
    DcmAttributeTag tags(DcmTag(DcmTagId(0x0000, 0x0901), DcmValueRepresentation(EVR_AT)), 0);
    tags.putTagId(DCM_Modality, 0);
    // An attribute tag takes 4 bytes, so two of them make 8 and exceed the maximum of 4 named in
    // the expected message.
    DcmAttributeTag twoTags(DcmTag(DcmTagId(0x0000, 0x0901), DcmValueRepresentation(EVR_AT)), 0);
    twoTags.putTagId(DCM_Modality, 0);
    twoTags.putTagId(DCM_PatientsName, 1);
    DcmLongString comment(DcmTag(DcmTagId(0x0000, 0x0902), DcmValueRepresentation(EVR_LO)), 0);
    comment.putString("Syntax error");
    DcmPersonName name(DcmTag(DCM_PatientsName, DcmValueRepresentation(EVR_PN)), 0);
    name.putString("Doe^John");

    const struct
    {
        const char* name;
        // Points to one of the locals above, which keep the ownership; the callee may only copy
        // it.
        DcmElement* element;
        size_t elements;  // in the detail afterwards
        // An empty text is found in every string, so the cases with "" make no demand on the
        // message.
        const char* message;
    } cases[] = {
        {"one offending tag", &tags, 1, ""},
        {"two offending tags exceed the AT maximum", &twoTags, 1,
         "ordersrv: addStatusDetail: INTERNAL ERROR: value too large (max 4) for AT: \n"},
        {"error comment", &comment, 1, ""},
        {"unsupported VR", &name, 0, "ordersrv: addStatusDetail: unsupported status detail type: PN\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DcmDataset* detail = nullptr;
        StreamCapture err(std::cerr);
        addStatusDetail(&detail, c.element);
        // The dataset is created even for the unsupported type; it then exists with no elements.
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->getElementCount(), c.elements);
        // rfind with position 0 can match only at the very start, so the detail line has to come
        // before any error message.
        EXPECT_EQ(err.text().rfind("  Status Detail: ", 0), 0u) << err.text();
        EXPECT_NE(err.text().find(c.message), std::string::npos) << err.text();
        if (c.elements == 1) {
            // A copy: the original stays with its owner.
            EXPECT_NE(detail->getElement(0), c.element);
            // The value is copied whole: for twoTags the copy has two values as well, although the
            // size was reported as too large.
            EXPECT_EQ(detail->getElement(0)->getVM(), c.element->getVM());
        }
        // Deletes the copied element with its dataset. Had the original been inserted, it would be
        // destroyed a second time at the end of the test.
        delete detail;
    }
    DcmDataset* none = nullptr;
    // Without an element no dataset is made, so the caller's pointer stays null.
    addStatusDetail(&none, nullptr);
    EXPECT_EQ(none, nullptr);
}

} // namespace
