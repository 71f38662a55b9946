// spoolrun: a DICOM print spooler.  It prints Stored Print objects on a
// DICOM printer, either the files named on its command line (printer mode)
// or the jobs that job files in its spool directory name (spooler mode).

#include "apps/spoolrun/SpoolerProgram.h"

int main(int argc, char* argv[])
{
    // POSIX sockets need no start-up call.
    return spoolrunMain(argc, argv);
}
