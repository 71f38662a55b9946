#ifndef APPS_SPOOLRUN_SPOOLERLOOPS_H
#define APPS_SPOOLRUN_SPOOLERLOOPS_H

class FndCommandLine;
class SpoolerPrintSteps;

// Exit code after an error of the configuration, the printer or the spool
// directory.
const int spoolerConfigurationError = 10;

// Exit code of printer mode when at least one of the files named was not
// printed, so that a script can tell a printed film from a lost one.
const int spoolerPrintingFailed = 2;

// Spooler mode: sleeps, reads the spool directory's job files of this
// instance and prints their jobs, until a job file asks the spooler to end.
// Answers 0 then, or 10 (after closing the log) when the spool directory
// cannot be read.  parameterCount is the number of file names given, which
// this mode ignores.
int runSpoolerMode(SpoolerPrintSteps& steps, int parameterCount);

// Printer mode: prints every Stored Print file named as a parameter with the
// film session options of the command line.  A failed file (an empty name
// too) is reported and the next one follows.  Answers 0 when every file was
// printed (or none was named), spoolerPrintingFailed otherwise.
int runPrinterMode(SpoolerPrintSteps& steps, FndCommandLine& cmd);

#endif
