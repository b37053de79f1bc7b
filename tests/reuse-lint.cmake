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
file(REMOVE_RECURSE "${WORK_DIR}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "reuse lint failed")
endif()
