# Fails when a source file reaches across the folder layering. The rules:
#  1. Rank: the folders of src/ stand in floors,
#       core < linalg < factor < model < eval < presolve
#         < {interior, active, mip, tasks, bnb, cuts, heuristics} < solve < api
#     and a file includes only its own folder and folders on lower floors
#     (the algorithm folders share one floor and include none of each other,
#     except that mip may use tasks, bnb, cuts and heuristics). The
#     algorithms also skip the presolve floor below them: they reach the
#     presolve's maps through eval's solver-space entry points
#     (eval/space.h). So no algorithm includes api, solve or presolve;
#     eval and model include
#     nothing of presolve, solve, api or the algorithms; presolve includes no
#     solve or api; solve includes no api. A folder without a floor fails:
#     a new folder gets its floor here.
#  2. Core includes nothing of the other folders but their fields.h (spliced
#     into the instance record), and names no model type (VRMOD).
#  3. Linalg and factor include nothing of api or solve.
#  4. A fields.h part includes nothing but <cstdint>, "vorano.h" and its own
#     folder's *fields.h parts.
#  5. The plug-in (hostlink/) includes only the public header "vorano.h" (and
#     its own files); nothing of src/. An empty or absent folder passes.
#  6. No cycle between folders: the graph of folder-to-folder includes (the
#     fields.h splices of rule 2 aside, which include nothing) has none.
#  7. Outside src/factor no file includes a factor/ header other than
#     factor/linsys.h (the fields.h splice of rule 2 aside).
# Run as: cmake -DSRC=<src dir> [-DHOSTLINK=<hostlink dir>] -P check_layering.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT DEFINED HOSTLINK)
  get_filename_component(root ${SRC} DIRECTORY)
  set(HOSTLINK ${root}/hostlink)
endif()

set(floor_core 0)
set(floor_linalg 1)
set(floor_factor 2)
set(floor_model 3)
set(floor_eval 4)
set(floor_presolve 5)
foreach(alg interior active mip tasks bnb cuts heuristics)
  set(floor_${alg} 6)
endforeach()
set(floor_solve 7)
set(floor_api 8)
# Same-floor uses that are allowed: mixed-integer search drives the task
# engine, branch and bound, cuts and heuristics.
set(peers_mip tasks bnb cuts heuristics)
# Lower floors a folder must not include all the same.
foreach(alg interior active mip tasks bnb cuts heuristics)
  set(skips_${alg} presolve)
endforeach()

set(failures "")

# The quoted includes of `file` whose first path part is a folder of src/,
# as "folder|header|line" items.
function(folder_includes_of file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  set(items "")
  foreach(line ${lines})
    if(line MATCHES "[\"<]([a-z_]+)/([^\">]+)[\">]")
      if(CMAKE_MATCH_1 IN_LIST folders)
        list(APPEND items "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}|${line}")
      endif()
    endif()
  endforeach()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

file(GLOB entries LIST_DIRECTORIES true ${SRC}/*)
set(folders "")
foreach(e ${entries})
  if(IS_DIRECTORY ${e})
    get_filename_component(name ${e} NAME)
    list(APPEND folders ${name})
  endif()
endforeach()

# Rules 1, 2 and 3, and the folder graph of rule 6.
foreach(from ${folders})
  set(edges_${from} "")
  if(NOT DEFINED floor_${from})
    list(APPEND failures "src/${from}: a folder without a floor in the layering")
    continue()
  endif()
  file(GLOB files ${SRC}/${from}/*.h ${SRC}/${from}/*.cpp)
  foreach(f ${files})
    folder_includes_of(${f} incs)
    foreach(item ${incs})
      string(REPLACE "|" ";" parts "${item}")
      list(GET parts 0 to)
      list(GET parts 1 header)
      list(GET parts 2 line)
      if(to STREQUAL from)
        continue()
      endif()
      # Core splices every folder's fields.h into the instance record.
      if(from STREQUAL "core" AND header STREQUAL "fields.h")
        continue()
      endif()
      if(NOT DEFINED floor_${to})
        list(APPEND failures "${f}: ${line} (src/${to} has no floor)")
        continue()
      endif()
      if(from STREQUAL "core")
        list(APPEND failures "${f}: ${line} (core includes only other folders' fields.h)")
      elseif((from STREQUAL "linalg" OR from STREQUAL "factor") AND (to STREQUAL "api" OR to STREQUAL "solve"))
        list(APPEND failures "${f}: ${line} (${from} includes nothing of api or solve)")
      elseif(NOT floor_${to} LESS floor_${from} AND NOT to IN_LIST peers_${from})
        list(APPEND failures "${f}: ${line} (${from} may include only lower floors)")
      elseif(to IN_LIST skips_${from})
        list(APPEND failures "${f}: ${line} (${from} reaches ${to} only through eval)")
      endif()
      if(NOT to IN_LIST edges_${from})
        list(APPEND edges_${from} ${to})
        set(why_${from}_${to} "${f}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

file(GLOB core_files ${SRC}/core/*.h ${SRC}/core/*.cpp)
foreach(f ${core_files})
  file(STRINGS ${f} model_lines REGEX "VRMOD")
  if(model_lines)
    list(APPEND failures "${f}: names the model type (VRMOD)")
  endif()
endforeach()

# Rule 4.
file(GLOB field_files ${SRC}/*/*fields.h)
foreach(f ${field_files})
  get_filename_component(dir ${f} DIRECTORY)
  get_filename_component(folder ${dir} NAME)
  file(STRINGS ${f} incs REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${incs})
    if(NOT line MATCHES "<cstdint>" AND NOT line MATCHES "\"vorano.h\""
       AND NOT line MATCHES "\"${folder}/[a-z_]*fields.h\"")
      list(APPEND failures "${f}: ${line}")
    endif()
  endforeach()
endforeach()

# Rule 5.
if(IS_DIRECTORY ${HOSTLINK})
  file(GLOB_RECURSE host_files ${HOSTLINK}/*.h ${HOSTLINK}/*.hpp ${HOSTLINK}/*.c ${HOSTLINK}/*.cpp)
  foreach(f ${host_files})
    get_filename_component(dir ${f} DIRECTORY)
    file(STRINGS ${f} incs REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${incs})
      if(line MATCHES "\"([^\"]+)\"")
        set(name ${CMAKE_MATCH_1})
        if(name STREQUAL "vorano.h" OR (NOT name MATCHES "\\.\\." AND (EXISTS ${dir}/${name} OR EXISTS ${HOSTLINK}/${name})))
          continue()
        endif()
        list(APPEND failures "${f}: ${line} (hostlink includes only \"vorano.h\" and its own files)")
      elseif(line MATCHES "<([a-z_]+)/")
        if(CMAKE_MATCH_1 IN_LIST folders)
          list(APPEND failures "${f}: ${line} (hostlink includes nothing of src)")
        endif()
      endif()
    endforeach()
  endforeach()
endif()

# Rule 6: peel off folders that include no remaining folder. Every folder
# left includes another one left, so a walk along such includes from any of
# them comes back to a folder it passed: that loop is reported.
set(remaining ${folders})
set(peeled TRUE)
while(peeled)
  set(peeled FALSE)
  foreach(node ${remaining})
    set(open FALSE)
    foreach(to ${edges_${node}})
      if(to IN_LIST remaining)
        set(open TRUE)
        break()
      endif()
    endforeach()
    if(NOT open)
      list(REMOVE_ITEM remaining ${node})
      set(peeled TRUE)
    endif()
  endforeach()
endwhile()
if(remaining)
  list(GET remaining 0 node)
  set(walk "")
  while(NOT node IN_LIST walk)
    list(APPEND walk ${node})
    foreach(to ${edges_${node}})
      if(to IN_LIST remaining)
        set(next ${to})
        break()
      endif()
    endforeach()
    set(node ${next})
  endwhile()
  list(FIND walk ${node} start)
  list(SUBLIST walk ${start} -1 loop)
  list(APPEND loop ${node})
  list(JOIN loop " -> " path)
  set(text "folder cycle ${path}:")
  list(LENGTH loop count)
  math(EXPR last "${count} - 2")
  foreach(k RANGE 0 ${last})
    math(EXPR k1 "${k} + 1")
    list(GET loop ${k} a)
    list(GET loop ${k1} b)
    string(APPEND text "\n    ${why_${a}_${b}}")
  endforeach()
  list(APPEND failures "${text}")
endif()

# Rule 7: factor's one door. The back ends, their kernels and their state
# stay behind the linear-system interface; the instance record's splice of
# the folder's fields.h parts is the one other include allowed.
file(GLOB_RECURSE factor_door_files ${SRC}/*.h ${SRC}/*.cpp)
foreach(f ${factor_door_files})
  file(RELATIVE_PATH rel ${SRC} ${f})
  if(rel MATCHES "^factor/")
    continue()
  endif()
  file(STRINGS ${f} incs REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${incs})
    if(line MATCHES "[\"<]factor/([^\">]+)[\">]"
       AND NOT CMAKE_MATCH_1 STREQUAL "linsys.h"
       AND NOT CMAKE_MATCH_1 MATCHES "^[a-z_]*fields\\.h$")
      list(APPEND failures "${f}: ${line} (outside factor only factor/linsys.h)")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "layering broken:\n  ${text}")
endif()
message(STATUS "layering holds")
