# The layering check (check_layering.cmake) against small trees: a tree that
# keeps every rule passes, and each planted breach of a rule fails with the
# rule's words. Each case builds its own tree under WORK from the clean one,
# plants one file, and runs the check in a child cmake.
# Run as: cmake -DCHECK=<check_layering.cmake> -DWORK=<scratch dir> -P check_layering_test.cmake
cmake_minimum_required(VERSION 3.20)

set(all_folders tasks core linalg factor model eval presolve interior active cuts heuristics
                bnb multistart mip solve api)

# A ";" in a planted text is written "<sc>", since it would split the list.
# The clean tree: one file a folder with includes every rule allows, the
# doors included from above, core's splices of fields.h parts, and fields.h
# parts that hold what they may.
set(clean
  "tasks/task.h|#include <vector>\n#include \"tasks/machine.h\""
  "core/context.h|#include \"bnb/fields.h\"\n#include \"mip/fields.h\"\n#include \"multistart/fields.h\"\n#include \"factor/fields.h\""
  "linalg/dense.h|#include \"core/context.h\""
  "factor/linsys.h|#include \"linalg/dense.h\""
  "factor/fields.h|#include <cstdint>\n#define VRN_FACTOR_FIELDS int32_t count<sc>"
  "model/model.h|#include \"factor/linsys.h\""
  "eval/space.h|#include \"model/model.h\""
  "presolve/presolve.h|#include \"eval/space.h\""
  "interior/barrier.h|#include \"eval/space.h\"\n#include \"tasks/task.h\""
  "active/as_main.h|#include \"factor/linsys.h\""
  "active/lp_clp_model.h|#include \"factor/linsys.h\""
  "cuts/pool.h|#include \"eval/space.h\""
  "heuristics/ls_solver.h|#include \"model/model.h\""
  "bnb/bnb_solve.h|#include \"tasks/task.h\"\n#include \"cuts/pool.h\"\n#include \"heuristics/ls_solver.h\"\n#include \"bnb/node/node_task.h\""
  "bnb/node/node_task.h|#include \"eval/space.h\"\n#include \"bnb/bnb_solve.h\""
  "bnb/node/lp_relax.cpp|#include \"active/lp_clp_model.h\""
  "bnb/fields.h|#include <cstdint>\n#include \"vorano.h\"\nstruct BnbWork<sc>\n#define VRN_BNB_SOLVE_FIELDS \\\n    BnbWork *bnb_work<sc> \\\n    vorano::Machine *machine<sc> // the machine of the run"
  "multistart/ms_solve.h|#include \"tasks/task.h\"\n#include \"eval/space.h\""
  "multistart/fields.h|#include <cstdint>\n#define VRN_MS_SOLVE_FIELDS"
  "mip/mip_entry.h|#include \"bnb/bnb_solve.h\"\n#include \"multistart/ms_solve.h\"\n#include \"active/as_main.h\""
  "mip/fields.h|#include <cstdint>\nstruct MipWork<sc>\n#define VRN_MIP_SOLVE_FIELDS MipWork *mip_work<sc>"
  "solve/solve_entry.h|#include \"mip/mip_entry.h\"\n#include \"presolve/presolve.h\"\n#include \"interior/barrier.h\""
  "api/lifecycle.h|#include \"solve/solve_entry.h\"\n#include \"bnb/fields.h\""
)

# One breach a case: "name|file|text|words the failure must hold".
set(cases
  "tasks reach the solver|tasks/bad.cpp|#include \"core/context.h\"|tasks includes nothing of the solver"
  "tasks include the public header|tasks/bad.cpp|#include \"vorano.h\"|tasks includes nothing of the solver"
  "core includes a model header|core/bad.cpp|#include \"model/model.h\"|core includes only other folders' fields.h"
  "model includes eval|model/bad.cpp|#include \"eval/space.h\"|model may include only lower floors"
  "interior includes active|interior/bad.cpp|#include \"active/as_main.h\"|interior may include only lower floors"
  "an algorithm includes presolve|active/bad.cpp|#include \"presolve/presolve.h\"|active includes nothing of presolve"
  "mip includes presolve|mip/bad.cpp|#include \"presolve/presolve.h\"|mip includes nothing of presolve"
  "cuts include tasks|cuts/bad.cpp|#include \"tasks/task.h\"|cuts includes nothing of tasks"
  "heuristics include tasks|heuristics/bad.cpp|#include \"tasks/task.h\"|heuristics includes nothing of tasks"
  "cuts include bnb|cuts/bad.cpp|#include \"bnb/bnb_solve.h\"|cuts may include only lower floors"
  "bnb includes multistart|bnb/bad.cpp|#include \"multistart/ms_solve.h\"|bnb may include only lower floors"
  "multistart includes bnb|multistart/bad.cpp|#include \"bnb/bnb_solve.h\"|multistart may include only lower floors"
  "bnb includes mip|bnb/bad.cpp|#include \"mip/mip_entry.h\"|bnb may include only lower floors"
  "bnb includes solve|bnb/bad.cpp|#include \"solve/solve_entry.h\"|bnb may include only lower floors"
  "bnb includes api|bnb/bad.cpp|#include \"api/lifecycle.h\"|bnb may include only lower floors"
  "bnb includes interior|bnb/bad.cpp|#include \"interior/barrier.h\"|bnb includes only tasks, cuts, heuristics, model, eval, linalg, core"
  "bnb includes active|bnb/bad.cpp|#include \"active/as_main.h\"|bnb includes only"
  "bnb passes active's open header|bnb/bad.cpp|#include \"active/lp_clp.h\"|bnb includes only"
  "bnb includes presolve|bnb/bad.cpp|#include \"presolve/presolve.h\"|bnb includes only"
  "bnb includes factor|bnb/bad.cpp|#include \"factor/linsys.h\"|bnb includes only"
  "multistart includes cuts|multistart/bad.cpp|#include \"cuts/pool.h\"|multistart includes only tasks, model, eval, linalg, core"
  "multistart includes interior|multistart/bad.cpp|#include \"interior/barrier.h\"|multistart includes only"
  "a sub-folder breaks a rule|bnb/node/bad.cpp|#include \"solve/solve_entry.h\"|bnb may include only lower floors"
  "mip passes bnb's door|mip/bad.cpp|#include \"bnb/node/node_task.h\"|outside bnb only bnb/bnb_solve.h"
  "mip passes multistart's door|mip/bad.cpp|#include \"multistart/ms_task.h\"|outside multistart only multistart/ms_solve.h"
  "solve passes mip's door|solve/bad.cpp|#include \"mip/mip_branch.h\"|outside mip only mip/mip_entry.h"
  "solve passes factor's door|solve/bad.cpp|#include \"factor/ma57.h\"|outside factor only factor/linsys.h"
  "a plain word in bnb's fields|bnb/fields.h|#include <cstdint>\n#define VRN_BNB_SOLVE_FIELDS \\\n    BnbWork *bnb_work<sc> \\\n    int32_t node_count<sc>|the fields of bnb are pointers to records it owns"
  "a record inline in mip's fields|mip/fields.h|#include <cstdint>\n#define VRN_MIP_SOLVE_FIELDS \\\n    MipWork mip_work<sc>|the fields of mip are pointers to records it owns"
  "a fields.h includes a library|cuts/fields.h|#include <vector>|cuts/fields.h: #include <vector>"
  "a folder without a floor|newfolder/x.cpp|#include \"core/context.h\"|src/newfolder: a folder without a floor"
  "the plug-in includes src|../hostlink/link.cpp|#include \"core/context.h\"|hostlink includes only"
)

if(NOT DEFINED CHECK OR NOT DEFINED WORK)
  message(FATAL_ERROR "usage: cmake -DCHECK=<check_layering.cmake> -DWORK=<dir> -P check_layering_test.cmake")
endif()

# Writes "file|text" items under root/src.
function(plant root items)
  foreach(item ${items})
    string(FIND "${item}" "|" bar)
    string(SUBSTRING "${item}" 0 ${bar} rel)
    math(EXPR from "${bar} + 1")
    string(SUBSTRING "${item}" ${from} -1 text)
    string(REPLACE "\\n" "\n" text "${text}")
    string(REPLACE "<sc>" ";" text "${text}")
    file(WRITE ${root}/src/${rel} "${text}\n")
  endforeach()
endfunction()

# Runs the check on root; sets rc and out in the caller.
function(run_check root)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${root}/src -DHOSTLINK=${root}/hostlink -P ${CHECK}
                  RESULT_VARIABLE code OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(rc ${code} PARENT_SCOPE)
  set(out "${text}" PARENT_SCOPE)
endfunction()

set(problems "")
file(REMOVE_RECURSE ${WORK})

set(root ${WORK}/clean)
file(MAKE_DIRECTORY ${root}/hostlink)
plant(${root} "${clean}")
run_check(${root})
if(NOT rc EQUAL 0)
  list(APPEND problems "the clean tree fails:\n${out}")
endif()

set(k 0)
foreach(c ${cases})
  math(EXPR k "${k} + 1")
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 name)
  list(GET parts 1 rel)
  list(GET parts 2 text)
  list(GET parts 3 words)
  set(root ${WORK}/case${k})
  file(MAKE_DIRECTORY ${root}/hostlink)
  plant(${root} "${clean}")
  plant(${root} "${rel}|${text}")
  run_check(${root})
  if(rc EQUAL 0)
    list(APPEND problems "${name}: the check passed")
  else()
    string(FIND "${out}" "${words}" at)
    if(at EQUAL -1)
      list(APPEND problems "${name}: the check failed without \"${words}\":\n${out}")
    endif()
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()
list(LENGTH cases count)
message(STATUS "the layering check holds the clean tree and fails on each of ${count} breaches")
