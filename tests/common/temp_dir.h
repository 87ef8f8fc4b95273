// A fresh directory under /tmp for the files one test writes, removed with
// everything in it when the test ends.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vrtest {

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/vorano_test_XXXXXX";
        const char *made = mkdtemp(tmpl);
        path_ = made ? made : "";
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A directory inside `parent` where no file can be created. The superuser
// writes anywhere but in a pseudo file system, so then it is /proc. Empty
// when the directory cannot be made.
inline std::string unwritableDirectory(const std::string &parent)
{
    const std::string locked = parent + "/locked";
    if (mkdir(locked.c_str(), 0500) != 0) return "";
    const std::string probe = locked + "/probe";
    if (std::FILE *f = std::fopen(probe.c_str(), "w")) {
        std::fclose(f);
        std::remove(probe.c_str());
        return "/proc";
    }
    return locked;
}

}  // namespace vrtest
