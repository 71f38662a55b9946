#ifndef APPS_SPOOLRUN_SPOOLEROPTIONS_H
#define APPS_SPOOLRUN_SPOOLEROPTIONS_H

#include "foundation/FndTypes.h"

class FndCommandLine;
class FndConsoleApplication;

// The longest --sleep whose milliseconds still fit the 32 bits of the
// system's sleep call.
const Uint32 spoolerMaxSleepSeconds = 0xFFFFFFFFu / 1000;

// Declares the spooler's parameter, option groups and options with the
// column widths of its usage text.
void defineSpoolerCommandLine(FndCommandLine& cmd);

// Reads the options of an evaluated command line into spoolerSettings.  A
// value error or a conflict between options ends the program through the
// console application frame (exit code 1).
void readSpoolerOptions(FndConsoleApplication& app, FndCommandLine& cmd);

// A job prefix or printer name that may become part of a file name: one or
// more letters, digits, "-" and "_".
bool isPlainSpoolerName(const char* name);

#endif
