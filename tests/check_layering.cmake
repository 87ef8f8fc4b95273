# Fails when a source file reaches across the folder layering. Every file of
# a folder counts, in sub-folders too: an include's folder is the first part
# of its path. The rules:
#  1. Rank: the folders of src/ stand in floors,
#       tasks < core < linalg < factor < model < eval < presolve
#         < {interior, active, cuts, heuristics} < {bnb, multistart} < mip
#         < solve < api
#     and a file includes only its own folder and folders on lower floors;
#     folders of one floor include none of each other. A folder without a
#     floor fails: a new folder gets its floor here.
#     - The algorithms (interior, active, cuts, heuristics) and mip skip the
#       presolve floor below them: they reach the presolve's maps through
#       eval's solver-space entry points (eval/space.h).
#     - cuts and heuristics include nothing of tasks: the tree search drives
#       them, not the other way round.
#     - The cut derivations after a relaxation solve (Gomory in interior and
#       active, lift-and-project in cuts) share what they need through eval
#       (eval/gmi_cuts.h: the stored-cut block, the shared cut helpers and
#       the barrier-cut table the interior point fills); lift-and-project
#       reads the interior point's active rows only through that table, and
#       the solve driver, above both, asks the interior point whether its
#       barrier problem allows the derivation and hands the answer over.
#     - bnb includes only tasks, cuts, heuristics, model, eval, linalg and
#       core; multistart only tasks, model, eval, linalg and core. One
#       header of active is open to bnb: active/lp_clp_model.h, the LP model
#       of a solved relaxation that the cut generators read.
#  2. tasks is generic: it includes nothing of the other folders, nor the
#     public header.
#  3. Core includes nothing of the other folders but their fields.h (spliced
#     into the instance record), and names no model type (VRMOD).
#  4. A fields.h part includes nothing but <cstdint>, "vorano.h" and its own
#     folder's *fields.h parts. Those of mip, bnb and multistart hold only
#     pointers to records their folder owns.
#  5. The plug-in (hostlink/) includes only the public header "vorano.h" (and
#     its own files); nothing of src/. An empty or absent folder passes.
#  6. No cycle between folders: the graph of folder-to-folder includes (the
#     fields.h splices of rule 3 aside, which include nothing) has none.
#  7. Doors: outside factor, bnb, multistart and mip a file includes only the
#     folder's one door (factor/linsys.h, bnb/bnb_solve.h,
#     multistart/ms_solve.h, mip/mip_entry.h) of it, and the fields.h parts
#     the instance record splices.
#  8. Node processing reaches the heuristic task classes only through the
#     constructor table (bnb/task_makers.h): bnb's node_task*, node_heur*,
#     heur_schedule* and heur_tasks* files include no bnb/heur_* header but
#     the table's rows (bnb/heur_tasks.h) and the schedule
#     (bnb/heur_schedule.h).
# Run as: cmake -DSRC=<src dir> [-DHOSTLINK=<hostlink dir>] -P check_layering.cmake
# tests/check_layering_test.cmake plants each kind of breach in a small tree
# and expects this check to fail on it.
cmake_minimum_required(VERSION 3.20)
get_filename_component(SRC ${SRC} ABSOLUTE)
if(NOT DEFINED HOSTLINK)
  get_filename_component(root ${SRC} DIRECTORY)
  set(HOSTLINK ${root}/hostlink)
endif()
get_filename_component(HOSTLINK ${HOSTLINK} ABSOLUTE)

set(floor_tasks 0)
set(floor_core 1)
set(floor_linalg 2)
set(floor_factor 3)
set(floor_model 4)
set(floor_eval 5)
set(floor_presolve 6)
foreach(alg interior active cuts heuristics)
  set(floor_${alg} 7)
endforeach()
set(floor_bnb 8)
set(floor_multistart 8)
set(floor_mip 9)
set(floor_solve 10)
set(floor_api 11)

# Lower floors a folder must not include all the same.
foreach(alg interior active cuts heuristics mip)
  set(skips_${alg} presolve)
endforeach()
list(APPEND skips_cuts tasks)
list(APPEND skips_heuristics tasks)
# Folders that include only the folders listed.
set(only_bnb tasks cuts heuristics model eval linalg core)
set(only_multistart tasks model eval linalg core)
# Headers open to a folder beyond its list above.
set(open_to_bnb active/lp_clp_model.h)
# The one header of a folder that others include.
set(door_factor linsys.h)
set(door_bnb bnb_solve.h)
set(door_multistart ms_solve.h)
set(door_mip mip_entry.h)
# Folders whose fields.h parts hold pointers to owned records only.
set(pointer_fields mip bnb multistart)

set(failures "")

# The include lines of `file`.
function(include_lines_of file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

file(GLOB entries LIST_DIRECTORIES true ${SRC}/*)
set(folders "")
foreach(e ${entries})
  if(IS_DIRECTORY ${e})
    get_filename_component(name ${e} NAME)
    list(APPEND folders ${name})
  endif()
endforeach()

# Rules 1, 2, 3 and 7, and the folder graph of rule 6.
foreach(from ${folders})
  set(edges_${from} "")
  if(NOT DEFINED floor_${from})
    list(APPEND failures "src/${from}: a folder without a floor in the layering")
    continue()
  endif()
  file(GLOB_RECURSE files ${SRC}/${from}/*.h ${SRC}/${from}/*.hpp ${SRC}/${from}/*.cpp ${SRC}/${from}/*.c)
  foreach(f ${files})
    include_lines_of(${f} lines)
    foreach(line ${lines})
      if(from STREQUAL "tasks" AND line MATCHES "[\"<]vorano\\.h[\">]")
        list(APPEND failures "${f}: ${line} (tasks includes nothing of the solver)")
        continue()
      endif()
      if(NOT line MATCHES "[\"<]([a-z_]+)/([^\">]+)[\">]")
        continue()
      endif()
      set(to ${CMAKE_MATCH_1})
      set(header ${CMAKE_MATCH_2})
      if(NOT to IN_LIST folders OR to STREQUAL from)
        continue()
      endif()
      # Core splices every folder's fields.h into the instance record.
      if(from STREQUAL "core" AND header MATCHES "^[a-z_]*fields\\.h$")
        continue()
      endif()
      if(NOT DEFINED floor_${to})
        list(APPEND failures "${f}: ${line} (src/${to} has no floor)")
        continue()
      endif()
      if(from STREQUAL "tasks")
        list(APPEND failures "${f}: ${line} (tasks includes nothing of the solver)")
      elseif(from STREQUAL "core")
        list(APPEND failures "${f}: ${line} (core includes only other folders' fields.h)")
      elseif(NOT floor_${to} LESS floor_${from})
        list(APPEND failures "${f}: ${line} (${from} may include only lower floors)")
      elseif(to IN_LIST skips_${from})
        list(APPEND failures "${f}: ${line} (${from} includes nothing of ${to})")
      elseif(DEFINED only_${from} AND NOT to IN_LIST only_${from} AND NOT "${to}/${header}" IN_LIST open_to_${from})
        string(REPLACE ";" ", " allowed "${only_${from}}")
        list(APPEND failures "${f}: ${line} (${from} includes only ${allowed})")
      elseif(DEFINED door_${to} AND NOT header STREQUAL door_${to} AND NOT header MATCHES "^[a-z_]*fields\\.h$")
        list(APPEND failures "${f}: ${line} (outside ${to} only ${to}/${door_${to}})")
      endif()
      if(NOT to IN_LIST edges_${from})
        list(APPEND edges_${from} ${to})
        set(why_${from}_${to} "${f}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

file(GLOB_RECURSE core_files ${SRC}/core/*.h ${SRC}/core/*.cpp)
foreach(f ${core_files})
  file(STRINGS ${f} model_lines REGEX "VRMOD")
  if(model_lines)
    list(APPEND failures "${f}: names the model type (VRMOD)")
  endif()
endforeach()

# Rule 4.
file(GLOB_RECURSE field_files ${SRC}/*fields.h)
foreach(f ${field_files})
  file(RELATIVE_PATH rel ${SRC} ${f})
  string(REGEX REPLACE "/.*" "" folder "${rel}")
  include_lines_of(${f} incs)
  foreach(line ${incs})
    if(NOT line MATCHES "<cstdint>" AND NOT line MATCHES "\"vorano.h\""
       AND NOT line MATCHES "\"${folder}/[a-z_]*fields.h\"")
      list(APPEND failures "${f}: ${line}")
    endif()
  endforeach()
  if(folder IN_LIST pointer_fields)
    # Each declaration in the field macros: a type, stars, a name. The text
    # is split into lines by hand, with its ";" kept as "<sc>" and its "\"
    # as "<bs>", which would otherwise split or join the list's items.
    file(READ ${f} text)
    string(REPLACE ";" "<sc>" text "${text}")
    string(REPLACE "\\" "<bs>" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    foreach(d ${lines})
      string(REGEX REPLACE "//.*" "" code "${d}")
      if(NOT code MATCHES "<sc>" OR code MATCHES "^[ \t]*#"
         OR code MATCHES "^[ \t]*(struct|class|namespace|using|typedef|enum)[ \t]")
        continue()
      endif()
      if(NOT code MATCHES "^[ \t]*[A-Za-z_][A-Za-z_0-9:]*[ \t]*\\*+[ \t]*[A-Za-z_][A-Za-z_0-9]*[ \t]*<sc>[ \t]*(<bs>)?[ \t]*$")
        string(REGEX REPLACE "<sc>.*" "" shown "${d}")
        string(STRIP "${shown}" shown)
        list(APPEND failures "${f}: ${shown} (the fields of ${folder} are pointers to records it owns)")
      endif()
    endforeach()
  endif()
endforeach()

# Rule 5.
if(IS_DIRECTORY ${HOSTLINK})
  file(GLOB_RECURSE host_files ${HOSTLINK}/*.h ${HOSTLINK}/*.hpp ${HOSTLINK}/*.c ${HOSTLINK}/*.cpp)
  foreach(f ${host_files})
    get_filename_component(dir ${f} DIRECTORY)
    include_lines_of(${f} incs)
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

# Rule 8.
file(GLOB node_processing_files ${SRC}/bnb/node_task* ${SRC}/bnb/node_heur* ${SRC}/bnb/heur_schedule*
     ${SRC}/bnb/heur_tasks*)
foreach(f ${node_processing_files})
  include_lines_of(${f} incs)
  foreach(line ${incs})
    if(line MATCHES "\"bnb/heur_[a-z_]*\\.h\""
       AND NOT line MATCHES "\"bnb/heur_tasks\\.h\"" AND NOT line MATCHES "\"bnb/heur_schedule\\.h\"")
      list(APPEND failures "${f}: ${line} (node processing makes heuristic tasks through bnb/task_makers.h)")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "layering broken:\n  ${text}")
endif()
message(STATUS "layering holds")
