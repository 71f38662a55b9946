#ifndef BENCH_PRINT_PRINTBENCHFILM_H
#define BENCH_PRINT_PRINTBENCHFILM_H

#include <string>

// The benchmark's film: four 12-bit images of 2048 x 2560 pixels, a Stored
// Print file of a 2 x 2 film showing them, the image index that lists them
// and the spooler's configuration for a printer at port, all in the
// benchmark's scratch directory.
struct BenchFilm
{
    std::string storedPrintFile;
    std::string configFile;
    std::string error;  // empty when everything was made
};

const int benchFilmBoxes = 4;
const int benchFilmRows = 2560;
const int benchFilmColumns = 2048;

BenchFilm makeBenchFilm(int port);

#endif
