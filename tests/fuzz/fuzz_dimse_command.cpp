// A DIMSE command set as message exchange receives it: the bytes of the
// command PDVs arrive in pieces and are read as a data set in implicit VR
// little endian without group lengths, then decoded into a message record.
// A record that decodes is encoded again, written, read and decoded once
// more: the two encodings must agree byte for byte.
//
// Input: byte 0 the number (0 to 7) of piece sizes that follow, one byte b
// each (size 2 * (b + 1): an odd fragment is refused before the data model
// sees it), then the command set.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

#include "network/DimseCommand.h"
#include "network/NetCondition.h"
#include "tests/fuzz/FuzzDataModel.h"

using namespace fuzzdm;

namespace {

// Reads a command set the way DIMSE_receiveCommand does.
DcmCondition readCommand(DcmDataset& command, const Uint8* bytes, std::size_t n, const std::vector<Uint32>& sizes)
{
    return readInPieces(command, TS_LittleEndianImplicit, bytes, n, sizes, GL_Without);
}

// Encodes the record and writes the command set as message exchange sends
// it; false when the record is one this side would not send.
bool encode(DIMSE_MessageRecord* msg, std::vector<Uint8>* out)
{
    DcmDataset* command = nullptr;
    if (DIMSE_buildCmdObject(msg, &command) != DIMSE_Normal)
        return false;
    require(command != nullptr);
    const DcmCondition cond = writeAll(*command, TS_LittleEndianImplicit, LEN_Explicit, 1024, out);
    delete command;
    require(cond == DC_Normal);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t count = data[0] % 8;
    if (size < 1 + count)
        return 0;
    std::vector<Uint32> sizes;
    for (std::size_t i = 0; i < count; ++i)
        sizes.push_back(2 * (static_cast<Uint32>(data[1 + i]) + 1));
    const Uint8* bytes = data + 1 + count;
    const std::size_t n = size - 1 - count;

    DcmDataset command;
    if (readCommand(command, bytes, n, sizes) == DC_Normal) {
        readEveryValue(command);
        DIMSE_MessageRecord msg;
        if (DIMSE_parseCmdObject(&msg, &command) == DIMSE_Normal) {
            DIMSE_announcesDataSet(&msg);
            // What is left is the status detail that the caller would get.
            std::ostringstream detail;
            command.print(detail, true);
            std::vector<Uint8> first;
            if (encode(&msg, &first)) {
                DcmDataset again;
                require(readCommand(again, first.data(), first.size(), sizes) == DC_Normal);
                DIMSE_MessageRecord reread;
                require(DIMSE_parseCmdObject(&reread, &again) == DIMSE_Normal);
                require(!objectHasElements(&again));
                std::vector<Uint8> second;
                require(encode(&reread, &second));
                require(first == second);
                DIMSE_freeReceivedAttributeList(&reread);
            }
            DIMSE_freeReceivedAttributeList(&msg);
        }
    }
    DropConditions(true);
    return 0;
}
