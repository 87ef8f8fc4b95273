# Independent peers used only by tests (as oracles) and by the benchmark
# programs: SuiteSparse AMD, sequential MUMPS 5, CoinUtils and Clp, Ipopt,
# Bonmin.
# Each gives an imported target vorano_peer_<name> when it is installed;
# build.sh installs all of them from Debian.
include_guard(GLOBAL)

find_library(VORANO_AMD_LIB amd)
find_path(VORANO_AMD_INC amd.h PATH_SUFFIXES suitesparse)
if(VORANO_AMD_LIB AND VORANO_AMD_INC)
  add_library(vorano_peer_amd INTERFACE IMPORTED)
  target_link_libraries(vorano_peer_amd INTERFACE ${VORANO_AMD_LIB})
  target_include_directories(vorano_peer_amd INTERFACE ${VORANO_AMD_INC})
endif()

find_library(VORANO_DMUMPS_LIB dmumps_seq)
find_library(VORANO_MUMPS_COMMON_LIB mumps_common_seq)
find_library(VORANO_MPISEQ_LIB mpiseq_seq)
find_library(VORANO_PORD_LIB pord_seq)
find_path(VORANO_MUMPS_INC dmumps_c.h)
find_path(VORANO_MPISEQ_INC mpi.h PATHS /usr/include/mumps_seq NO_DEFAULT_PATH)
if(VORANO_DMUMPS_LIB AND VORANO_MUMPS_COMMON_LIB AND VORANO_MPISEQ_LIB AND VORANO_MUMPS_INC
   AND VORANO_MPISEQ_INC)
  add_library(vorano_peer_mumps INTERFACE IMPORTED)
  target_link_libraries(vorano_peer_mumps INTERFACE ${VORANO_DMUMPS_LIB}
    ${VORANO_MUMPS_COMMON_LIB} ${VORANO_PORD_LIB} ${VORANO_MPISEQ_LIB})
  target_include_directories(vorano_peer_mumps INTERFACE ${VORANO_MUMPS_INC} ${VORANO_MPISEQ_INC})
endif()

pkg_check_modules(VORANO_PEER_CLP IMPORTED_TARGET clp)
if(VORANO_PEER_CLP_FOUND)
  add_library(vorano_peer_clp INTERFACE IMPORTED)
  target_link_libraries(vorano_peer_clp INTERFACE PkgConfig::VORANO_PEER_CLP)
endif()

# Cgl's cut generators over an LP solver interface (Debian's
# coinor-libcgl-dev): the zero-half generator is an oracle of the cut tests.
pkg_check_modules(VORANO_PEER_CGL IMPORTED_TARGET cgl osi-clp)
if(VORANO_PEER_CGL_FOUND)
  add_library(vorano_peer_cgl INTERFACE IMPORTED)
  target_link_libraries(vorano_peer_cgl INTERFACE PkgConfig::VORANO_PEER_CGL)
endif()

pkg_check_modules(VORANO_PEER_IPOPT IMPORTED_TARGET ipopt)
if(VORANO_PEER_IPOPT_FOUND)
  add_library(vorano_peer_ipopt INTERFACE IMPORTED)
  target_link_libraries(vorano_peer_ipopt INTERFACE PkgConfig::VORANO_PEER_IPOPT)
endif()

# The AMPL solver library (Debian's libamplsolver-dev): the .nl reader of
# the benchmark on the standard test collection.
find_library(VORANO_AMPL_LIB amplsolver)
find_path(VORANO_AMPL_INC asl.h PATH_SUFFIXES ampl-netlib-solvers)
if(VORANO_AMPL_LIB AND VORANO_AMPL_INC)
  add_library(vorano_peer_ampl INTERFACE IMPORTED)
  target_link_libraries(vorano_peer_ampl INTERFACE ${VORANO_AMPL_LIB} ${CMAKE_DL_LIBS} m)
  target_include_directories(vorano_peer_ampl INTERFACE ${VORANO_AMPL_INC})
endif()

# Bonmin's mixed-integer branch and bound over Ipopt (Debian's
# coinor-libbonmin-dev): the peer of the mixed-integer benchmark.
pkg_check_modules(VORANO_PEER_BONMIN IMPORTED_TARGET bonmin)
if(VORANO_PEER_BONMIN_FOUND)
  add_library(vorano_peer_bonmin INTERFACE IMPORTED)
  target_link_libraries(vorano_peer_bonmin INTERFACE PkgConfig::VORANO_PEER_BONMIN)
endif()

# Cbc's branch and cut (Debian's coinor-libcbc-dev): the oracle of the MILP
# fixtures and the MILP peer of the mixed-integer benchmark.
pkg_check_modules(VORANO_PEER_CBC IMPORTED_TARGET cbc)
if(VORANO_PEER_CBC_FOUND)
  add_library(vorano_peer_cbc INTERFACE IMPORTED)
  target_link_libraries(vorano_peer_cbc INTERFACE PkgConfig::VORANO_PEER_CBC)
endif()
