#ifndef TESTS_E2E_E2EPROCESS_H
#define TESTS_E2E_E2EPROCESS_H

// Running the real programs for the end-to-end tests: the worklist server
// in the background on a free loopback port, and the client peers (Node,
// gdcmscu) to completion with their output collected.
//
// Each test program first moves into a network namespace of its own where
// only the loopback interface exists (when it runs as root), so that a
// server listening on every address of the machine still serves nothing
// but the tests, and parallel tests never meet on a port.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/ServerProcess.h"

namespace e2e {

// Where the build put the programs (ORDERSRV_E2E_BINARY names another
// server binary to test) and where the peers live.
std::string ordersrvBinary();
std::string peersDirectory();

// The program's path on PATH; "" when it is not there.
std::string findOnPath(const std::string& program);

struct CommandResult
{
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;   // the exit code, or 128 + the signal
    std::string output;  // standard output and error as they came
};

// Runs argv (argv[0] a path) with no standard input until it ends or the
// time-out passes (then it is killed and timedOut set).
CommandResult runCommand(const std::vector<std::string>& argv, int timeoutMs);

// The worklist server `ordersrv +V <options> -c <base> <port>` in the
// background, its output going to a log file beside the base directory.
class OrdersrvProcess
{
public:
    OrdersrvProcess() = default;
    OrdersrvProcess(const OrdersrvProcess&) = delete;
    OrdersrvProcess& operator=(const OrdersrvProcess&) = delete;

    // Starts the server and waits (up to 20 s) until it listens.  On
    // failure the reason is in error().
    bool start(const std::string& basePath, const std::vector<std::string>& options = {});
    // Whether the process is still alive (it has not exited).
    bool running();
    // Ends the server (SIGTERM, then SIGKILL) and collects it; the log is
    // kept.  Returns how it ended, as runCommand's exitCode.
    int stop();

    int port() const { return listenPort; }
    const std::string& error() const { return problem; }
    // Everything the server has written so far.
    std::string log() const;
    // The log's last lines, for failure messages.
    std::string logTail(size_t lines = 40) const;
    // How the process ended once running() said false.
    int exitCode() const { return process.exitCode(); }

private:
    serverproc::ServerProcess process;
    int listenPort = 0;
    std::string logPath;
    std::string problem;
};

} // namespace e2e

#endif
