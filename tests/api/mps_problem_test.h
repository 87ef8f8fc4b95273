// Shared pieces of the loader, MPS and sub-instance tests: a problem read out
// of an instance's arrays and model stores into plain containers (summing
// duplicate terms, as evaluation does), fixture paths, file helpers.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "model/linear_store.h"
#include "model/model.h"
#include "model/quad_store.h"
#include "core/context.h"
#include "vorano.h"
#include "common/instance_fixture.h"

namespace mpstest {

constexpr double kInf = 1.7976931348623157e308;

using Sink = vrtest::Captured;

// A new VR_ instance whose messages go to sink.
inline VR_context *newInstance(Sink *sink) { return vrtest::newCapturedInstance(sink); }

// The problem an instance holds, as the definition calls stated it.
struct Problem {
    int goal = 0;
    double objConstant = 0.0;
    std::vector<int> types;
    std::vector<double> xlo, xup;
    std::vector<double> clo, cup, cconst;
    std::vector<double> objgrad;                           // linear objective per variable
    std::map<std::pair<int, int>, double> jac;             // (constraint, variable) -> coefficient
    std::map<std::tuple<int, int, int>, double> quad;      // (owner, i <= j) -> Hessian-form value
    std::vector<std::string> varNames, conNames;

    bool operator==(const Problem &) const = default;
};

inline std::string nameOf(char *const *names, int k) { return names != nullptr && names[k] ? names[k] : ""; }

// Reads the problem of an instance that has not been prepared for a solve
// (the model's entry stores still tell their entries apart by kind).
// binaryAsInteger reads type 2 as 1 (a binary is an integer in [0, 1]).
inline Problem snapshot(const VR_context *vc, bool binaryAsInteger = false)
{
    Problem p;
    const int n = vc->num_vars;
    const int m = vc->num_cons;
    const VRMOD *md = vc->model;
    p.goal = vc->obj_goal;
    p.objConstant = *md->obj_constant;
    for (int j = 0; j < n; ++j) {
        int t = vc->var_types[j];
        if (binaryAsInteger && t == 2) t = 1;
        p.types.push_back(t);
        p.xlo.push_back(vc->app_xLoBnds[j]);
        p.xup.push_back(vc->app_xUpBnds[j]);
        p.varNames.push_back(nameOf(vc->var_names, j));
    }
    for (int k = 0; k < m; ++k) {
        p.clo.push_back(vc->con_lobnds[k]);
        p.cup.push_back(vc->con_upbnds[k]);
        p.cconst.push_back(vc->con_constants[k]);
        p.conNames.push_back(nameOf(vc->con_names, k));
    }
    p.objgrad.assign(static_cast<size_t>(n), 0.0);
    for (int64_t k = 0; k < md->lin->lin_obj_nnz; ++k)
        p.objgrad[static_cast<size_t>(md->lin->lin_obj_index_vars[k])] += md->lin->lin_obj_coefs[k];
    for (int64_t k = 0; k < md->jac_entry_nnz; ++k)
        if (md->jac_entry_kinds[k] == VRN_ENTRY_LINEAR)
            p.jac[{md->jac_entry_cons[k], md->jac_entry_vars[k]}] += md->jac_entry_coefs[k];
    for (int64_t k = 0; k < md->hess_entry_nnz; ++k)
        if (md->hess_entry_kinds[k] == VRN_ENTRY_QUADRATIC)
            p.quad[{md->hess_entry_cons[k], md->hess_entry_vars1[k], md->hess_entry_vars2[k]}] +=
                md->hess_entry_coefs[k];
    return p;
}

// gtest prints a problem by name only; describeDifference tells more.
inline void PrintTo(const Problem &, std::ostream *os) { *os << "(problem)"; }

// Prints where two problems differ (for failure messages).
inline std::string describeDifference(const Problem &a, const Problem &b)
{
    std::ostringstream o;
    if (a.goal != b.goal) o << "goal ";
    if (a.objConstant != b.objConstant) o << "objConstant " << a.objConstant << " vs " << b.objConstant << " ";
    if (a.types != b.types) o << "types ";
    if (a.xlo != b.xlo) o << "xlo ";
    if (a.xup != b.xup) o << "xup ";
    if (a.clo != b.clo) o << "clo ";
    if (a.cup != b.cup) o << "cup ";
    if (a.cconst != b.cconst) o << "cconst ";
    if (a.objgrad != b.objgrad) o << "objgrad ";
    if (a.jac != b.jac) o << "jac ";
    if (a.quad != b.quad) o << "quad ";
    if (a.varNames != b.varNames) o << "varNames ";
    if (a.conNames != b.conNames) o << "conNames ";
    return o.str();
}

// Directory of the MPS fixtures of these tests.
inline std::string dataDir()
{
    std::string f = __FILE__;
    return f.substr(0, f.rfind('/')) + "/data";
}

inline std::string fixture(const char *name) { return dataDir() + "/" + name; }

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A temporary file path that is removed when the holder goes away.
class TempFile {
public:
    explicit TempFile(const std::string &contents = std::string(), const char *suffix = ".mps")
    {
        char tmpl[] = "/tmp/vrmpsXXXXXX";
        const int fd = mkstemp(tmpl);
        EXPECT_GE(fd, 0);
        if (fd >= 0) close(fd);
        std::remove(tmpl);
        path_ = std::string(tmpl) + suffix;
        if (!contents.empty()) {
            std::ofstream out(path_, std::ios::binary);
            out << contents;
        }
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const char *path() const { return path_.c_str(); }

private:
    std::string path_;
};

}  // namespace mpstest
