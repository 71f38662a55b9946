// ordersrv: a DICOM modality worklist server.  It answers C-ECHO and
// Modality Worklist C-FIND requests from the worklist files of one directory
// per called AE title below its base directory.

#include "apps/ordersrv/OrdersrvProgram.h"
#include "foundation/FndPrepareConsole.h"

int main(int argc, char* argv[])
{
    startSocketLibrary();
    FndPrepareConsole(&argc, argv, "ordersrv");
    return ordersrvMain(argc, argv);
}
