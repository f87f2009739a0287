// The one way out: a fixed list of clean-ups that runs, newest first, on
// every way the program can end. Each part that leaves something to undo
// (the terminal's settings, a file half written, the folder to leave the
// user in) registers its clean-up here instead of installing handlers of its
// own, so that no clean-up depends on the order in which parts were set up.
//
// The ways out: the program's exit (a return from main, exit()), a signal
// that ends it (SIGINT, SIGTERM, SIGHUP, SIGQUIT) and a crash (SIGSEGV,
// SIGBUS, SIGFPE, SIGABRT, sent or raised by the processor). After the
// clean-ups a signal takes its course with the action it had when the first
// clean-up was registered (the default, or a sanitizer's report), so the
// process ends as the signal would have ended it; a processor fault happens
// again on return and ends it that way. A signal ignored at that point
// (nohup) stays ignored and ends nothing.
//
// Clean-ups run in a signal handler: they may use async-signal-safe calls
// and state only (write, unlink, tcsetattr; descriptors and fixed buffers
// set up beforehand). Each runs at most once.
#ifndef DISKMENU_HOST_EXIT_PATH_H_
#define DISKMENU_HOST_EXIT_PATH_H_

namespace host {

// The ways out a clean-up asks for, or-ed together.
enum ExitWay : unsigned {
  kAtExit = 1u << 0,
  kOnEndingSignal = 1u << 1,
  kOnCrash = 1u << 2,
  kEveryWayOut = kAtExit | kOnEndingSignal | kOnCrash,
};

using CleanupFunction = void (*)(void* context);

inline constexpr int kMaxCleanups = 16;

// Adds run(context) to the list for `ways`; the first registration of the
// process installs the signal handlers and the exit hook. Returns a handle
// for UnregisterCleanup, or -1 when kMaxCleanups are registered already.
// Call from the main thread, outside signal handlers.
int RegisterCleanup(CleanupFunction run, void* context, unsigned ways);

// Takes a clean-up off the list (a handle of -1 is ignored). The handlers
// stay: the other clean-ups still run.
void UnregisterCleanup(int handle);

// Runs the clean-ups registered for `way` that have not run yet, newest
// first, and takes them off the list. What the handlers and the exit hook
// call; async-signal-safe.
void RunCleanups(ExitWay way);

}  // namespace host

#endif  // DISKMENU_HOST_EXIT_PATH_H_
