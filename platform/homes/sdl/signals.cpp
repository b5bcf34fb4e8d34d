#include "platform/homes/sdl/signals.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t signalled = 0;

extern "C" void noteQuitSignal(int)
{
    signalled = 1;
}

} // namespace

void installQuitSignals()
{
    struct sigaction action = {};
    action.sa_handler = noteQuitSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in progress is cut short, so the flag is seen at once.
    action.sa_flags = 0;
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
}

bool quitSignalled()
{
    return signalled != 0;
}
