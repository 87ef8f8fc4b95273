# Fails when a source file reaches across the folder layering:
#  - core includes nothing of the interface, kernel or solver folders but their
#    fields.h (spliced into the instance record), and names no model type;
#  - linalg and factor include nothing of api or solve;
#  - cuts includes nothing but core, linalg, model, eval and its own folder;
#  - a fields.h part includes nothing but <cstdint>, "vorano.h" and its own
#    folder's *fields.h parts.
# Run as: cmake -DSRC=<src dir> -P check_layering.cmake
cmake_minimum_required(VERSION 3.20)
set(upper api linalg solve interior factor presolve active mip tasks bnb cuts heuristics)
set(failures "")

function(includes_of file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

file(GLOB core_files ${SRC}/core/*.h ${SRC}/core/*.cpp)
foreach(f ${core_files})
  includes_of(${f} incs)
  foreach(line ${incs})
    if(line MATCHES "\"([a-z_]+)/([^\"]+)\"")
      set(folder ${CMAKE_MATCH_1})
      set(header ${CMAKE_MATCH_2})
      if(folder IN_LIST upper AND NOT header STREQUAL "fields.h")
        list(APPEND failures "${f}: ${line}")
      endif()
    endif()
  endforeach()
  file(STRINGS ${f} model_lines REGEX "VRMOD")
  if(model_lines)
    list(APPEND failures "${f}: names the model type (VRMOD)")
  endif()
endforeach()

file(GLOB low_files ${SRC}/linalg/*.h ${SRC}/linalg/*.cpp ${SRC}/factor/*.h ${SRC}/factor/*.cpp)
foreach(f ${low_files})
  includes_of(${f} incs)
  foreach(line ${incs})
    if(line MATCHES "\"(api|solve)/")
      list(APPEND failures "${f}: ${line}")
    endif()
  endforeach()
endforeach()

file(GLOB cuts_files ${SRC}/cuts/*.h ${SRC}/cuts/*.cpp)
foreach(f ${cuts_files})
  includes_of(${f} incs)
  foreach(line ${incs})
    if(line MATCHES "\"([a-z_]+)/" AND NOT CMAKE_MATCH_1 MATCHES "^(core|linalg|model|eval|cuts)$")
      list(APPEND failures "${f}: ${line}")
    endif()
  endforeach()
endforeach()

file(GLOB field_files ${SRC}/*/*fields.h)
foreach(f ${field_files})
  get_filename_component(dir ${f} DIRECTORY)
  get_filename_component(folder ${dir} NAME)
  includes_of(${f} incs)
  foreach(line ${incs})
    if(NOT line MATCHES "<cstdint>" AND NOT line MATCHES "\"vorano.h\""
       AND NOT line MATCHES "\"${folder}/[a-z_]*fields.h\"")
      list(APPEND failures "${f}: ${line}")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "layering broken:\n  ${text}")
endif()
message(STATUS "layering holds")
