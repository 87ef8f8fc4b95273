// The stand-in environment and its interface entries (core library,
// environment interface version 8).
#include "standin/environment.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "standin/host.h"
#include "standin/protocol.h"

namespace standin {

// Keeps a job's options as text, its log and status lines, its clock and its stop request in one
// object that plug-in entries and host calls both reach through an opaque handle. Setters
// overwrite the text and getters parse it on each read, so a change is seen at the next query. The
// log entries all end in writeLine, and the time entries all read secondsSinceStart, which lets
// the host replace the clock. The constructor starts the real clock and fills in defaults that
// later settings replace.
Environment::Environment() : start(std::chrono::steady_clock::now())
{
    // Limits of a job that sets none.
    options["ResLim"] = "1e10";
    options["IterLim"] = "2147483647";
    options["NodeLim"] = "0";
    options["OptCA"] = "0";
    options["OptCR"] = "0.0001";
    options["Threads"] = "1";
    options["ThreadsRaw"] = "0";
    options["Integer1"] = "0";
    options["NameSysDir"] = "";
}

// The log receives every line, while the status list gets only those written between tnvStatCon
// and tnvStatCoff.
void Environment::writeLine(const std::string &line)
{
    log.push_back(line);
    if (statusCopy) status.push_back(line);
    if (echo) {
        std::printf("%s\n", line.c_str());
        // Flushing per line keeps echoed text visible even if the process dies during a solve.
        std::fflush(stdout);
    }
}

double Environment::secondsSinceStart() const
{
    // Once the host has set a clock, time stands still until it sets another value.
    if (manualClock) return manualSeconds;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Environment::numeric(const std::string &name)
{
    // Every option of the job but the system directory holds a number.
    static const char *const kNumeric[] = {"ResLim",  "IterLim",    "NodeLim",  "OptCA",         "OptCR",
                                           "Threads", "ThreadsRaw", "Integer1", "TerminateAfter"};
    // The match is exact and case-sensitive; a name not in the list counts as text and is accepted
    // with any value.
    for (const char *k : kNumeric)
        if (name == k) return true;
    return false;
}

// Null means the option is not set, which differs from one set to empty text. The pointer refers
// to the stored value, not to a copy.
const std::string *Environment::option(const std::string &name) const
{
    auto it = options.find(name);
    return it == options.end() ? nullptr : &it->second;
}

}  // namespace standin

using standin::Environment;

namespace {

constexpr int kVersion = 8;
constexpr int kTextLen = 256;

// Names here have no leading C even where the exported function has one, as with tnvGetIntOpt and
// CtnvGetIntOpt.
const standin::EntrySig kEntries[] = {
    {"tnvGetIntOpt", {3, 11}},      {"tnvGetDblOpt", {13, 11}},   {"tnvGetStrOpt", {12, 11}},
    {"tnvSetIntOpt", {0, 11, 3}},   {"tnvSetDblOpt", {0, 11, 13}}, {"tnvSetStrOpt", {0, 11, 11}},
    {"tnvThreads", {3}},            {"tnvSynchronizeOpt", {0, 1}}, {"tnvLogStat", {0, 11}},
    {"tnvLogStatNoC", {0, 11}},     {"tnvLogStatPChar", {0, 9}},   {"tnvStatCon", {0}},
    {"tnvStatCoff", {0}},           {"tnvTimeDiffStart", {13}},    {"tnvTimeDiff", {13}},
    {"tnvTerminateGet", {15}},      {"tnvLog", {0, 11}},
};

// The handle must be a live Environment; the cast checks neither type nor null.
Environment &env(void *h) { return *static_cast<Environment *>(h); }

}  // namespace

STANDIN_BOOT(Environment, tnvXCreate, tnvXFree, CtnvXCheck, CtnvXAPIVersion, kEntries, "environment", kVersion)
STANDIN_CREATE_D(Environment, CtnvXCreateD)

// Integer options out of the int range are clamped; a missing or
// unreadable option reads 0.
STANDIN_EXPORT int CtnvGetIntOpt(void *h, const char *name)
{
    const std::string *v = env(h).option(name);
    if (!v) return 0;
    // Parsing as a double lets forms such as "1e10" through, which then clamps to 2147483647;
    // "3.9" is cut to 3.
    const double x = std::strtod(v->c_str(), nullptr);
    // NaN fails both range comparisons below and would reach the cast, whose result would be
    // undefined.
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int literal.
    if (x <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(x);
}
STANDIN_EXPORT double CtnvGetDblOpt(void *h, const char *name)
{
    const std::string *v = env(h).option(name);
    return v ? std::strtod(v->c_str(), nullptr) : 0.0;
}
STANDIN_EXPORT char *CtnvGetStrOpt(void *h, const char *name, char *buf)
{
    const std::string *v = env(h).option(name);
    // Writes at most 256 bytes with the terminator, so the caller's buffer must hold that many;
    // longer values are cut.
    std::snprintf(buf, kTextLen, "%s", v ? v->c_str() : "");
    return buf;
}
STANDIN_EXPORT void CtnvSetIntOpt(void *h, const char *name, int v) { env(h).options[name] = std::to_string(v); }
STANDIN_EXPORT void CtnvSetDblOpt(void *h, const char *name, double v)
{
    char text[64];
    // Seventeen significant digits let strtod recover the same double; 0.1 is stored as
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", v);
    env(h).options[name] = text;
}
STANDIN_EXPORT void CtnvSetStrOpt(void *h, const char *name, const char *v) { env(h).options[name] = v; }
STANDIN_EXPORT int tnvThreads(void *h) { return CtnvGetIntOpt(h, "Threads"); }
// Keeps only the pointer, which standinEnvOptions hands back to the host.
STANDIN_EXPORT void tnvSynchronizeOpt(void *h, void *options) { env(h).options_object = options; }
STANDIN_EXPORT void CtnvLog(void *h, const char *text) { env(h).writeLine(text); }
STANDIN_EXPORT void CtnvLogStat(void *h, const char *text) { env(h).writeLine(text); }
STANDIN_EXPORT void CtnvLogStatNoC(void *h, const char *text) { env(h).writeLine(text); }
STANDIN_EXPORT void tnvLogStatPChar(void *h, const char *text) { env(h).writeLine(text); }
STANDIN_EXPORT void tnvStatCon(void *h) { env(h).statusCopy = true; }
STANDIN_EXPORT void tnvStatCoff(void *h) { env(h).statusCopy = false; }
STANDIN_EXPORT double tnvTimeDiffStart(void *h) { return env(h).secondsSinceStart(); }
STANDIN_EXPORT double tnvTimeDiff(void *h)
{
    Environment &e = env(h);
    const double now = e.secondsSinceStart();
    // Measures from the previous call and moves the mark: calls at 2.0 and then 5.5 seconds make
    // the second return 3.5.
    const double d = now - e.lastDiff;
    e.lastDiff = now;
    return d;
}
// The option TerminateAfter (the stand-in's own) plays a user who asks the
// job to stop during a solve: the request rises once the flag has been
// looked at that many times.
STANDIN_EXPORT int tnvTerminateGet(void *h)
{
    Environment &e = env(h);
    // With TerminateAfter at 2 and a count of zero, the first two queries give 0 and the third
    // gives 1, since 3 > 2. Once raised, the request stays up and queries are no longer counted.
    if (!e.terminate)
        if (const std::string *after = e.option("TerminateAfter"))
            e.terminate = ++e.terminateQueries > std::strtol(after->c_str(), nullptr, 10);
    return e.terminate ? 1 : 0;
}

// Host calls.
void *standinEnvCreate(void) { return new Environment(); }
void standinEnvFree(void **h)
{
    // Takes the handle's address and nulls it afterwards, so a repeated call deletes null, which
    // does nothing.
    delete static_cast<Environment *>(*h);
    *h = nullptr;
}
// Stores the value unchecked; callers wanting a number guaranteed must ask standinEnvOptionValid
// first, as the driver does.
void standinEnvSetOption(void *h, const char *name, const char *value) { env(h).options[name] = value; }
int standinEnvOptionValid(const char *name, const char *value)
{
    if (!Environment::numeric(name)) return 1;
    // The whole text must be the number: "abc" or "10s" read by strtod
    // alone would pass as 0 or 10 without a word.
    char *end = nullptr;
    std::strtod(value, &end);
    // An unmoved end pointer means no number was found, which also refuses empty text.
    if (end == value) return 0;
    while (*end == ' ' || *end == '\t') ++end;
    // Trailing blanks and tabs are allowed, so "10 " passes, while "10s" stops at the s and is
    // refused.
    return *end == '\0' ? 1 : 0;
}
void standinEnvEcho(void *h, int on) { env(h).echo = on != 0; }
int standinEnvLogCount(void *h) { return static_cast<int>(env(h).log.size()); }
// An index outside the log throws from at(). Use the returned text before the log is next written
// or cleared.
const char *standinEnvLogLine(void *h, int i) { return env(h).log.at(static_cast<std::size_t>(i)).c_str(); }
int standinEnvStatusCount(void *h) { return static_cast<int>(env(h).status.size()); }
const char *standinEnvStatusLine(void *h, int i) { return env(h).status.at(static_cast<std::size_t>(i)).c_str(); }
void standinEnvClearLog(void *h)
{
    // Drops the lines only; options, the status switch, the clock and the stop request keep their
    // values.
    env(h).log.clear();
    env(h).status.clear();
}
void standinEnvSetClock(void *h, double seconds)
{
    // The value is the absolute time since the start, not a step to add.
    env(h).manualClock = true;
    env(h).manualSeconds = seconds;
}
// Passing 0 lowers the request but keeps the query count, so if TerminateAfter has already been
// exceeded the next query raises it again.
void standinEnvSetTerminate(void *h, int on) { env(h).terminate = on != 0; }
void *standinEnvOptions(void *h) { return env(h).options_object; }
