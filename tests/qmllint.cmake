# SPDX-License-Identifier: MIT
# Runs qmllint and fails on any warning, also where qmllint exits 0 despite warnings (Qt 6.8).
#   cmake -DQMLLINT=... -DIMPORT_DIR=... -DFILES=a.qml;b.qml -P qmllint.cmake
#   cmake -DLINT_BUILD_DIR=... -P qmllint.cmake      the all_qmllint target of a CMake build
# Included with neither, it only defines qmllint_check and qmllint_build for other scripts.

# qmllint_check(what command...): runs the command, which runs qmllint, and fails when it fails
# or qmllint printed a warning.
function(qmllint_check what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REGEX MATCHALL "(^|\n)(Warning|Error|Critical): " warnings "${output}")
    list(LENGTH warnings count)
    if(NOT result EQUAL 0 OR count GREATER 0)
        message(FATAL_ERROR "${what}: exit code ${result}, ${count} warnings\n${output}")
    endif()
endfunction()

# qmllint_build(dir): the same for the all_qmllint target of the CMake build in dir.
function(qmllint_build dir)
    qmllint_check(all_qmllint "${CMAKE_COMMAND}" --build "${dir}" --target all_qmllint)
endfunction()

if(DEFINED LINT_BUILD_DIR)
    qmllint_build("${LINT_BUILD_DIR}")
elseif(DEFINED QMLLINT)
    qmllint_check(qmllint "${QMLLINT}" -I "${IMPORT_DIR}" ${FILES})
    list(LENGTH FILES files)
    message(STATUS "qmllint: ${files} documents, no warnings")
endif()
