// A host for the plug-in's tests: the stand-in environment and model
// object, with the plug-in's exports called directly from the objects the
// test links, and the host's log read back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "link/link.h"
#include "loaders/tmd.h"
#include "loaders/tnv.h"
#include "standin/host.h"

namespace standin_test {

inline std::string sysdir() { return STANDIN_SYSDIR; }

// Binds the model-object and environment entries, as the ready step does,
// for tests that call them or the plug-in's printers directly.
inline void bindCoreLibrary()
{
    char msg[256];
    ASSERT_EQ(tmdGetReady(msg, 256), 1) << msg;
    ASSERT_EQ(tnvGetReady(msg, 256), 1) << msg;
}

// A scratch directory of the test's own, emptied at the start.
inline std::string scratchDir(const std::string &name)
{
    // One fresh folder per test process (removed when it ends), so that two
    // runs of the suite on one machine never share files.
    static const vrtest::TempDir root;
    const std::string dir = root.file("vrl_" + name) + "/";
    std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return dir;
}

inline std::string writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
    return path;
}

// A small linear model of the given type; extra JSON members are spliced in.
inline std::string linearModel(int type, const std::string &extra = "")
{
    return "{\"type\": " + std::to_string(type) + (extra.empty() ? "" : ", " + extra) +
           ", \"objective\": {\"linear\": [[\"x\", 1], [\"y\", 2]]},"
           " \"variables\": [{\"name\": \"x\", \"lower\": 0}, {\"name\": \"y\", \"lower\": 0, \"upper\": 3}],"
           " \"equations\": [{\"name\": \"c\", \"type\": \"=G=\", \"rhs\": 1, \"linear\": [[\"x\", 1], [\"y\", 1]]}]}";
}

class Host {
public:
    explicit Host(const std::string &modelJson = linearModel(1))
    {
        env = standinEnvCreate();
        standinEnvSetOption(env, "NameSysDir", sysdir().c_str());
        setModel(modelJson);
    }
    ~Host()
    {
        if (handle) vrlFree(&handle);
        standinModelFree(&model);
        standinEnvFree(&env);
    }
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    void setModel(const std::string &json)
    {
        if (model) standinModelFree(&model);
        char msg[256] = "";
        model = standinModelParse(json.c_str(), env, msg);
        ASSERT_NE(model, nullptr) << msg;
    }
    void option(const char *name, const std::string &value) { standinEnvSetOption(env, name, value.c_str()); }

    void create()
    {
        char msg[256] = "x";
        EXPECT_EQ(vrlCreate(&handle, msg), 0);
        EXPECT_STREQ(msg, "");
        ASSERT_NE(handle, nullptr);
    }
    int ready()
    {
        if (!handle) create();
        return vrlReadyAPI(handle, model);
    }
    int solve() { return vrlCallSolver(handle); }
    vrlLink *link() const { return static_cast<vrlLink *>(handle); }

    std::vector<std::string> log() const
    {
        std::vector<std::string> lines;
        for (int i = 0; i < standinEnvLogCount(env); ++i) lines.push_back(standinEnvLogLine(env, i));
        return lines;
    }
    std::vector<std::string> status() const
    {
        std::vector<std::string> lines;
        for (int i = 0; i < standinEnvStatusCount(env); ++i) lines.push_back(standinEnvStatusLine(env, i));
        return lines;
    }
    int countLines(const std::string &line) const
    {
        int k = 0;
        for (const std::string &l : log()) k += l == line;
        return k;
    }
    bool logHas(const std::string &line) const { return countLines(line) > 0; }
    std::string dump() const
    {
        std::string all;
        for (const std::string &l : log()) all += l + "\n";
        return all;
    }

    void *env = nullptr;
    void *model = nullptr;
    void *handle = nullptr;
};

}  // namespace standin_test
