// spoolrun: a DICOM print spooler.  It prints Stored Print objects on a
// DICOM printer, either the files named on its command line (printer mode)
// or the jobs that job files in its spool directory name (spooler mode).

#include "apps/spoolrun/SpoolerProgram.h"
#include "platform/PlatformMemory.h"

int main(int argc, char* argv[])
{
    // Every image box of a film allocates and frees arrays of the same
    // size (the image's values, the rendered frame); kept for reuse, they
    // are not handed out anew by the system, page by page, for every box.
    platformRetainFreedMemory(32u << 20);
    // POSIX sockets need no start-up call.
    return spoolrunMain(argc, argv);
}
