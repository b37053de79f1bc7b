# Checks the installed package: cmake -DSTEP=<install|consumer|runtime> -DBUILD_DIR=... -DWORK_DIR=... -P check.cmake
set(prefix "${WORK_DIR}/prefix")

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "failed (${result}): ${command}")
    endif()
endfunction()

if(STEP STREQUAL "install")
    file(REMOVE_RECURSE "${WORK_DIR}")
    run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
elseif(STEP STREQUAL "consumer")
    set(consumer_build "${WORK_DIR}/consumer")
    run("${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/consumer" -B "${consumer_build}" -G Ninja
        "-DCMAKE_PREFIX_PATH=${prefix}" -Wdev)
    run("${CMAKE_COMMAND}" --build "${consumer_build}")
    run("${consumer_build}/consumer")
elseif(STEP STREQUAL "runtime")
    file(GLOB module_dirs "${prefix}/lib*/qml")
    run("${QML_RUNTIME}" -I ${module_dirs} "${CMAKE_CURRENT_LIST_DIR}/runtime.qml")
    run("${CMAKE_COMMAND}" -E env "QML_IMPORT_PATH=${module_dirs}"
        "${QML_RUNTIME}" "${CMAKE_CURRENT_LIST_DIR}/runtime.qml")
else()
    message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
