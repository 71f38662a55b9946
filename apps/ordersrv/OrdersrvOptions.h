#ifndef APPS_ORDERSRV_ORDERSRVOPTIONS_H
#define APPS_ORDERSRV_ORDERSRVOPTIONS_H

// The worklist server's command line, read by hand into ordersrvSettings
// and the process-wide switches of the data model and message exchange that
// its options control, with its usage texts.
//
// The readers answer ORDERSRV_GO_ON, or the exit code with which the program
// ends, so that they can be run without ending the process; the functions
// named ...AndExit and printFullUsage end it themselves.

const int ORDERSRV_GO_ON = -1;

// The limits of "-b" and its default.
const unsigned long ORDERSRV_MIN_PDU = 4096;
const unsigned long ORDERSRV_MAX_PDU = 131072;
const unsigned long ORDERSRV_DEFAULT_PDU = 16384;

// programName: argv0 after its last path separator ('/' here, '\' as well).
void setProgramName(const char* argv0);

// "usage: <programName> [-c <db-path>][<options>] port" on the error stream.
void printUsageLine();
// printUsageLine, then exit code 1.
void usageAndExit();
// The version tag, the usage line and the parameter text on the error
// stream.
void printFullUsageText();
// printFullUsageText, then exit code 1.
void printFullUsage();

// 0 when index is not below argc or argv[index] does not begin with an
// unsigned decimal number (leading blanks skipped, digits up to the first
// other character, a sign refused); else stores the number (the largest
// value when it does not fit) in out and answers 1.
int parseUnsignedOption(unsigned long* out, int argc, char* argv[], int index);

// The start-up steps from the program name to the port check: the full
// usage without arguments, the notice and switches set before the options,
// every argument in order, "-h", a missing port.  Answers ORDERSRV_GO_ON or
// the exit code (1).
int readCommandLine(int argc, char* argv[]);

// The base directory must exist and be readable; answers ORDERSRV_GO_ON or,
// after the two reported lines and the usage line, 1.
int checkBaseDirectory();

// The number of child processes; this version starts none.
int childProcessCount();
void reportCannotWaitForChildren();

#endif
