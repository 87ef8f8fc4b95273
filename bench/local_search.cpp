// The local search (Feasibility Jump) at scale: moves per second and time
// to the first feasible point on two generated families, each with a
// planted feasible point so that every instance is known to be feasible.
//
//  - set covering: n binary columns, n/2 rows "at least one of 6 random
//    columns" (sum x >= 1);
//  - knapsack-constrained assignment: n binaries in groups of 10 with
//    "exactly one per group" rows, and n/100 knapsack rows over 200 random
//    variables each (integer weights 1..20), whose capacity is 1.2 times
//    the planted point's load.
//
//   bench_local_search [--max-rows N] [--min-rows N]
// runs n = 1e3, 1e4, 1e5 within the limits (bench_args.h; the cap counts
// variables here), with the parameter variants "lb" and "random1" and the
// default limits (effort 100 times the nonzeros). There is no peer: no
// library the build uses offers this heuristic.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench_args.h"
#include "heuristics/ls_params.h"
#include "heuristics/ls_problem.h"
#include "heuristics/ls_solver.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Row {
    vorano::RowType type;
    double rhs;
    std::vector<std::pair<long long, double>> terms;
};

vorano::Problem makeProblem(long long n, const std::vector<Row> &rows)
{
    vorano::Problem p;
    for (long long j = 0; j < n; ++j) p.add_variable(2, 0, 1);
    std::vector<std::vector<vorano::VariableQuadStruct>> lists(static_cast<size_t>(n));
    for (const Row &r : rows) {
        const long long row = p.add_constraint(r.type, r.rhs, 1e-6);
        for (const auto &[v, c] : r.terms) {
            p.add_variable_to_constraint(v, c, row);
            lists[static_cast<size_t>(v)].push_back({row, -1, c});
        }
    }
    p.work_set = optimizationtools::IndexedSet(n);
    p.construct_variables_quad_structure(lists);
    return p;
}

// Distinct random variables of a row.
std::vector<long long> pick(std::mt19937_64 &rng, long long n, int count)
{
    std::vector<long long> out;
    while (static_cast<int>(out.size()) < count) {
        const long long v = static_cast<long long>(rng() % static_cast<uint64_t>(n));
        bool seen = false;
        for (long long w : out) seen = seen || w == v;
        if (!seen) out.push_back(v);
    }
    return out;
}

vorano::Problem setCovering(long long n)
{
    std::mt19937_64 rng(1);
    std::vector<Row> rows;
    for (long long i = 0; i < n / 2; ++i) {
        Row r{vorano::GreaterOrEqual, 1, {}};
        for (long long v : pick(rng, n, 6)) r.terms.push_back({v, 1.0});
        rows.push_back(r);
    }
    return makeProblem(n, rows);
}

vorano::Problem knapsackAssignment(long long n)
{
    std::mt19937_64 rng(2);
    std::vector<double> planted(static_cast<size_t>(n), 0.0);
    std::vector<Row> rows;
    for (long long g = 0; g + 10 <= n; g += 10) {
        Row r{vorano::Equal, 1, {}};
        for (long long v = g; v < g + 10; ++v) r.terms.push_back({v, 1.0});
        planted[static_cast<size_t>(g + static_cast<long long>(rng() % 10))] = 1;
        rows.push_back(r);
    }
    for (long long k = 0; k < n / 100; ++k) {
        Row r{vorano::LessOrEqual, 0, {}};
        double load = 0;
        for (long long v : pick(rng, n, 200)) {
            const double w = static_cast<double>(1 + rng() % 20);
            r.terms.push_back({v, w});
            load += w * planted[static_cast<size_t>(v)];
        }
        r.rhs = std::ceil(1.2 * load);
        rows.push_back(r);
    }
    return makeProblem(n, rows);
}

class NoStop : public vorano::LocalSearchCaller {
public:
    bool needs_to_end() const override { return false; }
    double get_elapsed_time() const override { return std::chrono::duration<double>(Clock::now() - start_).count(); }

private:
    Clock::time_point start_ = Clock::now();
};

// One search; the first step carries the set-up (start values, row sums and
// the first jump value of every variable of a violated row), so the rate of
// moves is taken over the steps after it.
void runOne(const char *family, long long n, const vorano::Problem &problem, const vorano::LocalSearchParameters &p)
{
    vorano::LocalSearchSolver solver(problem, p);
    vorano::LocalSearchOutput out;
    NoStop caller;
    Clock::time_point firstStep{}, lastStep{};
    long long steps = 0;
    solver.set_step_observer([&](long long) {
        lastStep = Clock::now();
        if (steps++ == 0) firstStep = lastStep;
    });
    const auto t0 = Clock::now();
    solver.solve(caller, 0.0, out);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double setup = steps > 0 ? std::chrono::duration<double>(firstStep - t0).count() : seconds;
    const double loop = steps > 1 ? std::chrono::duration<double>(lastStep - firstStep).count() : 0.0;
    std::printf("%-9s %7lld %8lld %-8s %8lld %10.3e %9.4f %9.4f %-9s %6d\n", family, n, problem.number_of_linear_terms,
                p.name.c_str(), steps, loop > 0 ? static_cast<double>(steps - 1) / loop : 0.0, setup, seconds,
                out.x.empty() ? "none" : "feasible", out.final_number_violated_constraints);
}

}  // namespace

int main(int argc, char **argv)
{
    const BenchSizes sizes = benchSizes(argc, argv, 100000, 1000);
    std::printf("Local search: moves per second and time to the first feasible point (or to the effort limit)\n");
    std::printf("%-9s %7s %8s %-8s %8s %10s %9s %9s %-9s %6s\n", "family", "vars", "nonzeros", "variant", "moves",
                "moves/s", "setup s", "total s", "point", "viol.");
    std::vector<vorano::LocalSearchParameters> variants;
    for (const auto &p : vorano::get_local_search_parameters_all(nullptr))
        if (p.name == "lb" || p.name == "random1") variants.push_back(p);
    for (long long n = 1000; n <= 100000; n *= 10) {
        if (n < sizes.minRows || n > sizes.maxRows) continue;
        const vorano::Problem cover = setCovering(n);
        for (const auto &p : variants) runOne("cover", n, cover, p);
        const vorano::Problem knap = knapsackAssignment(n);
        for (const auto &p : variants) runOne("knapsack", n, knap, p);
    }
    return 0;
}
