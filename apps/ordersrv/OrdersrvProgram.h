#ifndef APPS_ORDERSRV_ORDERSRVPROGRAM_H
#define APPS_ORDERSRV_ORDERSRVPROGRAM_H

// The worklist server from its command line to its exit code, once the
// console is set up: settings, base directory check, the listening network
// and one association cycle after another.  Ends (answering 1) only when the
// command line, the base directory or the listening network fails; a
// failure within one association never ends it.
int ordersrvMain(int argc, char* argv[]);

// The socket library's start and release: nothing to do on POSIX systems,
// kept so that the start-up reads the same on every platform.
void startSocketLibrary();
void releaseSocketLibrary();

#endif
