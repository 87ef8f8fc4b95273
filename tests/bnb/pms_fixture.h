// Shared pieces of the parallel multistart tests: an instance holding a
// test problem with the multistart on, its printed table split into rows,
// and the start point each solve was given, as the user's start-point
// callback sees it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "common/multimodal_problems.h"
#include "common/nlp_problems.h"
#include "vorano.h"

namespace pmstest {

// One row of the multistart table.
struct Row {
    long long solve = -1;
    std::string thread, status, objective, feas_error, opt_error, time;

    // Everything but the thread slot and the time.
    std::string masked() const
    {
        return std::to_string(solve) + " " + status + " " + objective + " " + feas_error + " " + opt_error;
    }
};

// The rows of the table in `text`: the lines after the dashed line under
// the heading, up to the first empty line. `with_opt_error` says whether
// the table has the optimality-error column.
inline std::vector<Row> rowsOf(const std::string &text, bool with_opt_error = true)
{
    std::vector<Row> rows;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside) {
            inside = line.rfind("--------  --------  ------", 0) == 0;
            continue;
        }
        if (line.empty()) break;
        std::istringstream fields(line);
        Row r;
        fields >> r.solve >> r.thread >> r.status >> r.objective >> r.feas_error;
        if (with_opt_error) fields >> r.opt_error;
        fields >> r.time;
        rows.push_back(r);
    }
    return rows;
}

inline std::string maskedRows(const std::vector<Row> &rows)
{
    std::string s;
    for (const Row &r : rows) s += r.masked() + "\n";
    return s;
}

// The same rows ordered by solve index.
inline std::vector<Row> byIndex(std::vector<Row> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.solve < b.solve; });
    return rows;
}

// The start point of every solve, recorded by the user's start-point
// callback (which may run on several threads at once), and an optional
// result per solve number.
struct StartPoints {
    std::mutex mutex;
    int n = 0;
    std::map<int, std::vector<double>> points;  // by solve number (1 for the first)
    std::map<int, int> results;                 // what the callback returns, 0 when absent

    static int record(VR_context *, int number, double *x, double *, void *user)
    {
        auto &s = *static_cast<StartPoints *>(user);
        std::lock_guard<std::mutex> lock(s.mutex);
        s.points[number].assign(x, x + s.n);
        const auto it = s.results.find(number);
        return it == s.results.end() ? 0 : it->second;
    }
};

// An instance with a test problem and the multistart on, messages
// captured, table rows at mip_outlevel 1.
class MultistartRun {
public:
    explicit MultistartRun(const vrtest::NlpProblem &problem) : p(problem)
    {
        vc = vrtest::newCapturedInstance(&out);
        binding.p = &p;
        EXPECT_EQ(vrtest::loadNlp(vc, binding), 0);
        set(VR_PARAM_MULTISTART, VR_MULTISTART_YES);
        set(VR_PARAM_OUTLEV, VR_OUTLEV_SUMMARY);
        set(VR_PARAM_MIP_OUTLEVEL, VR_MIP_OUTLEVEL_ITERS);
    }
    ~MultistartRun()
    {
        if (vc != nullptr) VR_free(&vc);
    }
    MultistartRun(const MultistartRun &) = delete;
    MultistartRun &operator=(const MultistartRun &) = delete;

    void set(int id, int value) { EXPECT_EQ(VR_set_int_param(vc, id, value), 0) << id; }
    void setDouble(int id, double value) { EXPECT_EQ(VR_set_double_param(vc, id, value), 0) << id; }
    // Records every start point from now on.
    void recordStartPoints()
    {
        starts.n = p.n;
        EXPECT_EQ(VR_set_ms_initpt_callback(vc, &StartPoints::record, &starts), 0);
    }
    int solve()
    {
        out.text.clear();
        out.messages.clear();
        const int rc = VR_solve(vc);
        rows = rowsOf(out.text);
        return rc;
    }
    std::vector<double> x() const
    {
        std::vector<double> v(static_cast<size_t>(p.n));
        VR_get_var_primal_values_all(vc, v.data());
        return v;
    }
    double objective() const
    {
        double f = 0.0;
        VR_get_obj_value(vc, &f);
        return f;
    }

    vrtest::NlpProblem p;
    vrtest::NlpBinding binding;
    vrtest::Captured out;
    VR_context *vc = nullptr;
    StartPoints starts;
    std::vector<Row> rows;
};

inline bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

}  // namespace pmstest
