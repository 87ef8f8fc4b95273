#include <cstring>

#include "core/alloc.h"
#include "core/util_misc.h"

int getFileExtensionIndex(const char *path)
{
    if (path == nullptr) return 0;
    const int n = static_cast<int>(std::strlen(path));
    for (int i = n; i >= 1; --i) {
        const char ch = path[i];
        if (ch != '.' && ch != '/' && ch != '\\') continue;
        if (ch == '.' && path[i - 1] != '/' && path[i - 1] != '\\') return i;
        return n;
    }
    return n;
}

void addSuffixToFilePath(VR_context *vc, const char *path, const char *suffix, char **out)
{
    vrn_free_char(out);
    if (path == nullptr) path = "";
    if (suffix == nullptr) suffix = "";
    const size_t pathLength = std::strlen(path);
    const size_t suffixLength = std::strlen(suffix);
    const size_t dot = static_cast<size_t>(getFileExtensionIndex(path));
    char *text = nullptr;
    vrn_malloc_char(vc, &text, static_cast<int64_t>(pathLength + suffixLength + 1));
    std::memcpy(text, path, dot);
    std::memcpy(text + dot, suffix, suffixLength);
    std::memcpy(text + dot + suffixLength, path + dot, pathLength - dot);
    text[pathLength + suffixLength] = '\0';
    *out = text;
}
