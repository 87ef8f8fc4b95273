// Version and signature checks of the stand-in interface libraries.
#include "standin/protocol.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace standin {

// Answers whether an entry is served with exactly the codes asked and whether the interface
// versions match, returning 1 or 0 and cutting diagnostics to kDiagnosticLen; checkEntry leaves
// msg untouched on a match, while checkVersion writes it either way.
int checkEntry(const EntrySig *table, int count, const char *name, int argc, const int *codes, char *msg)
{
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(table[i].name, name) != 0) continue;
        const std::vector<int> &own = table[i].codes;
        // Comparing the count first keeps the loop inside own: for codes {0, 11, 3}, argc must be
        // 2.
        bool same = static_cast<int>(own.size()) == argc + 1;
        for (int k = 0; same && k <= argc; ++k) same = own[k] == codes[k];
        if (same) return 1;
        std::string text = "signature differs; served as";
        for (int c : own) text += " " + std::to_string(c);
        std::snprintf(msg, kDiagnosticLen, "%s", text.c_str());
        return 0;
    }
    std::snprintf(msg, kDiagnosticLen, "not served by the stand-in host");
    return 0;
}

int checkVersion(const char *what, int served, int asked, char *msg, int *ok)
{
    if (asked != served) {
        std::snprintf(msg, kDiagnosticLen, "%s interface version %d asked, %d served", what, asked, served);
        *ok = 0;
        return 0;
    }
    std::snprintf(msg, kDiagnosticLen, "%s interface version %d", what, served);
    *ok = 1;
    return 1;
}

}  // namespace standin
