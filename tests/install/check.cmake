# SPDX-License-Identifier: MIT
# Checks the installed package:
#   cmake -DSTEP=<install|consumer|qmlconsumer|runtime|absolute|reprefix|static> -DBUILD_DIR=... -DWORK_DIR=...
#         [-DTOOLCHAIN_FILE=... -DEMULATOR=...] [-DMAVEN=ON -DQTJAMBI_REPOSITORY=...] -P check.cmake
# A cross build gives its toolchain file, with which the consumers are configured, and its
# emulator, through which the programs built for its machine run. absolute also builds the Maven
# artifacts with MAVEN, from QTJAMBI_REPOSITORY (may be empty).
set(prefix "${WORK_DIR}/prefix")

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "failed (${result}): ${command}")
    endif()
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/../qmllint.cmake")

set(toolchain "")
if(TOOLCHAIN_FILE)
    set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
endif()
# A build of the module alone, for the steps that configure the project anew.
set(module_only -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${toolchain}
    -DZORV_BUILD_TESTS=OFF -DZORV_BUILD_EXAMPLES=OFF -DZORV_BUILD_BENCHMARKS=OFF -DZORV_BUILD_MAVEN=OFF)

# same_bytes(file reference): the installed file is the build tree's, line ends included.
function(same_bytes file reference)
    run("${CMAKE_COMMAND}" -E compare_files "${file}" "${reference}")
endfunction()

if(STEP STREQUAL "install")
    file(REMOVE_RECURSE "${WORK_DIR}")
    run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
    file(GLOB qmldir "${prefix}/lib*/qml/zorv_native_utils/qmldir")
    same_bytes("${qmldir}" "${BUILD_DIR}/qml/zorv_native_utils/qmldir")
elseif(STEP STREQUAL "consumer")
    set(consumer_build "${WORK_DIR}/consumer")
    run("${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/consumer" -B "${consumer_build}" -G Ninja
        "-DCMAKE_PREFIX_PATH=${prefix}" ${toolchain} -Wdev)
    run("${CMAKE_COMMAND}" --build "${consumer_build}")
    run(${EMULATOR} "${consumer_build}/consumer")
elseif(STEP STREQUAL "qmlconsumer")
    set(consumer_build "${WORK_DIR}/qmlconsumer")
    # With no warning of the module's: Qt 6.8's import scan looks up the target that the qmldir's
    # linktarget names (Debian's Qt 6.8 warns so of its own QML plugins, whose targets it leaves
    # unloaded).
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/qmlconsumer" -B "${consumer_build}"
        -G Ninja "-DCMAKE_PREFIX_PATH=${prefix}" ${toolchain}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the QML consumer's configure failed (${result}):\n${output}")
    endif()
    string(REPLACE ";" "," warnings "${output}")
    string(REPLACE "CMake Warning" ";" warnings "${warnings}")
    list(POP_FRONT warnings)
    foreach(warning IN LISTS warnings)
        string(REGEX REPLACE "Call Stack.*" "" warning "${warning}")
        if(warning MATCHES "zorv_native_utils")
            message(FATAL_ERROR "the QML consumer's configure warned of the module: ${warning}")
        endif()
    endforeach()
    qmllint_build("${consumer_build}")
    run("${CMAKE_COMMAND}" --build "${consumer_build}")
    run(${EMULATOR} "${consumer_build}/appqmlconsumer")
elseif(STEP STREQUAL "runtime")
    file(GLOB module_dirs "${prefix}/lib*/qml")
    run(${EMULATOR} "${QML_RUNTIME}" -I ${module_dirs} "${CMAKE_CURRENT_LIST_DIR}/runtime.qml")
    run("${CMAKE_COMMAND}" -E env "QML_IMPORT_PATH=${module_dirs}"
        ${EMULATOR} "${QML_RUNTIME}" "${CMAKE_CURRENT_LIST_DIR}/runtime.qml")
elseif(STEP STREQUAL "absolute")
    # The module folder given as an absolute path outside the prefix, as for Qt's own QML folder.
    set(build "${WORK_DIR}/absolute-build")
    set(abs_prefix "${WORK_DIR}/absolute-prefix")
    set(qml_dir "${WORK_DIR}/absolute-qml")
    file(REMOVE_RECURSE "${build}" "${abs_prefix}" "${qml_dir}")
    # With the Maven artifacts where the tests' build has them: their native jar holds the module
    # folder too.
    set(maven -DZORV_BUILD_MAVEN=OFF)
    if(MAVEN)
        set(maven -DZORV_BUILD_MAVEN=ON -DZORV_REQUIRE_ALL_LANES=ON "-DZORV_QTJAMBI_REPOSITORY=${QTJAMBI_REPOSITORY}")
    endif()
    run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" ${module_only} ${maven}
        "-DCMAKE_INSTALL_PREFIX=${abs_prefix}" "-DZORV_QML_INSTALL_DIR=${qml_dir}")
    run("${CMAKE_COMMAND}" --build "${build}")
    if(MAVEN)
        # The jar itself, whatever its version ends with (a snapshot's hash), not its sources or javadoc.
        file(GLOB jar "${build}/maven/repository/io/github/zorv/zorv-native-utils-native-linux-x64/*/*-linux-x64-*.jar")
        list(FILTER jar EXCLUDE REGEX "-(sources|javadoc)\\.jar$")
        file(ARCHIVE_EXTRACT INPUT "${jar}" DESTINATION "${WORK_DIR}/absolute-jar" PATTERNS qml/zorv_native_utils/qmldir)
        if(NOT EXISTS "${WORK_DIR}/absolute-jar/qml/zorv_native_utils/qmldir")
            message(FATAL_ERROR "the native jar '${jar}' holds no module folder")
        endif()
    endif()
    run("${CMAKE_COMMAND}" --install "${build}")
    run(${EMULATOR} "${QML_RUNTIME}" -I "${qml_dir}" "${CMAKE_CURRENT_LIST_DIR}/runtime.qml")
elseif(STEP STREQUAL "reprefix")
    # A reconfigure into Qt's prefix moves the module folder into Qt's QML folder.
    set(build "${WORK_DIR}/reprefix-build")
    set(destdir "${WORK_DIR}/reprefix-destdir")
    file(REMOVE_RECURSE "${build}" "${destdir}")
    run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" ${module_only})
    run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" "-DCMAKE_INSTALL_PREFIX=${QT_PREFIX}")
    run("${CMAKE_COMMAND}" --build "${build}" --target zorv_native_utilsplugin)
    foreach(component library qml)
        run("${CMAKE_COMMAND}" -E env "DESTDIR=${destdir}" "${CMAKE_COMMAND}" --install "${build}"
            --component ${component})
    endforeach()
    set(qmldir "${destdir}${QT_QML_DIR}/zorv_native_utils/qmldir")
    if(NOT EXISTS "${qmldir}")
        file(GLOB_RECURSE installed RELATIVE "${destdir}" "${destdir}/*")
        message(FATAL_ERROR "the module folder is not in ${QT_QML_DIR}; installed: ${installed}")
    endif()
    same_bytes("${qmldir}" "${build}/qml/zorv_native_utils/qmldir")
    # Where the library sits in a folder the loader searches, neither it nor the plugin needs a
    # RUNPATH.
    file(GLOB_RECURSE libraries "${destdir}/*.so*")
    foreach(library IN LISTS libraries)
        file(READ_ELF "${library}" RUNPATH runpath)
        if(runpath)
            message(FATAL_ERROR "${library} has the RUNPATH '${runpath}'")
        endif()
    endforeach()
elseif(STEP STREQUAL "static")
    # A static build is refused at configure, with the reason, not built shared unasked.
    set(build "${WORK_DIR}/static-build")
    file(REMOVE_RECURSE "${build}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" ${module_only} -DBUILD_SHARED_LIBS=OFF
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    file(REMOVE_RECURSE "${build}")
    string(REGEX REPLACE "[ \n]+" " " output "${output}")
    if(result EQUAL 0 OR NOT output MATCHES "is built shared only")
        message(FATAL_ERROR "a configure with BUILD_SHARED_LIBS=OFF gave ${result}, and said: ${output}")
    endif()
else()
    message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
