#ifndef APPS_SPOOLRUN_SPOOLERPRINTFILE_H
#define APPS_SPOOLRUN_SPOOLERPRINTFILE_H

#include "datamodel/DcmCondition.h"

class GLYXPrintContext;

// Prints one Stored Print file on the selected printer (spoolerSettings'
// target): loads it into the context's stored print object, opens an
// association, gets the printer's settings, creates the presentation LUT,
// the film session and the film box, sets every image box with its image
// rendered and every annotation, prints (unless --noprint), deletes what it
// created and releases the association.  Every failure is reported on the
// log stream; after one, only the release follows (the association is
// aborted when even that fails).  Sets spoolerSettings.storedPrintAttempted.
// DC_Normal when everything up to the release succeeded.
DcmCondition sendStoredPrintToPrinter(const char* fileName, GLYXPrintContext& context);

#endif
