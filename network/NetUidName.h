#ifndef NETWORK_NETUIDNAME_H
#define NETWORK_NETUIDNAME_H

// The names of well-known UIDs in printed negotiation ("=VerificationSOPClass").
// The table of names belongs to the data model, a layer this library does not
// link; a program that links both registers the data model's look-up here.
// Without one, every UID is printed as it is.

typedef const char* (*NetUidNameLookup)(const char* uid);

// Replaces the look-up; null removes it.
void netSetUidNameLookup(NetUidNameLookup lookup);

// The name of the UID, or null when it has none (or no look-up is set).
const char* netUidName(const char* uid);

#endif
