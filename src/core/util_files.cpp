/*
 * Finds where a file extension starts, builds suffixed names and opens regular files for reading.
 * addSuffixToFilePath splits at the index from getFileExtensionIndex, which is the full length
 * without an extension, so inserting and appending share one path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/alloc.h"
#include "core/util_misc.h"

int getFileExtensionIndex(const char *path)
{
    if (path == nullptr) return 0;
    const int n = static_cast<int>(std::strlen(path));
    // Index 0 is not examined, so .rc, like dir/.rc, yields its full length, while a/b.lp yields
    // 3.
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
    // For run.log and _1, dot is 3 and the pieces are run, _1 and .log.
    std::memcpy(text, path, dot);
    std::memcpy(text + dot, suffix, suffixLength);
    std::memcpy(text + dot + suffixLength, path + dot, pathLength - dot);
    text[pathLength + suffixLength] = '\0';
    *out = text;
}

FILE *vrnOpenRegularFile(const char *path)
{
    if (path == nullptr) return nullptr;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Testing the open descriptor, not the path, ties the answer to the file that will be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *f = fdopen(fd, "r");
    if (f == nullptr) close(fd);
    return f;
}
