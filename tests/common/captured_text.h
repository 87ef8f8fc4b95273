// Collects every message an instance sends to its output routine.
#pragma once

#include <string>
#include <vector>

namespace vrtest {

// All text in one string, and each message as it was sent.
struct Captured {
    std::string text;
    std::vector<std::string> messages;
    static int puts(const char *s, void *user)
    {
        auto *c = static_cast<Captured *>(user);
        c->text += s;
        c->messages.emplace_back(s);
        return 0;
    }
};

}  // namespace vrtest
