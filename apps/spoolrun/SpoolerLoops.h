#ifndef APPS_SPOOLRUN_SPOOLERLOOPS_H
#define APPS_SPOOLRUN_SPOOLERLOOPS_H

class FndCommandLine;
class SpoolerPrintSteps;

// Exit code after an error of the configuration, the printer or the spool
// directory.
const int spoolerConfigurationError = 10;

// Spooler mode: sleeps, reads the spool directory's job files of this
// instance and prints their jobs, until a job file asks the spooler to end.
// Answers 0 then, or 10 (after closing the log) when the spool directory
// cannot be read.  parameterCount is the number of file names given, which
// this mode ignores.
int runSpoolerMode(SpoolerPrintSteps& steps, int parameterCount);

// Printer mode: prints every Stored Print file named as a parameter with the
// film session options of the command line.  A failed file is reported and
// the next one follows.
void runPrinterMode(SpoolerPrintSteps& steps, FndCommandLine& cmd);

#endif
