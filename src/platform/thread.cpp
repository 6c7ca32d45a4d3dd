#include "platform/thread.h"

#include <pthread.h>

#include <csignal>
#include <thread>

namespace vantrel {

bool startDetachedThread(std::function<void()> work) {
    // A thread inherits its creator's mask, so blocking here leaves no moment in which it could take a signal.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    bool started = true;
    try {
        std::thread([work = std::move(work)] {
            try {
                work();
            } catch (const std::exception&) {
                // Nobody is left to tell, and letting it out would end the process.
            }
        }).detach();
    } catch (const std::exception&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

void runInForkedChild(void (*handler)()) {
    pthread_atfork(nullptr, nullptr, handler);
}

}  // namespace vantrel
