#ifndef NETWORK_ASCPRINT_H
#define NETWORK_ASCPRINT_H

#include "network/AscParameters.h"

// The negotiation as the worklist server's debug output shows it, on the
// standard output stream.

void ASC_printParameters(ASC_AssociationParameters* params);
void ASC_printPresentationContext(const ASC_PresentationContextInfo* info);
// "Default", "SCU", "SCP", "SCP/SCU"; "Unknown" for any other value.
const char* ASC_roleName(ASC_ScpScuRole role);

#endif
