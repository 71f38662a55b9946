#ifndef TESTS_SUPPORT_SERVERPROCESS_H
#define TESTS_SUPPORT_SERVERPROCESS_H

// A server program run in the background on a loopback port, for the
// end-to-end tests and the benchmarks, and the pieces around it: a network
// namespace of the calling process's own, a free port, whether a port
// listens, and how a child ended.

#include <sys/types.h>

#include <string>
#include <vector>

namespace serverproc {

// Moves the process (once; later calls answer the first result) into a
// network namespace of its own holding only the loopback interface, so that
// a server listening on every address serves nothing but the caller and
// parallel callers never meet on a port.  Needs root; false when it could
// not be done and the machine's network is shared.  Also ignores SIGPIPE:
// peers that close early must not end the caller.
bool enterPrivateNetwork();

// A TCP port on 127.0.0.1 that nothing listens on just now; 0 when none.
int freeLoopbackPort();

// Whether a socket listens on the TCP port, read from the kernel's socket
// table without connecting: a probe connection would itself be a peer that
// connects and says nothing.
bool portListening(int port);

// A wait status as an exit code: the code, or 128 + the signal.
int exitCodeOf(int status);

// Waits for the child up to ms; true with *status once it has ended.
bool waitForExit(pid_t pid, int ms, int* status);

// argv as the exec call wants it; the strings must outlive the call.
std::vector<char*> argvOf(std::vector<std::string>& args);

// One server process: started with no standard input and its output in a
// log file, ended with SIGTERM (SIGKILL after 5 s).
class ServerProcess
{
public:
    enum class Start
    {
        Listening,     // it listens on the port
        CannotFork,
        EndedAtStart,  // it ended before it listened; see exitCode()
        NotListening,  // it did not listen within 20 s and was stopped
    };

    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Runs args (args[0] a path) and waits until it listens on port.
    Start start(std::vector<std::string> args, const std::string& logPath, int port);
    // Whether the process is still alive (it has not exited).
    bool running();
    // Ends the process and collects it; how it ended, as exitCodeOf.
    int stop();

    pid_t processId() const { return pid; }
    // How the process ended once running() said false.
    int exitCode() const { return endedWith; }

private:
    pid_t pid = -1;
    int endedWith = -1;
};

} // namespace serverproc

#endif
