// The demo's sample worklist: the generator's files are worklist entries
// that the server's own database accepts and matches.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "apps/ordersrv/WorklistDatabase.h"
#include "apps/ordersrv/WorklistStatus.h"
#include "WorklistTestSupport.h"

using namespace wltest;

namespace {

const std::string Generator = std::string(PROJECT_BINARY_DIR) + "/bin/make_demo_worklist";

// The arguments go to the shell unquoted, so "a b" arrives as two. Returns the exit code, or -1
// when the command did not exit normally.
int runGenerator(const std::string& arguments)
{
    const int status = std::system((Generator + " " + arguments + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DemoWorklist, GeneratedEntriesAreServedByTheDatabase)
{
    BaseDirectory base;
    // The directory is not created here; the generator has to do that itself.
    const std::string dir = base.path() + "/DEMO";
    ASSERT_EQ(runGenerator(dir), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/lockfile"));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".wl")
            ++files;
    EXPECT_EQ(files, 4);

    // An element without a value matches every entry, so the first query finds all 4. The others
    // narrow one key each, for instance 2 entries for modality MR. The query pointers are owned
    // from the loop on, where a unique_ptr takes each.
    const struct
    {
        const char* name;
        DcmDataset* query;
        Uint32 matches;
    } cases[] = {
        {"every entry", dataset({el(DCM_PatientsName), sps({item({el(DCM_Modality)})})}), 4},
        {"MR only", dataset({el(DCM_PatientID), sps({item({el(DCM_Modality, "MR")})})}), 2},
        {"patients called Doe", dataset({el(DCM_PatientsName, "Doe*")}), 2},
        {"one day", dataset({sps({item({el(DCM_ScheduledProcedureStepStartDate, "20240115")})})}), 3},
        {"a station", dataset({sps({item({el(DCM_ScheduledStationAETitle, "CT_SCANNER")})})}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DcmDataset> query(c.query);
        // A new database for each query keeps the matches of one case out of the next.
        WorklistDatabase db(dir.c_str());
        StreamCapture err(std::cerr);
        EXPECT_TRUE(isPendingStatus(db.startFindRequest(query.get())));
        EXPECT_EQ(db.matchesLeft(), c.matches);
        EXPECT_EQ(err.text(), "");
    }

    // A second run replaces the entries rather than adding to them.
    ASSERT_EQ(runGenerator(dir), 0);
    // Counts again from zero: still 4 files, where added entries would make 8.
    files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files += entry.path().extension() == ".wl" ? 1 : 0;
    EXPECT_EQ(files, 4);
}

TEST(DemoWorklist, GeneratorRefusesABadCommandLine)
{
    EXPECT_EQ(runGenerator(""), 1);
    EXPECT_EQ(runGenerator("a b"), 1);
    BaseDirectory base;
    writeAll(base.path() + "/plain", "");
    // A directory cannot be created beneath a plain file, so this fails even though the argument
    // count is right.
    EXPECT_EQ(runGenerator(base.path() + "/plain/DEMO"), 1);
}

} // namespace
