#ifndef DATAMODEL_DCMUID_H
#define DATAMODEL_DCMUID_H

#include "foundation/FndTypes.h"

// The site root of the UIDs that this system generates.
#define DCM_SITE_UID_ROOT "1.2.999.0.4401882.3.4"

// Room that a generated UID needs: 64 characters and the terminator.
const Uint32 DCM_UID_BUFFER_SIZE = 65;

struct DcmUidName
{
    const char* uid;
    const char* name;
};

// UIDs of application contexts, transfer syntaxes and SOP classes with the
// names by which they are printed and accepted; the last pair is nulls.
extern const DcmUidName dcmUidNameTable[];
extern const Uint32 dcmUidNameTableCount; // the null pair included

// The image storage SOP classes whose instances a film's image boxes may
// reference, in the order they are checked.
extern const char* const imageStorageSOPClassUIDs[];
extern const Uint32 numberOfImageStorageSOPClassUIDs;

// The name of a UID, null for null or for a UID not in the table.
const char* dcmFindNameOfUID(const char* uid);
// The UID of a name, null when the name is not in the table.
const char* dcmFindUIDOfName(const char* name);

// Writes a new UID into out, which must have room for DCM_UID_BUFFER_SIZE
// characters, and answers out.  A null root takes the site root.  The UID
// never exceeds 64 characters and never ends in ".".
char* dcmGenerateUniqueIdentifier(char* out, const char* root = nullptr);

#endif
