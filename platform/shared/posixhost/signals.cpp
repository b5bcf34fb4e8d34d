#include "platform/shared/posixhost/signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t signalled = 0;
int wakeUp[2] = {-1, -1};

extern "C" void noteQuitSignal(int)
{
    const int saved = errno;
    signalled = 1;
    if (wakeUp[1] >= 0) {
        const char byte = 0;
        static_cast<void>(::write(wakeUp[1], &byte, 1));
    }
    errno = saved;
}

} // namespace

void installQuitSignals()
{
    if (::pipe2(wakeUp, O_NONBLOCK | O_CLOEXEC) != 0)
        wakeUp[0] = wakeUp[1] = -1; // the wait is then cut short by EINTR alone
    struct sigaction action = {};
    action.sa_handler = noteQuitSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in progress is cut short, so the flag is seen at once.
    action.sa_flags = 0;
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
    // A write to a broken connection to the display server is an error to handle, not
    // a reason to die unannounced.
    std::signal(SIGPIPE, SIG_IGN);
}

bool quitSignalled()
{
    return signalled != 0;
}

int quitSignalDescriptor()
{
    return wakeUp[0];
}
