// The stand-in option object.
#include "standin/option_store.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

// Reads option definitions, applies settings to them and answers queries by name or number.
// readDefinition builds the list that everything else searches, so until it succeeds each name is
// unknown. File and string settings both pass through settingLine, which finds the option with
// byName and converts the text with assign; setStr shares that conversion, while setInt and setDbl
// store numbers directly. Failures are appended to messages as errors, and the file readers also
// return a nonzero code. Files are read through openRegular and LineReader, which bound what is
// accepted.
std::string trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Expects a trimmed line, since only the first character is tested; a blank line counts as a
// comment.
bool isComment(const std::string &t) { return t.empty() || t[0] == '#' || t[0] == '*'; }

std::string unquote(const std::string &s)
{
    // The length test keeps a lone quote from being taken as both ends of a pair. Only one
    // matching pair is removed.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

bool parseInt(const std::string &s, int *v)
{
    errno = 0;
    char *end = nullptr;
    const long long x = std::strtoll(s.c_str(), &end, 10);
    // Refuses empty text, trailing characters such as "12x", and values outside 32 bits:
    // 2147483648 fits a long long but fails here. *v is written only on success, which assign
    // relies on.
    if (s.empty() || *end != '\0' || errno == ERANGE || x < -2147483648LL || x > 2147483647LL) return false;
    *v = static_cast<int>(x);
    return true;
}

bool parseDbl(const std::string &s, double *v)
{
    char *end = nullptr;
    const double x = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0') return false;
    *v = x;
    return true;
}

int typeOf(const std::string &word)
{
    if (word == "none") return 0;
    if (word == "integer") return 1;
    if (word == "double") return 2;
    if (word == "string") return 3;
    // A bare number is taken as the data type itself, so that a definition
    // can carry a type that no plug-in knows.
    int v = -1;
    // "7" gives type 7, while "-1" or an unknown word gives -1, which readDefinition reports as a
    // bad line.
    if (parseInt(word, &v) && v >= 0) return v;
    return -1;
}

// A line longer than this ends the reading: a file without line ends, or
// a runaway one, is refused rather than read into memory whole.
constexpr std::size_t kMaxLine = 65536;

// Opens `path` for reading when it is a regular file: a device or a pipe
// (/dev/zero, a FIFO fed without end) could be read for ever. The open does
// not wait for a FIFO's writer.
FILE *openRegular(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    // The check is made on the open descriptor rather than the path, so it describes the very file
    // that will be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    // Non-blocking mode was needed only for the open; reading goes on with ordinary blocking
    // calls.
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *f = fdopen(fd, "r");
    // After a successful fdopen the stream owns the descriptor, so it is closed here only on
    // failure.
    if (f == nullptr) close(fd);
    return f;
}

// The lines of a file opened by openRegular, without their line feeds.
class LineReader {
public:
    explicit LineReader(FILE *f) : f_(f) {}
    // The reader owns the stream; copying is deleted because two copies would close it twice.
    ~LineReader() { std::fclose(f_); }
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // False at the end of the file, or at a line longer than kMaxLine
    // (then tooLong() is true).
    bool next(std::string &line)
    {
        line.clear();
        int ch = 0;
        while ((ch = std::getc(f_)) != EOF && ch != '\n') {
            // Tested before appending, so a line of exactly 65536 characters passes and the next
            // character ends the reading.
            if (line.size() == kMaxLine) {
                tooLong_ = true;
                return false;
            }
            line += static_cast<char>(ch);
        }
        // A last line without a line feed is still delivered, while "a\n" yields one line and no
        // empty second one.
        if (ch == EOF && line.empty()) return false;
        ++lineNo_;
        return true;
    }
    bool tooLong() const { return tooLong_; }
    // The number of the line read last (of the long one after a false).
    int lineNo() const { return tooLong_ ? lineNo_ + 1 : lineNo_; }

private:
    FILE *f_;
    int lineNo_ = 0;
    bool tooLong_ = false;
};

std::string tooLongText(const char *kind, const std::string &path, int lineNo)
{
    return std::string("*** Line ") + std::to_string(lineNo) + " of " + kind + " file \"" + path +
           "\" is longer than " + std::to_string(kMaxLine) + " characters";
}

}  // namespace

int OptionSet::readDefinition(const std::string &path)
{
    FILE *file = openRegular(path);
    if (!file) {
        error("*** Can't open definition file \"" + path + "\"");
        return 1;
    }
    LineReader in(file);
    // Collected apart from defs_, so that a failed read leaves the current definitions in force.
    std::vector<OptionDef> defs;
    std::string raw;
    int lineNo = 0, bad = 0;
    while (in.next(raw)) {
        ++lineNo;
        std::string line = trim(raw);
        if (isComment(line)) continue;
        OptionDef d;
        const auto bang = line.find('!');
        if (bang != std::string::npos) {
            d.description = trim(line.substr(bang + 1));
            line = trim(line.substr(0, bang));
        }
        // For "maxit integer 12 100 ! limit" the words give name maxit, type 1 and reference 12;
        // the rest, 100, becomes the integer default.
        std::istringstream words(line);
        std::string typeWord, refWord;
        words >> d.name >> typeWord >> refWord;
        std::string rest;
        std::getline(words, rest);
        rest = unquote(trim(rest));
        d.type = typeOf(typeWord);
        // Only integer and double defaults must parse. A missing default is allowed and leaves the
        // zero or empty initial value.
        const bool ok = d.type >= 0 && parseInt(refWord, &d.ref) &&
                        (rest.empty() || d.type == 0 || d.type >= 3 ||
                         (d.type == 1 ? parseInt(rest, &d.intDefault) : parseDbl(rest, &d.dblDefault)));
        if (!ok) {
            error("*** Definition line " + std::to_string(lineNo) + " not understood: " + line);
            ++bad;
            continue;
        }
        if (d.type == 3) d.strDefault = rest;
        defs.push_back(d);
    }
    if (in.tooLong()) {
        error(tooLongText("definition", path, in.lineNo()));
        ++bad;
    }
    // Reading continues past bad lines so that one call reports them all, but a single one rejects
    // the whole file.
    if (bad) return 2;
    // The swap also discards values set earlier and invalidates pointers obtained from byNumber or
    // byName.
    defs_ = std::move(defs);
    return 0;
}

OptionDef *OptionSet::byNumber(int nr)
{
    if (nr < 1 || nr > count()) return nullptr;
    return &defs_[static_cast<std::size_t>(nr - 1)];
}

OptionDef *OptionSet::byName(const std::string &name)
{
    // Case is ignored, and the first match in file order wins.
    for (OptionDef &d : defs_)
        if (strcasecmp(d.name.c_str(), name.c_str()) == 0) return &d;
    return nullptr;
}

int OptionSet::getInt(const std::string &name)
{
    const OptionDef *d = byName(name);
    if (!d) return 0;
    // The conversion truncates, so 2.9 reads as 2, whereas setDbl rounds when it stores into an
    // integer option.
    if (d->type == 2) return static_cast<int>(d->defined ? d->dblValue : d->dblDefault);
    return d->defined ? d->intValue : d->intDefault;
}

double OptionSet::getDbl(const std::string &name)
{
    const OptionDef *d = byName(name);
    if (!d) return 0.0;
    if (d->type == 1) return d->defined ? d->intValue : d->intDefault;
    return d->defined ? d->dblValue : d->dblDefault;
}

std::string OptionSet::getStr(const std::string &name)
{
    const OptionDef *d = byName(name);
    if (!d) return "";
    // Numeric options keep no text: an integer or double option reads as empty here, defined or
    // not.
    return d->defined ? d->strValue : d->strDefault;
}

void OptionSet::setInt(const std::string &name, int v)
{
    OptionDef *d = byName(name);
    if (!d) return error("*** Unknown option \"" + name + "\"");
    if (d->type == 2)
        d->dblValue = v;
    else
        d->intValue = v;
    d->defined = d->recent = true;
}

void OptionSet::setDbl(const std::string &name, double v)
{
    OptionDef *d = byName(name);
    if (!d) return error("*** Unknown option \"" + name + "\"");
    // Halves round away from zero: 2.5 is stored as 3 and -2.5 as -3.
    if (d->type == 1)
        d->intValue = static_cast<int>(std::llround(v));
    else
        d->dblValue = v;
    d->defined = d->recent = true;
}

void OptionSet::setStr(const std::string &name, const std::string &v)
{
    OptionDef *d = byName(name);
    if (!d) return error("*** Unknown option \"" + name + "\"");
    if (!assign(*d, v)) error("*** Value \"" + v + "\" not valid for option " + d->name);
}

bool OptionSet::isDefined(const std::string &name)
{
    const OptionDef *d = byName(name);
    return d && d->defined;
}

void OptionSet::resetAllRecent()
{
    for (OptionDef &d : defs_) d.recent = false;
}

bool OptionSet::assign(OptionDef &d, const std::string &value)
{
    switch (d.type) {
    case 1:
        // On failure the old value and both marks stay as they were, because the return comes
        // before the marks are set.
        if (!parseInt(value, &d.intValue)) return false;
        break;
    case 2:
        if (!parseDbl(value, &d.dblValue)) return false;
        break;
    case 0:
        return false;
    default:
        // Strings, and types no plug-in knows, keep the text.
        d.strValue = unquote(value);
        break;
    }
    d.defined = d.recent = true;
    return true;
}

void OptionSet::settingLine(const std::string &raw)
{
    const std::string line = trim(raw);
    // Echoed before the comment test, so comment lines show up in the echo too.
    if (echo) messages.push_back({"    " + line, kMsgEcho});
    if (isComment(line)) return;
    std::string name, value;
    const auto cut = line.find_first_of(" \t=");
    name = line.substr(0, cut);
    if (cut != std::string::npos) {
        // The separator stays in the substring so that the next line can see an '='. "tol = 1e-6"
        // gives "= 1e-6", then "1e-6"; only the first '=' is dropped, so "a=b=c" has the value
        // "b=c".
        value = trim(line.substr(cut));
        if (!value.empty() && value[0] == '=') value = trim(value.substr(1));
    }
    OptionDef *d = byName(name);
    if (!d) return error("*** Unknown option \"" + name + "\"");
    if (!assign(*d, value)) return error("*** Value \"" + value + "\" not valid for option " + d->name);
    messages.push_back({"    " + d->name + " set to " + value, kMsgNote});
}

int OptionSet::readParameterFile(const std::string &path)
{
    FILE *file = openRegular(path);
    if (!file) {
        error("*** Can't open parameter file \"" + path + "\"");
        return 1;
    }
    LineReader in(file);
    // Marks where this read's messages begin, so that errors left from earlier calls do not affect
    // the result.
    const std::size_t before = messages.size();
    std::string raw;
    while (in.next(raw)) settingLine(raw);
    // Settings from lines before the long one stay applied; adding the error before the scan below
    // makes the call return 2.
    if (in.tooLong()) error(tooLongText("parameter", path, in.lineNo()));
    for (std::size_t i = before; i < messages.size(); ++i)
        if (messages[i].type == kMsgError) return 2;
    return 0;
}

void OptionSet::readFromString(const std::string &text)
{
    std::string piece;
    for (char c : text) {
        // "a 1;b 2" makes two settings; with eolOnly it is one, whose value is "1;b 2".
        if (c == '\n' || (c == ';' && !eolOnly)) {
            if (!trim(piece).empty()) settingLine(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    // The last setting usually has no separator after it and would be lost without this call.
    if (!trim(piece).empty()) settingLine(piece);
}

}  // namespace standin
