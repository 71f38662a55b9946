/*
 * Holds one process-wide look-up function pointer and passes UID queries to it once it is
 * registered.
 */
#include "network/NetUidName.h"

namespace {

NetUidNameLookup uidNameLookup = nullptr;

} // namespace

void netSetUidNameLookup(NetUidNameLookup lookup)
{
    uidNameLookup = lookup;
}

const char* netUidName(const char* uid)
{
    if (uid == nullptr || uidNameLookup == nullptr)
        return nullptr;
    return uidNameLookup(uid);
}
