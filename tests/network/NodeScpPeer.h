/*
 * Runs a Node script as a child process and talks to it through two pipes. The constructor finds
 * the interpreter, forks, and waits for the "listening" event, whose port field completes
 * address(). Tests then connect to that address and follow the script with nextEvent, which
 * buffers output until whole lines are there. stop, also called by the destructor, closes the
 * script's input and reaps the process. START_NODE_SCP turns a missing installation into a skipped
 * test and a failed start into a failure.
 */
#ifndef TESTS_NETWORK_NODESCPPEER_H
#define TESTS_NETWORK_NODESCPPEER_H

// The independent SCP of the interop tests: dcmjs-dimse's Server in
// tests/e2e/peers/scp.js (or another script there with the same
// conventions), started on a free loopback port, with its events read as
// one JSON line each.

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

namespace nodescp {

inline const std::string peersDir = std::string(PROJECT_SOURCE_DIR) + "/tests/e2e/peers";

// An empty PATH entry stands for the current directory. The loop runs while start <= size so that
// a trailing one counts too: for "/bin:" the second round starts at 5, the size, and tries
// "./node".
inline std::string findOnPath(const char* program)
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
inline std::string jsonField(const std::string& line, const std::string& key)
{
    // The colon must follow the key directly. In {"event":"listening","port":4242} the key port
    // finds the text after its colon and stops at the brace, giving "4242"; a missing key gives an
    // empty string.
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
    // Never throws on a failed start: pid or port then stays unset and running() is false.
    explicit NodeScp(const std::vector<std::string>& options, const std::string& scriptName = "scp.js")
    {
        node = findOnPath("node");
        // Clearing node makes available() false for a missing module as well as for a missing
        // interpreter.
        if (access((peersDir + "/node_modules/dcmjs-dimse/package.json").c_str(), R_OK) != 0)
            node.clear();
        if (node.empty())
            return;
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        const std::string script = peersDir + "/" + scriptName;
        pid = fork();
        if (pid == 0) {
            // The pipe ends become standard input and output, and the originals are closed. If the
            // child kept in[1], it would hold its own input open and never see it end.
            dup2(in[0], 0);
            dup2(out[1], 1);
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<std::string> args = {node, script};
            args.insert(args.end(), options.begin(), options.end());
            // execv wants a null-terminated array of writable strings. These pointers lead into
            // args, which must not change after this loop.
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
        // On a time-out the line is empty, atoi yields 0, and running() reports false.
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
        // One deadline covers the whole call, so a stream of other events cannot prolong the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            size_t nl;
            // Buffered lines are used up before polling again, and an unfinished tail stays in
            // pending for the next read. Skipped lines are gone for later calls but remain in
            // seen.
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
        // Allows 100 waits of 50 ms, about 5 s, for a voluntary exit before SIGKILL. Setting pid
        // to -1 makes a further call, such as the destructor's, return at once.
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

} // namespace nodescp

// Both the skip and the assertion return from the enclosing function, so this belongs directly in
// a test body. Availability is tested first, as running() is false in either case.
#define START_NODE_SCP(scp)                                                                             \
    if (!(scp).available())                                                                          \
        GTEST_SKIP() << "node or the dcmjs-dimse module is missing (make peers installs them)";     \
    ASSERT_TRUE((scp).running()) << "the dcmjs-dimse SCP did not start"

#endif
