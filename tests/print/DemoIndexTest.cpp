// The print demo's image index writer (tools/demo/make_demo_index): the
// index it writes is the one the spooler reads, and asked for its usage it
// answers with it and writes nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "print/GLYXImageIndex.h"
#include "tests/print/GLYXConfigTestSupport.h"
#include "tests/support/PeerCommand.h"

namespace {

const std::string Writer = std::string(PROJECT_BINARY_DIR) + "/bin/make_demo_index";
const std::string Usage =
    "usage: make_demo_index <directory> { <file> <study UID> <series UID> <instance UID> <modality> } ...\n";

TEST(DemoIndex, WrittenIndexIsTheOneTheSpoolerReads)
{
    cfgtest::TempDirectory db;
    std::string out;
    ASSERT_EQ(peercmd::run(Writer + " " + db.path() + " /images/ct.dcm 1.2.3 1.2.3.4 1.2.3.4.5 CT", out), 0) << out;
    GLYXImageIndex index(db.path().c_str());
    const char* found = index.fileNameOfInstance("1.2.3", "1.2.3.4", "1.2.3.4.5");
    EXPECT_EQ(std::string(found != nullptr ? found : "<none>"), "/images/ct.dcm");
    index.releaseIndex();
}

TEST(DemoIndex, AskedForItsUsageItWritesNothing)
{
    struct Case
    {
        std::string arguments;
        int status;
        std::string output;  // standard output and error
    };
    const Case cases[] = {
        {"-h", 0, Usage},
        {"--help", 0, Usage},
        {"", 1, Usage},
        {"dir /images/ct.dcm 1.2.3", 1, Usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        cfgtest::TempDirectory work;
        std::string out;
        EXPECT_EQ(peercmd::run("cd " + work.path() + " && " + Writer + " " + c.arguments + " 2>&1", out), c.status);
        EXPECT_EQ(out, c.output);
        EXPECT_TRUE(std::filesystem::is_empty(work.path())) << "nothing written";
    }
}

} // namespace
