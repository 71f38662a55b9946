// Writes the image database index ("index.dat") that the print demo's
// spooler looks its images up in: one record per object named on the
// command line, in the record layout of the program that keeps such an
// index (the layout imagedb/ reads; the writer is the tests' own).
//
//   make_demo_index <directory> { <file> <study UID> <series UID> <instance UID> <modality> } ...
//   make_demo_index -h | --help

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tests/print/GLYXIndexTestSupport.h"

namespace {

const char* const Usage =
    "usage: make_demo_index <directory> { <file> <study UID> <series UID> <instance UID> <modality> } ...\n";

} // namespace

int main(int argc, char* argv[])
{
    // Asked for its usage, it writes nothing: "-h" is no directory.
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::cout << Usage;
        return 0;
    }
    if (argc < 2 || (argc - 2) % 5 != 0) {
        std::cerr << Usage;
        return 1;
    }
    std::vector<indextest::IndexEntry> entries;
    for (int i = 2; i < argc; i += 5) {
        const std::string file = argv[i];
        if (file.empty() || file.size() >= static_cast<std::size_t>(DB_FILENAME_SIZE)) {
            std::cerr << "make_demo_index: file name '" << file << "' does not fit an index record\n";
            return 1;
        }
        entries.push_back({file, argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4]});
    }
    if (!indextest::writeIndex(argv[1], entries)) {
        std::cerr << "make_demo_index: cannot write " << argv[1] << "/index.dat\n";
        return 1;
    }
    std::cout << argv[1] << "/index.dat: " << entries.size() << " object(s)\n";
    return 0;
}
