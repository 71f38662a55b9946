#ifndef APPS_ORDERSRV_WORKLISTDIRECTORY_H
#define APPS_ORDERSRV_WORKLISTDIRECTORY_H

#include <string>

// The called AE title names the worklist directory below the base
// directory.  The title comes from the peer, so it is used only when it is a
// plain name: blanks around it removed, then 1 to 16 characters, none of them
// a path separator ('/' or '\'), a wildcard ('*' or '?'), a control character
// or a byte outside ASCII, and not made of dots only.  Such a name can only
// designate an entry directly below the base directory.

// True when title (blanks around it ignored) is such a plain name; trimmed,
// when given, receives the title without those blanks.
bool isPlainAETitle(const char* title, std::string* trimmed = nullptr);

// "<basePath>/<title>" for a plain title, into directory; false (and
// directory empty) for any other title or an empty base path.  The caller
// refuses such a title as it refuses one without a directory.
bool worklistDirectoryFor(const std::string& basePath, const char* calledAETitle, std::string& directory);

#endif
