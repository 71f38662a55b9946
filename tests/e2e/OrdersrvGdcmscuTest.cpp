// C-ECHO against the real server from Debian's gdcmscu.  The packaged
// gdcmscu aborts at exit even after a successful echo, so it is judged by
// its debug trace: a C-ECHO-RSP command set (command field 32816) whose
// status is 0, rather than by its exit code.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/e2e/E2eFixture.h"

namespace {

using namespace e2e;

// Whether the trace holds a command set with command field 32816
// (C-ECHO-RSP) and status 0; the elements of one command set are printed
// one per line, "(0000,0100) ?? (US) 32816 ...".
bool traceShowsEchoSuccess(const std::string& trace)
{
    std::istringstream lines(trace);
    std::string line;
    bool inEchoResponse = false;
    while (std::getline(lines, line)) {
        if (line.rfind("(0000,0000)", 0) == 0)
            inEchoResponse = false;  // a new command set begins
        if (line.rfind("(0000,0100)", 0) == 0)
            inEchoResponse = line.find("(US) 32816") != std::string::npos;
        if (inEchoResponse && line.rfind("(0000,0900)", 0) == 0) {
            std::istringstream fields(line);
            std::string tagText, unknown, vr;
            long status = -1;
            fields >> tagText >> unknown >> vr >> status;
            if (vr == "(US)" && status == 0)
                return true;
        }
    }
    return false;
}

TEST(GdcmscuTrace, IsJudgedByTheEchoResponseItShows)
{
    const std::string success = "(0000,0000) ?? (UL) 66\n(0000,0002) ?? (UI) [1.2.840.10008.1.1]\n"
                                "(0000,0100) ?? (US) 32816 # Command Field\n(0000,0120) ?? (US) 1\n"
                                "(0000,0800) ?? (US) 257\n(0000,0900) ?? (US) 0 # Status\n";
    EXPECT_TRUE(traceShowsEchoSuccess(success));
    std::string failed = success;
    failed.replace(failed.find("(US) 0 #"), 8, "(US) 272 #");
    EXPECT_FALSE(traceShowsEchoSuccess(failed));
    // The request's own command set (command field 48) does not count.
    std::string request = success;
    request.replace(request.find("32816"), 5, "48");
    EXPECT_FALSE(traceShowsEchoSuccess(request));
    EXPECT_FALSE(traceShowsEchoSuccess(""));
}

class OrdersrvGdcmscuTest : public OrdersrvTest
{
protected:
    void SetUp() override
    {
        gdcmscu = findOnPath("gdcmscu");
        ASSERT_FALSE(makeClinicWorklist(base).empty());
    }

    CommandResult echo(const std::string& called)
    {
        return runCommand({gdcmscu, "-D", "--echo", "--call", called, "--aetitle", "GDCMSCU", "127.0.0.1",
                           std::to_string(server.port())},
                          20000);
    }

    std::string gdcmscu;
};

#define SKIP_WITHOUT_GDCMSCU()                                                                 \
    if (gdcmscu.empty())                                                                       \
    GTEST_SKIP() << "gdcmscu is not installed (make test installs Debian's libgdcm-tools)"

TEST_F(OrdersrvGdcmscuTest, EchoIsAnsweredWithSuccess)
{
    SKIP_WITHOUT_GDCMSCU();
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"-ti"}, std::vector<std::string>{"-tb"}}) {
        SCOPED_TRACE(options.empty() ? std::string("default options") : options[0]);
        server.stop();
        ASSERT_NO_FATAL_FAILURE(startServer(options));
        for (int round = 0; round < 2; ++round) {
            const CommandResult r = echo("WL");
            ASSERT_TRUE(r.started);
            EXPECT_FALSE(r.timedOut) << r.output;
            EXPECT_TRUE(traceShowsEchoSuccess(r.output)) << r.output << "\n" << server.logTail();
        }
        expectServerHealthy("gdcmscu");
    }
}

TEST_F(OrdersrvGdcmscuTest, EchoToAnUnknownTitleGetsNoResponse)
{
    SKIP_WITHOUT_GDCMSCU();
    ASSERT_NO_FATAL_FAILURE(startServer());
    const CommandResult refused = echo("NOSUCH");
    EXPECT_FALSE(refused.timedOut);
    EXPECT_FALSE(traceShowsEchoSuccess(refused.output)) << refused.output;
    EXPECT_TRUE(traceShowsEchoSuccess(echo("WL").output)) << "the server goes on\n" << server.logTail();
}

} // namespace
