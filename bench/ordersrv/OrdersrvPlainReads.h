#ifndef BENCH_ORDERSRV_ORDERSRVPLAINREADS_H
#define BENCH_ORDERSRV_ORDERSRVPLAINREADS_H

#include <string>
#include <vector>

// What reading the worklist files costs at the least, done with plain
// system calls over the directories that the C-FIND benchmarks scan.

// The worklist files of the directory of n files, in the order listed; an
// empty list with the reason on failure.
std::vector<std::string> benchWorklistFiles(int files, std::string& problem);

// Each file opened, read to its end and closed; false when a step fails.
bool benchReadWholeFiles(const std::vector<std::string>& names, std::vector<char>& buffer, size_t& total);

// The system calls of the C-FIND's scan and nothing else: the directory
// listed entry by entry, and for each worklist file its line written in one
// piece to logFile, then the file opened by its name in the listed
// directory, read at offset 0 and closed.  seen counts the files read.
bool benchScanCallsOnly(const std::string& dir, int logFile, std::vector<char>& buffer, size_t& total,
                        int& seen);

#endif
