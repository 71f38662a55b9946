#ifndef BENCH_SUPPORT_BENCHSCRATCHDIR_H
#define BENCH_SUPPORT_BENCHSCRATCHDIR_H

#include <string>

// A directory of this run's own, made on first use under $TMPDIR (or /tmp),
// for the files that benchmarks make.  It is removed with everything in it
// when the program ends normally.  Empty when it cannot be made.
const std::string& benchScratchDir();

// A path in the scratch directory; empty when there is none.
std::string benchScratchPath(const std::string& name);

#endif
