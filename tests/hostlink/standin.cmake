# The plug-in's own tests run against the stand-in host (hostlink/standin/):
# each *_proc_test of this folder that drives the plug-in links its objects
# and the host's three libraries, which its loader then finds by file name.
# Include from tests/CMakeLists.txt after the test programs are defined.
foreach(t link_errors_proc_test link_exports_proc_test link_options_proc_test link_host_proc_test
          link_transfer_proc_test link_solve_proc_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vrlc_internal vorano_internal standin_host)
    target_compile_definitions(${t} PRIVATE STANDIN_SYSDIR="${STANDIN_SYSDIR}" STANDIN_MODELS="${STANDIN_MODELS}"
      VORANO_EXAMPLES="${CMAKE_SOURCE_DIR}/examples")
  endif()
endforeach()

# The host's driver runs the six exports in order through the shared plug-in
# and solves the example model to its published optimum, 17.0140173.
add_test(NAME standin_driver_sequence
  COMMAND vorano_standin_driver ${CMAKE_SOURCE_DIR}/examples/hs071_model.json ResLim=50)
set_tests_properties(standin_driver_sequence PROPERTIES LABELS hostlink
  PASS_REGULAR_EXPRESSION "--- Pelmora Vorano Optimizer 14\\.1\\.0.*vrlReadyAPI 0\nvrlCallSolver 0\nmodel status 2\nsolve status 1\n.*head-and-tail 5 = 17\\.01401[67].*x4 ")

# The stand-in's own pieces (expressions, models, option sets) are compiled
# into the folder's test program and checked against hand-worked values.
if(TARGET test_hostlink)
  target_sources(test_hostlink PRIVATE ${CMAKE_SOURCE_DIR}/hostlink/standin/expr.cpp
    ${CMAKE_SOURCE_DIR}/hostlink/standin/model.cpp ${CMAKE_SOURCE_DIR}/hostlink/standin/option_store.cpp)
  # The plug-in's objects come after the solver's on the link line; its
  # ready step calls the solver.
  target_link_libraries(test_hostlink PRIVATE PkgConfig::CJSON vorano_internal)
  target_compile_definitions(test_hostlink PRIVATE STANDIN_MODELS="${STANDIN_MODELS}"
    VORANO_EXAMPLES="${CMAKE_SOURCE_DIR}/examples")
endif()

# Runs of the stand-in driver as the host makes them, one process each; a
# double of the solver's solve entry (doubles/solve_double.cpp), loaded by
# the driver ahead of the plug-in, reaches the return codes a small model
# cannot.
if(TARGET link_driver_proc_test)
  add_library(vr_solve_double MODULE ${CMAKE_CURRENT_LIST_DIR}/doubles/solve_double.cpp)
  target_include_directories(vr_solve_double PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_compile_definitions(vr_solve_double PRIVATE VORANO_LIBRARY="$<TARGET_FILE_NAME:vorano1410>")
  target_link_libraries(vr_solve_double PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(link_driver_proc_test vorano_standin_driver vr_solve_double)
  target_compile_definitions(link_driver_proc_test PRIVATE STANDIN_DRIVER="$<TARGET_FILE:vorano_standin_driver>"
    SOLVE_DOUBLE="$<TARGET_FILE:vr_solve_double>" VORANO_EXAMPLES="${CMAKE_SOURCE_DIR}/examples")
endif()
