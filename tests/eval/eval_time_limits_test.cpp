// Time limits of enclosing tuner, multi-algorithm and multistart runs, on
// their own and as the stop test of a run's evaluations.
#include <string>

#include "core/timers.h"
#include "core/tuner_table.h"
#include "eval/eval_fixture.h"

using namespace evaltest;

namespace {

enum class Mode { Tuner, MultiAlg, Multistart };

// The enclosing instance of a run, with the run's timers started as the
// solve entry starts them, and a link record pointing at it.
class EnclosingRun : public EvalTest {
protected:
    void SetUp() override
    {
        EvalTest::SetUp();
        ASSERT_EQ(VR_new(&outer), 0);
        TimerBlock *t = outer->timers;
        startTimerCPU(t, 4);
        startTimer(t, VRN_WT_TUNER);
        startTimerCPU(t, 3);
        startTimer(t, VRN_WT_MULTIALG);
        startTimerCPU(t, 1);
        startTimer(t, VRN_WT_MULTISTART);
        void *raw = nullptr;
        vrn_malloc(outer, &raw, sizeof(TunerState));
        outer->tuner_state = static_cast<TunerState *>(raw);
        link.enclosing = outer;
    }
    void TearDown() override
    {
        VR_free(&outer);
        EvalTest::TearDown();
    }
    int check(Mode m)
    {
        switch (m) {
        case Mode::Tuner: return checkTimeLimitTuner(outer);
        case Mode::MultiAlg: return checkTimeLimitMA(outer);
        default: return checkTimeLimitMS(outer);
        }
    }
    // Limits of the mode: cpu or wall 0 (reached at once), or the defaults.
    void setLimits(Mode m, double cpu, double wall)
    {
        VrnParams &o = outer->opt;
        (m == Mode::Tuner ? o.tuner_maxtime_cpu : m == Mode::MultiAlg ? o.ma_maxtime_cpu : o.ms_maxtime_cpu) = cpu;
        (m == Mode::Tuner ? o.tuner_maxtime_real : m == Mode::MultiAlg ? o.ma_maxtime_real : o.ms_maxtime_real) = wall;
    }
    void setFeasible(Mode m, int v)
    {
        if (m == Mode::Tuner) outer->tuner_state->tuner_feasible_found = v;
        if (m == Mode::MultiAlg) outer->ma_feasible_found = v;
        if (m == Mode::Multistart) outer->ms_feasible_found = v;
    }

    struct Link {
        VR_context *enclosing;
        int other;
    } link{};
    VR_context *outer = nullptr;
};

TEST_F(EnclosingRun, ChecksOfEachMode)
{
    for (Mode m : {Mode::Tuner, Mode::MultiAlg, Mode::Multistart}) {
        SCOPED_TRACE(static_cast<int>(m));
        outer->time_limit_hit = 0;
        setFeasible(m, 0);
        EXPECT_EQ(check(m), 0);  // default limits
        EXPECT_EQ(outer->time_limit_hit, 0);
        for (auto [cpu, wall] : {std::pair{0.0, 1e8}, std::pair{1e8, 0.0}, std::pair{0.0, 0.0}}) {
            outer->time_limit_hit = 0;
            setLimits(m, cpu, wall);
            setFeasible(m, 0);
            EXPECT_EQ(check(m), VR_RC_TIME_LIMIT_INFEAS);
            EXPECT_EQ(outer->time_limit_hit, 1);
            setFeasible(m, 1);
            EXPECT_EQ(check(m), VR_RC_TIME_LIMIT_FEAS);
        }
        setLimits(m, 1e8, 1e8);
    }
}

TEST_F(EnclosingRun, RunsStopBeforeEvaluating)
{
    buildModel(true, true);
    update();
    struct Case {
        const char *what;
        int VR_context::*flag;
        Mode mode;
    };
    const Case cases[] = {{"tuner run", &VR_context::sub_tuner, Mode::Tuner},
                          {"multi-algorithm run", &VR_context::sub_multialg, Mode::MultiAlg},
                          {"multistart run", &VR_context::sub_multistart, Mode::Multistart}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        vc->*k.flag = 1;
        double obj, c[2];
        auto eval = [&](void *userParams) {
            vc->s.return_code = 0;
            vc->s.eval_state = VRN_STATE_EVAL_FC;
            return callbackForFC(vc, 1, kX, nullptr, &obj, c, nullptr, nullptr, nullptr, nullptr, userParams);
        };
        const int calls = script.fcCalls;
        // Within the limits the run evaluates.
        outer->time_limit_hit = 0;
        EXPECT_EQ(eval(&link), 0);
        EXPECT_EQ(script.fcCalls, calls + 1);
        // No link record: a usage error.
        EXPECT_EQ(eval(nullptr), VR_RC_CALLBACK_ERR);
        EXPECT_EQ(vc->s.return_code, VR_RC_CALLBACK_ERR);
        // The limit reached: no feasible run yet.
        setLimits(k.mode, 0.0, 1e8);
        setFeasible(k.mode, 0);
        EXPECT_EQ(eval(&link), VR_RC_TIME_LIMIT_INFEAS);
        EXPECT_EQ(vc->s.return_code, VR_RC_TIME_LIMIT_INFEAS);
        EXPECT_EQ(vc->s.eval_state, VRN_STATE_DONE);
        // Once hit, every later evaluation of the run stops at once.
        setLimits(k.mode, 1e8, 1e8);
        EXPECT_EQ(eval(&link), VR_RC_USER_TERMINATION);
        EXPECT_EQ(vc->s.return_code, VR_RC_USER_TERMINATION);
        EXPECT_EQ(script.fcCalls, calls + 1);
        EXPECT_EQ(out.text, "");
        vc->*k.flag = 0;
    }
    // A multistart subproblem of the task engine asks its top instance
    // through root_context, without the stop flag.
    vc->sub_ms_mip = 1;
    VR_context *root = vc->root_context;
    vc->root_context = outer;
    outer->time_limit_hit = 1;
    double obj, c[2];
    EXPECT_EQ(callbackForFC(vc, 1, kX, nullptr, &obj, c, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    setLimits(Mode::Multistart, 1e8, 0.0);
    setFeasible(Mode::Multistart, 1);
    EXPECT_EQ(callbackForFC(vc, 1, kX, nullptr, &obj, c, nullptr, nullptr, nullptr, nullptr, nullptr),
              VR_RC_TIME_LIMIT_FEAS);
    vc->root_context = root;
}

}  // namespace
