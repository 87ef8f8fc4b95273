# Install rules: the shared library, the public header, a pkg-config file and
# a CMake package (find_package(vorano) gives vorano::vorano1410).
include(CMakePackageConfigHelpers)

install(TARGETS vorano1410 EXPORT voranoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/vorano.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(VORANO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vorano)
install(EXPORT voranoTargets NAMESPACE vorano::
  FILE voranoTargets.cmake DESTINATION ${VORANO_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/voranoConfig.cmake.in
  ${CMAKE_BINARY_DIR}/voranoConfig.cmake INSTALL_DESTINATION ${VORANO_CMAKE_DIR})
# The library's name changes with each minor release, so only the same
# major.minor is compatible.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/voranoConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/voranoConfig.cmake
  ${CMAKE_BINARY_DIR}/voranoConfigVersion.cmake DESTINATION ${VORANO_CMAKE_DIR})

# pkg-config wants absolute paths, and `cmake --install --prefix` may choose
# another prefix than the configured one, so the file is written when it is
# installed, with the prefix in effect then.
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(VORANO_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(VORANO_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
# First pass: everything but the prefix, which stays a placeholder.
set(VORANO_PC_PREFIX "@VORANO_PC_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vorano.pc.in
  ${CMAKE_BINARY_DIR}/vorano.pc.in @ONLY)
install(CODE "
  set(VORANO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_BINARY_DIR}/vorano.pc.in\"
    \"${CMAKE_BINARY_DIR}/vorano.pc\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/vorano.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
