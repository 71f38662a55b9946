#ifndef BENCH_PRINT_PRINTBENCHSCP_H
#define BENCH_PRINT_PRINTBENCHSCP_H

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

// A print SCP of the benchmark's own, on a thread, over loopback: it
// accepts Basic Grayscale Print Management, answers every DIMSE-N request
// with success (a film box with as many image boxes as its display format
// asks), reads the image box data sets and drops them, counting their
// bytes.  It does no more than a printer must, so that what it costs does
// not hide what the spooler costs.
class BenchPrintScp
{
public:
    BenchPrintScp();
    ~BenchPrintScp();

    // Listens on a free loopback port and serves associations one after
    // another until destroyed.  False with error() set when it cannot.
    bool start();
    int port() const { return listenPort; }
    const std::string& error() const { return problem; }

    // The data set bytes of every image box N-SET so far, and the number
    // of films printed (N-ACTIONs) and associations released.
    std::uint64_t imageBytes() const { return bytes.load(); }
    int filmsPrinted() const { return printed.load(); }
    int releases() const { return released.load(); }

private:
    BenchPrintScp(const BenchPrintScp&) = delete;
    BenchPrintScp& operator=(const BenchPrintScp&) = delete;

    void serve();

    struct ASC_NetworkHandle* network;
    int listenPort;
    std::string problem;
    std::atomic<bool> stopping;
    std::atomic<std::uint64_t> bytes;
    std::atomic<int> printed;
    std::atomic<int> released;
    std::thread worker;
};

#endif
