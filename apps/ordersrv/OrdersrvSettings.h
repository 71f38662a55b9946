#ifndef APPS_ORDERSRV_ORDERSRVSETTINGS_H
#define APPS_ORDERSRV_ORDERSRVSETTINGS_H

#include <string>

// The worklist server's settings: filled once from the command line before
// the first association and read everywhere afterwards, never changed.

// Which transfer syntaxes the server accepts, in which order of preference.
enum TransferSyntaxPreference : int
{
    TSP_LocalByteOrder = 0,       // "-t=": explicit in local byte order, then the other, then implicit
    TSP_LittleEndianExplicit = 1, // "-te"
    TSP_BigEndianExplicit = 2,    // "-tb"
    TSP_LittleEndianImplicit = 3  // "-ti": implicit little endian only
};

struct OrdersrvSettings
{
    // argv[0] after its last backslash: the prefix of every reported error.
    std::string programName;
    // The worklist database: one directory per called AE title below it.
    std::string basePath = "/home/www/wlist";
    // TCP port to listen on, 1 to 65535; 0 until the command line gave one.
    unsigned long serverPort = 0;
    // Largest PDU announced to peers, 4096 to 131072.
    unsigned long maxReceivePDU = 16384;
    bool refuseAll = false;
    bool requireImplementationClassUID = false;
    // Seconds to pause after each complete C-FIND, and in each C-FIND
    // response callback.
    unsigned long sleepAfterFind = 0;
    unsigned long sleepDuringFind = 0;
    TransferSyntaxPreference transferSyntaxPreference = TSP_LocalByteOrder;
    // Progress messages on standard output.
    bool verbose = false;
    // Extra dumps; also handed to the network library's debug switches.
    int debugLevel = 0;
    bool showUsage = false;
    // Answer an invalid query with a failure status rather than matching it
    // as it stands.
    bool failOnInvalidQuery = true;
    // Limit on counted child processes (none is ever started).
    int maxAssociations = 20;
    // Always set at start-up: one association at a time in this process.
    bool singleProcess = false;
};

extern OrdersrvSettings ordersrvSettings;

#endif
