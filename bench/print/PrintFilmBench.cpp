// How long the real spoolrun takes to print one film of four 2048 x 2560
// 12-bit image boxes, from its start to the release of the association,
// against the time that sending the same bytes over loopback takes in the
// same run, and how much memory the spooler holds at its peak.
//
// The printer is a print SCP of the benchmark's own (bench/print/
// PrintBenchScp.h) on a thread of this program: it drops the image data as
// it reads it.  The Node print SCP of the end-to-end tests decodes every
// image box into JavaScript objects and would measure itself rather than
// the spooler.
//
// The anchor sends the film's image bytes over a loopback TCP connection
// the way the spooler's connection carries them: in writes of one P-DATA-TF
// PDU each (the printer's maximum PDU length), read on the other side in
// pieces of at most that length, with TCP_NODELAY and the socket buffer
// length that the network library gives both ends of an association
// (TCP_BUFFER_LENGTH, 32768 when unset).  The same transfer with the
// system's own socket buffers is reported beside it.  Each film is followed
// by one anchor transfer, so that both see the same load of the machine,
// and the medians of the two are compared.
//
// Two cases: the network library's default socket buffers, and buffers of
// 1 MiB (TCP_BUFFER_LENGTH=1048576 for the spooler, the printer and the
// anchor alike).
//
// Reported:
//   image_bytes           the image box data sets one film sends
//   film_median_ms        the median time of one film
//   spooler_peak_kib      the spooler process's peak resident memory
//   spooler_cpu_ms        the spooler's processor time (user and system)
//   loopback_ms           the median anchor transfer (the association's
//                         socket buffers)
//   ratio_to_loopback     film_median_ms over loopback_ms (goal: 2 or less)
//   system_loopback_ms    the same with the system's socket buffers
//   ratio_to_system_loopback
//
// BENCH_PRINT_SPOOLRUN names another spoolrun to measure (e.g. one built
// from another commit, to compare two builds side by side).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/print/PrintBenchFilm.h"
#include "bench/print/PrintBenchScp.h"
#include "bench/support/BenchFailure.h"

namespace {

// The largest PDU the benchmark's printer takes (PrintBenchScp) and the
// spooler's configuration announces.
const std::size_t kMaxPdu = 131072;
// The network library's socket buffer length when TCP_BUFFER_LENGTH is unset.
const int kLibraryBufferLength = 32768;
const int kLargeBufferLength = 1048576;

struct SpoolerRun
{
    double seconds = 0.0;
    double cpuSeconds = 0.0;
    long peakKiB = 0;
    int status = -1;
};

const char* spoolerBinary()
{
    const char* other = std::getenv("BENCH_PRINT_SPOOLRUN");
    return other != nullptr && *other != '\0' ? other : SPOOLRUN_BINARY;
}

// spoolrun in printer mode on the film, its output thrown away.
SpoolerRun runSpooler(const BenchFilm& film)
{
    SpoolerRun run;
    const char* binary = spoolerBinary();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(binary, binary, "-c", film.configFile.c_str(), film.storedPrintFile.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid < 0)
        return run;
    int status = 0;
    struct rusage usage = {};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The options the network library sets on both ends of an association:
// no delay, and send and receive buffers of bufferLength bytes (0 leaves
// the system's own).
void setAssociationOptions(int socket, int bufferLength)
{
    const int one = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (bufferLength > 0) {
        ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bufferLength, sizeof bufferLength);
        ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bufferLength, sizeof bufferLength);
    }
}

// Seconds to send bytes from one end of a loopback TCP connection to the
// other in writes of one PDU each, connection included; 0 when it fails.
double loopbackSeconds(std::uint64_t bytes, int bufferLength)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            ::close(listener);
        return 0.0;
    }
    std::vector<char> pdu(kMaxPdu, 'x');
    const auto start = std::chrono::steady_clock::now();
    std::thread receiver([listener, bytes, bufferLength]() {
        const int peer = ::accept(listener, nullptr, nullptr);
        if (peer < 0)
            return;
        setAssociationOptions(peer, bufferLength);
        std::vector<char> buffer(kMaxPdu);
        std::uint64_t received = 0;
        while (received < bytes) {
            const ssize_t n = ::read(peer, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            received += static_cast<std::uint64_t>(n);
        }
        ::close(peer);
    });
    const int sender = ::socket(AF_INET, SOCK_STREAM, 0);
    std::uint64_t sent = 0;
    if (sender >= 0 && ::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        setAssociationOptions(sender, bufferLength);
        while (sent < bytes) {
            const size_t piece = static_cast<size_t>(std::min<std::uint64_t>(pdu.size(), bytes - sent));
            size_t done = 0;
            while (done < piece) {
                const ssize_t n = ::write(sender, pdu.data() + done, piece - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            if (done < piece)
                break;
            sent += piece;
        }
    }
    if (sender >= 0)
        ::close(sender);
    receiver.join();
    ::close(listener);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return sent == bytes ? seconds : 0.0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// TCP_BUFFER_LENGTH as given (the library's default when value is null)
// while the object lives; the old setting comes back afterwards.
class BufferLengthSetting
{
public:
    explicit BufferLengthSetting(const char* value)
    {
        const char* old = std::getenv("TCP_BUFFER_LENGTH");
        hadOld = old != nullptr;
        if (hadOld)
            oldValue = old;
        if (value != nullptr)
            ::setenv("TCP_BUFFER_LENGTH", value, 1);
        else
            ::unsetenv("TCP_BUFFER_LENGTH");
    }
    ~BufferLengthSetting()
    {
        if (hadOld)
            ::setenv("TCP_BUFFER_LENGTH", oldValue.c_str(), 1);
        else
            ::unsetenv("TCP_BUFFER_LENGTH");
    }

private:
    bool hadOld = false;
    std::string oldValue;
};

// state.range(0): the socket buffer length of the association and the
// anchor, 0 for the network library's default.
void BM_PrintFourBoxFilm(benchmark::State& state)
{
    const int requested = static_cast<int>(state.range(0));
    const std::string lengthText = std::to_string(requested);
    BufferLengthSetting setting(requested > 0 ? lengthText.c_str() : nullptr);
    const int bufferLength = requested > 0 ? requested : kLibraryBufferLength;

    BenchPrintScp scp;
    if (!scp.start()) {
        benchFail(state, scp.error());
        return;
    }
    const BenchFilm film = makeBenchFilm(scp.port());
    if (!film.error.empty()) {
        benchFail(state, film.error);
        return;
    }
    // One film first: the files come into the page cache and the bytes of
    // a film are known.
    const SpoolerRun first = runSpooler(film);
    if (first.status != 0 || scp.filmsPrinted() != 1) {
        benchFail(state, "spoolrun did not print the film (exit " + std::to_string(first.status) + ")");
        return;
    }
    const std::uint64_t filmBytes = scp.imageBytes();
    long peak = first.peakKiB;
    double cpu = 0.0;
    std::vector<double> films;
    std::vector<double> anchors;
    std::vector<double> systemAnchors;
    for (auto _ : state) {
        const int before = scp.filmsPrinted();
        const SpoolerRun run = runSpooler(film);
        if (run.status != 0 || scp.filmsPrinted() != before + 1) {
            benchFail(state, "spoolrun did not print the film (exit " + std::to_string(run.status) + ")");
            return;
        }
        state.SetIterationTime(run.seconds);
        films.push_back(run.seconds);
        cpu += run.cpuSeconds;
        peak = std::max(peak, run.peakKiB);
        state.PauseTiming();
        anchors.push_back(loopbackSeconds(filmBytes, bufferLength));
        systemAnchors.push_back(loopbackSeconds(filmBytes, 0));
        state.ResumeTiming();
        if (anchors.back() <= 0.0 || systemAnchors.back() <= 0.0) {
            benchFail(state, "cannot send the film's bytes over loopback");
            return;
        }
    }
    const double film_ms = median(films) * 1000.0;
    const double loopback_ms = median(anchors) * 1000.0;
    const double system_ms = median(systemAnchors) * 1000.0;
    state.counters["image_bytes"] = static_cast<double>(filmBytes);
    state.counters["film_median_ms"] = film_ms;
    state.counters["spooler_peak_kib"] = static_cast<double>(peak);
    state.counters["spooler_cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
    state.counters["loopback_ms"] = loopback_ms;
    state.counters["ratio_to_loopback"] = film_ms / loopback_ms;
    state.counters["system_loopback_ms"] = system_ms;
    state.counters["ratio_to_system_loopback"] = film_ms / system_ms;
}

BENCHMARK(BM_PrintFourBoxFilm)
    ->ArgName("tcp_buffer_length")
    ->Arg(0)
    ->Arg(kLargeBufferLength)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

} // namespace
