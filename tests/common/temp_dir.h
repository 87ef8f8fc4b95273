// A fresh directory under /tmp for the files one test writes, removed with
// everything in it when the test ends.
#pragma once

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

}  // namespace vrtest
