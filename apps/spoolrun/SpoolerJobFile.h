#ifndef APPS_SPOOLRUN_SPOOLERJOBFILE_H
#define APPS_SPOOLRUN_SPOOLERJOBFILE_H

#include <cstdio>
#include <set>
#include <string>

#include "datamodel/DcmCondition.h"
#include "foundation/FndString.h"
#include "foundation/FndTypes.h"

// A job file is how other programs ask the spooler to print: a small text
// file dropped into the spool directory, one keyword and its value per
// line, naming a Stored Print object by its UIDs and the film session
// settings to print it with:
//
//     study       <Study Instance UID>
//     series      <Series Instance UID>
//     instance    <SOP Instance UID>
//     mediumtype, destination, label, priority, owner_id   <text>
//     copies      <number>
//     terminate   (the spooler ends after this pass)
//
// Lines end at a carriage return, a line feed or the end of the file.
// Blanks (blank, tab, vertical tab, form feed) before the keyword and
// between keyword and value are skipped; the value is the rest of the line,
// blanks inside and at its end included.  Empty lines and keywords that
// begin with "#" are ignored; a keyword given twice keeps its last value.

// One print job, from its job file until it was printed.
struct SpoolJob
{
    SpoolJob() : numberOfCopies(0) {}

    FndString jobFile;   // the job file as it was dropped into the spool directory
    FndString heldFile;  // where the job file waits until its job is printed; "": nowhere

    FndString studyUID;
    FndString seriesUID;
    FndString instanceUID;
    FndString fileName;  // the Stored Print object's file, from the image index
    FndString mediumType;
    FndString filmDestination;
    FndString sessionLabel;
    FndString printPriority;
    FndString ownerID;
    Uint32 numberOfCopies;  // 0: not given
};

// The longest keyword or value a job file line may hold; the rest of a
// longer line is read past, not kept, so that a file without line ends
// cannot take up all the spooler's memory.
const unsigned long jobFileWordMax = 1ul << 20;

// Reads one line into keyword and value (both emptied first); true when
// the line ended at the end of the file (or at a read error).  heldNul (may
// be null) is set when the line held a NUL byte, which neither text can
// carry; tooLong (may be null) when the keyword or the value was longer
// than jobFileWordMax and was cut there.
bool readKeywordLine(std::FILE* file, FndString& keyword, FndString& value, bool* heldNul = nullptr,
                     bool* tooLong = nullptr);

// A job file is renamed to its name followed by jobFileHeldSuffix when it
// is read, and stays under that name while its job waits and prints: no
// later pass reads it again, and a spooler stopped before the job was
// printed leaves it there, to be renamed back and printed again.  A job
// whose printing failed keeps its file as its name followed by
// jobFileFailedSuffix.  When such a name is taken already, ".2", ".3" ...
// is added.
const char* const jobFileHeldSuffix = ".printing";
const char* const jobFileFailedSuffix = ".failed";

// Reads the job file at path into job and sets *terminate when it holds the
// keyword terminate.  The file is first renamed to its held name (path and
// jobFileHeldSuffix), then read.  A good print job's file stays held
// (job.jobFile and job.heldFile name it; see keepFailedJobFile and
// disposeOfPrintedJobFile); any other file is disposed of at once: deleted
// when spoolerSettings.deletePrintJobs is set, or when it asked to
// terminate and alwaysDeleteTerminateJobs is set; otherwise moved to
// oldPath, or deleted when that name is taken already.  Only a plain file
// is read: a symbolic link, a FIFO, a device or a directory under a job
// file's name is reported and disposed of unread.  DC_Normal, or
// DC_IllegalCall for a parse error, a failed disposal, missing UIDs
// (unless the file asked to terminate) or a file that cannot be read or
// renamed.  Every failure is reported on the log stream, with the system's
// reason where a file could not be opened, renamed or deleted.
//
// leftFiles (may be null) holds the job files of this run that were left in
// the spool directory because they could not be read, renamed or disposed
// of: such a file is reported the first time only, and tried again on every
// call.  A file is added to it when it is left, and taken off once it is
// read or disposed of.
DcmCondition parseJobFile(const char* path, const char* oldPath, SpoolJob& job, int* terminate,
                          std::set<std::string>* leftFiles = nullptr);

// The end of a held job file whose job was printed: disposed of as parseJobFile
// disposes of a read file (deleted, or moved to the job file's name and
// ".old").  A deletion that fails is reported.  Nothing for a job without a
// held file.
void disposeOfPrintedJobFile(const SpoolJob& job);

// The end of a held job file whose job failed to print: it is kept as the
// job file's name and jobFileFailedSuffix, or under its held name when it
// cannot be renamed.  Answers where it is kept; "" for a job without a held
// file.
std::string keepFailedJobFile(const SpoolJob& job);

#endif
