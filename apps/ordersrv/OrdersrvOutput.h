#ifndef APPS_ORDERSRV_ORDERSRVOUTPUT_H
#define APPS_ORDERSRV_ORDERSRVOUTPUT_H

#include <cstdio>
#include <functional>
#include <string>

// The worklist server's console output: reported errors, and the texts that
// come from a peer.  A peer chooses its AE titles, UIDs, host name and query
// values; printed as they are, a control character among them (an escape
// sequence, a carriage return) would act on the operator's terminal or
// forge log lines.  Such characters are shown as "\xNN" instead.

// programName, ": ", the formatted text and a line end on the error stream.
void reportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A one-line text of the peer (title, UID, address, name) with every byte
// outside printable ASCII shown as "\xNN"; null gives "".
std::string printableText(const char* text);

// A multi-line print (a data set, the negotiation) with its line ends and
// tabs kept and every other control character shown as "\xNN"; bytes above
// ASCII stay, since query values may use other character sets.
std::string printableLines(const std::string& text);

// What print writes to the standard output stream, as text.  The stream
// itself is restored afterwards.
std::string captureStandardOutput(const std::function<void()>& print);

// What print writes to a C stream, as text.
std::string captureCStream(const std::function<void(std::FILE*)>& print);

#endif
