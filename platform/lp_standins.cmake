# Stand-ins of the two commercial LP libraries that the active-set method
# loads at run time (act_lpsolver 2 and 3): loadable modules of ours over
# Clp, exporting the entry points the bindings look up. The system never
# links them; they sit in one folder of the build under the libraries'
# default file names (and carry them as their SONAME), so that a program
# whose library path holds that folder, or that has loaded them already,
# finds them by those names as it would find the real ones. Each also comes
# in a variant with one entry left out, for the bindings' lookup failure.
#   libcplex1280.so            complete (the last of the default names)
#   libvrn_cplex_full.so       complete, without a default name or SONAME
#   libvrn_cplex_no_delsetcols.so  without CPXLdelsetcols
#   libxprs.so                 complete (the default name)
#   libvrn_xprs_full.so        complete, without a default name or SONAME
#   libvrn_xprs_no_chgmcoef64.so   without XPRSchgmcoef64
# Include from the top CMakeLists.txt; VRN_LPSTANDIN_DIR names the folder.
set(VRN_LPSTANDIN_DIR ${CMAKE_BINARY_DIR}/lpstandins)
set(VRN_LPSTANDIN_CORE ${CMAKE_CURRENT_LIST_DIR}/lpstandin/standin_lp.cpp)

function(vrn_lp_standin target output source)
  add_library(${target} MODULE ${source} ${VRN_LPSTANDIN_CORE})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_link_libraries(${target} PRIVATE PkgConfig::CLP)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output} PREFIX "lib"
    LIBRARY_OUTPUT_DIRECTORY ${VRN_LPSTANDIN_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

vrn_lp_standin(vrn_cplex_standin cplex1280 ${CMAKE_CURRENT_LIST_DIR}/cplex/cplexl_standin.cpp)
target_link_options(vrn_cplex_standin PRIVATE -Wl,-soname,libcplex1280.so)
vrn_lp_standin(vrn_cplex_full vrn_cplex_full ${CMAKE_CURRENT_LIST_DIR}/cplex/cplexl_standin.cpp)
vrn_lp_standin(vrn_cplex_no_delsetcols vrn_cplex_no_delsetcols ${CMAKE_CURRENT_LIST_DIR}/cplex/cplexl_standin.cpp)
target_compile_definitions(vrn_cplex_no_delsetcols PRIVATE OMIT_CPXLdelsetcols)
vrn_lp_standin(vrn_xprs_standin xprs ${CMAKE_CURRENT_LIST_DIR}/xpress/xprs_standin.cpp)
target_link_options(vrn_xprs_standin PRIVATE -Wl,-soname,libxprs.so)
vrn_lp_standin(vrn_xprs_full vrn_xprs_full ${CMAKE_CURRENT_LIST_DIR}/xpress/xprs_standin.cpp)
vrn_lp_standin(vrn_xprs_no_chgmcoef64 vrn_xprs_no_chgmcoef64 ${CMAKE_CURRENT_LIST_DIR}/xpress/xprs_standin.cpp)
target_compile_definitions(vrn_xprs_no_chgmcoef64 PRIVATE OMIT_XPRSchgmcoef64)
add_custom_target(vrn_lp_standins DEPENDS vrn_cplex_standin vrn_cplex_full vrn_cplex_no_delsetcols
  vrn_xprs_standin vrn_xprs_full vrn_xprs_no_chgmcoef64)
