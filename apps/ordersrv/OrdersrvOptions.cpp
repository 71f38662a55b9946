/*
 * Turns the command line into ordersrvSettings and into the global switches of the data set and
 * message code. readCommandLine takes the arguments in order, handing those that begin with '-' or
 * '+' to readOption and the rest to readPort. Each reader returns ORDERSRV_GO_ON to continue; any
 * other result stops the reading at once and goes back to the caller, after a message on standard
 * error. checkBaseDirectory tests the path that "-c" sets, so it belongs after the reading.
 */
#include "apps/ordersrv/OrdersrvOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "apps/ordersrv/OrdersrvOutput.h"
#include "apps/ordersrv/OrdersrvSettings.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmVR.h"
#include "network/DimseMessage.h"
#include "platform/PlatformError.h"
#include "platform/PlatformFileAttributes.h"

namespace {

const char* const VersionTag = "$orvik: ordersrv v3.4.1 2000/03/10 $";

// The parameter text of the full usage; the one line with "%lu" places
// gets the limits of "-b".
const char* const ParameterLines[] = {
    "parameters:",
    "    port\t tcp/ip port number to listen on",
    "           This version allows only single process mode",
    "  database options:",
    "      -c <db-path> base path of worklist database",
    "  network options:",
    "      -r      refuse association",
    "      +R      reject association if implementation class UID is missing",
    "      -s n    sleep n seconds after find (default: 0)",
    "      +s n    sleep n seconds during find (default: 0)",
    nullptr, // the "-b" line, formatted
    "      -t=     prefer local byte ordering, explicit transfer syntaxes (default)",
    "      -te     prefer little-endian explicit transfer syntax",
    "      -tb     prefer big-endian explicit transfer syntax",
    "      -ti     use little-endian implicit transfer syntax only",
    "    group length encoding (when sending C-FIND response data):",
    "      +g      write with group lengths",
    "      +g=     recalculate group lengths (default)",
    "      -g      write without group lengths",
    "    length encoding in sequences and items (when sending C-FIND response data):",
    "      +e      write with explicit lengths (default)",
    "      -e      write with undefined lengths",
    "    unknown VR (when sending C-FIND response data):",
    "      -u      disable generation of new VRs (UN/UT)",
    "      +u      enable generation of new VRs (UN/UT) (default)",
    "  other options:",
    "      -h      print this usage string",
    "      +V      verbose mode, print actions",
    "      +d      debug mode",
    "      +D      enable display",
    "      -f      disable failure status on invalid query (default: fail)",
};

// The limits are printed from the same constants that readPduOption checks, so the usage text
// cannot drift away from the check.
void printPduLine()
{
    std::cerr << "      -b n    set max receive pdu to n bytes (" << ORDERSRV_MIN_PDU << "-" << ORDERSRV_MAX_PDU
              << ", default: " << ORDERSRV_DEFAULT_PDU << ")\n";
}

// Shows only the bad option, where usageError adds the usage line. Both return 1, which has to
// differ from ORDERSRV_GO_ON or the reading would carry on after an error.
int unknownOption(const char* arg)
{
    std::cerr << "unknown option: " << arg << "\n";
    return 1;
}

int usageError()
{
    printUsageLine();
    return 1;
}

bool is(const char* arg, const char* form)
{
    return std::strcmp(arg, form) == 0;
}

// The value of "-s" or "+s" in the next argument.
int readSleepOption(int argc, char* argv[], int& i)
{
    const char* arg = argv[i];
    // The number must be an argument of its own: "-s 5" is read, "-s5" is an unknown option.
    if (arg[2] != '\0')
        return unknownOption(arg);
    unsigned long value = 0;
    // No check for a missing argument is needed here, because parseUnsignedOption refuses an index
    // at or beyond argc.
    if (!parseUnsignedOption(&value, argc, argv, i + 1)) {
        std::cerr << "illegal parameter in " << arg << " option\n";
        return 1;
    }
    // i moves only once the value has been read, so that the main loop does not take the number
    // for a port. arg still points to the option itself.
    ++i;
    if (arg[0] == '-')
        ordersrvSettings.sleepAfterFind = value;
    else
        ordersrvSettings.sleepDuringFind = value;
    return ORDERSRV_GO_ON;
}

int readPduOption(int argc, char* argv[], int& i)
{
    const char* arg = argv[i];
    unsigned long value = 0;
    if (!is(arg, "-b") || !parseUnsignedOption(&value, argc, argv, i + 1))
        return unknownOption(arg);
    ++i;
    // Both limits are themselves allowed. receiveNextAssociation later casts the value to int, so
    // the upper limit has to stay within that range.
    if (value < ORDERSRV_MIN_PDU || value > ORDERSRV_MAX_PDU) {
        std::cerr << "option " << arg << ": PDU size out of range (" << ORDERSRV_MIN_PDU << "-" << ORDERSRV_MAX_PDU
                  << ")\n";
        return 1;
    }
    ordersrvSettings.maxReceivePDU = value;
    return ORDERSRV_GO_ON;
}

int readTransferSyntaxOption(const char* arg)
{
    // The length check leaves exactly one character after "-t" for the switch: "-te" passes,
    // "-tex" and "-t" do not.
    if (arg[0] != '-' || std::strlen(arg) != 3)
        return unknownOption(arg);
    switch (arg[2]) {
    case '=': ordersrvSettings.transferSyntaxPreference = TSP_LocalByteOrder; break;
    case 'e': ordersrvSettings.transferSyntaxPreference = TSP_LittleEndianExplicit; break;
    case 'b': ordersrvSettings.transferSyntaxPreference = TSP_BigEndianExplicit; break;
    case 'i': ordersrvSettings.transferSyntaxPreference = TSP_LittleEndianImplicit; break;
    default: return unknownOption(arg);
    }
    return ORDERSRV_GO_ON;
}

// These modes are globals of the message code rather than settings, so they hold for every
// association of the process.
int readGroupLengthOption(const char* arg)
{
    if (is(arg, "+g"))
        DIMSE_dataSetGroupLengthMode = GL_With;
    else if (is(arg, "+g="))
        DIMSE_dataSetGroupLengthMode = GL_Recalc;
    else if (is(arg, "-g"))
        DIMSE_dataSetGroupLengthMode = GL_Without;
    else
        return unknownOption(arg);
    return ORDERSRV_GO_ON;
}

// A flag option of exactly one form.
int readFlag(const char* arg, const char* form, bool& flag)
{
    // readOption has looked at the second character only, so the full comparison is what turns
    // away "-V" or "+Vx" when "+V" is meant. A flag given twice simply stays true.
    if (!is(arg, form))
        return unknownOption(arg);
    flag = true;
    return ORDERSRV_GO_ON;
}

// One option (an argument beginning with '-' or '+'); i moves on past a
// value that it consumes.
int readOption(int argc, char* argv[], int& i)
{
    const char* arg = argv[i];
    // Beyond this point the argument has at least two characters, so arg[2] can be read; at worst
    // it is the terminator.
    if (arg[1] == '\0') {
        std::cerr << "unknown argument: " << arg << "\n";
        return usageError();
    }
    const bool plus = arg[0] == '+';
    switch (arg[1]) {
    case 'c':
        if (i + 1 >= argc) {
            std::cerr << "missing worklist database path\n";
            return usageError();
        }
        // The next argument is the path whatever it looks like, even if it begins with '-'.
        ordersrvSettings.basePath = argv[++i];
        return ORDERSRV_GO_ON;
    case 'r':
        return readFlag(arg, "-r", ordersrvSettings.refuseAll);
    case 'R':
        return readFlag(arg, "+R", ordersrvSettings.requireImplementationClassUID);
    case 's':
        return readSleepOption(argc, argv, i);
    case 'b':
        return readPduOption(argc, argv, i);
    case 't':
        return readTransferSyntaxOption(arg);
    case 'g':
        return readGroupLengthOption(arg);
    case 'e':
        if (arg[2] != '\0')
            return unknownOption(arg);
        DIMSE_dataSetLengthMode = plus ? LEN_Explicit : LEN_Undefined;
        return ORDERSRV_GO_ON;
    case 'u':
        if (arg[2] != '\0')
            return unknownOption(arg);
        // The two switches for new VRs, UN and UT, are always moved together here.
        dcmEnableUNGeneration = plus ? 1 : 0;
        dcmEnableUTGeneration = plus ? 1 : 0;
        return ORDERSRV_GO_ON;
    case 'h':
        return readFlag(arg, "-h", ordersrvSettings.showUsage);
    case 'V':
        return readFlag(arg, "+V", ordersrvSettings.verbose);
    case 'd':
        if (!is(arg, "+d"))
            return unknownOption(arg);
        // The association and find code compare debugLevel only with 0, so any other non-zero
        // value would have the same effect there.
        ordersrvSettings.debugLevel = 3;
        return ORDERSRV_GO_ON;
    case 'D':
        // Answered with a warning rather than an error, so the server still starts.
        std::cerr << "Warning: not compiled for rendernode\n";
        return ORDERSRV_GO_ON;
    case 'f':
        // dispatchCommands hands this setting to the database of each association.
        ordersrvSettings.failOnInvalidQuery = false;
        return ORDERSRV_GO_ON;
    default:
        return unknownOption(arg);
    }
}

int readPort(int argc, char* argv[], int i)
{
    const char* arg = argv[i];
    // A serverPort of 0 means that no port has been given yet. This works because the range check
    // below never lets 0 through as a port.
    if (ordersrvSettings.serverPort != 0) {
        std::cerr << "too many arguments: " << arg << "\n";
        return usageError();
    }
    unsigned long port = 0;
    // 65535 is the highest TCP port. A number too long for unsigned long comes back as ULONG_MAX
    // and is turned away by the same check.
    if (!parseUnsignedOption(&port, argc, argv, i) || port == 0 || port > 65535) {
        std::cerr << "illegal port number: " << arg << "\n";
        return 1;
    }
    ordersrvSettings.serverPort = port;
    return ORDERSRV_GO_ON;
}

} // namespace

void setProgramName(const char* argv0)
{
    const char* name = argv0 != nullptr ? argv0 : "";
    // name moves behind each separator in turn and ends at the last part: "/usr/bin/ordersrv"
    // gives "ordersrv". A path without separators is kept whole.
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    ordersrvSettings.programName = name;
}

void printUsageLine()
{
    std::cerr << "usage: " << ordersrvSettings.programName << " [-c <db-path>][<options>] port\n" << std::flush;
}

void usageAndExit()
{
    printUsageLine();
    std::exit(1);
}

void printFullUsageText()
{
    std::cerr << VersionTag << "\n\n";
    printUsageLine();
    // The null entry is a placeholder for the "-b" line and not the end of the list, so the loop
    // goes on after it.
    for (const char* line : ParameterLines) {
        if (line == nullptr)
            printPduLine();
        else
            std::cerr << line << "\n";
    }
    std::cerr << std::flush;
}

void printFullUsage()
{
    printFullUsageText();
    std::exit(1);
}

// Returns 1 for a number and 0 for none, and writes to out only in the first case, so a caller's
// default survives a failure.
int parseUnsignedOption(unsigned long* out, int argc, char* argv[], int index)
{
    if (out == nullptr || argv == nullptr || index < 0 || index >= argc || argv[index] == nullptr)
        return 0;
    const char* p = argv[index];
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    // The first character after white space must be a digit, so signs are refused: both "-5" and
    // "+5" give 0.
    if (*p < '0' || *p > '9')
        return 0;
    unsigned long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const unsigned long digit = static_cast<unsigned long>(*p - '0');
        // The limit is tested before multiplying, since unsigned arithmetic would wrap round
        // unnoticed. With 64 bits, 1844674407370955161 followed by 5 gives exactly ULONG_MAX,
        // while followed by 6 it exceeds the limit and is held at ULONG_MAX. Further digits leave
        // it there.
        value = value > (ULONG_MAX - digit) / 10 ? ULONG_MAX : value * 10 + digit;
    }
    *out = value;
    return 1;
}

int readCommandLine(int argc, char* argv[])
{
    // Comes first because every usage text below prints the program name.
    setProgramName(argc > 0 && argv != nullptr ? argv[0] : nullptr);
    if (argc < 2 || argv == nullptr) {
        printFullUsageText();
        return 1;
    }
    dcmEnableAutoCorrection = 0;
    std::cout << "NOTICE: Attrlib auto correction disabled!!\n" << std::flush;
    // Set before the loop, so that "-u" among the arguments can still switch it off.
    dcmEnableUNGeneration = 1;

    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr)
            continue;
        // An empty argument is no option and goes to readPort, which rejects it as an illegal port
        // number. readOption gets i by reference to step over the value of an option.
        const bool option = argv[i][0] == '-' || argv[i][0] == '+';
        const int result = option ? readOption(argc, argv, i) : readPort(argc, argv, i);
        if (result != ORDERSRV_GO_ON)
            return result;
    }
    // After every argument: an error in a later one wins over "-h".
    if (ordersrvSettings.showUsage)
        return usageError();
    if (ordersrvSettings.serverPort == 0) {
        std::cerr << "missing port number\n";
        return 1;
    }
    return ORDERSRV_GO_ON;
}

int checkBaseDirectory()
{
    const char* path = ordersrvSettings.basePath.c_str();
    // Cleared so that an error left by some earlier call is not reported as the reason. If the
    // check fails without setting errno, ENOENT is reported instead.
    errno = 0;
    // A plain file would pass for a base without any AE title's directory,
    // and every association would be refused.
    int error = 0;
    if (!platformIsReadable(path))
        error = errno != 0 ? errno : ENOENT;
    else if (!platformIsDirectory(path))
        error = ENOTDIR;
    if (error == 0)
        return ORDERSRV_GO_ON;
    reportError("cannot access base worklist db directory");
    reportError("%s: %s", path, platformErrorText(error).c_str());
    return usageError();
}

int childProcessCount()
{
    // No child process is ever started, so none is ever counted.
    return 0;
}

void reportCannotWaitForChildren()
{
    reportError("cannot wait for child processes");
}
