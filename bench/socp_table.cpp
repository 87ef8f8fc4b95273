// Second-order cone programs with optima worked out by hand, solved by the
// interior point with their cones kept as cones (bar_conic_enable soc) and
// through the quadratic reformulation of the same L2-norm and cone-shaped
// constraints (bar_conic_enable none), beside CVXOPT's cone solver on the
// convex models (bench/socp_cvxopt.py through Debian's python3). Per model
// and way: status, objective error, iterations and the best wall time of
// five solves; the last column is the time of the cones run over the peer's.
//
//   build/release/bench/bench_socp_table
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vorano.h"

namespace {

using Vec = std::vector<double>;
using IVec = std::vector<int>;

// Each model is a function that builds its problem in a fresh context, so the same definition
// serves both settings of bar_conic_enable and all repetitions. main() first collects the peer's
// figures into a map keyed by model name, then solves each model in both ways and joins the peer's
// row by that name. Objective errors are absolute distances from the optimum stored with the
// model. The solver's output is swallowed by a callback so that it does not break up the table.
int quietPuts(const char *, void *) { return 0; }

// Adds an L2 norm of affine coordinates to constraint con. The terms are triplets: entry i puts
// coefs[i] times variable vars[i] into coordinate rows[i], so rows, vars and coefs need equal
// lengths. b holds one constant per coordinate and may be left empty when there are none.
void norm(VR_context *vc, int con, int coords, const IVec &rows, const IVec &vars, const Vec &coefs, const Vec &b = {})
{
    VR_add_con_L2norm(vc, con, coords, static_cast<int64_t>(rows.size()), rows.data(), vars.data(), coefs.data(),
                      b.empty() ? nullptr : b.data());
}

// define runs once per repetition on a new context, so it must not keep state between calls. The
// name must match the peer script's spelling exactly, or the peer columns show dashes.
struct Model {
    const char *name;
    std::function<void(VR_context *)> define;
    double optimum;
};

// Every model is a minimisation; maximised quantities appear with negated costs. In the unit disc,
// both variables reach -1/sqrt(2), which gives -sqrt(2).
const Model kModels[] = {
    {"unit disc", [](VR_context *vc) {
         VR_add_vars(vc, 2, nullptr);
         VR_add_cons(vc, 1, nullptr);
         VR_set_con_upbnd(vc, 0, 1.0);
         norm(vc, 0, 2, {0, 1}, {0, 1}, {1.0, 1.0});
         VR_add_obj_linear_term(vc, 0, 1.0);
         VR_add_obj_linear_term(vc, 1, 1.0);
     }, -std::sqrt(2.0)},
    {"portfolio, risk cone", [](VR_context *vc) {
         VR_add_vars(vc, 2, nullptr);
         VR_add_cons(vc, 2, nullptr);
         VR_set_var_lobnd(vc, 0, 0.0);
         VR_set_var_lobnd(vc, 1, 0.0);
         VR_add_con_linear_term(vc, 0, 0, 1.0);
         VR_add_con_linear_term(vc, 0, 1, 1.0);
         VR_set_con_lobnd(vc, 0, 1.0);
         VR_set_con_upbnd(vc, 0, 1.0);
         VR_set_con_upbnd(vc, 1, 1.0);
         // The cone reads x0^2 + 4 x1^2 <= 1. With x0 = 1 - x1 it becomes 5 x1^2 <= 2 x1, so x1 is
         // at most 0.4, x0 is 0.6 and the objective -0.6 - 0.8 = -1.4.
         norm(vc, 1, 2, {0, 1}, {0, 1}, {1.0, 2.0});
         VR_add_obj_linear_term(vc, 0, -1.0);
         VR_add_obj_linear_term(vc, 1, -2.0);
     }, -1.4},
    {"rotated cone", [](VR_context *vc) {
         VR_add_vars(vc, 3, nullptr);
         VR_add_cons(vc, 1, nullptr);
         VR_set_var_lobnd(vc, 0, 1.0);
         VR_set_var_lobnd(vc, 1, 0.0);
         VR_set_var_lobnd(vc, 2, 0.0);
         // Together the two terms state x0^2 <= x1 x2, a rotated cone only because x1 and x2 are
         // bounded below by 0. As x0 >= 1, the product is at least 1 and the sum smallest at x1 =
         // x2 = 1.
         VR_add_con_quadratic_term(vc, 0, 0, 0, 1.0);
         VR_add_con_quadratic_term(vc, 0, 1, 2, -1.0);
         VR_set_con_upbnd(vc, 0, 0.0);
         VR_add_obj_linear_term(vc, 1, 1.0);
         VR_add_obj_linear_term(vc, 2, 1.0);
     }, 2.0},
    {"robust LP", [](VR_context *vc) {
         VR_add_vars(vc, 2, nullptr);
         VR_add_cons(vc, 1, nullptr);
         VR_set_var_upbnd(vc, 0, 0.2);
         VR_add_con_linear_term(vc, 0, 0, 1.0);
         VR_add_con_linear_term(vc, 0, 1, 1.0);
         VR_set_con_upbnd(vc, 0, 1.0);
         // The norm joins the linear terms of the same constraint: x0 + x1 + ||x|| <= 1. The bound
         // x0 <= 0.2 is active, since without it both variables would be about 0.293. Then
         // sqrt(0.04 + x1^2) = 0.8 - x1 gives x1 = 0.375 and the sum 0.575.
         norm(vc, 0, 2, {0, 1}, {0, 1}, {1.0, 1.0});
         VR_add_obj_linear_term(vc, 0, -1.0);
         VR_add_obj_linear_term(vc, 1, -1.0);
     }, -0.575},
    {"norm minimisation", [](VR_context *vc) {
         VR_add_vars(vc, 3, nullptr);
         VR_add_cons(vc, 1, nullptr);
         VR_add_con_linear_term(vc, 0, 2, -1.0);
         VR_set_con_upbnd(vc, 0, 0.0);
         // Variable 2 bounds the norm of (x0 - 1, x1 - 1, x0 + x1) from above, so minimising it
         // minimises the norm. The last coordinate takes two entries, hence the repeated row 2. At
         // x0 = x1 = 1/3 the squares add up to 4/9 + 4/9 + 4/9 = 4/3.
         norm(vc, 0, 3, {0, 1, 2, 2}, {0, 1, 0, 1}, {1.0, 1.0, 1.0, 1.0}, {-1.0, -1.0, 0.0});
         VR_add_obj_linear_term(vc, 2, 1.0);
     }, 2.0 / std::sqrt(3.0)},
    {"cone + non-convex quadratic", [](VR_context *vc) {
         VR_add_vars(vc, 2, nullptr);
         VR_add_cons(vc, 2, nullptr);
         VR_set_con_upbnd(vc, 0, 1.0);
         norm(vc, 0, 2, {0, 1}, {0, 1}, {1.0, 1.0});
         // The product bound x0 x1 <= 0.25 makes the region non-convex. With both constraints
         // active, (x0 + x1)^2 = 1 + 2 * 0.25 = 1.5.
         VR_add_con_quadratic_term(vc, 1, 0, 1, 1.0);
         VR_set_con_upbnd(vc, 1, 0.25);
         VR_set_var_lobnd(vc, 0, 0.0);
         VR_set_var_lobnd(vc, 1, 0.0);
         VR_add_obj_linear_term(vc, 0, -1.0);
         VR_add_obj_linear_term(vc, 1, -1.0);
     }, -std::sqrt(1.5)},
};

// The huge starting time lets the first measured run win the minimum; the objective stays NAN
// until a value is read.
struct Run {
    int status = 0, iters = 0;
    double obj = NAN, seconds = 1e300;
};

// Only the time is the best of the repetitions; status, objective and iterations are those of the
// last one.
Run solve(const Model &m, int conic)
{
    Run best;
    for (int rep = 0; rep < 5; ++rep) {
        // A new context per repetition keeps a solve from starting at the result of the one
        // before.
        VR_context *vc = nullptr;
        if (VR_new(&vc) != 0 || vc == nullptr) return best;
        VR_set_puts_callback(vc, quietPuts, nullptr);
        VR_set_int_param_by_name(vc, "outlev", 0);
        VR_set_int_param_by_name(vc, "bar_conic_enable", conic);
        m.define(vc);
        // The clock starts after the model is built, so only VR_solve is timed.
        const auto t0 = std::chrono::steady_clock::now();
        best.status = VR_solve(vc);
        best.seconds = std::min(best.seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        VR_get_obj_value(vc, &best.obj);
        VR_get_number_iters(vc, &best.iters);
        VR_free(&vc);
    }
    return best;
}

// The peer's figures per model name, from the script's tab-separated lines;
// empty when python3 or CVXOPT is missing.
std::map<std::string, Run> peerRuns()
{
    std::map<std::string, Run> runs;
    // SOCP_PEER_SCRIPT must be a string literal, as it is joined to the command at compile time. A
    // missing interpreter usually shows up as a pipe without lines, not as a null pipe, because
    // popen starts a shell first.
    FILE *pipe = popen("/usr/bin/python3 " SOCP_PEER_SCRIPT " 2>/dev/null", "r");
    if (pipe == nullptr) return runs;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char name[128];
        Run r;
        // The name is read up to the tab, so it may contain spaces, and the width 127 leaves room
        // for the terminator. Lines that do not yield all five fields are skipped.
        if (std::sscanf(line, "%127[^\t]\t%d\t%lf\t%d\t%lf", name, &r.status, &r.obj, &r.iters, &r.seconds) == 5)
            runs[name] = r;
    }
    pclose(pipe);
    return runs;
}

}  // namespace

int main()
{
    const std::map<std::string, Run> peer = peerRuns();
    std::printf("Second-order cone programs: cones kept as cones | quadratic reformulation | CVXOPT conelp\n");
    std::printf("%-28s | %6s %9s %5s %9s | %6s %9s %5s %9s | %6s %9s %5s %9s | %7s\n", "model", "status", "obj err",
                "iters", "seconds", "status", "obj err", "iters", "seconds", "status", "obj err", "iters", "seconds",
                "t/peer");
    for (const Model &m : kModels) {
        const Run c = solve(m, VR_BAR_CONIC_ENABLE_SOC), q = solve(m, VR_BAR_CONIC_ENABLE_NONE);
        std::printf("%-28s | %6d %9.1e %5d %9.2e | %6d %9.1e %5d %9.2e", m.name, c.status, std::fabs(c.obj - m.optimum),
                    c.iters, c.seconds, q.status, std::fabs(q.obj - m.optimum), q.iters, q.seconds);
        const auto p = peer.find(m.name);
        // A model without peer figures still gets its full row, with dashes in place of the
        // figures and the ratio.
        if (p == peer.end()) {
            std::printf(" | %6s %9s %5s %9s | %7s\n", "-", "-", "-", "-", "-");
            continue;
        }
        const Run &r = p->second;
        // A ratio below 1 means the run with cones took less time than the peer.
        std::printf(" | %6d %9.1e %5d %9.2e | %7.2f\n", r.status, std::fabs(r.obj - m.optimum), r.iters, r.seconds,
                    c.seconds / r.seconds);
    }
    if (peer.empty()) std::printf("(no CVXOPT figures: /usr/bin/python3 with python3-cvxopt is missing)\n");
    std::printf("The non-convex row is outside a cone solver's reach.\n");
    return 0;
}
