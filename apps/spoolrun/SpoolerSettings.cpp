/*
 * Holds the one settings object the process shares and gives it its start values during static
 * initialisation.
 */
#include "apps/spoolrun/SpoolerSettings.h"

#include <iostream>

SpoolerSettings spoolerSettings;

const char* const spoolerProgramName = "spoolrun";
const char* const spoolerDescription = "Print spooler for presentation state viewer";
const char* const spoolerIdentification = "$orvik: spoolrun v3.4.1 2000/03/10 $";

void resetSpoolerSettings()
{
    // The empty braces make every field not set below zero, false or null.
    SpoolerSettings fresh = {};
    fresh.sleepSeconds = 1;
    fresh.logStream = &std::cerr;
    spoolerSettings = fresh;
}

namespace {

// The settings hold their start values before main runs.
struct StartValues
{
    StartValues() { resetSpoolerSettings(); }
} startValues;

} // namespace
