/*
 * Exercises the checks that run over a context's option block and compares every line they print.
 * The value check looks at one option at a time and replaces an illegal number with a default,
 * while the dependency checks look at combinations and settle conflicts between them. Most tests
 * walk a table: set up one case, empty the captured output, run the check, then compare the whole
 * text and the fields it touched. Settings a user made live in opt, and the choices actually in
 * force live beside it in fields ending in _used, which many of the rules change without touching
 * opt.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "model/model.h"
#include "core/options_checks.h"
#include "core/params.h"
#include "core_fixture.h"

namespace {

// ---- chkspecs ----

TEST_F(InstanceTest, ChkspecsLeavesADefaultBlockAlone)
{
    // The block is compared as raw bytes, so a change to any option shows up, including one no
    // other test names.
    VrnParams before = vc->opt;
    chkspecs(vc);
    EXPECT_EQ(out.all(), "");
    EXPECT_EQ(std::memcmp(&before, &vc->opt, sizeof before), 0);
}

// Each case finds its option by name, writes the value straight into the block so that no setter
// can refuse it, and runs the check twice: once to repair, once to prove the repaired value is
// itself legal.
TEST_F(InstanceTest, ChkspecsResetsIllegalValuesWithAWarning)
{
    struct Case {
        const char *name;
        double value;  // stored as int for integer and enum options
        double after;
        const char *change;  // the second warning line, empty when nothing changes
    };
    // An illegal number goes back to the option's default and is not moved to the nearest limit:
    // feastol_abs -1 becomes 1e-3, its default in a top-level context. NaN is illegal even for an
    // option without bounds, so fstopval turns from nan into DBL_MAX, whereas -7 for the equally
    // unbounded bar_initmu stays. Numbers appear in the warning with six significant digits, hence
    // 1.79769e+308.
    const Case cases[] = {
        {"maxit", -5, 0, "          Changing 'maxit' from -5 to 0.\n"},
        {"lmsize", 101, 10, "          Changing 'lmsize' from 101 to 10.\n"},
        {"algorithm", 9, 0, "          Changing 'algorithm' from 9 to 0.\n"},
        {"algorithm", -2, -2, ""},  // a hidden item is a legal value
        {"bar_maxmu", 1e20, 1e16, "          Changing 'bar_maxmu' from 1e+20 to 1e+16.\n"},
        {"linsolver_pivottol", 0.7, 1e-8, "          Changing 'linsolver_pivottol' from 0.7 to 1e-08.\n"},
        {"feastol_abs", -1, 1e-3, "          Changing 'feastol_abs' from -1 to 0.001.\n"},
        {"opttol", NAN, 1e-6, "          Changing 'opttol' from nan to 1e-06.\n"},
        {"fstopval", NAN, DBL_MAX, "          Changing 'fstopval' from nan to 1.79769e+308.\n"},  // no bounds
        {"bar_initmu", -7, -7, ""},  // no bounds: any number is legal
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        out.messages.clear();
        const ParamSpec *p = getParamSpecsFromNameBinSearch(nullptr, c.name);
        // Stops on a misspelt table name before the null entry is dereferenced below.
        ASSERT_NE(p, nullptr);
        // The table holds doubles for every type, so the value must go through the accessor that
        // matches the option's storage; writing a double into an int field would overwrite its
        // neighbour.
        if (p->type == VRN_PT_DBL)
            *getDblParamPtr(&vc->opt, p) = c.value;
        else
            *getIntParamPtr(&vc->opt, p) = static_cast<int>(c.value);
        chkspecs(vc);
        if (c.change[0] == '\0') {
            EXPECT_EQ(out.all(), "");
        } else {
            // The first warning line is the same for each repaired option, so the table carries
            // the second line alone.
            EXPECT_EQ(out.all(), std::string("WARNING:  Detected an illegal value for a user option.\n") + c.change);
        }
        if (p->type == VRN_PT_DBL)
            EXPECT_EQ(*getDblParamPtr(&vc->opt, p), c.after);
        else
            EXPECT_EQ(*getIntParamPtr(&vc->opt, p), static_cast<int>(c.after));
        // A repaired block passes the next check silently.
        out.messages.clear();
        chkspecs(vc);
        EXPECT_EQ(out.all(), "");
        // Legal but unusual values such as algorithm -2 survive the check, so the reset keeps them
        // from leaking into the next case.
        VRN_reset_params_to_defaults(vc);
    }
}

// The default of feastol_abs depends on the kind of context: 1e-6 in this subproblem, 1e-3 at top
// level. The repair has to ask for the default of the context it works on, or the subproblem would
// end up with a tolerance a thousand times looser.
TEST(OptionChecks, FeastolAbsResetsToTheSubproblemDefault)
{
    CapturedOutput out;
    VR_context *sub = VRN_new_puts_subproblem(&CapturedOutput::puts, &out, 1);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->opt.feastol_abs, 1e-6);
    sub->opt.feastol_abs = -1;
    chkspecs(sub);
    EXPECT_EQ(sub->opt.feastol_abs, 1e-6);
    EXPECT_EQ(out.all(),
              "WARNING:  Detected an illegal value for a user option.\n"
              "          Changing 'feastol_abs' from -1 to 1e-06.\n");
    VRN_free(&sub);
}

// The overall limits drop to the smallest limit set for a part of the solve. The CPU limit takes
// the multistart value 10; for real time there are two candidates, 20 from the tuner and 30 from
// ma_maxtime_real, and the smaller one wins.
TEST_F(InstanceTest, ChkspecsLowersTimeLimitsSilently)
{
    vc->opt.ms_maxtime_cpu = 10;  // multistart off
    vc->opt.tuner_maxtime_real = 20;
    vc->opt.ma_maxtime_real = 30;
    chkspecs(vc);
    EXPECT_EQ(vc->opt.maxtime_cpu, 10);
    EXPECT_EQ(vc->opt.maxtime_real, 20);
    EXPECT_EQ(out.all(), "");
}

// ---- chkspecdependencies ----

// An instance with a model, the words in force set to a neutral baseline
// (interior/direct, exact Hessian, exact gradients, nothing else).
class Dependencies : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VR_new(&vc), 0);
        vc->puts_callback = &CapturedOutput::puts;
        vc->puts_user_data = &out;
        baseline();
    }
    // Runs in SetUp and again before each table case. The fields in force lie outside the option
    // block, so each one that a case changes is written here again; a new case that touches
    // another field needs a line here too.
    void baseline()
    {
        VRN_reset_params_to_defaults(vc);
        vc->model->num_cones = 0;
        vc->model->fd_grad_needed = 0;
        vc->algorithm_used = 1;
        vc->hessopt_used = 1;
        vc->honorbnds_used = 0;
        vc->bar_feasible_used = 0;
        // The value that bar_feasible=2 asks for, so that rule stays quiet unless a case lowers
        // it.
        vc->bar_penaltycons_used = 2;
        vc->linsolver_used = 6;
        // Zero here is how the cases below say that the gradients come from finite differences.
        vc->model->exact_grad_records = 1;
    }
    void TearDown() override
    {
        // Cases set this count by hand with no cones behind it, so it goes back to zero before the
        // context is freed.
        vc->model->num_cones = 0;
        VR_free(&vc);
    }
    VR_context *vc = nullptr;
    CapturedOutput out;
};

// Each case breaks one rule starting from the neutral baseline. The captured text is compared in
// full, so a case fails when its own warning is missing and also when some other rule speaks up.
TEST_F(Dependencies, EachRuleFiresWithItsWarning)
{
    struct Case {
        const char *what;
        std::function<void(VR_context *)> prepare;
        std::string messages;
        std::function<void(VR_context *)> check;
    };
    // Several rules fall back to the same Hessian choice and end with this line.
    const std::string lbfgs = "         Changing hessopt to 6 (LBFGS).\n";
    const Case cases[] = {
        {"eval_fcga with finite-difference products",
         [](VR_context *v) {
             v->opt.eval_fcga = 1;
             v->hessopt_used = 4;
         },
         "WARNING: Option hessopt=4 not valid when eval_fcga=1.\n" + lbfgs,
         [](VR_context *v) {
             EXPECT_EQ(v->hessopt_used, 6);
             EXPECT_EQ(v->algorithm_used, 1);  // the Hessian changed first, so no CG switch
         }},
        {"cones and the active-set algorithm",
         [](VR_context *v) {
             v->model->num_cones = 1;
             // Option and field in force both start at 3; the rule moves only the field in force
             // to 1, so the user's setting is still there afterwards.
             v->opt.algorithm = 3;
             v->algorithm_used = 3;
         },
         "WARNING: This model has L2 norm (e.g. conic) structure.\n"
         "         Switching to Interior/Direct algorithm.\n",
         [](VR_context *v) {
             EXPECT_EQ(v->algorithm_used, 1);
             EXPECT_EQ(v->opt.algorithm, 3);
         }},
        {"cones and Hessian products",
         [](VR_context *v) {
             v->model->num_cones = 2;
             // Algorithm 2 accepts Hessian products, which leaves the cone rule as the one that
             // objects to hessopt 5.
             v->algorithm_used = 2;
             v->hessopt_used = 5;
         },
         "WARNING: Option hessopt=5 not valid for model with L2 norm structure.\n" + lbfgs,
         [](VR_context *v) { EXPECT_EQ(v->hessopt_used, 6); }},
        {"products with direct steps", [](VR_context *v) { v->hessopt_used = 4; },
         "WARNING: Option hessopt=4 not valid for Interior/Direct algorithm.\n"
         "         Switching to Interior/CG algorithm.\n",
         [](VR_context *v) {
             // Here the algorithm gives way and the Hessian choice stays, the reverse of the
             // eval_fcga case.
             EXPECT_EQ(v->algorithm_used, 2);
             EXPECT_EQ(v->hessopt_used, 4);
         }},
        {"products with SQP",
         [](VR_context *v) {
             // The switch stays within the active-set family: 4 becomes 3, where the interior
             // algorithm 1 became 2.
             v->algorithm_used = 4;
             v->hessopt_used = 5;
         },
         "WARNING: Option hessopt=5 not valid for Active-Set/SQP algorithm.\n"
         "         Switching to Active-Set/CG algorithm.\n",
         [](VR_context *v) { EXPECT_EQ(v->algorithm_used, 3); }},
        {"out-of-core with active set",
         [](VR_context *v) {
             v->algorithm_used = 3;
             // The repair is written into the option itself, unlike the algorithm and Hessian
             // rules, which write to the fields in force.
             v->opt.linsolver_ooc = 2;
         },
         "WARNING: Option linsolver_ooc=2 not valid for Active-Set algorithms.\n"
         "         Setting linsolver_ooc=0.\n",
         [](VR_context *v) { EXPECT_EQ(v->opt.linsolver_ooc, 0); }},
        {"bar_feasible with active set",
         [](VR_context *v) {
             v->algorithm_used = 3;
             // This rule only warns; the check confirms that the value is left at 1.
             v->bar_feasible_used = 1;
         },
         "WARNING: Option bar_feasible not valid for Active-Set algorithms.\n",
         [](VR_context *v) { EXPECT_EQ(v->bar_feasible_used, 1); }},
        {"HSL solver with SQP",
         [](VR_context *v) {
             v->algorithm_used = 4;
             v->linsolver_used = 8;
             v->opt.linsolver_inexact = 1;  // reported against the solver in force after the switch
         },
         "WARNING: Option linsolver=8 not available for Active-Set algorithms.\n"
         "         Switching to linsolver=AUTO.\n"
         "WARNING: Option linsolver_inexact=1 is not active for linsolver=0.\n",
         [](VR_context *v) { EXPECT_EQ(v->linsolver_used, 0); }},
        {"inexact solver off PARDISO",
         [](VR_context *v) {
             v->linsolver_used = 4;
             v->opt.linsolver_inexact = 1;
         },
         "WARNING: Option linsolver_inexact=1 is not active for linsolver=4.\n",
         [](VR_context *v) { EXPECT_EQ(v->opt.linsolver_inexact, 1); }},
        {"out-of-core off PARDISO",
         [](VR_context *v) {
             v->linsolver_used = 5;
             v->opt.linsolver_ooc = 1;
         },
         "WARNING: Option linsolver_ooc=1 is not active for linsolver=5.\n",
         [](VR_context *v) { EXPECT_EQ(v->opt.linsolver_ooc, 1); }},
        {"stay feasible with finite differences",
         [](VR_context *v) {
             v->model->exact_grad_records = 0;
             v->bar_feasible_used = 1;
         },
         "WARNING: Option bar_feasible=1 not guaranteed when using finite difference gradients.\n"
         "         Use exact gradients to ensure feasibility stays satisfied.\n",
         [](VR_context *) {}},
        {"honorbnds with central differences beside exact gradients",
         [](VR_context *v) {
             // The baseline keeps exact_grad_records at 1, so this shows that the rule looks at
             // fd_grad_needed and fires even when exact gradients are present too.
             v->model->fd_grad_needed = 3;
             v->honorbnds_used = VR_HONORBNDS_ALWAYS;
         },
         "WARNING: Option honorbnds not guaranteed when using central difference gradients.\n"
         "         Use exact gradients or forward differences to ensure feasibility.\n",
         [](VR_context *) {}},
        {"products by differences of finite-difference gradients",
         [](VR_context *v) {
             v->model->exact_grad_records = 0;
             // With the baseline's algorithm 1 the rule on products with direct steps would also
             // apply; 2 keeps it out of the way.
             v->algorithm_used = 2;
             v->hessopt_used = 4;
         },
         "WARNING: Option hessopt=4 not valid when using finite difference gradients.\n" + lbfgs,
         [](VR_context *v) { EXPECT_EQ(v->hessopt_used, 6); }},
        {"first-derivative check without exact gradients",
         [](VR_context *v) {
             v->model->exact_grad_records = 0;
             v->opt.derivcheck = 1;
         },
         "WARNING: Unable to perform a derivative check when using finite difference gradients.\n"
         "         No derivative check will be performed.\n",
         [](VR_context *v) { EXPECT_EQ(v->opt.derivcheck, 0); }},
        {"second-derivative check is kept",
         [](VR_context *v) {
             // Only the value 1 is cleared when gradients are finite differences; 2 passes without
             // a word.
             v->model->exact_grad_records = 0;
             v->opt.derivcheck = 2;
         },
         "", [](VR_context *v) { EXPECT_EQ(v->opt.derivcheck, 2); }},
        {"debug without output",
         [](VR_context *v) {
             v->opt.outlev = 0;
             v->opt.debug = 1;
         },
         "",  // outlev 0 silences the warning itself
         [](VR_context *v) {
             EXPECT_EQ(v->opt.debug, 0);
             v->opt.outlev = 2;
         }},
        {"multistart settings without multistart",
         [](VR_context *v) {
             // The warnings follow the checker's own order, not the order of assignment here, and
             // NaN counts as a value that was set. The settings themselves are kept.
             v->opt.ms_seed = 5;
             v->opt.ms_maxbndrange = NAN;
             v->opt.ms_maxsolves = 3;
         },
         "WARNING: Option ms_maxsolves was set, but option ms_enable='no'.\n"
         "WARNING: Option ms_maxbndrange was set, but option ms_enable='no'.\n"
         "WARNING: Option ms_seed was set, but option ms_enable='no'.\n",
         [](VR_context *v) { EXPECT_EQ(v->opt.ms_seed, 5); }},
        {"getting feasible needs penalised constraints",
         [](VR_context *v) {
             v->algorithm_used = 2;
             v->bar_feasible_used = 2;
             v->bar_penaltycons_used = 0;
         },
         "WARNING: Option bar_feasible=2 requires bar_penaltycons=2 (all).\n"
         "         Changing bar_penaltycons to 2.\n",
         [](VR_context *v) { EXPECT_EQ(v->bar_penaltycons_used, 2); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        baseline();
        c.prepare(vc);
        // Emptied after the baseline and the preparation, so the text compared is what the check
        // alone printed.
        out.messages.clear();
        vrCheckOptionDependencies(vc);
        EXPECT_EQ(out.all(), c.messages);
        c.check(vc);
    }
}

// Proves that the baseline trips no rule, so any warning in the table above comes from what its
// case prepared.
TEST_F(Dependencies, NeutralWordsGiveNoWarning)
{
    vrCheckOptionDependencies(vc);
    EXPECT_EQ(out.all(), "");
}

// Products with the direct algorithm move algorithm_used from 1 to 2, while opt.algorithm keeps
// its 0 and opt.hessopt its 4.
TEST_F(Dependencies, ChangesToTheWordsInForceLeaveTheOptionsAlone)
{
    vc->opt.hessopt = 4;
    vc->hessopt_used = 4;
    vrCheckOptionDependencies(vc);
    EXPECT_EQ(vc->algorithm_used, 2);
    EXPECT_EQ(vc->opt.algorithm, 0);
    EXPECT_EQ(vc->opt.hessopt, 4);
}

// Covers the one rule that rewrites an option of the mixed-integer search in place.
TEST_F(InstanceTest, MipGomoryNeedsTheDirectRootAlgorithmForMinlp)
{
    struct Case {
        int linearFlag, rootalg, gomory, gomoryAfter;
        bool warns;
    };
    // The rule needs three things at once: linearFlag 0, a root algorithm other than 1 and a
    // positive mip_gomory. So {0, 3, 2} ends at 0 with a warning, {1, 3, 2} and {0, 1, 2} keep
    // their 2, and the values 0 and -1 are left alone.
    const Case cases[] = {
        {0, 3, 2, 0, true},  {0, 2, 1, 0, true},  {0, 4, 1, 0, true},    {1, 3, 2, 2, false},
        {0, 1, 2, 2, false}, {0, 3, 0, 0, false}, {0, 3, -1, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.linearFlag << " " << c.rootalg << " " << c.gomory);
        out.messages.clear();
        vc->opt.mip_rootalg = c.rootalg;
        vc->opt.mip_gomory = c.gomory;
        chkMIPspecdependencies(vc, c.linearFlag);
        EXPECT_EQ(vc->opt.mip_gomory, c.gomoryAfter);
        if (c.warns) {
            // The message names the value before the change, so it is built from the table; the
            // option already holds 0 by now.
            EXPECT_EQ(out.all(), "WARNING: For MINLP, option mip_gomory=" + std::to_string(c.gomory) +
                                     " requires mip_rootalg=1.\n         Changing mip_gomory to 0.\n");
        } else {
            EXPECT_EQ(out.all(), "");
        }
    }
}

}  // namespace
