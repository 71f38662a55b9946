// The worklist server's command line: which argument lists are accepted,
// what each option sets, and the message, usage line and exit code of every
// error, including which error wins when several arguments are wrong.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "apps/ordersrv/OrdersrvOptions.h"
#include "apps/ordersrv/OrdersrvProgram.h"
#include "apps/ordersrv/OrdersrvSettings.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmVR.h"
#include "network/DimseMessage.h"
#include "WorklistTestSupport.h"

using namespace wltest;

namespace {

// Goes to the output stream, so it never mixes with the error texts compared below. It is expected
// whenever there are arguments, even if they turn out wrong.
const std::string Notice = "NOTICE: Attrlib auto correction disabled!!\n";
// Contains the program name as it comes out of the default path in read(); tests with other paths
// build their own line.
const std::string Usage = "usage: ordersrv [-c <db-path>][<options>] port\n";

// The process-wide state that the command line sets, back at its defaults,
// with the two switches that the start-up sets first turned the other way.
void resetSwitches()
{
    // The settings object is replaced as a whole, while the switches of the data and network
    // layers are separate globals and have to be set one by one.
    ordersrvSettings = OrdersrvSettings();
    DIMSE_dataSetGroupLengthMode = GL_Recalc;
    DIMSE_dataSetLengthMode = LEN_Explicit;
    // The reader is expected to turn this to 1 and automatic correction to 0. Starting from the
    // opposite values shows that it really writes them.
    dcmEnableUNGeneration = 0;
    dcmEnableUTGeneration = 1;
    dcmEnableAutoCorrection = 1;
}

struct Outcome
{
    // Either ORDERSRV_GO_ON, when the server may start, or the exit code for the process.
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the reader on "ordersrv" followed by args.
Outcome read(const std::vector<std::string>& args, const char* programPath = "ordersrv")
{
    // Must be complete before the pointers are taken, since adding a string later could move the
    // others and leave argv pointing to freed memory.
    std::vector<std::string> all;
    all.push_back(programPath);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(&a[0]);
    // Ends the list as the argv of main does; it is not counted in the number passed below.
    argv.push_back(nullptr);
    Outcome o;
    StreamCapture out(std::cout);
    StreamCapture err(std::cerr);
    // The count includes the program path, so read({}) passes 1 and {"-h", "104"} passes 3.
    o.exitCode = readCommandLine(static_cast<int>(all.size()), argv.data());
    o.out = out.text();
    o.err = err.text();
    return o;
}

class OrdersrvOptions : public ::testing::Test
{
protected:
    // The command line writes to process-wide variables, so every test needs this start, whichever
    // tests ran before it.
    void SetUp() override { resetSwitches(); }
    void TearDown() override
    {
        resetSwitches();
        // The tests of the database run without automatic correction.
        dcmEnableAutoCorrection = 0;
    }
};

// One argument list and everything it should lead to. The error text is compared whole, so a
// second message or a missing usage line makes the case fail.
struct Case
{
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // everything on the error stream
    // Looks at the settings after the reader has returned; null where only the messages and the
    // exit code matter.
    std::function<void()> check;
};

TEST_F(OrdersrvOptions, ArgumentListsWithTheirMessagesAndExitCodes)
{
    const int Go = ORDERSRV_GO_ON;
    // The arguments are read from left to right, and the first wrong one ends the reading with its
    // own message. -h is only noted and reported at the end, so {"104", "-h", "-q"} gives the
    // error for -q and no usage line. A bad value is treated differently by option: -b with "many"
    // counts as an unknown option, while -s with "x" is an illegal parameter.
    const std::vector<Case> cases = {
        {"-h reported after every argument", {"-h", "104"}, 1, Usage, nullptr},
        {"a later error wins over -h", {"104", "-h", "-q"}, 1, "unknown option: -q\n", nullptr},
        {"PDU size below the range", {"-b", "4095", "104"}, 1, "option -b: PDU size out of range (4096-131072)\n",
         nullptr},
        {"PDU size above the range", {"-b", "131073", "104"}, 1,
         "option -b: PDU size out of range (4096-131072)\n", nullptr},
        {"smallest PDU size", {"-b", "4096", "104"}, Go, "",
         [] { EXPECT_EQ(ordersrvSettings.maxReceivePDU, 4096u); }},
        {"largest PDU size", {"-b", "131072", "104"}, Go, "",
         [] { EXPECT_EQ(ordersrvSettings.maxReceivePDU, 131072u); }},
        {"PDU size that is no number", {"-b", "many", "104"}, 1, "unknown option: -b\n", nullptr},
        {"PDU size missing", {"104", "-b"}, 1, "unknown option: -b\n", nullptr},
        {"-b with more characters", {"-bb", "8192", "104"}, 1, "unknown option: -bb\n", nullptr},
        {"sleep that is no number", {"-s", "x", "104"}, 1, "illegal parameter in -s option\n", nullptr},
        {"sleep value missing", {"104", "+s"}, 1, "illegal parameter in +s option\n", nullptr},
        {"negative sleep", {"-s", "-1", "104"}, 1, "illegal parameter in -s option\n", nullptr},
        {"-s with more characters", {"-sx", "1", "104"}, 1, "unknown option: -sx\n", nullptr},
        {"both sleeps, blanks and letters around the number", {"-s", "5", "+s", " 7days", "104"}, Go, "",
         [] {
             // The first value is plain. For " 7days" the blank is skipped and the scan stops at
             // the first letter, which leaves 7.
             EXPECT_EQ(ordersrvSettings.sleepAfterFind, 5u);
             EXPECT_EQ(ordersrvSettings.sleepDuringFind, 7u);
         }},
        {"port 0", {"0"}, 1, "illegal port number: 0\n", nullptr},
        {"port 65536", {"65536"}, 1, "illegal port number: 65536\n", nullptr},
        {"port of letters", {"www"}, 1, "illegal port number: www\n", nullptr},
        {"port beyond every integer", {"99999999999999999999999"}, 1,
         "illegal port number: 99999999999999999999999\n", nullptr},
        {"two ports", {"104", "105"}, 1, "too many arguments: 105\n" + Usage, nullptr},
        {"largest port, trailing letters ignored", {"65535x"}, Go, "",
         [] { EXPECT_EQ(ordersrvSettings.serverPort, 65535u); }},
        {"lone -c as last argument", {"104", "-c"}, 1, "missing worklist database path\n" + Usage, nullptr},
        {"-cfoo takes the next argument", {"-cfoo", "/srv/wl", "104"}, Go, "",
         [] { EXPECT_EQ(ordersrvSettings.basePath, "/srv/wl"); }},
        {"+c as well", {"+c", "/srv/other", "104"}, Go, "",
         [] { EXPECT_EQ(ordersrvSettings.basePath, "/srv/other"); }},
        {"default base path", {"104"}, Go, "",
         [] { EXPECT_EQ(ordersrvSettings.basePath, "/home/www/wlist"); }},
        {"-tx", {"-tx", "104"}, 1, "unknown option: -tx\n", nullptr},
        {"four characters after -t", {"-t==", "104"}, 1, "unknown option: -t==\n", nullptr},
        {"+te", {"+te", "104"}, 1, "unknown option: +te\n", nullptr},
        {"+r", {"+r", "104"}, 1, "unknown option: +r\n", nullptr},
        {"-R", {"-R", "104"}, 1, "unknown option: -R\n", nullptr},
        {"-V", {"-V", "104"}, 1, "unknown option: -V\n", nullptr},
        {"+dd", {"+dd", "104"}, 1, "unknown option: +dd\n", nullptr},
        {"-hh", {"-hh", "104"}, 1, "unknown option: -hh\n", nullptr},
        {"+g==", {"+g==", "104"}, 1, "unknown option: +g==\n", nullptr},
        {"-ex", {"-ex", "104"}, 1, "unknown option: -ex\n", nullptr},
        {"+uu", {"+uu", "104"}, 1, "unknown option: +uu\n", nullptr},
        {"unknown letter", {"-z", "104"}, 1, "unknown option: -z\n", nullptr},
        {"a lone sign", {"-", "104"}, 1, "unknown argument: -\n" + Usage, nullptr},
        {"+D warns and goes on", {"+Dxyz", "104"}, Go, "Warning: not compiled for rendernode\n", nullptr},
        {"+f with trailing characters", {"+fxyz", "104"}, Go, "",
         [] { EXPECT_FALSE(ordersrvSettings.failOnInvalidQuery); }},
        {"no port", {"+V"}, 1, "missing port number\n", nullptr},
        {"defaults", {"104"}, Go, "",
         [] {
             // With the port as the only argument, everything else has to come from the defaults.
             EXPECT_EQ(ordersrvSettings.serverPort, 104u);
             EXPECT_EQ(ordersrvSettings.maxReceivePDU, 16384u);
             EXPECT_TRUE(ordersrvSettings.failOnInvalidQuery);
             EXPECT_FALSE(ordersrvSettings.verbose);
             EXPECT_EQ(ordersrvSettings.transferSyntaxPreference, TSP_LocalByteOrder);
             // These two equal what resetSwitches() has set, so they show that the reader leaves
             // them alone when no option asks for a change.
             EXPECT_EQ(DIMSE_dataSetGroupLengthMode, GL_Recalc);
             EXPECT_EQ(DIMSE_dataSetLengthMode, LEN_Explicit);
             // Set before the options are read.
             EXPECT_EQ(dcmEnableUNGeneration, 1);
             EXPECT_EQ(dcmEnableAutoCorrection, 0);
         }},
        {"every flag and switch",
         {"-r", "+R", "+V", "+d", "-g", "-e", "-u", "-ti", "104"}, Go, "",
         [] {
             // Eight options in one list, each with its own effect, which also shows that none of
             // them takes the argument after it as a value.
             EXPECT_TRUE(ordersrvSettings.refuseAll);
             EXPECT_TRUE(ordersrvSettings.requireImplementationClassUID);
             EXPECT_TRUE(ordersrvSettings.verbose);
             // +d sets level 3 without taking a number; the level is not part of the option.
             EXPECT_EQ(ordersrvSettings.debugLevel, 3);
             EXPECT_EQ(DIMSE_dataSetGroupLengthMode, GL_Without);
             EXPECT_EQ(DIMSE_dataSetLengthMode, LEN_Undefined);
             // One option, -u, turns off both UN and UT, and +u in the next case turns both on.
             EXPECT_EQ(dcmEnableUNGeneration, 0);
             EXPECT_EQ(dcmEnableUTGeneration, 0);
             EXPECT_EQ(ordersrvSettings.transferSyntaxPreference, TSP_LittleEndianImplicit);
         }},
        {"the other forms", {"+g", "+e", "+u", "-tb", "104"}, Go, "",
         [] {
             // The plus forms of the three encoding options, together with the remaining byte
             // order.
             EXPECT_EQ(DIMSE_dataSetGroupLengthMode, GL_With);
             EXPECT_EQ(DIMSE_dataSetLengthMode, LEN_Explicit);
             EXPECT_EQ(dcmEnableUNGeneration, 1);
             EXPECT_EQ(dcmEnableUTGeneration, 1);
             EXPECT_EQ(ordersrvSettings.transferSyntaxPreference, TSP_BigEndianExplicit);
         }},
        {"the last of several forms wins", {"-g", "+g=", "-te", "104"}, Go, "",
         [] {
             // -g first selects GL_Without, then +g= overwrites it with GL_Recalc. Each option
             // simply stores its value, so contradicting forms are no error.
             EXPECT_EQ(DIMSE_dataSetGroupLengthMode, GL_Recalc);
             EXPECT_EQ(ordersrvSettings.transferSyntaxPreference, TSP_LittleEndianExplicit);
         }},
        {"-t= is the local order", {"-tb", "-t=", "104"}, Go, "",
         [] { EXPECT_EQ(ordersrvSettings.transferSyntaxPreference, TSP_LocalByteOrder); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for each case and not just each test, because options set by one case would
        // otherwise still hold in the next.
        resetSwitches();
        const Outcome o = read(c.args);
        EXPECT_EQ(o.exitCode, c.exitCode);
        // Checked for failing lists too, so the notice has to be printed before the arguments are
        // judged.
        EXPECT_EQ(o.out, Notice);
        EXPECT_EQ(o.err, c.err);
        // An empty function object tests as false; calling it would throw.
        if (c.check)
            c.check();
    }
}

TEST_F(OrdersrvOptions, NoArgumentsGiveTheFullUsageWithoutTheNotice)
{
    // Only the program path is passed, which is a different way into the usage than -h: the full
    // text instead of the single line.
    const Outcome o = read({});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, "");
    // The usage line is the same constant that the short form prints; the ranges and defaults in
    // the text, such as 4096-131072 and 16384, have to agree with the table of cases above.
    const std::string expected =
        "$orvik: ordersrv v3.4.1 2000/03/10 $\n\n" + Usage +
        "parameters:\n"
        "    port\t tcp/ip port number to listen on\n"
        "           This version allows only single process mode\n"
        "  database options:\n"
        "      -c <db-path> base path of worklist database\n"
        "  network options:\n"
        "      -r      refuse association\n"
        "      +R      reject association if implementation class UID is missing\n"
        "      -s n    sleep n seconds after find (default: 0)\n"
        "      +s n    sleep n seconds during find (default: 0)\n"
        "      -b n    set max receive pdu to n bytes (4096-131072, default: 16384)\n"
        "      -t=     prefer local byte ordering, explicit transfer syntaxes (default)\n"
        "      -te     prefer little-endian explicit transfer syntax\n"
        "      -tb     prefer big-endian explicit transfer syntax\n"
        "      -ti     use little-endian implicit transfer syntax only\n"
        "    group length encoding (when sending C-FIND response data):\n"
        "      +g      write with group lengths\n"
        "      +g=     recalculate group lengths (default)\n"
        "      -g      write without group lengths\n"
        "    length encoding in sequences and items (when sending C-FIND response data):\n"
        "      +e      write with explicit lengths (default)\n"
        "      -e      write with undefined lengths\n"
        "    unknown VR (when sending C-FIND response data):\n"
        "      -u      disable generation of new VRs (UN/UT)\n"
        "      +u      enable generation of new VRs (UN/UT) (default)\n"
        "  other options:\n"
        "      -h      print this usage string\n"
        "      +V      verbose mode, print actions\n"
        "      +d      debug mode\n"
        "      +D      enable display\n"
        "      -f      disable failure status on invalid query (default: fail)\n";
    EXPECT_EQ(o.err, expected);
    // Nothing was set: the switches are read only with arguments.
    EXPECT_EQ(dcmEnableAutoCorrection, 1);
}

TEST_F(OrdersrvOptions, ProgramNameIsTheLastPathComponent)
{
    // Slash and backslash both separate, and the last of either kind counts: "/opt/mixed\\dir/srv"
    // has a backslash in the middle, but the name starts after the final slash. A path without a
    // separator is the name itself, and an extension is kept.
    const struct
    {
        const char* path;
        const char* name;
    } cases[] = {
        {"/usr/local/bin/ordersrv", "ordersrv"},
        {"./ordersrv", "ordersrv"},
        {"C:\\dicom\\bin\\ordersrv.exe", "ordersrv.exe"},
        {"ordersrv", "ordersrv"},
        {"/opt/mixed\\dir/srv", "srv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        resetSwitches();
        // -h makes the reader print the usage line, so the name can be checked both in the
        // settings and in a message.
        const Outcome o = read({"-h", "104"}, c.path);
        EXPECT_EQ(ordersrvSettings.programName, c.name);
        EXPECT_EQ(o.err, std::string("usage: ") + c.name + " [-c <db-path>][<options>] port\n");
    }
}

TEST(OrdersrvUnsignedOption, ScannedLikeAnUnsignedDecimal)
{
    // Leading blanks and tabs are skipped, and text after the digits is ignored. A sign is
    // refused, even a plus, although strtoul would take it. The last number is 2 to the power of
    // 64, one more than a 64-bit unsigned long holds; it still counts as a number and gives the
    // largest value.
    const struct
    {
        const char* text;
        int result;
        unsigned long value;
    } cases[] = {
        {"0", 1, 0},          {"42", 1, 42},       {"  17", 1, 17},     {"\t8x", 1, 8},
        {"12abc", 1, 12},     {"", 0, 0},          {"abc", 0, 0},       {"-3", 0, 0},
        {"+3", 0, 0},         {" ", 0, 0},         {"18446744073709551616", 1, ULONG_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A copy that may be written to, because argv holds pointers to non-const characters. For
        // the empty text, &text[0] points to the terminating zero.
        std::string text = c.text;
        char* argv[] = {&text[0], nullptr};
        // A value that no case yields, so that an untouched variable can be told from one set to
        // 0.
        unsigned long value = 999;
        EXPECT_EQ(parseUnsignedOption(&value, 1, argv, 0), c.result);
        // On failure the variable must keep what it held, so a caller's default survives a bad
        // value.
        EXPECT_EQ(value, c.result == 1 ? c.value : 999ul);
    }
    char* none[] = {nullptr};
    unsigned long value = 5;
    // The index equals the count, which means the option was the last argument. The function has
    // to report failure without reading the null entry.
    EXPECT_EQ(parseUnsignedOption(&value, 0, none, 0), 0);
    EXPECT_EQ(value, 5ul);
}

TEST_F(OrdersrvOptions, BaseThatIsNoReadableDirectoryEndsWithTheSystemText)
{
    BaseDirectory base;
    // Exists but is a plain file, while "missing" is never created; the two reach different system
    // errors with the same first line.
    writeAll(base.path() + "/plain", "no directory\n");
    const struct
    {
        const char* name;
        const char* systemText;
    } cases[] = {{"missing", "No such file or directory"}, {"plain", "Not a directory"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No command line is read here, so the program name and the base path that the messages
        // use are set by hand.
        ordersrvSettings.programName = "ordersrv";
        ordersrvSettings.basePath = base.path() + "/" + c.name;
        StreamCapture err(std::cerr);
        // Returns the exit code instead of ending the process, so the check can run inside the
        // test.
        EXPECT_EQ(checkBaseDirectory(), 1);
        EXPECT_EQ(err.text(), "ordersrv: cannot access base worklist db directory\nordersrv: " +
                                  ordersrvSettings.basePath + ": " + c.systemText + "\n" + Usage);
    }
}

TEST_F(OrdersrvOptions, ReadableBaseDirectoryGoesOn)
{
    BaseDirectory base;
    ordersrvSettings.basePath = base.path();
    StreamCapture err(std::cerr);
    // The same value that the reader returns on success, and nothing is printed on the way.
    EXPECT_EQ(checkBaseDirectory(), ORDERSRV_GO_ON);
    EXPECT_EQ(err.text(), "");
}

TEST(OrdersrvOptionsExit, UsageFunctionsEndTheProcessWithOne)
{
    ordersrvSettings.programName = "ordersrv";
    // These functions do not return, so each runs in a child process of its own. The pattern is a
    // regular expression for the child's error stream, hence the escaped bracket, and it need
    // match only a part of the text.
    EXPECT_EXIT(usageAndExit(), ::testing::ExitedWithCode(1), "usage: ordersrv \\[-c <db-path>\\]");
    EXPECT_EXIT(printFullUsage(), ::testing::ExitedWithCode(1), "orvik: ordersrv v3\\.4\\.1");
}

// The program from its arguments to its exit code, in a child process (it
// would serve for ever once its network is open).
int runProgram(std::vector<std::string> args)
{
    // args is a copy, so it can be changed here, and its strings live until the program returns.
    // The name has to be inserted before the pointers below are taken.
    args.insert(args.begin(), "ordersrv");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // If a start-up that should fail succeeds, the server would wait for associations. The alarm
    // then kills the child after 20 seconds, and since a signal is no normal exit, the check for
    // exit code 1 fails.
    alarm(20);
    return ordersrvMain(static_cast<int>(args.size()), argv.data());
}

TEST(OrdersrvProgramExit, StartUpFailuresEndWithOne)
{
    BaseDirectory base;
    // A port that another socket listens on.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    // The port stays zero, which lets the system choose a free one, so the test depends on no
    // fixed number.
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Keeps the port occupied for the whole test, so that the program cannot open it.
    ASSERT_EQ(::listen(taken, 1), 0);
    // getsockname reads the size of the buffer from here and writes back the length of the
    // address.
    socklen_t length = sizeof a;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &length);
    // The port is in network byte order in the address and has to be turned round before it is
    // printed as a number.
    const std::string port = std::to_string(ntohs(a.sin_port));

    // The base directory is good, so start-up gets as far as the network and fails on the occupied
    // port. std::exit turns the returned value into the exit code of the child.
    EXPECT_EXIT(std::exit(runProgram({"-c", base.path(), port})), ::testing::ExitedWithCode(1),
                "ordersrv: Error initialising network:");
    // The port is occupied here as well, yet the directory error is the one expected: the base
    // directory has to be checked before the network is opened.
    EXPECT_EXIT(std::exit(runProgram({"-c", base.path() + "/none", port})), ::testing::ExitedWithCode(1),
                "ordersrv: cannot access base worklist db directory");
    writeAll(base.path() + "/plain", "");
    // The .* stands for the temporary path, which differs from run to run.
    EXPECT_EXIT(std::exit(runProgram({"-c", base.path() + "/plain", port})), ::testing::ExitedWithCode(1),
                "ordersrv: cannot access base worklist db directory\nordersrv: .*/plain: Not a directory");
    // The base directory is fine and the port would fail, but the bad option ends the program
    // while it is still reading its arguments.
    EXPECT_EXIT(std::exit(runProgram({"-c", base.path(), "-q", port})), ::testing::ExitedWithCode(1),
                "unknown option: -q");
    ::close(taken);
}

} // namespace
