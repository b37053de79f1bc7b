# SPDX-License-Identifier: MIT
# reuse lint over the source tree as it is committed: a copy without the build folder and Git's
# own, so that it runs alike in a checkout and in a lane's copy, which has no Git to ignore with.
#   cmake -DREUSE=... -DSOURCE_DIR=... -DWORK_DIR=... -P reuse-lint.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(GLOB entries LIST_DIRECTORIES TRUE RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*" "${SOURCE_DIR}/.*")
list(REMOVE_ITEM entries build .git CMakeUserPresets.json)
foreach(entry IN LISTS entries)
    file(COPY "${SOURCE_DIR}/${entry}" DESTINATION "${WORK_DIR}")
endforeach()
execute_process(COMMAND "${REUSE}" --root "${WORK_DIR}" lint RESULT_VARIABLE result)
# And the lint can fail: a new source file that does not say its licence is caught.
file(WRITE "${WORK_DIR}/src/unlicensed.cpp" "// a new file without its licence line\n")
execute_process(COMMAND "${REUSE}" --root "${WORK_DIR}" lint --quiet RESULT_VARIABLE unlicensed)
file(REMOVE_RECURSE "${WORK_DIR}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "reuse lint failed")
endif()
if(unlicensed EQUAL 0)
    message(FATAL_ERROR "reuse lint passed a source file that does not say its licence")
endif()
