# Test-only dependencies of the MPS tests in test_api: CoinUtils' own MPS
# reader (CoinMpsIO) is the independent truth for the sample files that
# Debian's coinor-libcoinutils-dev installs. Without it those tests skip.
# Include this file from tests/CMakeLists.txt after test_api is defined.
if(TARGET test_api)
  pkg_check_modules(VORANO_COINUTILS IMPORTED_TARGET coinutils)
  if(VORANO_COINUTILS_FOUND)
    target_link_libraries(test_api PRIVATE PkgConfig::VORANO_COINUTILS)
    target_compile_definitions(test_api PRIVATE VORANO_TEST_COINUTILS=1)
  endif()
endif()
