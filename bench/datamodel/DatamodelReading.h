#ifndef BENCH_DATAMODEL_DATAMODELREADING_H
#define BENCH_DATAMODEL_DATAMODELREADING_H

#include <string>
#include <vector>

#include "datamodel/DcmCondition.h"
#include "datamodel/DcmTransferSyntax.h"
#include "foundation/FndTypes.h"

class DcmDataset;
class DcmElement;
class DcmFileFormat;
struct DatamodelFixture;

// The longest value read at once from a file; longer ones stay in the file
// until used.  The figure every program of the system reads files with.
const Uint32 DefaultMaxReadLength = 4096;

// Reads a whole file the way the programs do.
DcmCondition readFile(DcmFileFormat& file, const std::string& name, Uint32 maxReadLength);

// Reads a data set from memory as message exchange does: fragment bytes
// attached at a time (0: the whole buffer at once), the stream compacted
// before each new fragment and the end marked with the last one.
DcmCondition readFromMemory(DcmDataset& dataset, std::vector<Uint8>& data, DcmTransferSyntaxId syntax,
                            Uint32 fragment);

// Whether a read data set holds what the fixture was made with; the
// problem in words, or empty.
std::string checkRead(DcmDataset& dataset, const DatamodelFixture& fixture);

// The pixel data element of a data set, or null.
DcmElement* pixelElement(DcmDataset& dataset);

#endif
