#ifndef APPS_ORDERSRV_WORKLISTMATCHING_H
#define APPS_ORDERSRV_WORKLISTMATCHING_H

#include <optional>
#include <string>

#include "datamodel/DcmTransferSyntax.h"

class DcmDataset;
class DcmElement;
class DcmItem;

// Whether one worklist file matches the query identifiers of a C-FIND, and
// the identifiers of a pending response built from a matching file.
//
// A key without value matches everything; only the matching keys restrict
// the result; values are compared case-sensitively after trailing white
// space was removed from both sides.

// Matches fileData against identifiers (checked, group lengths removed).
// The Scheduled Procedure Step items of fileData that do not match are
// removed and deleted, so a kept file holds only its matching items.
bool matchWorklistFile(DcmDataset* identifiers, DcmDataset* fileData);

// A new data set (the caller owns it) with exactly the keys of identifiers,
// in their order, holding the values of fileData for the keys the database
// returns and empty for the others; a sequence key is answered with the
// items fileData kept.
DcmDataset* buildFindResponse(DcmDataset* identifiers, DcmDataset* fileData);

// The first element of item (searched into its sequences) whose value is
// longer than the 16-bit length field that its VR has in an explicit VR
// syntax; null when item can be written in syntax whole.  A response is
// asked before it goes out, so that none is cut short on the wire.
DcmElement* firstElementTooLongFor(DcmItem* item, DcmTransferSyntaxId syntax);

// '*' stands for any run of characters (none too), '?' for exactly one.
// A null or empty pattern matches anything, a null value is the empty text.
bool wildcardMatch(const char* value, const char* pattern);
// The whole text against the whole pattern.
bool patternMatch(const char* text, const char* pattern);
// The text against the pattern behind a '*'.
bool starMatch(const char* text, const char* pattern);

// A single date (YYYYMMDD or YYYY.MM.DD) or a range "A-B", "-B", "A-";
// an empty query matches, an empty value does not.
bool dateMatch(const char* value, const char* query);
// A single time (HH, HHMM, HHMMSS.FFFFFF, HH:MM:SS ...) or a range.
bool timeMatch(const char* value, const char* query);

// YYYYMMDD, or none for a text that is no valid date.
std::optional<std::string> normalizeDate(const char* text);
// HHMMSS.FFFFFF, or none for a text that is no valid time.
std::optional<std::string> normalizeTime(const char* text);
// normalisedValue (null for none) against a range query.
bool dateRangeMatch(const char* normalisedValue, const char* query);
bool timeRangeMatch(const char* normalisedValue, const char* query);

#endif
