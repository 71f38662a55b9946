// The requestor's side of an association as the spooler meets a printer:
// association control's parameters propose three contexts, the upper layer
// sends the A-ASSOCIATE-RQ (Sta5) and reads the peer's answer into them, and
// association control takes the answer over (peer maximum and send buffer,
// accepted contexts, a rejection's reasons) as ASC_requestAssociation does
// after the upper layer's request.  The association then reads P-DATA-TF,
// release and abort PDUs.  Option bit 2 proposes role selections and an
// extended negotiation, so that the answer's own are matched against them.
// The connection is a socket pair: the requestor's connect is all that is
// left out.  See FuzzUpperLayer.h for the input layout.

#include <cstdio>

#include "network/AscAssociation.h"
#include "network/AscParameters.h"
#include "tests/fuzz/FuzzUpperLayer.h"

using namespace fuzzul;

namespace {

std::FILE* nowhere = nullptr;

// What ASC_requestAssociation does with an answer.
void takeAnswer(ASC_AssociationParameters* params, DUL_AssociationKey* key)
{
    DUL_ServiceParameters& sp = params->serviceParameters;
    if (key->state == DUL_Sta6) {
        params->theirMaxPDUReceiveSize = ascPeerMaxPDU(sp.peerMaxPDU);
        const Sint32 sendLength = ASC_computePdvSendLength(params->theirMaxPDUReceiveSize);
        if (sendLength < 1 || sendLength > ASC_MAX_PEER_PDU)
            std::abort();
        ASC_applyAcceptedContexts(&sp);
        ASC_PresentationContextInfo info;
        for (int id = 1; id <= 5; id += 2)
            ASC_findAcceptedPresentationContext(params, id, &info);
    } else {
        ASC_RejectionInfo reject;
        if (ASC_readRejectParameters(params, &reject) == ASC_Normal)
            ASC_describeRejectParameters(nowhere, &reject);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    nowhere = std::fopen("/dev/null", "w");
    return nowhere != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in;
    if (!splitInput(data, size, &in))
        return 0;
    const Uint32 ownMax = kOwnMaxPDU[in.options & 3];
    ASC_AssociationParameters* params = nullptr;
    if (ASC_createAssociationParameters(&params, static_cast<int>(ownMax)) != ASC_Normal)
        std::abort();
    ASC_assignAPTitles(params, "SPOOL", "PRINTER", nullptr);
    const bool negotiate = (in.options & 4) != 0;
    const char* implicitOnly[] = {kImplicitLE};
    const char* both[] = {kExplicitLE, kImplicitLE};
    if (ASC_addPresentationContext(params, 1, kVerification, implicitOnly, 1, ASC_RoleDefault) != ASC_Normal ||
        ASC_addPresentationContext(params, 3, kWorklistFind, both, 2, negotiate ? ASC_RoleSCU : ASC_RoleDefault) !=
            ASC_Normal ||
        ASC_addPresentationContext(params, 5, kPrintMeta, implicitOnly, 1,
                                   negotiate ? ASC_RoleSCPSCU : ASC_RoleDefault) != ASC_Normal)
        std::abort();
    DUL_ServiceParameters& sp = params->serviceParameters;
    if (negotiate) {
        sp.requestedExtNegList = new DUL_ExtNegList();
        const Uint8 info[] = {1, 0, 1};
        sp.requestedExtNegList->push_back(DUL_MakeExtNegItem(kWorklistFind, info, sizeof info));
    }

    DUL_NetworkKey* network = networkKey(DUL_ROLE_REQUESTOR);
    DUL_AssociationKey* key = nullptr;
    if (makeAssociationKey(network, "", ownMax, &key) != DUL_Normal)
        std::abort();
    PeerStream peer(in.stream, in.streamLength);
    key->socket = peer.localSocket();
    // The connection is open: send the request, then read the answer.
    key->state = DUL_Sta4;
    if (PRV_StateMachine(&network, &key, DUL_EV_TransportConnConfirmLocal, key->state, &sp) != DUL_Normal)
        std::abort();
    runNextPDU(&network, &key, &sp);
    // Without an answer the request ends there (the key is destroyed).
    if (key->state != DUL_Sta5) {
        takeAnswer(params, key);
        runAssociation(&key, in);
    }

    destroyAssociationKey(&key);
    ASC_disposeAssociationParameters(&params);
    DropConditions(true);
    return 0;
}
