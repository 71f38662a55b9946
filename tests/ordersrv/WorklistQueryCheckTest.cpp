// The checks of the query keys of a C-FIND: which queries are refused with
// 0xA900 and which offending tags and error comment go with the refusal,
// and which valid queries answer 0xFF01 for keys the database does not
// match.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/ordersrv/WorklistDatabase.h"
#include "apps/ordersrv/WorklistStatus.h"
#include "datamodel/DcmNumericElement.h"
#include "WorklistTestSupport.h"

using namespace wltest;

namespace {

// Two entries: P1 with Modality "MR", P2 with Modality "mr" (files are not
// checked for their character repertoire).
class QueryChecks : public ::testing::Test
{
protected:
    // Writes both entries as explicit little endian files into a called AE title's directory that
    // already has its lockfile. The two differ in ID, name and the case of the modality, so a
    // match count of 1 shows that a query picked one entry, and 2 that it did not narrow the
    // choice.
    void SetUp() override
    {
        dir = base.title("WL");
        for (const char* id : {"P1", "P2"}) {
            const bool first = std::string(id) == "P1";
            // The unique_ptr owns the whole tree, since dataset(), sps() and item() hand their
            // children to the container they build. writeWorklistFile only reads it, so it is
            // freed at the end of each pass.
            std::unique_ptr<DcmDataset> entry(dataset(
                {el(DCM_PatientsName, first ? "Doe^John" : "Roe^Jane"), el(DCM_PatientID, id),
                 el(DCM_AccessionNumber, "A1"),
                 sps({item({el(DCM_Modality, first ? "MR" : "mr"), el(DCM_ScheduledStationAETitle, "MR1"),
                            el(DCM_ScheduledProcedureStepStartDate, "20000310")})})}));
            ASSERT_TRUE(writeWorklistFile(dir + "/" + id + ".wl", *entry, TS_LittleEndianExplicit));
        }
    }

    // Removes the directory tree when the fixture goes away. googletest builds a new fixture for
    // each test, so a test may delete the lockfile without disturbing the others.
    BaseDirectory base;
    std::string dir;
};

// Reads the list of offending tags value by value, in the order in which the database recorded
// them. A missing element gives an empty vector, so the table can write {} for a query without
// findings.
std::vector<DcmTagId> offendingTags(WorklistDatabase& db)
{
    std::vector<DcmTagId> tags;
    DcmElement* element = db.invalidValueTags();
    for (Uint32 i = 0; element != nullptr && i < element->getVM(); ++i) {
        DcmTagId tag;
        element->getTagId(tag, i);
        tags.push_back(tag);
    }
    return tags;
}

std::string errorComment(WorklistDatabase& db)
{
    DcmElement* element = db.errorCommentElement();
    if (element == nullptr)
        return "<none>";
    char* text = nullptr;
    element->getString(text);
    std::string comment = text == nullptr ? "" : text;
    // An odd-length text is padded to even length with a blank.
    while (!comment.empty() && comment.back() == ' ')
        comment.pop_back();
    return comment;
}

} // namespace

TEST_F(QueryChecks, StatusOffendingTagsAndErrorCommentPerQuery)
{
    // One row of the table: a query and everything the database must report right after
    // startFindRequest, before any response is fetched.
    struct Case {
        const char* name;
        // Builds the data set only when its row runs. The caller owns the result, so the loop
        // wraps it in a unique_ptr.
        std::function<DcmDataset*()> query;
        bool failOnInvalidQuery;
        Uint16 status;
        // Expected matchesLeft() after the start: entries that matched and wait to be returned. It
        // is 0 for a refused query.
        Uint32 matches;
        // Compared as a vector, so the order counts as well: in the row with two items and an
        // invalid first item, the sequence tag comes before the modality inside it.
        std::vector<DcmTagId> offending;
        const char* comment;
    };
    // The comment text depends on the number of findings, not of listed tags. One finding gives
    // its own text, such as the one for CS; two give the general syntax error text, even where the
    // same tag is at fault twice and is listed once. Matching is case-sensitive: "M?" finds "MR"
    // of P1 but not "mr" of P2, hence 1 match, while the name "*" finds both entries.
    const Case cases[] = {
        // Valid queries.
        {"no keys at all match nothing", [] { return dataset({}); }, true, WLM_StatusSuccess, 0, {}, "<none>"},
        {"patient's name", [] { return dataset({el(DCM_PatientsName, "Doe*")}); }, true, WLM_StatusPending, 1, {}, "<none>"},
        {"modality in the step", [] { return dataset({sps({item({el(DCM_Modality, "MR")})})}); },
         true, WLM_StatusPending, 1, {}, "<none>"},
        {"modality with trailing blank", [] { return dataset({sps({item({el(DCM_Modality, "MR ")})})}); },
         true, WLM_StatusPending, 1, {}, "<none>"},
        {"empty step sequence is universal", [] { return dataset({sps({})}); }, true, WLM_StatusPending, 2, {}, "<none>"},
        {"empty return key", [] { return dataset({el(DCM_PatientsName), el(DCM_AccessionNumber)}); },
         true, WLM_StatusPending, 2, {}, "<none>"},
        {"return key with a value", [] { return dataset({el(DCM_AccessionNumber, "A1"), el(DCM_PatientsName, "*")}); },
         true, WLM_StatusPendingWarning, 2, {}, "<none>"},
        {"private key, empty", [] { return dataset({el(DCM_PatientsName), el(DcmTagId(0x0009, 0x1010), nullptr, EVR_LO)}); },
         true, WLM_StatusPendingWarning, 2, {}, "<none>"},
        {"unknown public key, empty", [] { return dataset({el(DCM_PatientsName), el(DcmTagId(0x0008, 0x0080))}); },
         true, WLM_StatusPendingWarning, 2, {}, "<none>"},
        {"item return key with a value",
         [] { return dataset({sps({item({el(DCM_Modality, "MR"), el(DCM_ScheduledProcedureStepID, "S1")})})}); },
         true, WLM_StatusPendingWarning, 1, {}, "<none>"},
        {"item key that is no return key",
         [] { return dataset({sps({item({el(DCM_Modality, "MR"), el(DcmTagId(0x0040, 0x0020))})})}); },
         true, WLM_StatusPendingWarning, 1, {}, "<none>"},
        {"modality with ? for its second letter", [] { return dataset({sps({item({el(DCM_Modality, "M?")})})}); },
         true, WLM_StatusPending, 1, {}, "<none>"},
        {"modality with ? for its first letter", [] { return dataset({sps({item({el(DCM_Modality, "?R")})})}); },
         true, WLM_StatusPending, 1, {}, "<none>"},
        {"sex with ? is returned, not matched",
         [] { return dataset({el(DCM_PatientsName, "*"), el(DCM_PatientsSex, "?")}); },
         true, WLM_StatusPendingWarning, 2, {}, "<none>"},
        {"age with ? for its digits",
         [] { return dataset({el(DCM_PatientsName, "*"), el(DcmTagId(0x0010, 0x1010), "0??Y")}); },
         true, WLM_StatusPendingWarning, 2, {}, "<none>"},
        {"group length removed before the check",
         [] { return dataset({el(DcmTagId(0x0010, 0x0000), "20", EVR_UL), el(DCM_PatientsName, "Doe*")}); },
         true, WLM_StatusPending, 1, {}, "<none>"},
        // Invalid queries: refused before any file is read.
        {"lower-case modality", [] { return dataset({sps({item({el(DCM_Modality, "mr")})})}); },
         true, WLM_StatusIdentifierDoesNotMatch, 0, {DCM_Modality}, "Invalid Character Repertoir for CS"},
        {"two invalid keys",
         [] { return dataset({el(DCM_PatientsBirthDate, "2000/01/01"), sps({item({el(DCM_Modality, "mr")})})}); },
         true, WLM_StatusIdentifierDoesNotMatch, 0, {DCM_PatientsBirthDate, DCM_Modality},
         "Syntax error in 1 or more matching keys"},
        {"two step items", [] { return dataset({sps({item({el(DCM_Modality, "MR")}), item({el(DCM_Modality, "CT")})})}); },
         true, WLM_StatusIdentifierDoesNotMatch, 0, {DCM_ScheduledProcedureStepSequence}, "More than 1 item in sequence"},
        {"two items and an invalid first item",
         [] { return dataset({sps({item({el(DCM_Modality, "m?")}), item({})})}); },
         true, WLM_StatusIdentifierDoesNotMatch, 0, {DCM_ScheduledProcedureStepSequence, DCM_Modality},
         "Syntax error in 1 or more matching keys"},
        {"same tag invalid twice is listed once",
         [] { return dataset({el(DCM_Modality, "ct"), sps({item({el(DCM_Modality, "mr")})})}); },
         true, WLM_StatusIdentifierDoesNotMatch, 0, {DCM_Modality}, "Syntax error in 1 or more matching keys"},
        {"UID with a letter", [] { return dataset({el(DCM_StudyInstanceUID, "1.2.x")}); },
         true, WLM_StatusIdentifierDoesNotMatch, 0, {DCM_StudyInstanceUID}, "Invalid Character Repertoir for UI"},
        {"date with a letter", [] { return dataset({sps({item({el(DCM_ScheduledProcedureStepStartDate, "2000031x")})})}); },
         true, WLM_StatusIdentifierDoesNotMatch, 0, {DCM_ScheduledProcedureStepStartDate}, "Invalid Character Repertoir for DA"},
        {"time with a letter", [] { return dataset({sps({item({el(DCM_ScheduledProcedureStepStartTime, "08h30")})})}); },
         true, WLM_StatusIdentifierDoesNotMatch, 0, {DCM_ScheduledProcedureStepStartTime}, "Invalid Character Repertoir for TM"},
        {"age in words", [] { return dataset({el(DcmTagId(0x0010, 0x1010), "45 years")}); },
         true, WLM_StatusIdentifierDoesNotMatch, 0, {DcmTagId(0x0010, 0x1010)}, "Invalid Character Repertoir for AS"},
        {"weight with a letter O", [] { return dataset({el(DCM_PatientsWeight, "7O")}); },
         true, WLM_StatusIdentifierDoesNotMatch, 0, {DCM_PatientsWeight}, "Invalid Character Repertoir for DS"},
        {"unsupported key is checked too", [] { return dataset({el(DcmTagId(0x0020, 0x0013), "x1")}); },
         true, WLM_StatusIdentifierDoesNotMatch, 0, {DcmTagId(0x0020, 0x0013)}, "Invalid Character Repertoir for IS"},
        // Without failing on invalid queries they run as they stand.
        {"lower-case modality matched as it is", [] { return dataset({sps({item({el(DCM_Modality, "mr")})})}); },
         false, WLM_StatusPending, 1, {DCM_Modality}, "Invalid Character Repertoir for CS"},
        {"two items: the first one is used",
         [] { return dataset({sps({item({el(DCM_Modality, "MR")}), item({el(DCM_Modality, "XA")})})}); },
         false, WLM_StatusPending, 1, {DCM_ScheduledProcedureStepSequence}, "More than 1 item in sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each row, so no status detail or match list of an earlier row can
        // reach this one.
        WorklistDatabase db(dir.c_str());
        // Has to come before startFindRequest, which does the checking. With false, the last two
        // rows still report tag and comment, but the query runs: "mr" finds P2, and of the items
        // MR and XA the first finds P1.
        db.setFailOnInvalidQuery(c.failOnInvalidQuery);
        std::unique_ptr<DcmDataset> query(c.query());
        // Declared after the database and the query, so the standard streams get their own buffers
        // back before those two are destroyed.
        StreamCapture out(std::cout);
        StreamCapture err(std::cerr);
        EXPECT_EQ(c.status, db.startFindRequest(query.get()));
        EXPECT_EQ(c.matches, db.matchesLeft());
        EXPECT_EQ(c.offending, offendingTags(db));
        EXPECT_EQ(c.comment, errorComment(db));
        // Holds for matching queries too: once startFindRequest has returned, the read lock is
        // released although responses are still waiting.
        EXPECT_FALSE(db.holdsReadLock());
        // A refused query reads no file.
        const bool refused = c.status == WLM_StatusIdentifierDoesNotMatch;
        // An accepted query prints paths below the directory, so finding the directory name in the
        // output stands for having read files. The comparison works both ways: a refused query
        // must not print it, and every other one must, including the query without keys that ends
        // in success.
        EXPECT_EQ(refused, out.text().find(dir) == std::string::npos) << out.text();
    }
}

TEST_F(QueryChecks, RefusalPrintsTheSequenceAndTakesNoLock)
{
    // Without "lockfile" every run of a query says so; a refused one does not
    // come so far.
    std::filesystem::remove(dir + "/lockfile");
    // setFailOnInvalidQuery is not called here, so the test also fixes the default: a new database
    // refuses invalid queries.
    WorklistDatabase db(dir.c_str());
    // Both items are empty, which leaves their number as the only thing to object to.
    std::unique_ptr<DcmDataset> twoItems(dataset({sps({item({}), item({})})}));
    StreamCapture out(std::cout);
    StreamCapture err(std::cerr);
    EXPECT_EQ(WLM_StatusIdentifierDoesNotMatch, db.startFindRequest(twoItems.get()));
    // Compares the whole output, so one further line, such as a message about the missing
    // lockfile, would fail the test.
    EXPECT_EQ("ERROR: More than 1 item in sequence: (0040,0100) ScheduledProcedureStepSequence\n", out.text());
    EXPECT_EQ("", err.text());
}

TEST_F(QueryChecks, EachRequestStartsWithEmptyStatusDetail)
{
    // Both requests go to the same database object, because the test is about what the first one
    // leaves behind for the second.
    WorklistDatabase db(dir.c_str());
    StreamCapture out(std::cout);
    std::unique_ptr<DcmDataset> invalid(dataset({el(DCM_StudyInstanceUID, "x")}));
    ASSERT_EQ(WLM_StatusIdentifierDoesNotMatch, db.startFindRequest(invalid.get()));
    // These must be assertions that stop the test: the null checks after the second request prove
    // a reset only if the first request had filled both elements.
    ASSERT_NE(nullptr, db.invalidValueTags());
    ASSERT_NE(nullptr, db.errorCommentElement());

    std::unique_ptr<DcmDataset> valid(dataset({el(DCM_PatientsName, "*")}));
    EXPECT_EQ(WLM_StatusPending, db.startFindRequest(valid.get()));
    EXPECT_EQ(nullptr, db.invalidValueTags());
    EXPECT_EQ(nullptr, db.errorCommentElement());

    // The database works on its own copy: the request may go away.
    invalid.reset();
    // Freed before the first response is fetched, so a response built from the caller's data set
    // instead of the copy would read freed memory.
    valid.reset();
    Uint16 status = 0;
    // The caller owns the response, so it is held in a unique_ptr.
    std::unique_ptr<DcmDataset> response(db.nextFindResponse(&status));
    EXPECT_EQ(WLM_StatusPending, status);
    ASSERT_NE(nullptr, response);
    // The query asked for the patient's name only, and the response holds that one element,
    // although the file also has an ID, an accession number and a step sequence.
    EXPECT_EQ(1u, response->getElementCount());
}
