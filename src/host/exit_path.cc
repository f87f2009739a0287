#include "host/exit_path.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>

namespace host {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT};

struct Slot {
  CleanupFunction run;
  void* context;
  unsigned ways;
  // 1 while registered and not yet run; a handler claims it by setting 0.
  std::atomic<int> armed;
};
Slot g_slots[kMaxCleanups];
// Slots below g_top may be in use; the newest is the highest armed one.
std::atomic<int> g_top{0};

struct SavedAction {
  int signal;
  struct sigaction action;
  bool installed;
};
SavedAction g_saved[sizeof kEndingSignals / sizeof kEndingSignals[0] +
                    sizeof kCrashSignals / sizeof kCrashSignals[0]];
int g_saved_count = 0;
bool g_installed = false;

bool IsCrashSignal(int sig) {
  for (int s : kCrashSignals) {
    if (s == sig) return true;
  }
  return false;
}

void OnSignal(int sig, siginfo_t* info, void*) {
  RunCleanups(IsCrashSignal(sig) ? kOnCrash : kOnEndingSignal);
  for (int i = 0; i < g_saved_count; ++i) {
    if (g_saved[i].signal == sig) sigaction(sig, &g_saved[i].action, nullptr);
  }
  // A fault raised by the processor happens again when the handler returns,
  // now with the earlier action; anything sent is sent again.
  const bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE;
  if (fault && info != nullptr && info->si_code > 0) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void Install(int sig) {
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) != 0) return;
  if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  g_saved[g_saved_count++] = {sig, old, true};
  sigaction(sig, &action, nullptr);
}

void RunAtExit() { RunCleanups(kAtExit); }

void InstallOnce() {
  if (g_installed) return;
  g_installed = true;
  for (int sig : kEndingSignals) Install(sig);
  for (int sig : kCrashSignals) Install(sig);
  std::atexit(RunAtExit);
}

}  // namespace

int RegisterCleanup(CleanupFunction run, void* context, unsigned ways) {
  InstallOnce();
  int top = g_top.load();
  // Handles freed at the top are reused; one freed below a newer clean-up
  // stays a hole, so that the order of the others is kept.
  while (top > 0 && g_slots[top - 1].armed.load() == 0) --top;
  if (top == kMaxCleanups) return -1;
  Slot& slot = g_slots[top];
  slot.run = run;
  slot.context = context;
  slot.ways = ways;
  slot.armed.store(1);
  g_top.store(top + 1);
  return top;
}

void UnregisterCleanup(int handle) {
  if (handle < 0 || handle >= kMaxCleanups) return;
  g_slots[handle].armed.store(0);
  int top = g_top.load();
  while (top > 0 && g_slots[top - 1].armed.load() == 0) --top;
  g_top.store(top);
}

void RunCleanups(ExitWay way) {
  for (int i = g_top.load() - 1; i >= 0; --i) {
    Slot& slot = g_slots[i];
    if (!(slot.ways & way)) continue;
    if (slot.armed.exchange(0) == 1) slot.run(slot.context);
  }
}

}  // namespace host
