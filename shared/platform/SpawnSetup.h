#pragma once
// posix_spawn's file actions and attributes, initialised together and released with the object.
#include <signal.h>
#include <spawn.h>

namespace runyard::platform {

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The child leads a new session (so it starts without a controlling terminal) with every signal at
    // its default disposition and none blocked: it keeps none of the parent's handlers, ignored signals
    // or mask.
    void startNewSession() {
        sigset_t defaults;
        sigfillset(&defaults);
        sigdelset(&defaults, SIGKILL);
        sigdelset(&defaults, SIGSTOP);
        includeReservedSignals(defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }

  private:
    // glibc keeps the real-time signals 32 and 33 for itself: sigfillset() leaves them out and
    // sigaddset() refuses them, and posix_spawn() ignores every signal of the child that is not in its
    // set of defaults, so the program would start with both ignored (and hand that on to everything it
    // starts). They are set in the mask word directly (bit n - 1 stands for signal n).
    static void includeReservedSignals(sigset_t& set) {
        static_assert(sizeof(set.__val[0]) * 8 >= 33, "signals 32 and 33 share the first word");
        for (int signal = 32; signal <= 33 && signal < SIGRTMIN; ++signal)
            set.__val[0] |= 1UL << (signal - 1);
    }
};

} // namespace runyard::platform
