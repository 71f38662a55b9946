#ifndef APPS_ORDERSRV_WORKLISTKEYS_H
#define APPS_ORDERSRV_WORKLISTKEYS_H

#include "datamodel/DcmTag.h"
#include "foundation/FndTypes.h"

class DcmElement;
class DcmItem;

// The keys the worklist database knows and the access to element values
// that its checks, its matching and its responses share.
//
// Level 0 is the data set itself, level 1 an item of the Scheduled
// Procedure Step Sequence; any other level has no keys.

// The keys that restrict which worklist entries match.
bool isSupportedMatchingKey(const DcmTagId& tag, int level);
// The keys whose values a response carries: every matching key of the same
// level and a number of further attributes.
bool isSupportedReturnKey(const DcmTagId& tag, int level);

// True when value or set is null, or every character of value is in set
// (an empty value passes).
bool isInCharacterSet(const char* value, const char* set);

// The text of a string element (null for an empty value); null for no
// element or an element whose value is no text.
const char* elementString(DcmElement* element);

// The container's own element with that tag (sequences are not entered);
// null when it has none.
DcmElement* ownElement(DcmItem* container, const DcmTagId& tag);
// elementString of the container's own element with that tag.
const char* stringOfTag(DcmItem* container, const DcmTagId& tag);
// The first 16-bit value of the container's own element with that tag, kept
// in one buffer that the next call overwrites; null when there is none.
const Uint16* ushortOfTag(DcmItem* container, const DcmTagId& tag);

// Whether a directory entry is a worklist file: its name, from its last '.'
// on, is exactly ".wl".
bool hasWorklistExtension(const char* name);

#endif
