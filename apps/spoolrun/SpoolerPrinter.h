#ifndef APPS_SPOOLRUN_SPOOLERPRINTER_H
#define APPS_SPOOLRUN_SPOOLERPRINTER_H

#include <string>

#include "foundation/FndTypes.h"

class GLYXConfigAccess;

// The fields that bound what the network library sends: an AE title and a
// presentation address ("host:port").
const unsigned spoolerAETitleMax = 16;
const unsigned spoolerPresentationAddressMax = 63;

// The maximum PDU used when the printer names none, or one too big.
const Uint32 spoolerDefaultMaxPDU = 16384;
const Uint32 spoolerLargestMaxPDU = 131072;

// Reads the selected printer's settings and the job file disposal settings
// from the configuration into spoolerSettings.
void readPrinterSettings(GLYXConfigAccess& config, const char* printerID);

// Whether the printer can be talked to: it has a host name, an AE title and
// a port, and neither its AE title, our own nor the presentation address is
// too long for its field.  Writes the error to the log stream and answers
// false for the first check that fails.
bool checkPrinterSettings(GLYXConfigAccess& config, const char* printerID);

// A maximum PDU of 0 becomes the default; one above the largest the network
// library takes is replaced by the default with a warning.
void applyMaxPDURule(const char* printerID);

// The printer targets of the configuration in file order, as the error
// after a --printer that selects none lists them ("'LP1', 'LP2'"); "" when
// it holds none.
std::string configuredPrinters(GLYXConfigAccess& config);

// The verbose listing of the printer's and the spooler's parameters.
std::string printerListing(const char* printerID);

#endif
