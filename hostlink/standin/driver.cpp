// The stand-in host's driver: loads the plug-in, builds a model object
// from a JSON model file, sets the job's options, calls the plug-in's six
// exports in the host's order and prints what the model object holds
// afterwards (statuses, head-and-tail entries, levels and marginals).
//
//   vorano_standin_driver [--plugin <file>] [--preload <file>] <model.json>
//                         [<Name>=<value> ...]
//
// Name=value pairs are options of the job's environment (ResLim, IterLim,
// OptCA, OptCR, NodeLim, Threads, ThreadsRaw, NameSysDir, TerminateAfter,
// ...); an option that holds a number refuses any other text (exit code
// 2). --preload loads a library into the global scope before the
// plug-in, so that its symbols come first (tests put doubles of solver
// entries there).
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>

#include "standin/host.h"

#ifndef STANDIN_PLUGIN
#define STANDIN_PLUGIN "libvrlcclib64.so"
#endif
#ifndef STANDIN_SYSDIR
#define STANDIN_SYSDIR ""
#endif

namespace {

struct Exports {
    void (*initialize)();
    int (*create)(void **, char *);
    int (*ready)(void *, void *);
    int (*solve)(void *);
    void (*release)(void **);
    void (*finalize)();
};

template <class F>
bool bind(void *lib, const char *name, F &slot)
{
    slot = reinterpret_cast<F>(dlsym(lib, name));
    if (!slot) std::fprintf(stderr, "the plug-in has no export %s\n", name);
    return slot != nullptr;
}

}  // namespace

int main(int argc, char **argv)
{
    const char *plugin = STANDIN_PLUGIN;
    const char *preload = nullptr;
    int arg = 1;
    for (; arg + 1 < argc; arg += 2) {
        if (!std::strcmp(argv[arg], "--plugin"))
            plugin = argv[arg + 1];
        else if (!std::strcmp(argv[arg], "--preload"))
            preload = argv[arg + 1];
        else
            break;
    }
    if (arg >= argc) {
        std::fprintf(stderr, "usage: %s [--plugin <file>] [--preload <file>] <model.json> [<Name>=<value> ...]\n",
                     argv[0]);
        return 2;
    }
    void *preloaded = nullptr;
    if (preload && !(preloaded = dlopen(preload, RTLD_NOW | RTLD_GLOBAL))) {
        std::fprintf(stderr, "cannot load %s: %s\n", preload, dlerror());
        return 1;
    }
    const char *modelFile = argv[arg++];

    void *env = standinEnvCreate();
    standinEnvEcho(env, 1);
    standinEnvSetOption(env, "NameSysDir", STANDIN_SYSDIR);
    for (; arg < argc; ++arg) {
        const char *eq = std::strchr(argv[arg], '=');
        if (!eq) {
            std::fprintf(stderr, "option '%s' is not <Name>=<value>\n", argv[arg]);
            standinEnvFree(&env);
            return 2;
        }
        const std::string name(argv[arg], static_cast<std::size_t>(eq - argv[arg]));
        if (!standinEnvOptionValid(name.c_str(), eq + 1)) {
            std::fprintf(stderr, "option '%s': '%s' is not a number\n", name.c_str(), eq + 1);
            standinEnvFree(&env);
            return 2;
        }
        standinEnvSetOption(env, name.c_str(), eq + 1);
    }

    char msg[256] = "";
    void *model = standinModelLoad(modelFile, env, msg);
    if (!model) {
        std::fprintf(stderr, "%s: %s\n", modelFile, msg);
        standinEnvFree(&env);
        return 1;
    }
    void *lib = dlopen(plugin, RTLD_NOW | RTLD_LOCAL);
    Exports x{};
    if (!lib || !bind(lib, "vrlInitialize", x.initialize) || !bind(lib, "vrlCreate", x.create) ||
        !bind(lib, "vrlReadyAPI", x.ready) || !bind(lib, "vrlCallSolver", x.solve) ||
        !bind(lib, "vrlFree", x.release) || !bind(lib, "vrlFinalize", x.finalize)) {
        if (!lib) std::fprintf(stderr, "cannot load the plug-in: %s\n", dlerror());
        if (lib) dlclose(lib);
        standinModelFree(&model);
        standinEnvFree(&env);
        return 1;
    }

    x.initialize();
    void *handle = nullptr;
    x.create(&handle, msg);
    int readyRc = -1, solveRc = -1;
    if (handle) {
        readyRc = x.ready(handle, model);
        if (readyRc == 0) solveRc = x.solve(handle);
        x.release(&handle);
    }
    x.finalize();
    std::printf("vrlReadyAPI %d\nvrlCallSolver %d\n", readyRc, solveRc);
    standinModelReport(model);

    standinModelFree(&model);
    standinEnvFree(&env);
    dlclose(lib);
    if (preloaded) dlclose(preloaded);
    return 0;
}
