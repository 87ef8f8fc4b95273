#include "core/options_file.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/instance.h"
#include "core/options_line.h"
#include "core/options_tuner.h"
#include "core/output.h"
#include "core/util_misc.h"
#include "core/params.h"

namespace {

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Writes `text` as comment lines, one "# " line per line of text.
void writeComment(FILE *f, const std::string &text)
{
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            std::fprintf(f, "# %s", text.c_str() + start);
            return;
        }
        std::fprintf(f, "# %.*s\n", static_cast<int>(nl - start), text.c_str() + start);
        start = nl + 1;
    }
}

// A string value on one line: line breaks and other control characters
// would let the text after them be read back as option lines of their own.
std::string oneLine(const char *text)
{
    std::string s = text;
    for (char &c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return s;
}

void writeOption(FILE *f, VR_context *vc, const ParamSpec *spec)
{
    std::string doc = spec->description;
    doc += '\n';
    if (spec->type == VRN_PT_ENUM) {
        for (int k = 0; k < spec->numItems; ++k) {
            const ParamSpecItem &it = spec->items[k];
            if (it.hidden) continue;
            char line[64];
            std::snprintf(line, sizeof line, "    %d (", it.value);
            doc += line;
            doc += it.name;
            doc += "): ";
            doc += it.description;
            doc += '\n';
        }
    }
    writeComment(f, doc);
    switch (spec->type) {
    case VRN_PT_INT:
    case VRN_PT_ENUM: std::fprintf(f, "%-24s  %d\n", spec->name, *getIntParamPtr(&vc->opt, spec)); break;
    // Seventeen significant digits read back to the same double.
    case VRN_PT_DBL: std::fprintf(f, "%-24s  %.17g\n", spec->name, *getDblParamPtr(&vc->opt, spec)); break;
    case VRN_PT_STR: {
        const char *text = *getStrParamPtr(&vc->opt, spec);
        if (text == nullptr)
            std::fprintf(f, "# %-24s  .\n", spec->name);
        else
            std::fprintf(f, "%-24s  %s\n", spec->name, oneLine(text).c_str());
        break;
    }
    default: break;
    }
    std::fputs("\n", f);
}

// fgets without its blind spots: reads at most size-1 characters, up to and
// including a line feed, into buf (terminated), and gives the number read,
// NUL characters included. False at the end of the stream.
bool readChunk(FILE *stream, char *buf, int size, long *count)
{
    long n = 0;
    int ch = 0;
    while (n < size - 1 && (ch = std::getc(stream)) != EOF) {
        buf[n++] = static_cast<char>(ch);
        if (ch == '\n') break;
    }
    buf[n] = '\0';
    *count = n;
    return n > 0;
}

}  // namespace

int vrnReadOptionStreamLocked(VR_context *vc, FILE *stream, int mode, int *tunerRequested)
{
    if (tunerRequested) *tunerRequested = 0;
    if (stream == nullptr) return -1;
    std::optional<VrnTunerFileReader> tuner;
    if (mode == VRN_MODE_TUNER_FILE) tuner.emplace(vc);
    bool failed = false;
    bool tunerNamed = false;
    char line[VRN_LINE_BUFFER];
    int lineNo = 0;
    int physicalLine = 1;
    long lineLength = 0;  // characters of the current line read so far
    long got = 0;
    while (readChunk(stream, line, static_cast<int>(sizeof line), &got)) {
        ++lineNo;
        // A line longer than the buffer continues as the next one, up to a
        // bound: a file without line ends (or a runaway one) is refused.
        lineLength += got;
        if (lineLength - (line[got - 1] == '\n' ? 1 : 0) > VRN_MAX_FILE_LINE) {
            vrn_printf(vc, "ERROR: Line %d of the options file is longer than %ld characters.\n", physicalLine,
                       VRN_MAX_FILE_LINE);
            failed = true;
            break;
        }
        if (line[got - 1] == '\n') {
            ++physicalLine;
            lineLength = 0;
        }
        char *tokens[VRN_LINE_MAX_TOKENS];
        const int count = vrnTokenizeOptionLine(line, tokens);
        if (count == 0) continue;
        int kind = VRN_KIND_UNKNOWN;
        const int r = do_parsed_line(vc, lineNo, count, tokens, mode, &kind);
        if (r < 0) {
            vrn_printf(vc, "ERROR: Vorano option '%s', was not set correctly.\n", tokens[0]);
            vrn_printf(vc, "       This option will be ignored if the optimization continues.\n");
            failed = true;
            continue;
        }
        if (mode == VRN_MODE_OPTION_FILE && vrnEqualIgnoreCase(tokens[0], "tuner_optionsfile")) tunerNamed = true;
        if (tuner) tuner->addLine(count, tokens, kind);
    }
    if (tuner) {
        tuner->finish();
        if (tuner->overflowed()) return VR_RC_TUNER_COMBINATIONS;
    }
    if (mode == VRN_MODE_OPTION_FILE && tunerRequested)
        *tunerRequested = (tunerNamed && vc->opt.tuner == VR_TUNER_ON) ? 1 : 0;
    return failed ? -1 : 0;
}

int VRN_load_param_filep(VR_context *vc, FILE *stream, int mode, int *tunerRequested)
{
    if (vrn_magic_check(vc, 0, "VRN_load_param_filep")) return VR_RC_BAD_VRPTR;
    VrnLock lock(vc);
    return vrnReadOptionStreamLocked(vc, stream, mode, tunerRequested);
}

int vrnReadParamFile(VR_context *vc, const char *path, int *tunerRequested)
{
    FilePtr file(vrnOpenRegularFile(path));
    if (!file) {
        vrn_printf(vc, "ERROR: Vorano could not open file '%s' for input.\n", path ? path : "");
        return VR_RC_OPEN_FILE_ERR;
    }
    return VRN_load_param_filep(vc, file.get(), VRN_MODE_OPTION_FILE, tunerRequested);
}

int vrnWriteParamFile(VR_context *vc, const char *path)
{
    FilePtr file(path ? std::fopen(path, "w") : nullptr);
    if (!file) {
        vrn_printf(vc, "WARNING: Vorano could not open file '%s' for output.\n", path ? path : "");
        return VR_RC_OPEN_FILE_ERR;
    }
    char release[15];  // the release text cut to 14 characters
    VRN_get_release(static_cast<int>(sizeof release), release);
    std::fprintf(file.get(), "\n# Pelmora %s Options file\n", release);
    std::fputs("\n", file.get());
    const ParamSpec *table = getVoranoParamSpecifications();
    const int n = getNbParamSpecs();
    for (int i = 0; i < n; ++i) {
        if (table[i].tags & (VRN_TAG_HIDDEN | VRN_TAG_DEPRECATED)) continue;
        writeOption(file.get(), vc, &table[i]);
    }
    return 0;
}
