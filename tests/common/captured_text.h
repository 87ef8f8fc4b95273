// Collects every message an instance sends to its output routine.
#pragma once

#include <string>

namespace vrtest {

struct Captured {
    std::string text;
    static int puts(const char *s, void *user)
    {
        static_cast<Captured *>(user)->text += s;
        return 0;
    }
};

}  // namespace vrtest
