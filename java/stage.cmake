# SPDX-License-Identifier: MIT
# Lays out the native jar's content in STAGE: the library and the module folder, installed
# stripped from BUILD_DIR (whose build-tree RUNPATHs point into it), and the deployment
# descriptor in both places QtJambi's releases read it.
#   cmake -DBUILD_DIR=... -DSTAGE=... -DLIB_DIR=... -DQML_DIR=... -DDESCRIPTOR=... -DPATCHELF=... -DPLATFORM=... -P stage.cmake
# LIB_DIR and QML_DIR are the install's library and module folders, absolute: the install goes
# under DESTDIR, where a module folder outside the prefix lands too. PLATFORM is QtJambi's name
# of the build's platform (linux-x64).
file(REMOVE_RECURSE "${STAGE}" "${STAGE}.install")
set(ENV{DESTDIR} "${STAGE}.install")
foreach(component library qml)
    execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --strip --component ${component}
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(installed_lib "${STAGE}.install${LIB_DIR}")
file(GLOB library RELATIVE "${installed_lib}" "${installed_lib}/libzorv_native_utils.so.*.*.*")
string(REGEX REPLACE "^(libzorv_native_utils\\.so\\.[0-9]+).*" "\\1" soname "${library}")
set(namelink libzorv_native_utils.so)
file(COPY "${installed_lib}/${library}" DESTINATION "${STAGE}/lib")
file(COPY "${STAGE}.install${QML_DIR}/zorv_native_utils" DESTINATION "${STAGE}/qml")
file(REMOVE_RECURSE "${STAGE}.install")
# The plugin finds the library beside the bundle's qml folder, as QtJambi unpacks it. patchelf,
# since CMake rewrites a RUNPATH only within the room the build left, which a short build
# folder's path does not give.
execute_process(COMMAND "${PATCHELF}" --set-rpath "$ORIGIN/../../lib"
    "${STAGE}/qml/zorv_native_utils/libzorv_native_utilsplugin.so" COMMAND_ERROR_IS_FATAL ANY)

file(GLOB module_files RELATIVE "${STAGE}" "${STAGE}/qml/zorv_native_utils/*")
list(SORT module_files)
list(TRANSFORM module_files REPLACE "(.+)" "  <file name=\"\\1\"/>\n")
list(JOIN module_files "" module_files)
configure_file("${DESCRIPTOR}" "${STAGE}/qtjambi-deployment.xml" @ONLY)
configure_file("${DESCRIPTOR}" "${STAGE}/META-INF/qtjambi-deployment.xml" @ONLY)
