# Fake BLAS libraries for the binding tests of the dense kernel layer
# (dense_blas_binding_test.cpp): loadable modules that export the "VR_"
# entry points of blasoption 2 and count their calls, one complete and two
# with an entry left out. The test program learns their paths through
# compile definitions; without them the binding tests that need a library
# are skipped.
#
# Include this file from tests/CMakeLists.txt after the test programs are
# defined:
#   include(${CMAKE_CURRENT_SOURCE_DIR}/linalg/fakeblas.cmake)
set(VRN_FAKEBLAS_SOURCE ${CMAKE_CURRENT_LIST_DIR}/fakeblas/fakeblas.c)
set(VRN_FAKEBLAS_VARIANTS full no_idamax no_dgemm)
foreach(variant ${VRN_FAKEBLAS_VARIANTS})
  add_library(vrn_fakeblas_${variant} MODULE ${VRN_FAKEBLAS_SOURCE})
  set_target_properties(vrn_fakeblas_${variant} PROPERTIES C_VISIBILITY_PRESET hidden)
endforeach()
target_compile_definitions(vrn_fakeblas_no_idamax PRIVATE FAKEBLAS_OMIT_IDAMAX)
target_compile_definitions(vrn_fakeblas_no_dgemm PRIVATE FAKEBLAS_OMIT_DGEMM)

if(TARGET test_linalg)
  add_dependencies(test_linalg vrn_fakeblas_full vrn_fakeblas_no_idamax vrn_fakeblas_no_dgemm)
  target_compile_definitions(test_linalg PRIVATE
    VRN_FAKEBLAS_FULL="$<TARGET_FILE:vrn_fakeblas_full>"
    VRN_FAKEBLAS_NO_IDAMAX="$<TARGET_FILE:vrn_fakeblas_no_idamax>"
    VRN_FAKEBLAS_NO_DGEMM="$<TARGET_FILE:vrn_fakeblas_no_dgemm>")
endif()
