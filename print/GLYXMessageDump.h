#ifndef PRINT_GLYXMESSAGEDUMP_H
#define PRINT_GLYXMESSAGEDUMP_H

#include <iosfwd>

#include "foundation/FndTypes.h"
#include "network/DimseCommand.h"

class DcmDataset;

// The human-readable dump of the DIMSE-N messages that the print message
// handler sends and receives: a banner, one line per command field (label
// in 30 columns, ": ", value), the data set in the data model's short print
// form, and an end banner followed by an empty line.  SOP class UIDs are
// shown by their names where the UID table knows them.

// Writes the message (and the data set sent or received with it, when
// given) to out.
void GLYXDumpNMessage(std::ostream& out, const DIMSE_MessageRecord& message, DcmDataset* dataset, bool outgoing);

// Writes the text of a DIMSE status ("0x0000: Success", ...; "0x%04x:
// Unknown Status Code" for a status without text), without line end.
void GLYXDumpNStatus(std::ostream& out, Uint16 status);

#endif
