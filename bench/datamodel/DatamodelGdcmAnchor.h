#ifndef BENCH_DATAMODEL_DATAMODELGDCMANCHOR_H
#define BENCH_DATAMODEL_DATAMODELGDCMANCHOR_H

// Registers the benchmarks of GDCM's reader on the data model's files;
// false (and nothing registered) where the program is built without GDCM.
bool registerGdcmBenchmarks();

#endif
