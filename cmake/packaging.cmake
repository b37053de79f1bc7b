# SPDX-License-Identifier: MIT
# The Debian packages, made by scripts/package from a build for /usr, split as Debian ships Qt
# modules: the shared library named after its soname, the QML module folder in Qt's own QML
# folder, and the development files. One CPack run makes all three from the install components.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library qml dev)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "zorv_native_utils maintainers <maintainers@zorv-native-utils.invalid>")
set(CPACK_DEBIAN_PACKAGE_SOURCE zorv-native-utils)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Shipped stripped, as Debian's own packages are (finish-packages.cmake does the rest).
set(CPACK_STRIP_FILES ON)
set(CPACK_OBJCOPY "${CMAKE_OBJCOPY}")
# Each package's dependencies on shared libraries come from dpkg-shlibdeps, the others below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}/src")

set(library_package "libzorv-native-utils${PROJECT_VERSION_MAJOR}")
set(package_description [[The QML module zorv_native_utils 1.0 gives Qt Quick user interfaces
native services as singletons: capture of a window into an in-memory
pixmap store shown by image://native_utils_image/ URLs, rounded window
corners through the window mask, and the module's version.]])
# Each package's description starts with a synopsis of its own, instead of one for all three.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME "${library_package}")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "Qt Quick window capture and rounded corners - library
${package_description}
.
This package holds the shared library that the QML module and native
callers link.")

set(CPACK_DEBIAN_QML_PACKAGE_NAME qml6-module-zorv-native-utils)
set(CPACK_DEBIAN_QML_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_QML_DEPENDS library)
# What import QtQuick needs: Debian 12's QtQuick module does not pull in QtQml's own modules.
set(CPACK_DEBIAN_QML_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript")
set(CPACK_DEBIAN_QML_DESCRIPTION "Qt Quick window capture and rounded corners - QML module
${package_description}
.
This package holds the module folder in Qt's QML folder, so Qt 6 programs
import the module with no import path.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libzorv-native-utils-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# A QML consumer's build finds the module in Qt's QML folder through the CMake package.
set(CPACK_COMPONENT_DEV_DEPENDS library qml)
# What the CMake package finds: Qt's Core, Gui, Qml and Quick.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "qt6-base-dev, qt6-declarative-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION "Qt Quick window capture and rounded corners - development files
${package_description}
.
This package holds the headers, the link to the library and the CMake
package, for native callers and for QML consumers that lint and compile
their documents against the module.")

# The library's shlibs file and ldconfig trigger, written here: CPack's own shlibs file covers
# every shared object of a build alike (and warns on the plugin, which has no soname), and CPack
# calls ldconfig from maintainer scripts where Debian uses the trigger.
set(debian_dir "${PROJECT_SOURCE_DIR}/cmake/debian")
configure_file("${debian_dir}/shlibs.in" debian/shlibs @ONLY)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/debian/shlibs" "${debian_dir}/triggers")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS "${debian_dir}/finish-packages.cmake")

# copyright and changelog.Debian.gz (compressed as Debian does, with no name or time in it) in
# each package's documentation folder: in the packages, not in a plain install.
find_program(gzip gzip)
if(gzip)
    set(changelog "${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz")
    execute_process(COMMAND "${gzip}" -9nc "${debian_dir}/changelog" OUTPUT_FILE "${changelog}"
        COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${debian_dir}/changelog")
    foreach(component library qml dev)
        string(TOUPPER ${component} upper)
        install(FILES "${debian_dir}/copyright" "${changelog}"
            DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}"
            COMPONENT ${component} EXCLUDE_FROM_ALL)
    endforeach()
endif()
include(CPack)
