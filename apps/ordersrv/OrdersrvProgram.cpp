/*
 * Runs the server in a fixed order: options, debug levels, base directory, network, then
 * associations until one cycle returns a failed condition. Each start-up step that fails returns
 * its exit code at once, so the port is opened only after the settings and the directory have
 * passed. A missing data dictionary only causes a warning.
 */
#include "apps/ordersrv/OrdersrvProgram.h"

#include <iostream>

#include "apps/ordersrv/OrdersrvAssociation.h"
#include "apps/ordersrv/OrdersrvOptions.h"
#include "apps/ordersrv/OrdersrvOutput.h"
#include "apps/ordersrv/OrdersrvSettings.h"
#include "datamodel/DcmDataDictionary.h"
#include "datamodel/DcmUid.h"
#include "network/AscAssociation.h"
#include "network/DimseMessage.h"
#include "network/DulService.h"
#include "network/NetUidName.h"

void startSocketLibrary() {}

void releaseSocketLibrary() {}

int ordersrvMain(int argc, char* argv[])
{
    int exitCode = readCommandLine(argc, argv);
    if (exitCode != ORDERSRV_GO_ON)
        return exitCode;

    // The debug level is known only once the options are read, and it is passed on before the
    // network starts.
    DUL_SetDebugLevel(ordersrvSettings.debugLevel);
    DIMSE_setDebugLevel(ordersrvSettings.debugLevel);
    // Set after the options, so the child process branch in the loop below is skipped.
    ordersrvSettings.singleProcess = true;

    exitCode = checkBaseDirectory();
    if (exitCode != ORDERSRV_GO_ON)
        return exitCode;
    if (!dcmGlobalDictionary.isLoaded())
        std::cerr << "Warning: no data dictionary loaded, check environment variable: DCMDICTPATH\n" << std::flush;
    netSetUidNameLookup(dcmFindNameOfUID);

    ASC_NetworkHandle* network = nullptr;
    ConditionCode cond = ASC_initializeNetwork(ASC_EntityAcceptor, static_cast<int>(ordersrvSettings.serverPort),
                                               ORDERSRV_NETWORK_TIMEOUT, &network);
    if (!conditionSucceeded(cond)) {
        reportError("Error initialising network:");
        PrintConditions();
        return 1;
    }
    if (ordersrvSettings.verbose)
        std::cout << "Listening on port " << ordersrvSettings.serverPort << "\n" << std::flush;

    // The network was just initialised successfully, so one cycle runs before any condition is
    // tested. After that, only the result of receiveNextAssociation decides whether to continue.
    do {
        cond = receiveNextAssociation(network);
        if (!ordersrvSettings.singleProcess)
            reportCannotWaitForChildren();
    } while (conditionSucceeded(cond));

    // The cycles end only when the listening network failed: the service
    // stopped, which the exit code says.
    if (!conditionSucceeded(ASC_disposeNetwork(&network))) {
        reportError("Error dropping network:");
        PrintConditions();
        return 1;
    }
    releaseSocketLibrary();
    return 1;
}
