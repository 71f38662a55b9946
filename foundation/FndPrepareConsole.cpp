#include "foundation/FndPrepareConsole.h"

#include <cstdio>
#include <iostream>

#include "platform/PlatformConsole.h"
#include "platform/PlatformError.h"

void FndPrepareConsole(int* argc, char* argv[], const char* programName)
{
    (void)argc;
    (void)argv;
    (void)programName;

    std::cout.flush();
    int rc = platformMapErrorToOutput();
    if (rc != 0)
        std::cerr << "INTERNAL ERROR: cannot map stderr to stdout: " << platformErrorText(rc)
                  << std::endl;

    // The output stream writes through the error stream's buffer with its
    // settings (unit buffering); its tie stays unset, since a stream tied to
    // itself would flush itself before every write.
    std::cout.flags(std::cerr.flags());
    std::cout.rdbuf(std::cerr.rdbuf());

    // Descriptor 2 now shares descriptor 1's open file, so unbuffered C
    // streams reach it in the order written without copying any FILE.
    rc = platformUnbufferStream(stdout);
    if (rc != 0)
        std::cerr << "INTERNAL ERROR: cannot unbuffer stdout: " << platformErrorText(rc)
                  << std::endl;
    rc = platformUnbufferStream(stderr);
    if (rc != 0)
        std::cerr << "INTERNAL ERROR: cannot unbuffer stderr: " << platformErrorText(rc)
                  << std::endl;
}
