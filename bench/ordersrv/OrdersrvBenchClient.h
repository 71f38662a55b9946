#ifndef BENCH_ORDERSRV_ORDERSRVBENCHCLIENT_H
#define BENCH_ORDERSRV_ORDERSRVBENCHCLIENT_H

#include <string>

#include "network/AscAssociation.h"

class DcmDataset;

// A modality's side of a worklist query, with this project's own requestor
// (association control and message exchange): one association, then any
// number of C-FINDs on it, each read from its request to its final
// response.
class BenchWorklistClient
{
public:
    BenchWorklistClient() = default;
    ~BenchWorklistClient();
    BenchWorklistClient(const BenchWorklistClient&) = delete;
    BenchWorklistClient& operator=(const BenchWorklistClient&) = delete;

    // Requests an association with the called title on 127.0.0.1:port.
    bool associate(int port, const std::string& calledTitle);
    void release();

    struct FindResult
    {
        bool ok = false;
        int pending = 0;            // pending responses, each with identifiers
        int finalStatus = -1;
        double firstResponseMs = 0; // from the request to the first response
        std::string problem;
    };
    // One C-FIND with the identifiers (not taken over).
    FindResult find(DcmDataset& identifiers);

    const std::string& error() const { return problem; }

private:
    ASC_AssociationHandle* assoc = nullptr;
    Uint8 findContext = 0;
    std::string problem;
};

#endif
