// The stand-in environment: job options by name, log and status lines,
// the job clock and the stop request.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace standin {

struct Environment {
    Environment();

    std::map<std::string, std::string> options;  // by name, as text
    std::vector<std::string> log;
    std::vector<std::string> status;
    bool statusCopy = false;  // lines also go to the status output
    bool echo = false;        // lines also go to the standard output
    std::chrono::steady_clock::time_point start;
    double lastDiff = 0.0;
    bool manualClock = false;
    double manualSeconds = 0.0;
    bool terminate = false;
    long terminateQueries = 0;       // looks at the stop request so far
    void *options_object = nullptr;  // handed over by tnvSynchronizeOpt

    void writeLine(const std::string &line);
    double secondsSinceStart() const;
    const std::string *option(const std::string &name) const;
    // Whether the job option `name` holds a number.
    static bool numeric(const std::string &name);
};

}  // namespace standin
