# The LP library stand-ins (platform/lp_standins.cmake) for the binding
# tests of the outside LP back ends: the programs learn their paths through
# compile definitions. The default names load nowhere in test_active (its
# complete stand-ins carry other names and no SONAME); the
# default-name program loads the complete stand-ins by path first, so that
# the names (their SONAMEs) then resolve to them.
# Include this file from tests/CMakeLists.txt after the test programs are
# defined.
if(TARGET test_active)
  add_dependencies(test_active vrn_lp_standins)
  target_compile_definitions(test_active PRIVATE
    VRN_CPLEX_STANDIN="$<TARGET_FILE:vrn_cplex_full>"
    VRN_CPLEX_NO_DELSETCOLS="$<TARGET_FILE:vrn_cplex_no_delsetcols>"
    VRN_XPRS_STANDIN="$<TARGET_FILE:vrn_xprs_full>"
    VRN_XPRS_NO_CHGMCOEF64="$<TARGET_FILE:vrn_xprs_no_chgmcoef64>")
endif()
if(TARGET lp_outside_default_names_proc_test)
  add_dependencies(lp_outside_default_names_proc_test vrn_lp_standins)
  target_compile_definitions(lp_outside_default_names_proc_test PRIVATE
    VRN_CPLEX_STANDIN="$<TARGET_FILE:vrn_cplex_standin>"
    VRN_XPRS_STANDIN="$<TARGET_FILE:vrn_xprs_standin>")
endif()
