# The Debian package, made by scripts/package from a build for /usr: the library, headers and
# CMake package under /usr, the module folder in Qt's own QML folder.
set(CPACK_GENERATOR DEB)
# Debian names: lower case and hyphens; QML modules are known as qml6-module-<uri>.
set(CPACK_PACKAGE_NAME zorv-native-utils)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "zorv_native_utils maintainers <maintainers@zorv-native-utils.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Qt Quick module: window capture, an in-memory image store, rounded windows")
set(CPACK_PACKAGE_DESCRIPTION [[The QML module zorv_native_utils 1.0 gives Qt Quick user interfaces
native services as singletons: capture of a window into an in-memory
pixmap store shown by image://native_utils_image/ URLs, rounded window
corners through the window mask, and the module's version.
.
The module folder goes into Qt's QML folder, so Qt 6 programs import it
with no import path; the library, headers and CMake package serve native
callers.]])
# Shipped stripped, as Debian's own packages are.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PROVIDES qml6-module-zorv-native-utils)
# The libraries' dependencies come from dpkg-shlibdeps; the QML module QtQuick, which the
# module folder declares, from this list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qml6-module-qtquick)
# The plugin links the package's own library.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/src")
include(CPack)
