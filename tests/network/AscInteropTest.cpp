#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "network/AscAssociation.h"
#include "tests/network/AscTestSupport.h"

// This library as requestor against an independent SCP: dcmjs-dimse's
// Server in tests/e2e/peers/scp.js, started on a free loopback port.

namespace {

using namespace nettest;

const std::string peersDir = std::string(PROJECT_SOURCE_DIR) + "/tests/e2e/peers";

std::string findOnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return "";
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
        const size_t end = all.find(':', start);
        const std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

// The value of "key": in a JSON line of the script (numbers and plain
// strings only, which is all it writes at the top level).
std::string jsonField(const std::string& line, const std::string& key)
{
    const std::string needle = "\"" + key + "\":";
    const size_t at = line.find(needle);
    if (at == std::string::npos)
        return "";
    size_t p = at + needle.size();
    if (p < line.size() && line[p] == '"') {
        const size_t end = line.find('"', p + 1);
        return end == std::string::npos ? "" : line.substr(p + 1, end - p - 1);
    }
    size_t end = p;
    while (end < line.size() && line[end] != ',' && line[end] != '}')
        ++end;
    return line.substr(p, end - p);
}

// The SCP process: its standard input stays open while it should run, and
// its standard output gives one event per line.
class NodeScp
{
public:
    explicit NodeScp(const std::vector<std::string>& options)
    {
        node = findOnPath("node");
        if (access((peersDir + "/node_modules/dcmjs-dimse/package.json").c_str(), R_OK) != 0)
            node.clear();
        if (node.empty())
            return;
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        const std::string script = peersDir + "/scp.js";
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<std::string> args = {node, script};
            args.insert(args.end(), options.begin(), options.end());
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(node.c_str(), argv.data());
            _exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdinFd = in[1];
        stdoutFd = out[0];
        const std::string listening = nextEvent("listening", 20000);
        port = std::atoi(jsonField(listening, "port").c_str());
    }

    ~NodeScp() { stop(); }

    bool available() const { return !node.empty(); }
    bool running() const { return pid > 0 && port > 0; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }

    // The next line of the event, skipping others; "" after ms.
    std::string nextEvent(const std::string& event, int ms = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                seen.push_back(line);
                if (jsonField(line, "event") == event)
                    return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || stdoutFd < 0)
                return "";
            pollfd p = {stdoutFd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return "";
            char buffer[4096];
            const ssize_t n = ::read(stdoutFd, buffer, sizeof buffer);
            if (n <= 0)
                return "";
            pending.append(buffer, static_cast<size_t>(n));
        }
    }

    void stop()
    {
        if (pid <= 0)
            return;
        ::close(stdinFd);  // the script ends when its input closes
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        ::close(stdoutFd);
        stdoutFd = -1;
    }

    std::vector<std::string> seen;

private:
    std::string node;
    pid_t pid = -1;
    int stdinFd = -1;
    int stdoutFd = -1;
    int port = 0;
    std::string pending;
};

#define START_SCP(scp)                                                                               \
    if (!(scp).available())                                                                          \
        GTEST_SKIP() << "node or the dcmjs-dimse module is missing (make peers installs them)";     \
    ASSERT_TRUE((scp).running()) << "the dcmjs-dimse SCP did not start"

class AscInteropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DropConditions(true);
        ASSERT_EQ(ASC_initializeNetwork(ASC_EntityRequestor, 0, 10, &network), ASC_Normal);
        ASSERT_EQ(ASC_createAssociationParameters(&params, 16384), ASC_Normal);
        ASC_assignAPTitles(params, "SPOOLER", "PRINTSCP", nullptr);
        propose(1, kVerification, {kImplicitLE, kExplicitLE});
        propose(3, kPrintMeta, {kExplicitLE});
        propose(5, "1.2.3.4.5.6", {kImplicitLE});
        propose(7, kVerification, {kJpegBaseline});
    }
    void TearDown() override
    {
        if (assoc != nullptr)
            EXPECT_EQ(ASC_disposeAssociation(&assoc), ASC_Normal);
        else if (!handedOver)
            ASC_disposeAssociationParameters(&params);
        EXPECT_EQ(ASC_disposeNetwork(&network), ASC_Normal);
        DropConditions(true);
    }

    void propose(int id, const char* abstractSyntax, std::vector<const char*> syntaxes)
    {
        ASSERT_EQ(ASC_addPresentationContext(params, id, abstractSyntax, syntaxes.data(),
                                             static_cast<int>(syntaxes.size()), ASC_RoleDefault),
                  ASC_Normal);
    }

    ConditionCode request(NodeScp& scp)
    {
        ASC_assignPresentationAddresses(params, "localhost", scp.address().c_str());
        const ConditionCode cond = ASC_requestAssociation(network, params, &assoc);
        handedOver = handedOver || assoc != nullptr;
        return cond;
    }

    const DUL_PresentationCtx* proposed(int id)
    {
        return ASC_findContextInList(params->serviceParameters.requestedPresentationContexts, id);
    }

    ASC_NetworkHandle* network = nullptr;
    ASC_AssociationParameters* params = nullptr;
    ASC_AssociationHandle* assoc = nullptr;
    bool handedOver = false;
};

TEST_F(AscInteropTest, ContextsAndMaximumLengthsAreNegotiatedAndTheAssociationReleased)
{
    NodeScp scp({"--max-pdu", "32768"});
    START_SCP(scp);
    ASSERT_EQ(request(scp), ASC_Normal);

    const std::string requested = scp.nextEvent("associationRequested");
    ASSERT_FALSE(requested.empty());
    EXPECT_EQ(jsonField(requested, "maxPdu"), "16384");  // ours, as the SCP read it
    EXPECT_EQ(jsonField(requested, "callingAe"), "SPOOLER");
    EXPECT_EQ(jsonField(requested, "calledAe"), "PRINTSCP");
    EXPECT_NE(requested.find("{\"id\":7,\"abstractSyntax\":\"1.2.840.10008.1.1\",\"transferSyntaxes\":[\"" +
                             std::string(kJpegBaseline) + "\"]}"),
              std::string::npos)
        << requested;

    EXPECT_EQ(params->theirMaxPDUReceiveSize, 32768);
    EXPECT_EQ(assoc->pdvSendLength, 32756);
    EXPECT_EQ(ASC_acceptedContextIDFor(assoc, kVerification), 1);
    EXPECT_EQ(ASC_acceptedContextIDFor(assoc, kPrintMeta), 3);
    EXPECT_EQ(ASC_acceptedContextIDFor(assoc, "1.2.3.4.5.6"), 0);
    ASC_PresentationContextInfo info;
    ASSERT_EQ(ASC_findAcceptedPresentationContext(params, 1, &info), ASC_Normal);
    EXPECT_STREQ(info.acceptedTransferSyntax, kExplicitLE);  // the SCP's preference
    ASSERT_EQ(ASC_findAcceptedPresentationContext(params, 3, &info), ASC_Normal);
    EXPECT_STREQ(info.acceptedTransferSyntax, kExplicitLE);
    EXPECT_EQ(proposed(5)->result, ASC_ContextAbstractSyntaxNotSupported);
    EXPECT_EQ(proposed(7)->result, ASC_ContextTransferSyntaxesNotSupported);
    EXPECT_NE(params->theirImplementationClassUID[0], '\0');

    EXPECT_EQ(ASC_requestRelease(assoc), ASC_Normal);
    EXPECT_FALSE(scp.nextEvent("releaseRequested").empty());
    EXPECT_EQ(ASC_disposeAssociation(&assoc), ASC_Normal);
}

TEST_F(AscInteropTest, SendLengthFollowsWhatTheScpAnnounces)
{
    struct Case
    {
        const char* maxPdu;
        Sint32 theirs;
        Sint32 sendLength;
    };
    const Case cases[] = {{"0", 0, 131060}, {"4096", 4096, 4084}, {"131072", 131072, 131060}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxPdu);
        NodeScp scp({"--max-pdu", c.maxPdu});
        START_SCP(scp);
        ASSERT_EQ(request(scp), ASC_Normal);
        EXPECT_EQ(params->theirMaxPDUReceiveSize, c.theirs);
        EXPECT_EQ(assoc->pdvSendLength, c.sendLength);
        EXPECT_EQ(ASC_requestRelease(assoc), ASC_Normal);
        EXPECT_EQ(ASC_disposeAssociation(&assoc), ASC_Normal);
        ASSERT_EQ(ASC_createAssociationParameters(&params, 16384), ASC_Normal);
        handedOver = false;
        propose(1, kVerification, {kImplicitLE});
    }
}

TEST_F(AscInteropTest, RejectionIsReadBack)
{
    NodeScp scp({"--reject", "1,1,3"});
    START_SCP(scp);
    EXPECT_EQ(request(scp), ASC_AssociationRejected);
    ASSERT_NE(assoc, nullptr);
    EXPECT_EQ(assoc->dulAssociation, nullptr);
    ASC_RejectionInfo info;
    ASC_readRejectParameters(params, &info);
    EXPECT_EQ(info.result, 1);
    EXPECT_EQ(info.source, 1);
    EXPECT_EQ(info.reason, 0x103);
}

TEST_F(AscInteropTest, AbortReachesTheScp)
{
    NodeScp scp({});
    START_SCP(scp);
    ASSERT_EQ(request(scp), ASC_Normal);
    EXPECT_EQ(ASC_sendAbort(assoc), ASC_Normal);
    const std::string abort = scp.nextEvent("abort");
    ASSERT_FALSE(abort.empty());
    EXPECT_EQ(jsonField(abort, "source"), "0");
}

TEST_F(AscInteropTest, AnScpThatAbortsInsteadOfAnswering)
{
    NodeScp scp({"--abort-on-request"});
    START_SCP(scp);
    EXPECT_EQ(request(scp), ASC_PeerAbortedAssociation);
    ASSERT_NE(assoc, nullptr);
    EXPECT_EQ(assoc->dulAssociation, nullptr);
}

} // namespace
