#ifndef APPS_SPOOLRUN_SPOOLERLOG_H
#define APPS_SPOOLRUN_SPOOLERLOG_H

#include <cstddef>
#include <string>

#include "foundation/FndString.h"

// The log file of a spooler instance: <log directory>/<job prefix>_<printer>.log.
// While it is open it is spoolerSettings.logStream; before and after, the
// error stream is.  The log notes which of its lines are its own frame (the
// start and end lines and the verbose listing), so that at the end of a run
// a log that holds anything else, an error above all, is kept.

// The log file's path; false (path empty) unless both names are plain
// (letters, digits, "-" and "_"), so that neither can lead out of the log
// directory.  An empty directory is the working directory.
bool buildLogFileName(const char* directory, const char* jobPrefix, const char* printerID, FndString& path);

// Opens (or goes on with) the log file and makes it the log stream.  When it
// cannot be opened, says why on the error stream, which stays the log
// stream; false then.
bool openLogFile(const char* path);

// True while the log stream is a log file.
bool logFileOpen();

// Writes one of the log's own lines (text as given, line ends included).
void writeLogFrame(const std::string& text);

// The current local time as asctime writes it, with its line end.
std::string logTimeLine();

// Closes the log file with a closing time line; the error stream is the log
// stream again.  Does nothing while no log file is open.
void finishLog();

// Whether the log file that was open held anything but the frame lines of
// this run: messages, or what earlier runs had written to it.
bool logHeldMessages();

// The end of a run that went well: closes the log and removes the log file
// (logFileName, empty when none was opened) when no Stored Print file was
// taken up and it held nothing but this run's frame.
void closeLogAtNormalEnd(const FndString& logFileName);

// A text from outside (a job file's word, a file name) as the log shows
// it: every byte outside printable ASCII as "\xNN", so that no control
// character reaches whoever reads the log, and, beyond maxBytes bytes of
// the text, cut with "...".  Null gives "".  The print library escapes the
// values it quotes in its own messages the same way.
const std::size_t spoolerLogWordMax = 64;
std::string spoolerLogText(const char* text, std::size_t maxBytes = static_cast<std::size_t>(-1));

#endif
