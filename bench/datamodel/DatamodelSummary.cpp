// The table printed after the data model benchmarks: reading many small
// elements and many small files against GDCM's reader on the same files in
// the same run, the heap per element, and the time of every other read.

#include <ostream>
#include <string>

#include "bench/datamodel/DatamodelFixtures.h"
#include "bench/support/BenchSummary.h"

namespace {

// Milliseconds per iteration of the run whose name begins with prefix; 0
// when it did not run.
double milliseconds(const std::string& prefix)
{
    const BenchRunFigures* run = benchRun(prefix);
    return run == nullptr ? 0 : run->realNanoseconds / 1e6;
}

double counter(const std::string& prefix, const std::string& name)
{
    const BenchRunFigures* run = benchRun(prefix);
    if (run == nullptr)
        return 0;
    const auto found = run->counters.find(name);
    return found == run->counters.end() ? 0 : found->second;
}

void printDatamodelTable(std::ostream& out)
{
    BenchTable goals("Reading, against GDCM's reader on the same files in this run");
    goals.addComparison("many small elements from a 20 MB file", milliseconds("BM_ReadFromFile/worklist/"),
                        milliseconds("BM_GdcmReadFile"), "ms", BenchTable::OtherAtLeastTimes, 3.0);
    goals.addFigure("heap per element (20 MB file)", counter("BM_ReadFromFile/worklist/", "heap_per_element"),
                    "bytes", 120);
    goals.addFigure("heap per element (20 MB file), GDCM", counter("BM_GdcmReadFile", "heap_per_element"),
                    "bytes", 0);
    const double perFile = 1000.0 / SmallWorklistFiles; // microseconds per file in a millisecond
    goals.addComparison("small worklist files, per file", perFile * milliseconds("BM_ReadSmallFiles"),
                        perFile * milliseconds("BM_GdcmReadSmallFiles"), "us", BenchTable::OtherAtLeastTimes,
                        1.0);
    goals.print(out);

    BenchTable others("Other reads (no slower than before)");
    static const char* const reads[][2] = {
        {"worklist from memory, whole buffer", "BM_ReadFromMemory/worklist_whole_buffer/"},
        {"worklist from memory, 16 KB fragments", "BM_ReadFromMemory/worklist_16k_fragments/"},
        {"pixel data from memory, whole buffer", "BM_ReadFromMemory/pixel_whole_buffer/"},
        {"pixel data from memory, 16 KB fragments", "BM_ReadFromMemory/pixel_16k_fragments/"},
        {"pixel file, value left in the file", "BM_ReadFromFile/pixel_value_left_in_file/"},
        {"pixel file, value loaded on use", "BM_ReadFromFile/pixel_value_loaded_on_use/"},
        {"pixel file, value read at once", "BM_ReadFromFile/pixel_value_read_at_once/"},
    };
    for (const auto& read : reads)
        others.addFigure(read[0], milliseconds(read[1]), "ms", 0);
    others.print(out);
}

const BenchSummary summary(printDatamodelTable);

} // namespace
