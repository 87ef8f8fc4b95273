# Fake host interface libraries for the loader tests: one directory per
# variant under hostfakes/, each holding the three library files under the
# names the loader opens (libtcfdclib64.dylib, libtcordclib64.dylib,
# libtlxmdclib64.dylib).
#   full     every symbol, every check and version answered yes
#   noboot   a boot symbol missing (CXCheck, CtnvXCreateD, CtlxXAPIVersion)
#   noentry  a confirmed entry's symbol missing (CtcfGetStrStr,
#            CtmdGetVarNameOne and CtnvLogStat, CtlxSymName)
#   refuse   the signature check refuses tcfGetDblStr, tmdGetVarL,
#            tnvTerminateGet and tlxSymName with a long diagnostic; no object
#            is made; no CtcfSetLoadPath
#   version  versions 4, 8 and 2 refused (27 served) with a long message
#   badlib   files that are not shared libraries
# Include from tests/CMakeLists.txt after the test programs are defined.
set(HOSTFAKES_DIR ${CMAKE_CURRENT_BINARY_DIR}/hostfakes)
set(hostfake_kinds tcf core tlx)
set(hostfake_file_tcf libtcfdclib64.dylib)
set(hostfake_file_core libtcordclib64.dylib)
set(hostfake_file_tlx libtlxmdclib64.dylib)
set(hostfake_hide_noboot_tcf CXCheck)
set(hostfake_hide_noboot_core CtnvXCreateD)
set(hostfake_hide_noboot_tlx CtlxXAPIVersion)
set(hostfake_hide_noentry_tcf CtcfGetStrStr)
set(hostfake_hide_noentry_core "CtmdGetVarNameOne;CtnvLogStat")
set(hostfake_hide_noentry_tlx CtlxSymName)
set(hostfake_hide_refuse_tcf CtcfSetLoadPath)
set(hostfake_version_tcf 4)
set(hostfake_version_core 8)
set(hostfake_version_tlx 2)

set(hostfake_targets "")
foreach(variant full noboot noentry refuse version)
  foreach(kind ${hostfake_kinds})
    set(t hostfake_${variant}_${kind})
    add_library(${t} MODULE ${CMAKE_CURRENT_LIST_DIR}/fakes/fake_host.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/fakes/fake_entries.cpp)
    string(TOUPPER ${kind} KIND)
    target_compile_definitions(${t} PRIVATE FAKE_${KIND})
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/hostlink)
    set_target_properties(${t} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${hostfake_file_${kind}}
      LIBRARY_OUTPUT_DIRECTORY ${HOSTFAKES_DIR}/${variant}
      CXX_VISIBILITY_PRESET hidden)
    if(DEFINED hostfake_hide_${variant}_${kind})
      set(map ${CMAKE_CURRENT_BINARY_DIR}/hostfake_${variant}_${kind}.map)
      list(JOIN hostfake_hide_${variant}_${kind} "; " hidden)
      file(WRITE ${map} "{ global: *; local: ${hidden}; };\n")
      target_link_options(${t} PRIVATE -Wl,--version-script=${map})
    endif()
    if(variant STREQUAL "refuse")
      target_compile_definitions(${t} PRIVATE
        "FAKE_REFUSE=\"tcfGetDblStr tmdGetVarL tnvTerminateGet tlxSymName\"" FAKE_LONG_TEXT FAKE_NO_OBJECT)
    elseif(variant STREQUAL "version")
      target_compile_definitions(${t} PRIVATE FAKE_REFUSE_VERSION=${hostfake_version_${kind}} FAKE_LONG_TEXT)
    endif()
    list(APPEND hostfake_targets ${t})
  endforeach()
endforeach()
foreach(kind ${hostfake_kinds})
  file(WRITE ${HOSTFAKES_DIR}/badlib/${hostfake_file_${kind}} "not a shared library\n")
endforeach()

if(TARGET test_hostlink)
  add_dependencies(test_hostlink ${hostfake_targets})
  target_link_libraries(test_hostlink PRIVATE vrlc_internal)
  target_compile_definitions(test_hostlink PRIVATE HOSTFAKES_DIR="${HOSTFAKES_DIR}")
endif()
