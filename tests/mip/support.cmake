# The mixed-integer tests' support library: the fixture table of small
# models with known optima (support/minlp_fixtures.h), for any test to
# reuse, and the enumeration oracle over Ipopt (support/enum_oracle.h).
add_library(vorano_mip_oracle STATIC ${CMAKE_CURRENT_LIST_DIR}/support/minlp_fixtures.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/support/enum_oracle.cpp)
target_link_libraries(vorano_mip_oracle PUBLIC vorano_internal)
target_include_directories(vorano_mip_oracle PUBLIC ${CMAKE_SOURCE_DIR}/tests)
if(TARGET vorano_peer_ipopt)
  target_link_libraries(vorano_mip_oracle PRIVATE vorano_peer_ipopt)
  target_compile_definitions(vorano_mip_oracle PRIVATE VORANO_PEER_IPOPT=1)
endif()
if(TARGET test_mip)
  target_link_libraries(test_mip PRIVATE vorano_mip_oracle)
endif()
# The branch-and-bound tests solve the same fixtures end to end.
if(TARGET test_bnb)
  target_link_libraries(test_bnb PRIVATE vorano_mip_oracle)
endif()
if(TARGET heur_gantt_proc_test)
  target_link_libraries(heur_gantt_proc_test PRIVATE vorano_mip_oracle)
endif()
