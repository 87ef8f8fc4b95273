// Running out of memory in the records of the serial methods' parts (the
// pseudo-costs, the rounding machine, the strong-branching iterator, the
// integer-feasible search) and in branch creation: every failing
// allocation in turn unwinds with -503 and leaves nothing behind, and a
// retry without the failure succeeds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/leak_check.h"
#include "core/alloc.h"
#include "mip/mip_branch.h"
#include "mip/mip_heur.h"
#include "mip/mip_pseudo.h"
#include "mip/mip_round.h"
#include "mip/mip_strong.h"
#include "mip/mip_tree.h"
#include "mip/serial_run.h"

namespace {

struct PartsAlloc : ::testing::Test, vrtest::SerialRun {
    void SetUp() override
    {
        make({2, 2, 2, 2, 1, 0}, {{{0, 1, 2, 3}, {1, 1, 1, 1}, 1, 1}});
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_LESSFRAC), 0);
    }
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        reset();
    }
};

// Builds and destroys one record, or branches once; true when it ran through.
struct Case {
    const char *name;
    std::function<void(PartsAlloc &)> body;
};

TEST_F(PartsAlloc, EveryFailingAllocationUnwindsAndLeavesNothing)
{
    const Case cases[] = {
        {"pseudo-costs", [](PartsAlloc &t) { PseudoCostsDestruct(PseudoCostsConstruct(t.vc)); }},
        {"rounding", [](PartsAlloc &t) { ROUNDdestruct(ROUNDconstruct(t.vc, 0, nullptr)); }},
        {"strong branching", [](PartsAlloc &t) { SBdestruct(SBconstruct(t.vc, 0, nullptr)); }},
        {"search", [](PartsAlloc &t) { HEURdestruct(HEURconstruct(t.vc, 0, nullptr, 0, 0, 0, 0, 1, 1, 4, 1), 1); }},
        {"branching",
         [](PartsAlloc &t) {
             const double x[] = {0.5, 0.5, 0, 0, 2.5, 0.3};
             MINLPBmakeNewBranch(t.run, nullptr, x, t.root);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool completed = false;
        int64_t failures = 0;
        for (int64_t k = 1; k < 1000 && !completed; ++k) {
            vrnTestFailAllocAfter(k);
            try {
                c.body(*this);
                completed = true;
            } catch (const VrnUnwind &u) {
                EXPECT_EQ(u.code, VR_RC_OUT_OF_MEMORY);
                ++failures;
            }
            vrnTestFailAllocAfter(0);
        }
        EXPECT_TRUE(completed);
        EXPECT_GT(failures, 0);
    }
#ifdef VRTEST_LSAN
    // The nodes branching made belong to the tree, which the run frees.
    reset();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
