/*
 * Delivers messages to a callback, the log file or the screen, and opens the files that output
 * goes to. vrn_printf prefers the callback and otherwise follows outmode and log_file, which
 * openPrintFile and closePrintFile keep up to date. File names are joined to outdir without a
 * separator, so validateOutDir has to run first to add the trailing slash or drop an unusable
 * directory.
 */
#include "core/output.h"

#include <dirent.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/context.h"

namespace {

constexpr int kMaxMessage = 1024;
constexpr const char *kDefaultLogName = "vorano.log";
constexpr const char *kSeparator =
    "\n======================================================================\n";

// Plain concatenation: "out/" and "run.log" give "out/run.log", while "out" would give
// "outrun.log".
std::string outputPath(const VR_context *vc, const char *name)
{
    std::string path;
    if (vc->opt.outdir) path = vc->opt.outdir;
    path += name;
    return path;
}

bool isDebugName(const char *name) { return name && std::strncmp(name, "vdbg_", 5) == 0; }

}  // namespace

int vrn_printf(VR_context *vc, const char *format, ...)
{
    if (vc == nullptr || vc->opt.outlev == VR_OUTLEV_NONE) return 0;
    va_list ap;
    if (vc->puts_callback) {
        // The callback replaces both log and screen, and its result is returned. Text beyond 1024
        // characters is cut off.
        char buf[kMaxMessage + 1];
        va_start(ap, format);
        std::vsnprintf(buf, sizeof buf, format, ap);
        va_end(ap);
        return vc->puts_callback(buf, vc->puts_user_data);
    }
    // Stays at -1 when no log is written, which keeps that case apart from a message of zero
    // characters.
    int file_count = -1;
    const int mode = vc->opt.outmode;
    if (mode != 0 && vc->log_file) {
        va_start(ap, format);
        file_count = std::vfprintf(vc->log_file, format, ap);
        va_end(ap);
    }
    if (mode == 1) {
        if (vc->log_file) std::fflush(vc->log_file);
        return file_count < 0 ? 0 : file_count;
    }
    FILE *screen = vc->screen_file != nullptr ? vc->screen_file : stdout;
    // A va_list is used up by vfprintf, so it is started again for the screen.
    va_start(ap, format);
    int screen_count = std::vfprintf(screen, format, ap);
    va_end(ap);
    if (mode == 2 && vc->log_file) std::fflush(vc->log_file);
    std::fflush(screen);
    // With both targets written, the smaller count is returned: 10 in the log and 12 on the screen
    // give 10.
    if (file_count >= 0 && file_count < screen_count) return file_count;
    return screen_count;
}

void closePrintFile(VR_context *vc)
{
    if (vc->log_file) {
        std::fclose(vc->log_file);
        vc->log_file = nullptr;
    }
}

void openPrintFile(VR_context *vc)
{
    const int mode = vc->opt.outmode;
    if ((mode != 1 && mode != 2) || vc->opt.outlev == VR_OUTLEV_NONE || vc->puts_callback) return;
    // An open log is kept when outname is unset; with a name set, it is closed and opened again
    // under that name.
    if (vc->log_file) {
        if (vc->opt.outname == nullptr) return;
        closePrintFile(vc);
    }
    const char *name = vc->opt.outname ? vc->opt.outname : kDefaultLogName;
    const std::string path = outputPath(vc, name);
    const bool append = vc->opt.outappend == VR_OUTAPPEND_YES;
    FILE *f = std::fopen(path.c_str(), append ? "a" : "w");
    if (f == nullptr) std::fprintf(stderr, "Error opening %s.\n", path.c_str());
    if (f && append && isDebugName(vc->opt.outname)) std::fputs(kSeparator, f);
    vc->log_file = f;
    if (f == nullptr) {
        std::fprintf(stderr, "WARNING: Could not open file %s.\n", name);
        std::fprintf(stderr, "         Output will be sent to the screen (outmode=%d).\n", 0);
        // Without this switch, mode 1 would drop every later message, as there is no log to take
        // it.
        vc->opt.outmode = VR_OUTMODE_SCREEN;
    }
}

void validateOutDir(VR_context *vc)
{
    char *dir = vc->opt.outdir;
    if (dir == nullptr) return;
    if (std::strcmp(dir, ".") == 0 || std::strcmp(dir, "./") == 0) {
        vrn_free_char(&vc->opt.outdir);
        return;
    }
    DIR *d = opendir(dir);
    if (d) {
        closedir(d);
        const size_t len = std::strlen(dir);
        if (len == 0 || dir[len - 1] != '/') {
            // Room for the slash and the terminator: "out" has length 3, so 5 bytes are requested,
            // with the slash at index 3 and the null at index 4.
            vrn_malloc_char(vc, &vc->opt.outdir, static_cast<int64_t>(len) + 2);
            vc->opt.outdir[len] = '/';
            vc->opt.outdir[len + 1] = '\0';
        }
        return;
    }
    // Saved at once, because the printing below may change errno.
    const int err = errno;
    vrn_printf(vc, "WARNING: Could not find outdir '%s'.\n", dir);
    if (err == ENOENT)
        vrn_printf(vc, "         Unix error = ENOENT (no such entry).\n");
    else if (err == ENOTDIR)
        vrn_printf(vc, "         Unix error = ENOTDIR (not a directory).\n");
    else if (err == EACCES)
        vrn_printf(vc, "         Unix error = EACCES (access denied).\n");
    else
        vrn_printf(vc, "         Unix error = %d\n", err);
    vrn_printf(vc, "         Output files will be in the current directory.\n");
    // Freed only after the warning, since dir points to this same text. With outdir null,
    // outputPath returns bare names.
    vrn_free_char(&vc->opt.outdir);
}

FILE *openOutputFile(VR_context *vc, const char *name, int modeFromOption, int append)
{
    const std::string path = outputPath(vc, name);
    // When modeFromOption is 1 the outappend option decides and `append` is ignored; otherwise
    // only an `append` of exactly 1 appends.
    const bool app = modeFromOption == 1 ? vc->opt.outappend == VR_OUTAPPEND_YES : append == 1;
    FILE *f = std::fopen(path.c_str(), app ? "a" : "w");
    if (f == nullptr) {
        std::fprintf(stderr, "Error opening %s.\n", path.c_str());
        return nullptr;
    }
    if (app && isDebugName(name)) std::fputs(kSeparator, f);
    return f;
}

void addIntSuffixToFilePath(VR_context *vc, const char *path, int k, char **result)
{
    std::string p = path ? path : "";
    const size_t slash = p.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = p.rfind('.');
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%d", k);
    // A dot counts as an extension only past the first character of the file name. With k = 3,
    // "out/run.log" becomes "out/run_3.log", "a.d/run" becomes "a.d/run_3" and ".cfg" becomes
    // ".cfg_3".
    if (dot != std::string::npos && dot > base)
        p.insert(dot, suffix);
    else
        p += suffix;
    // The path was copied into p at the start, so it may be the very text that *result holds.
    vrn_free_char(result);
    *result = vrn_strdup(vc, p.c_str());
}
