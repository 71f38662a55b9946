#ifndef BENCH_ORDERSRV_ORDERSRVBENCHWORKLIST_H
#define BENCH_ORDERSRV_ORDERSRVBENCHWORKLIST_H

#include <string>

class DcmDataset;

// The worklist base directory of the benchmark, in the scratch directory:
// one called AE title "WL<n>" per directory size, holding "lockfile" and n
// worklist files, one patient with one scheduled procedure step each, as a
// hospital's RIS would export them.  Written by the data model the first
// time a size is asked for.
const std::string& benchWorklistBase();
// The title of the directory of n files; "" with the reason on failure.
std::string benchWorklistDirectory(int files, std::string& problem);

// A modality's query for its patients and their steps: with allMatch the
// name pattern that every file matches, else one that none does.  The
// caller owns the data set.
DcmDataset* benchWorklistQuery(bool allMatch);

#endif
