/*
 * Reads known solution points from text files and turns them into Solution objects evaluated on
 * the given instance. read_reference_solution passes each debug option's path to its reader
 * through readAndReport, which prints the results. Both readers start from a zero point and
 * overwrite the entries that the file supplies. File and number errors leave as exceptions, so a
 * partly read point is not returned after one.
 */
#include "bnb/reference.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "bnb/solution.h"
#include "core/context.h"
#include "core/options_debug.h"
#include "core/output.h"
#include "vorano.h"

namespace vorano {

namespace {

std::ifstream openFile(const std::string &path)
{
    std::ifstream in(path);
    if (!in) throw ReferenceFileError("Unable to open file \"" + path + "\".");
    return in;
}

// The value of one word of the file; anything but a whole finite number
// refuses the file.
double numberOf(const std::string &word, const std::string &path, long long line)
{
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    char *end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    // The end test refuses trailing characters, as in "1.5x". The finite test is needed because
    // strtod accepts "inf" and "nan" as numbers.
    if (word.empty() || end != word.c_str() + word.size() || errno == ERANGE || !std::isfinite(value))
        throw ReferenceFileError("Malformed number '" + word + "' in file \"" + path + "\", line " +
                                 std::to_string(line) + ".");
    return value;
}

// A negative variable count is taken as 0, as its conversion to a vector size would ask for a huge
// allocation.
std::vector<double> zeroPoint(const VR_context *vc) { return std::vector<double>(std::max(vc->num_vars, 0), 0.0); }

// The reader is a function pointer, so both formats share the same messages. If it throws, only
// the first message has been printed.
std::shared_ptr<Solution> readAndReport(VR_context *vc, const char *key, const char *label,
                                        std::shared_ptr<Solution> (*read)(VR_context *, const std::string &))
{
    const char *path = getDebugOptionStringValue2(vc, "MIP", key, "");
    if (path == nullptr || path[0] == '\0') return {};
    vrn_printf(vc, "\nRead %s solution file...\n", label);
    std::shared_ptr<Solution> solution = read(vc, path);
    vrn_printf(vc, "Objective value: %e.\n", solution->objective);
    vrn_printf(vc, "Feasibility error: %e.\n", solution->feasibility_error);
    return solution;
}

}  // namespace

int ReferenceFileError::return_code() const { return VR_RC_OPEN_FILE_ERR; }

std::shared_ptr<Solution> read_miplib_solution(VR_context *vc, const std::string &path)
{
    // Opened before the names are looked at, so a wrong path is an error even on an instance
    // without variable names.
    std::ifstream in = openFile(path);
    std::vector<double> x = zeroPoint(vc);
    if (vc->var_names == nullptr) {
        vrn_printf(vc,
                   "WARNING: The problem has no variable names; the MIPLIB solution file \"%s\" gives no "
                   "values.\n",
                   path.c_str());
        return std::make_shared<Solution>(vc, x.data(), "DBG");
    }
    std::unordered_map<std::string, long long> index_of;
    for (long long j = 0; j < vc->num_vars; ++j)
        if (vc->var_names[j] != nullptr) index_of[vc->var_names[j]] = j;  // a repeated name: the later index
    std::string text;
    for (long long line = 1; std::getline(in, text); ++line) {
        // Without this skip the line would be parsed as a variable called "=obj=" and end in a
        // warning.
        if (text.rfind("=obj= ", 0) == 0) continue;
        std::istringstream words(text);
        std::string name;
        std::string value;
        if (!(words >> name)) continue;  // empty
        if (!(words >> value))
            throw ReferenceFileError("Missing value of '" + name + "' in file \"" + path + "\", line " +
                                     std::to_string(line) + ".");
        // Parsed before the name is looked up, so a malformed number refuses the file even on a
        // line whose variable is unknown.
        const double number = numberOf(value, path, line);
        const auto found = index_of.find(name);
        if (found == index_of.end()) {
            vrn_printf(vc, "WARNING: No variable named '%s' (file \"%s\", line %lld); the line is skipped.\n",
                       name.c_str(), path.c_str(), line);
            continue;
        }
        // When a name occurs on several lines, the last one wins.
        x[static_cast<size_t>(found->second)] = number;
    }
    return std::make_shared<Solution>(vc, x.data(), "DBG");
}

std::shared_ptr<Solution> read_vorano_solution(VR_context *vc, const std::string &path)
{
    std::ifstream in = openFile(path);
    std::vector<double> x = zeroPoint(vc);
    // The header is counted in words, not lines, so it may be spread over several lines. Its words
    // are not checked.
    long long header_words = 3;
    size_t next = 0;
    std::string text;
    // Reading ends once every variable has a value, so anything after that is ignored. With three
    // variables, a header followed by "1 2" gives the point (1, 2, 0).
    for (long long line = 1; next < x.size() && std::getline(in, text); ++line) {
        std::istringstream words(text);
        std::string word;
        while (next < x.size() && words >> word) {
            if (header_words > 0) {
                --header_words;
                continue;
            }
            x[next++] = numberOf(word, path, line);
        }
    }
    return std::make_shared<Solution>(vc, x.data(), "DBG");
}

std::shared_ptr<Solution> read_reference_solution(VR_context *vc)
{
    std::shared_ptr<Solution> reference = readAndReport(vc, "SolutionPathMiplib", "MIPLIB", read_miplib_solution);
    std::shared_ptr<Solution> plain = readAndReport(vc, "SolutionPathVorano", "Vorano", read_vorano_solution);
    // Both files have been read by now, so a broken MIPLIB file throws even when the plain one
    // would replace it.
    return plain ? plain : reference;
}

}  // namespace vorano
