# SPDX-License-Identifier: MIT
# What the module's native jars in a Maven repository folder hold, as QtJambi's loader and a
# user's machine need it: the library with its version and the module folder, the deployment
# descriptor in both places that QtJambi's releases read (the root for 6.4, META-INF for 6.8),
# each listing every file and naming the jar's platform; libraries built for that platform's
# machine, stripped, with no RUNPATH or RPATH but inside the bundle ($ORIGIN), needing no Qt
# symbol version newer than OLDEST_QT, the oldest Qt that the jars serve; and beside each its
# sources jar (the C++ it is built from) and javadoc jar, which Maven Central asks of every jar.
# Every native jar there is checked, linux-x64's at least.
#   cmake -DREPOSITORY=... -DWORK_DIR=... -DREADELF=... -DOLDEST_QT=6.4 -P jar.cmake
cmake_minimum_required(VERSION 3.25)
# The machine of each platform, as readelf names it.
set(machine_linux-x64 "Advanced Micro Devices X86-64")
set(machine_linux-arm64 "AArch64")

file(GLOB platforms RELATIVE "${REPOSITORY}/io/github/zorv" "${REPOSITORY}/io/github/zorv/zorv-native-utils-native-*")
list(TRANSFORM platforms REPLACE "^zorv-native-utils-native-" "")
if(NOT "linux-x64" IN_LIST platforms)
    message(FATAL_ERROR "No native jar for linux-x64 in ${REPOSITORY}")
endif()

# check_jar(platform): the checks of the one native jar for the platform, into failures.
function(check_jar platform)
    set(artifact zorv-native-utils-native-${platform})
    # The jar itself, whatever its version ends with (a snapshot's hash), not its sources or javadoc.
    file(GLOB jar "${REPOSITORY}/io/github/zorv/${artifact}/*/${artifact}-*.jar")
    list(FILTER jar EXCLUDE REGEX "-(sources|javadoc)\\.jar$")
    list(LENGTH jar jars)
    if(NOT jars EQUAL 1)
        message(FATAL_ERROR "Expected one native jar for ${platform} in ${REPOSITORY}, found: ${jar}")
    endif()
    set(WORK_DIR "${WORK_DIR}/${platform}")
    file(REMOVE_RECURSE "${WORK_DIR}")
    file(ARCHIVE_EXTRACT INPUT "${jar}" DESTINATION "${WORK_DIR}")
    set(failures "")

    file(GLOB_RECURSE entries RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
    list(FILTER entries EXCLUDE REGEX "^META-INF/(MANIFEST.MF|maven/.*)$")
    list(SORT entries)
    file(GLOB library RELATIVE "${WORK_DIR}/lib" "${WORK_DIR}/lib/libzorv_native_utils.so.*.*.*")
    set(module qml/zorv_native_utils)
    set(expected META-INF/qtjambi-deployment.xml "lib/${library}" ${module}/libzorv_native_utilsplugin.so
        ${module}/qmldir ${module}/zorv_native_utils.qmltypes qtjambi-deployment.xml)
    list(SORT expected)
    if(NOT library OR NOT entries STREQUAL expected)
        string(APPEND failures "entries: ${entries}\n  expected: ${expected}\n")
    endif()

    # Both descriptors, the same, for this platform, with every file of the bundle.
    foreach(descriptor qtjambi-deployment.xml META-INF/qtjambi-deployment.xml)
        if(NOT EXISTS "${WORK_DIR}/${descriptor}")
            string(APPEND failures "no ${descriptor}\n")
            continue()
        endif()
        file(READ "${WORK_DIR}/${descriptor}" text)
        if(NOT text MATCHES "<qtjambi-deploy module=\"([^\"]+)\" system=\"${platform}\"" OR CMAKE_MATCH_1 MATCHES "^qt\\.")
            string(APPEND failures "${descriptor}: no module of our own for ${platform}\n")
        endif()
        string(REGEX REPLACE "^lib/libzorv_native_utils\\.so(\\.[0-9]+)\\..*$" "lib/libzorv_native_utils.so\\1" soname "lib/${library}")
        foreach(line "<library name=\"lib/${library}\"/>"
                "<symlink name=\"${soname}\" target=\"lib/${library}\"/>"
                "<symlink name=\"lib/libzorv_native_utils.so\" target=\"lib/${library}\"/>"
                "<file name=\"${module}/libzorv_native_utilsplugin.so\"/>" "<file name=\"${module}/qmldir\"/>"
                "<file name=\"${module}/zorv_native_utils.qmltypes\"/>")
            string(FIND "${text}" "${line}" at)
            if(at EQUAL -1)
                string(APPEND failures "${descriptor} lacks ${line}\n")
            endif()
        endforeach()
    endforeach()

    foreach(binary "lib/${library}" ${module}/libzorv_native_utilsplugin.so)
        if(NOT EXISTS "${WORK_DIR}/${binary}")
            continue()
        endif()
        execute_process(COMMAND "${READELF}" -W --file-header --dynamic --sections --version-info "${WORK_DIR}/${binary}"
            OUTPUT_VARIABLE elf COMMAND_ERROR_IS_FATAL ANY)
        if(NOT elf MATCHES "\n *Machine: *([^\n]*)\n" OR NOT CMAKE_MATCH_1 STREQUAL "${machine_${platform}}")
            string(APPEND failures "${binary}: built for '${CMAKE_MATCH_1}', not ${platform}\n")
        endif()
        string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*\\[[^]\n]*\\]" paths "${elf}")
        foreach(path IN LISTS paths)
            string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" path "${path}")
            string(REPLACE ":" ";" path "${path}")
            foreach(entry IN LISTS path)
                if(NOT entry MATCHES "^\\$ORIGIN(/|$)")
                    string(APPEND failures "${binary}: load path ${entry} outside the bundle\n")
                endif()
            endforeach()
        endforeach()
        if(elf MATCHES "\\.symtab|\\.debug_")
            string(APPEND failures "${binary}: not stripped\n")
        endif()
        string(REGEX MATCHALL "Name: Qt_6[^ \n]*" versions "${elf}")
        list(REMOVE_DUPLICATES versions)
        foreach(version IN LISTS versions)
            string(REGEX REPLACE "Name: Qt_" "" version "${version}")
            if(version MATCHES "PRIVATE" OR (version MATCHES "^6\\.[0-9]+$" AND version VERSION_GREATER OLDEST_QT))
                string(APPEND failures "${binary}: needs Qt_${version}, newer than Qt ${OLDEST_QT}\n")
            endif()
        endforeach()
        if(NOT versions)
            string(APPEND failures "${binary}: no Qt_6 symbol version\n")
        endif()
    endforeach()

    string(REGEX REPLACE "\\.jar$" "" base "${jar}")
    foreach(classifier_entry sources:windowutils.cpp javadoc:README.txt)
        string(REPLACE ":" ";" classifier_entry "${classifier_entry}")
        list(GET classifier_entry 0 classifier)
        list(GET classifier_entry 1 entry)
        set(extracted "${WORK_DIR}-${classifier}")
        file(REMOVE_RECURSE "${extracted}")
        if(EXISTS "${base}-${classifier}.jar")
            file(ARCHIVE_EXTRACT INPUT "${base}-${classifier}.jar" DESTINATION "${extracted}")
        endif()
        if(NOT EXISTS "${extracted}/${entry}")
            string(APPEND failures "no ${classifier} jar holding ${entry}\n")
        endif()
        file(REMOVE_RECURSE "${extracted}")
    endforeach()

    if(failures)
        message(FATAL_ERROR "${jar}:\n${failures}")
    endif()
    message(STATUS "The native jar for ${platform} holds the bundle of ${library} for QtJambi 6.4 and 6.8")
endfunction()

foreach(platform IN LISTS platforms)
    check_jar(${platform})
endforeach()
