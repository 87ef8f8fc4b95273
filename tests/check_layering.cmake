# Fails when a source file reaches across the folder layering:
#  - core includes nothing of the interface, kernel or solver folders but their
#    fields.h (spliced into the instance record), and names no model type;
#  - linalg and factor include nothing of api or solve;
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

# --- factor's one door ------------------------------------------------------
# Outside src/factor no source file includes a factor/ header other than
# factor/linsys.h: the back ends, their kernels and their state stay behind
# the linear-system interface. (The instance record's splice of the
# folder's fields.h parts is the one other include allowed.)
file(GLOB_RECURSE factor_door_files ${SRC}/*.h ${SRC}/*.cpp)
foreach(f ${factor_door_files})
  file(RELATIVE_PATH rel ${SRC} ${f})
  if(rel MATCHES "^factor/")
    continue()
  endif()
  includes_of(${f} incs)
  foreach(line ${incs})
    if(line MATCHES "\"factor/([^\"]+)\""
       AND NOT CMAKE_MATCH_1 STREQUAL "linsys.h"
       AND NOT CMAKE_MATCH_1 MATCHES "^[a-z_]*fields\\.h$")
      list(APPEND failures "${f}: ${line} (outside factor only factor/linsys.h)")
    endif()
  endforeach()
endforeach()
# --- end of factor's one door ------------------------------------------------

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "layering broken:\n  ${text}")
endif()
message(STATUS "layering holds")
