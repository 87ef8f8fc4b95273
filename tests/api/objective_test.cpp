/*
 * Drives the calls that set the objective's goal, property, constant, scale factor and name, then
 * compares return codes, context fields and printed text. A refused value gives -529 and sets
 * api_error, and a later valid call then returns -515 without a message, so the tests make a fresh
 * instance per bad value. Some calls depend on order: the property is fixed once a solve has
 * happened, while deleting or changing the constant needs one first. Constants added before a
 * solve go straight into the model, and later edits are held as a delta with a replace flag.
 */
#include <limits>
#include <string>

#include "model/model.h"
#include "definition_fixture.h"

using deftest::Collected;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPosInf = std::numeric_limits<double>::infinity();

class Objective : public deftest::DefinitionTest {
protected:
    // Dereferences without a null check, as delta() does, so call it only when the model holds a
    // constant. replace() tolerates a null flag and reads it as 0.
    double constant() const { return *vc->model->obj_constant; }
    double delta() const { return *vc->model->obj_constant_delta; }
    int replace() const { return vc->model->obj_constant_replace ? *vc->model->obj_constant_replace : 0; }
};

}  // namespace

TEST_F(Objective, SettersNeedOnlyAnInstanceFromVrNew)
{
    EXPECT_EQ(VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE), 0);
    EXPECT_EQ(vc->obj_goal, 1);
    VR_context *older = VRN_new();
    Collected sink;
    older->puts_callback = &Collected::puts;
    older->puts_user_data = &sink;
    // Goal 0 is a valid value, so the refusal comes from how the instance was created.
    EXPECT_EQ(VR_set_obj_goal(older, 0), -515);
    EXPECT_EQ(sink.text, "ERROR: VR_new*() must be called before calling VR_set_obj_goal().\n");
    // Calls without a call-order check but with the sticky test refuse silently.
    sink.text.clear();
    const int a[] = {0}, b[] = {1};
    // The refused goal call has already made this instance sticky, and that is what stops this
    // call.
    EXPECT_EQ(VRN_addcompcons(older, 1, a, b), -515);
    EXPECT_EQ(sink.text, "");
    VRN_free(&older);
}

TEST_F(Objective, BadValuesAreRefusedAndStick)
{
    struct Case {
        int (*call)(VR_context *);
        const char *message;
    };
    const Case cases[] = {
        {[](VR_context *c) { return VR_set_obj_goal(c, 2); }, "ERROR: Bad value for objective goal.\n"},
        {[](VR_context *c) { return VR_set_obj_property(c, 128); },
         "ERROR: Bad value for parameter objProperty passed to VR_set_obj_property().\n"
         "       The value of objProperty should be less than 127 and non-negative.\n"},
        {[](VR_context *c) { return VR_set_obj_property(c, -1); },
         "ERROR: Bad value for parameter objProperty passed to VR_set_obj_property().\n"
         "       The value of objProperty should be less than 127 and non-negative.\n"},
        {[](VR_context *c) { return VR_add_obj_constant(c, kNaN); },
         "ERROR: Objective constant passed to VR_add_obj_constant() is undefined.\n"},
        {[](VR_context *c) { return VR_set_obj_scaling(c, kPosInf); }, "ERROR: objScaleFactor is undefined.\n"},
        {[](VR_context *c) {
             // Gets VR_chg_obj_constant() past its demand for an earlier solve, which would return
             // -515 before the constant is looked at.
             c->problem_loaded = -1;
             return VR_chg_obj_constant(c, -kPosInf);
         },
         "ERROR: Objective constant passed to VR_chg_obj_constant() is undefined.\n"},
    };
    for (const Case &c : cases) {
        Collected sink;
        VR_context *inst = make(&sink);
        EXPECT_EQ(c.call(inst), -529);
        EXPECT_EQ(sink.text, c.message);
        EXPECT_EQ(inst->api_error, 1);
        EXPECT_EQ(inst->s.eval_state, 5);
        sink.text.clear();
        EXPECT_EQ(VR_set_obj_goal(inst, 0), -515);
        EXPECT_EQ(sink.text, "");
        VR_free(&inst);
    }
}

TEST_F(Objective, PropertyWordsAndTheRestartRule)
{
    ASSERT_EQ(VR_set_obj_property(vc, 3), 0);
    // The field holds a sign, not the word passed in: 3 and 127 give 1, 2 gives -1, and after 0 it
    // still reads -1.
    EXPECT_EQ(vc->obj_property, 1);
    ASSERT_EQ(VR_set_obj_property(vc, 2), 0);
    EXPECT_EQ(vc->obj_property, -1);
    ASSERT_EQ(VR_set_obj_property(vc, 0), 0);
    EXPECT_EQ(vc->obj_property, -1);
    ASSERT_EQ(VR_set_obj_property(vc, 127), 0);
    EXPECT_EQ(vc->obj_property, 1);
    markSolved();
    EXPECT_EQ(VR_set_obj_property(vc, 1), -515);
    EXPECT_EQ(take(),
              "ERROR: VR_set_obj_property() cannot be called to modify the existing problem\n"
              "       after a solve.\n");
}

TEST_F(Objective, ConstantBeforeAndAfterASolve)
{
    ASSERT_EQ(VR_add_obj_constant(vc, 1.5), 0);
    ASSERT_EQ(VR_add_obj_constant(vc, 1.5), 0);
    EXPECT_EQ(constant(), 3.0);
    markSolved();
    // After a solve: pending until the next one.
    ASSERT_EQ(VR_add_obj_constant(vc, 1.0), 0);
    EXPECT_EQ(constant(), 3.0);
    EXPECT_EQ(delta(), 1.0);
    EXPECT_EQ(replace(), 0);
    ASSERT_EQ(VR_chg_obj_constant(vc, 4.0), 0);
    EXPECT_EQ(replace(), 1);
    // The pending 1.0 is kept and the new 4.0 is added to it, giving 5.0.
    EXPECT_EQ(delta(), 5.0);
    EXPECT_FALSE(sticky());
}

TEST_F(Objective, DeletingAndChangingNeedASolve)
{
    // The unary plus turns both lambdas into plain function pointers. Without it they have
    // different types and the list cannot be deduced.
    for (auto call : {+[](VR_context *c) { return VR_del_obj_constant(c); },
                      +[](VR_context *c) { return VR_chg_obj_constant(c, 1.0); }}) {
        Collected sink;
        VR_context *inst = make(&sink);
        EXPECT_EQ(call(inst), -515);
        // Matches only the end of the message, because the function name in front differs between
        // the two calls.
        EXPECT_NE(sink.text.find("() can only be called to modify the existing problem\n"
                                 "       after an initial solve has been performed.\n"),
                  std::string::npos);
        VR_free(&inst);
    }
    markSolved();
    ASSERT_EQ(VR_del_obj_constant(vc), 0);
    EXPECT_EQ(replace(), 1);
}

TEST_F(Objective, ScaleFactor)
{
    EXPECT_EQ(VR_set_obj_scaling(vc, 0.0), 0);
    EXPECT_EQ(take(), "WARNING: objScaleFactor is non-positive.  The default scaling will be used.\n");
    EXPECT_EQ(vc->obj_scale_factor, 1.0);
    EXPECT_EQ(vc->obj_scaling_given, 0);
    ASSERT_EQ(VR_set_obj_scaling(vc, 2.5), 0);
    EXPECT_EQ(vc->obj_scale_factor, 2.5);
    EXPECT_EQ(vc->obj_scaling_given, 1);
    ASSERT_EQ(VR_set_obj_scaling(vc, -1.0), 0);
    EXPECT_EQ(vc->obj_scale_factor, 1.0);
    // The factor falls back to 1.0, but the flag keeps the 1 left by the accepted 2.5. In the
    // first call it was still 0.
    EXPECT_EQ(vc->obj_scaling_given, 1);
}

TEST_F(Objective, Name)
{
    EXPECT_EQ(VR_set_obj_name(vc, nullptr), 0);
    EXPECT_EQ(vc->names_given, 0);
    EXPECT_EQ(vc->obj_name, nullptr);
    std::string name = "cost";
    ASSERT_EQ(VR_set_obj_name(vc, name.c_str()), 0);
    // Overwriting the caller's string shows that the context keeps its own copy.
    name = "changed";
    EXPECT_STREQ(vc->obj_name, "cost");
    EXPECT_EQ(vc->names_given, 1);
    ASSERT_EQ(VR_set_obj_name(vc, "a much longer objective name"), 0);
    EXPECT_STREQ(vc->obj_name, "a much longer objective name");
}
