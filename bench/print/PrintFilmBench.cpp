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
// Reported:
//   image_bytes         the image box data sets one film sends
//   spooler_peak_kib    the spooler process's peak resident memory
//   spooler_cpu_ms      the spooler's processor time (user and system)
//   loopback_ms         the same bytes through a loopback TCP connection
//   ratio_to_loopback   the film's time over that (goal: 2 or less)

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bench/print/PrintBenchFilm.h"
#include "bench/print/PrintBenchScp.h"
#include "bench/support/BenchFailure.h"

namespace {

struct SpoolerRun
{
    double seconds = 0.0;
    double cpuSeconds = 0.0;
    long peakKiB = 0;
    int status = -1;
};

// spoolrun in printer mode on the film, its output thrown away.
SpoolerRun runSpooler(const BenchFilm& film)
{
    SpoolerRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(SPOOLRUN_BINARY, SPOOLRUN_BINARY, "-c", film.configFile.c_str(), film.storedPrintFile.c_str(),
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

// Seconds to send bytes from one end of a loopback TCP connection to the
// other, connection included; the best of three.
double loopbackSeconds(std::uint64_t bytes)
{
    double best = 0.0;
    std::vector<char> chunk(65536, 'x');
    for (int attempt = 0; attempt < 3; ++attempt) {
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
        const auto start = std::chrono::steady_clock::now();
        std::thread receiver([listener, bytes]() {
            const int peer = ::accept(listener, nullptr, nullptr);
            std::vector<char> buffer(65536);
            std::uint64_t received = 0;
            while (peer >= 0 && received < bytes) {
                const ssize_t n = ::read(peer, buffer.data(), buffer.size());
                if (n <= 0)
                    break;
                received += static_cast<std::uint64_t>(n);
            }
            if (peer >= 0)
                ::close(peer);
        });
        const int sender = ::socket(AF_INET, SOCK_STREAM, 0);
        std::uint64_t sent = 0;
        if (sender >= 0 && ::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            while (sent < bytes) {
                const size_t piece = static_cast<size_t>(std::min<std::uint64_t>(chunk.size(), bytes - sent));
                const ssize_t n = ::write(sender, chunk.data(), piece);
                if (n <= 0)
                    break;
                sent += static_cast<std::uint64_t>(n);
            }
        }
        if (sender >= 0)
            ::close(sender);
        receiver.join();
        ::close(listener);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (sent == bytes && (best == 0.0 || seconds < best))
            best = seconds;
    }
    return best;
}

void BM_PrintFourBoxFilm(benchmark::State& state)
{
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
    double total = 0.0;
    double cpu = 0.0;
    for (auto _ : state) {
        const int before = scp.filmsPrinted();
        const SpoolerRun run = runSpooler(film);
        if (run.status != 0 || scp.filmsPrinted() != before + 1) {
            benchFail(state, "spoolrun did not print the film (exit " + std::to_string(run.status) + ")");
            return;
        }
        state.SetIterationTime(run.seconds);
        total += run.seconds;
        cpu += run.cpuSeconds;
        peak = std::max(peak, run.peakKiB);
    }
    const double loopback = loopbackSeconds(filmBytes);
    if (loopback <= 0.0) {
        benchFail(state, "cannot send the film's bytes over loopback");
        return;
    }
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["image_bytes"] = static_cast<double>(filmBytes);
    state.counters["spooler_peak_kib"] = static_cast<double>(peak);
    state.counters["spooler_cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
    state.counters["loopback_ms"] = loopback * 1000.0;
    state.counters["ratio_to_loopback"] = mean / loopback;
}

BENCHMARK(BM_PrintFourBoxFilm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
