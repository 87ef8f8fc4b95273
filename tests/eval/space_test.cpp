// The solver-space entry points when no maps are installed: a routine of an
// algorithm called outside the solve driver must stop with the internal
// error, not evaluate the user's problem at a point that was never mapped.
#include <string>

#include "core/guard.h"
#include "eval/space.h"
#include "solve/solve_fixture.h"

namespace {

using SpaceMaps = SolveTest;

TEST_F(SpaceMaps, EveryEntryPointRefusesWithoutMaps)
{
    struct Case {
        const char *name;
        void (*call)(VR_context *);
    };
    const Case cases[] = {
        {"to user", [](VR_context *c) { vrnSpaceToUser(c); }},
        {"to solver", [](VR_context *c) { vrnSpaceToSolver(c); }},
        {"objective", [](VR_context *c) { (void)vrnSpaceObjToUser(c, 1.0); }},
        {"Hessian", [](VR_context *c) { vrnSpaceHessToSolver(c); }},
        {"bound info", [](VR_context *c) { vrnSpaceBoundInfo(c); }},
        {"eliminations", [](VR_context *c) { (void)vrnSpaceEliminatesThroughRows(c); }},
    };
    ASSERT_EQ(vc->space_map, nullptr);
    for (const Case &c : cases) {
        const int rc = vrnRunTrapped(vc, [&] {
            c.call(vc);
            return 0;
        });
        EXPECT_EQ(rc, VR_RC_INTERNAL_ERROR) << c.name;
        EXPECT_NE(take().find("ERROR: Internal error"), std::string::npos) << c.name;
    }
}

}  // namespace
