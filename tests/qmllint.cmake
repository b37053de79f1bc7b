# Runs qmllint and fails on any warning, also where qmllint exits 0 despite warnings (Qt 6.8).
#   cmake -DQMLLINT=... -DIMPORT_DIR=... -DFILES=a.qml;b.qml -P qmllint.cmake
execute_process(COMMAND "${QMLLINT}" -I "${IMPORT_DIR}" ${FILES}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX MATCHALL "(^|\n)(Warning|Error|Critical): " warnings "${output}")
list(LENGTH warnings count)
if(NOT result EQUAL 0 OR count GREATER 0)
    message(FATAL_ERROR "qmllint: exit code ${result}, ${count} warnings\n${output}")
endif()
list(LENGTH FILES files)
message(STATUS "qmllint: ${files} documents, no warnings")
