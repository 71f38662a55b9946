#ifndef APPS_SPOOLRUN_SPOOLERPROGRAM_H
#define APPS_SPOOLRUN_SPOOLERPROGRAM_H

// The spooler from its command line to its exit code: 0 at the normal end
// (in printer mode also when files failed) and after the usage text, 1
// after a command-line error, 10 after an error of the configuration, the
// printer, the log file's name or the spool directory.
int spoolrunMain(int argc, char* argv[]);

#endif
