// One thread a run: the programs that set our solver beside a peer on a
// shared machine give both the same conditions. The thread libraries read
// the settings when they load, so the program starts itself again with them
// set; call first thing in main.
#pragma once

#include <unistd.h>

#include <cstdlib>

namespace bench {

inline void restartOnOneThread(char **argv)
{
    if (std::getenv("OMP_NUM_THREADS") == nullptr) {
        setenv("OMP_NUM_THREADS", "1", 1);
        setenv("OPENBLAS_NUM_THREADS", "1", 1);
        execv("/proc/self/exe", argv);
    }
}

}  // namespace bench
