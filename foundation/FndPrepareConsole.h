#ifndef FOUNDATION_FNDPREPARECONSOLE_H
#define FOUNDATION_FNDPREPARECONSOLE_H

// Called once at the start of main, before anything is written: maps the
// error stream onto the standard output and makes both unbuffered, so that
// whatever the program writes to either stream appears on the standard output
// it was started with, in the order written.  Failures are reported on the
// error stream and the program carries on.  The arguments are not used.
void FndPrepareConsole(int* argc, char* argv[], const char* programName);

#endif
