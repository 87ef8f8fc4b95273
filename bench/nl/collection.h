// What the benchmarks on collections of .nl files share: the command line
// (the same flags for every collection), the table of known optima, the
// list of problems and the option settings of our runs.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "reader.h"
#include "vorano.h"

namespace nlbench {

struct RunSettings {
    std::string dir;
    std::string optima;
    std::string csv;  // default: a file beside the program
    double timeLimit = 2.0;
    int jobs = 4;
    std::vector<std::string> only;
    std::vector<std::pair<std::string, std::string>> ours;  // --set name=value
    std::string optionFile;
    bool runOurs = true, runPeer = true;
    bool verbose = false;  // the runs keep their output and ours prints its log
};

inline std::vector<std::string> splitList(const std::string &s)
{
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

// dirFlag names the collection's folder on the command line, dirVariable in
// the environment; csvName is the per-run table's file beside the program.
// Unknown arguments are skipped: ./build.sh bench hands the same ones to
// every benchmark program.
inline RunSettings parseRunSettings(int argc, char **argv, const std::string &dirFlag, const char *dirVariable,
                                    const std::string &csvName, double timeLimit)
{
    RunSettings s;
    s.timeLimit = timeLimit;
    if (const char *d = std::getenv(dirVariable)) s.dir = d;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        const bool more = a + 1 < argc;
        if (arg == dirFlag && more)
            s.dir = argv[++a];
        else if (arg == "--optima" && more)
            s.optima = argv[++a];
        else if (arg == "--csv" && more)
            s.csv = argv[++a];
        else if (arg == "--time-limit" && more)
            s.timeLimit = std::atof(argv[++a]);
        else if (arg == "--jobs" && more)
            s.jobs = std::max(1, std::atoi(argv[++a]));
        else if (arg == "--only" && more)
            s.only = splitList(argv[++a]);
        else if (arg == "--verbose")
            s.verbose = true;
        else if (arg == "--option-file" && more)
            s.optionFile = argv[++a];
        else if (arg == "--solver" && more) {
            const std::string w = argv[++a];
            s.runOurs = w != "peer";
            s.runPeer = w != "ours";
        } else if (arg == "--set" && more) {
            const std::string kv = argv[++a];
            const size_t eq = kv.find('=');
            if (eq != std::string::npos) s.ours.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        }
    }
    if (s.optima.empty() && !s.dir.empty()) s.optima = s.dir + "/optima.csv";
    if (s.csv.empty()) {
        char exe[4096] = {0};
        const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string folder = len > 0 ? std::string(exe, static_cast<size_t>(len)) : std::string("./x");
        folder.resize(folder.find_last_of('/') + 1);
        s.csv = folder + csvName;
    }
    return s;
}

// A CSV table with a header line, by its first field: every field of the
// row, the name first.
inline std::map<std::string, std::vector<std::string>> readTable(const std::string &path)
{
    std::map<std::string, std::vector<std::string>> out;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> f = splitList(line);
        if (!f.empty()) out[f[0]] = std::move(f);
    }
    return out;
}

// The .nl files of the folder by name, sorted, cut to --only.
inline std::vector<std::string> listProblems(const RunSettings &s)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(s.dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string f = e->d_name;
            if (f.size() > 3 && f.compare(f.size() - 3, 3, ".nl") == 0) names.push_back(f.substr(0, f.size() - 3));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    if (!s.only.empty())
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [&](const std::string &n) {
                                       return std::find(s.only.begin(), s.only.end(), n) == s.only.end();
                                   }),
                    names.end());
    return names;
}

// The problems to run: none, after a line that says why, when the reader
// is not installed, no folder is given (dirFlag, dirVariable) or it holds
// no .nl file.
inline std::vector<std::string> problemsToRun(const RunSettings &s, const char *dirFlag, const char *dirVariable)
{
#if !VORANO_PEER_AMPL
    std::printf("the AMPL solver library is not installed: nothing to read\n");
    return {};
#endif
    if (s.dir.empty()) {
        std::printf("no collection given (%s DIR or %s): skipped\n", dirFlag, dirVariable);
        return {};
    }
    const std::vector<std::string> names = listProblems(s);
    if (names.empty()) std::printf("no .nl files in %s\n", s.dir.c_str());
    return names;
}

// One run a problem and solver: ours, then the peer's where it is installed.
template <class Run>
std::vector<Run> runsOf(const std::vector<std::string> &names, const RunSettings &s, bool peerInstalled)
{
    std::vector<Run> runs;
    for (const std::string &n : names) {
        Run r;
        r.problem = n;
        if (s.runOurs) runs.push_back(r);
        r.peer = true;
        if (peerInstalled && s.runPeer) runs.push_back(r);
    }
    return runs;
}

// In the child of one run: its output silenced unless verbose, the file
// read; the child ends (exit code 3) when it cannot be read.
inline std::unique_ptr<NlModel> readInChild(const RunSettings &s, const std::string &name)
{
    const int devnull = s.verbose ? -1 : open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
    }
    std::string error;
    std::unique_ptr<NlModel> model = readNl(s.dir + "/" + name + ".nl", error);
    if (!model) _exit(3);
    return model;
}

// The option file, then every --set (a number where the value reads as
// one, else the value's name).
inline void applyOurSettings(VR_context *vc, const RunSettings &s)
{
    if (!s.optionFile.empty()) VR_load_param_file(vc, s.optionFile.c_str());
    for (const auto &[name, value] : s.ours) {
        char *end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        if (end != value.c_str() && *end == '\0')
            VR_set_param_by_name(vc, name.c_str(), v);
        else
            VR_set_char_param_by_name(vc, name.c_str(), value.c_str());
    }
}

}  // namespace nlbench
