// Options of the plug-in.
#include "link/options.h"

#include <cstdio>

#include "link/errors.h"
#include "loaders/tcf.h"
#include "loaders/tmd.h"
#include "loaders/tnv.h"

namespace {

// Message types of the option object that the echo of a user file shows.
bool shownInEcho(int type) { return type <= 7 || type == 9; }

// The caller clears the list afterwards, because this loop only reads it: messages left in place
// would come out again with the next call. With echoFilter false each message is printed whatever
// its type.
void writeMessages(void *environment, void *options, bool echoFilter)
{
    // The status output is opened before the loop and closed after it, so an early return added
    // between the two would have to close it as well.
    tnvStatCon(environment);
    const int count = tcfMessageCount(options);
    // Message numbers start at 1 and run up to and including count; a count of 0 prints nothing.
    for (int i = 1; i <= count; ++i) {
        char text[kVrlTextLen] = "";
        int type = 0;
        tcfGetMessage(options, i, text, &type);
        if (!echoFilter || shownInEcho(type)) tnvLogStat(environment, text);
    }
    tnvStatCoff(environment);
}

// A limit of 1e10 becomes 1e8, while 3600 passes unchanged.
double cappedTime(double limit) { return limit < kVrlTimeCap ? limit : kVrlTimeCap; }

bool isMixedInteger(int modelType) { return modelType == 2 || modelType == 11 || modelType == 13; }

}  // namespace

// Reads the definitions, prints whatever messages that left, and only then tests the result, so
// the details of a failed read appear ahead of the error line. On failure the option object stays
// with the caller, who frees it.
int optionInit(void *environment, void *options, const char *file)
{
    char dir[kVrlTextLen] = "";
    tnvGetStrOpt(environment, "NameSysDir", dir);
    // The directory is expected to end in a separator; a path that does
    // not fit is refused like an unreadable file rather than cut.
    char path[kVrlTextLen];
    const int need = std::snprintf(path, sizeof path, "%s%s", dir, file);
    // snprintf answers the full length without the closing null, so a need equal to the buffer
    // size is already too long. The 13 characters of "tcfvorano.def" fit behind a directory of 242
    // characters (255 in all) but not behind one of 243.
    if (need < 0 || need >= static_cast<int>(sizeof path)) {
        printError(environment, kVrlErrTcf, "Can't read '%s'", file);
        return kVrlErrTcf;
    }
    const int r = tcfReadDefinition(options, path);
    writeMessages(environment, options, false);
    tcfClearMessages(options);
    if (r != 0) {
        printError(environment, kVrlErrTcf, "Can't read '%s'", file);
        return kVrlErrTcf;
    }
    tcfEOLOnlySet(options, 1);
    tnvSynchronizeOpt(environment, options);
    // Messages from the two calls above are dropped unprinted, so the first echo of a user file
    // does not show them.
    tcfClearMessages(options);
    return 0;
}

namespace {

// Settings read with the echo on, between two empty lines; the messages of
// type 7 and below, and 9, are shown.
template <class Read>
int echoedRead(void *environment, void *options, Read read)
{
    // The order matters: the echo is on before read() runs, the messages are written before they
    // are cleared, and the echo is off again on return so that later settings made by the plug-in
    // are not echoed. The result is 0 whatever read() met.
    tnvLogStat(environment, "");
    tcfResetAllRecent(options);
    tcfEchoSet(options, 1);
    read();
    writeMessages(environment, options, true);
    tcfClearMessages(options);
    tcfEchoSet(options, 0);
    tnvLogStat(environment, "");
    return 0;
}

}  // namespace

int optionRead(void *environment, void *options, const char *file)
{
    // Without a file name nothing is printed either, not even the two empty lines.
    if (!file || file[0] == '\0') return 0;
    // Problems in the file show only in the echoed messages.
    return echoedRead(environment, options, [&] { tcfReadParameterFile(options, file); });
}

int optionReadStr(void *environment, void *options, const char *text)
{
    return echoedRead(environment, options, [&] { tcfReadFromStr(options, text); });
}

// On false both outputs keep the values they had, so a caller must test the result before using
// them.
bool vrlHessianFlags(int hessopt, bool *useHessVecProducts, bool *useFullHessian)
{
    switch (hessopt) {
    case 0:
    case 7:
        *useHessVecProducts = true;
        *useFullHessian = true;
        return true;
    case 1:
        *useHessVecProducts = false;
        *useFullHessian = true;
        return true;
    case 5:
        *useHessVecProducts = true;
        *useFullHessian = false;
        return true;
    case 2:
    case 3:
    case 4:
    case 6:
        *useHessVecProducts = false;
        *useFullHessian = false;
        return true;
    default:
        return false;
    }
}

// The job limits go into the option object before the user's option file is read, so the file can
// still replace them. The Hessian choice is taken last for the same reason.
int vrlOptionRead(vrlLink *link)
{
    void *env = link->environment;
    void *opt = link->options;
    // A not-a-number limit fails the comparison and takes the cap.
    tcfSetDblStr(opt, "reslim", cappedTime(tnvGetDblOpt(env, "ResLim")));
    tcfSetIntStr(opt, "iterlim", tnvGetIntOpt(env, "IterLim"));
    // An iteration limit above the cap is stored as 0 rather than cut to the cap: 2147483647
    // becomes 0, 2147483636 stays.
    if (tcfGetIntStr(opt, "iterlim") > kVrlIterCap) tcfSetIntStr(opt, "iterlim", 0);
    // A raw thread setting of 0 leaves "threads" in the option object as it was.
    if (tnvGetIntOpt(env, "ThreadsRaw") != 0) tcfSetIntStr(opt, "threads", tnvThreads(env));
    if (isMixedInteger(tmdModelType(link->model))) {
        tcfSetDblStr(opt, "mip_maxtime_real", cappedTime(tnvGetDblOpt(env, "ResLim")));
        tcfSetDblStr(opt, "optca", tnvGetDblOpt(env, "OptCA"));
        tcfSetDblStr(opt, "optcr", tnvGetDblOpt(env, "OptCR"));
        tcfSetIntStr(opt, "nodlim", tnvGetIntOpt(env, "NodeLim"));
    }
    tcfSetIntStr(opt, "datacheck", 0);
    if (tmdOptFile(link->model) != 0) {
        char file[kVrlTextLen] = "";
        tmdNameOptFile(link->model, file);
        optionRead(env, opt, file);
    }
    // Read after the option file so that a value set there counts. An unsupported value raises the
    // error and leaves the flags in the record unchanged.
    const int hessopt = tcfGetIntStr(opt, "hessopt");
    bool hv = false, full = false;
    if (vrlHessianFlags(hessopt, &hv, &full)) {
        link->useHessVecProducts = hv;
        link->useFullHessian = full;
    } else {
        raiseError(link->errorState, kVrlErrCapability, "Unsupported hessopt value (%d)", hessopt);
    }
    return link->errorState->pendingKind;
}

// Passes options to the solver in three stages: the numbered parameters, then the thread count,
// then the secondary option file. A value the solver refuses costs only a warning and the pass
// goes on; an unknown option type raises an error and ends it.
int vrlOptionApply(vrlLink *link)
{
    void *env = link->environment;
    void *opt = link->options;
    const int count = tcfCount(opt);
    for (int i = 1; i <= count; ++i) {
        int defined = 0, info2 = 0, ref = 0, type = 0, info5 = 0, info6 = 0;
        tcfGetInfoNr(opt, i, &defined, &info2, &ref, &type, &info5, &info6);
        // Three kinds of entry are passed over: type 0, options without a defined value, and the
        // plug-in's own. Reference 1000 still belongs to the plug-in, 1001 goes to the solver.
        if (type == 0 || !defined || ref <= kVrlOwnRefMax) continue;
        char name[kVrlTextLen] = "";
        char text[kVrlTextLen] = "";
        int ival = 0;
        double dval = 0.0;
        tcfGetValuesNr(opt, i, name, &ival, &dval, text);
        int rc = 0;
        switch (type) {
        case 1:
            rc = VR_set_int_param(link->solver, ref, ival);
            break;
        case 2:
            rc = VR_set_double_param(link->solver, ref, dval);
            break;
        case 3:
            rc = VR_set_char_param(link->solver, ref, text);
            break;
        default:
            raiseError(link->errorState, kVrlErrData, "Unknown option type %d of option %s", type, name);
            return link->errorState->pendingKind;
        }
        if (rc != 0) printWarning(env, "Setting option %s failed", name);
    }
    // Set through its fixed parameter number after the loop, and left alone when "threads" has no
    // defined value.
    if (tcfGetDefinedStr(opt, "threads")) {
        if (VR_set_int_param(link->solver, kVrlThreadsParam, tcfGetIntStr(opt, "threads")) != 0)
            printWarning(env, "Setting option par_numthreads failed");
    }
    // Loaded last, after the individual parameters and the thread count have been set.
    if (tcfGetDefinedStr(opt, "option_file")) {
        char file[kVrlTextLen] = "";
        tcfGetStrStr(opt, "option_file", file);
        printInfo(env, "Reading secondary option file '%s'", file);
        if (VR_load_param_file(link->solver, file) != 0) printWarning(env, "Loading option file '%s' failed", file);
    }
    return link->errorState->pendingKind;
}
