# SPDX-License-Identifier: MIT
# The Linux lanes, included from tests/CMakeLists.txt. Each is left out when its tools are
# missing (zorv_lane).

# CTest ends a test on its timeout with SIGKILL, which no clean-up survives. These tests start
# servers, make temporary folders or install packages, so they stop themselves first.
# zorv_add_stopping_test(name seconds command...): coreutils' timeout sends TERM to the whole
# test after the seconds, whose traps then clean up, and KILL 10 s later, before CTest would.
function(zorv_add_stopping_test name seconds)
    add_test(NAME ${name} COMMAND timeout --kill-after=10 ${seconds} ${ARGN})
    math(EXPR ctest_timeout "${seconds} + 20")
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ctest_timeout})
endfunction()
set(run_on_server ${CMAKE_CURRENT_SOURCE_DIR}/run-on-server)

# zorv_add_server_test(name LABEL label SERVER command... ENVIRONMENT vars... COMMAND command...):
# a test on a display server that the SERVER command starts for it alone, with the platform and
# scene graph set in ENVIRONMENT instead of the offscreen defaults.
function(zorv_add_server_test name)
    cmake_parse_arguments(arg "" "LABEL" "SERVER;ENVIRONMENT;COMMAND" ${ARGN})
    # Mesa, D-Bus and libwayland hold allocations until exit (some in libraries unloaded by
    # then), which the leak checker reports; the address sanitizer still checks every access.
    if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
        list(APPEND arg_ENVIRONMENT ASAN_OPTIONS=detect_leaks=0)
    endif()
    # In order: no scene graph forced from outside, then the lane's own settings.
    list(TRANSFORM arg_ENVIRONMENT REPLACE "^([^=]+)=(.*)$" "\\1=set:\\2")
    zorv_add_stopping_test(${name} 100 ${arg_SERVER} ${arg_COMMAND})
    set_tests_properties(${name} PROPERTIES LABELS ${arg_LABEL}
        ENVIRONMENT_MODIFICATION "QT_QUICK_BACKEND=unset:;QML_IMPORT_PATH=set:${qml_dir};${arg_ENVIRONMENT}")
endfunction()

# The scene graphs that the lanes run on, as environment settings.
set(scene_graph_env_software QT_QUICK_BACKEND=software)
set(scene_graph_env_opengl QSG_RHI_BACKEND=opengl)
# The hosts in Python and Java beside Qt WebView, whose WebEngine runs unsandboxed as root.
set(webview_environment QTWEBENGINE_DISABLE_SANDBOX=1)
set(webview_page ${CMAKE_CURRENT_SOURCE_DIR}/webview/page.html)
# Tests that no Qt or QtJambi warning may pass: each message says its type.
set(quiet_environment "QT_MESSAGE_PATTERN=%{type}: %{message}")
set(warned "(^|\n)(warning|critical|fatal): ")

# The display lane: an X server of its own (Xvfb) and the OpenGL scene graph, on Mesa's
# software rasteriser where there is no GPU, as hosts run on a desktop.
find_program(xvfb-run xvfb-run)
find_program(xauth xauth)
zorv_lane(display xvfb-run xauth)
if(ZORV_LANE_display)
    set(xvfb ${run_on_server} xvfb)
    set(opengl QSG_RHI_BACKEND=opengl)
    add_executable(tst_screenmask tst_screenmask.cpp)
    target_link_libraries(tst_screenmask PRIVATE Qt6::Test Qt6::Quick zorv_native_utils::zorv_native_utils)
    zorv_add_server_test(display_windowutils LABEL display SERVER ${xvfb}
        ENVIRONMENT ${opengl} COMMAND $<TARGET_FILE:tst_windowutils>)
    zorv_add_server_test(display_windowutils_scaled LABEL display SERVER ${xvfb}
        ENVIRONMENT ${opengl} QT_SCALE_FACTOR=2 COMMAND $<TARGET_FILE:tst_windowutils>)
    zorv_add_server_test(display_screenmask LABEL display SERVER ${xvfb}
        ENVIRONMENT ${opengl} COMMAND $<TARGET_FILE:tst_screenmask>)
endif()

# The wayland lane: a headless Weston of its own, on the software and the OpenGL scene graph,
# at device pixel ratio 1 and 2. Capture and mask as the client sees them: Weston shows no mask.
find_program(weston weston)
# Qt 6.10 renamed the plugin from libqwayland-generic.so.
find_file(qt6-wayland NAMES libqwayland-generic.so libqwayland.so
    PATHS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/platforms" NO_DEFAULT_PATH)
zorv_lane(wayland weston qt6-wayland)
if(ZORV_LANE_wayland)
    set(weston_server ${run_on_server} weston)
    foreach(scene_graph software opengl)
        zorv_add_server_test(wayland_windowutils_${scene_graph} LABEL wayland SERVER ${weston_server}
            ENVIRONMENT ${scene_graph_env_${scene_graph}} COMMAND $<TARGET_FILE:tst_windowutils>)
        zorv_add_server_test(wayland_windowutils_${scene_graph}_scaled LABEL wayland SERVER ${weston_server}
            ENVIRONMENT ${scene_graph_env_${scene_graph}} QT_SCALE_FACTOR=2 COMMAND $<TARGET_FILE:tst_windowutils>)
    endforeach()
endif()

# zorv_add_binding_tests(lane host SINGLETONS command... WEBVIEW command...): the tests of a host in
# another language, each program given the module's import path: the host's snapshot (the row of
# tst_example), the singletons under its garbage collector with no Qt warning, and a capture beside
# a WebView on each scene graph.
function(zorv_add_binding_tests lane host)
    cmake_parse_arguments(arg "" "" "SINGLETONS;WEBVIEW" ${ARGN})
    add_test(NAME example_${lane} COMMAND tst_example "snapshot:${host}")
    add_test(NAME ${lane}_singletons COMMAND ${arg_SINGLETONS} ${qml_dir})
    set_tests_properties(example_${lane} ${lane}_singletons PROPERTIES LABELS "${lane};uninstrumented"
        ENVIRONMENT "${test_environment}")
    set_tests_properties(${lane}_singletons PROPERTIES
        ENVIRONMENT "${test_environment};${quiet_environment}" FAIL_REGULAR_EXPRESSION "${warned}")
    # Beside a WebView on an X server of its own, so left out without one, as the display lane is.
    zorv_lane(${lane}_webview xvfb-run xauth)
    if(NOT ZORV_LANE_${lane}_webview)
        return()
    endif()
    foreach(scene_graph software opengl)
        zorv_add_server_test(${lane}_webview_${scene_graph} LABEL ${lane} SERVER ${run_on_server} xvfb
            ENVIRONMENT ${webview_environment} ${scene_graph_env_${scene_graph}}
            COMMAND ${arg_WEBVIEW} ${qml_dir} ${webview_page})
        set_property(TEST ${lane}_webview_${scene_graph} APPEND PROPERTY LABELS uninstrumented)
    endforeach()
endfunction()

# The benchmark report and the Python host run with ZORV_PYTHON.
set(python3 python3-NOTFOUND)
if(EXISTS "${ZORV_PYTHON}")
    set(python3 "${ZORV_PYTHON}")
endif()

# The benchmarks' smoke test: every benchmark once, on both scene graphs, reported into the
# build tree; and the README's figures are those that the committed rows give.
if(TARGET bench_capture)
    zorv_lane(bench python3 xvfb-run xauth)
    if(ZORV_LANE_bench)
        set(bench_dir "${PROJECT_BINARY_DIR}/benchmarks")
        # It starts X servers, so it stops itself before CTest would.
        zorv_add_stopping_test(bench_smoke 300 ${ZORV_PYTHON} ${PROJECT_SOURCE_DIR}/benchmarks/run.py --quick
            --no-plot --bin-dir ${bench_dir} --out ${bench_dir}/smoke
            --check-readme ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/benchmarks.tsv)
        set_tests_properties(bench_smoke PROPERTIES LABELS bench)
    endif()
endif()

# The Python host, through the system's PyQt6, which loads the module's plugin into a Python
# process. The interpreter is not built with the sanitizers, so it cannot load an instrumented plugin.
set(PyQt6 PyQt6-NOTFOUND)
if(python3)
    execute_process(COMMAND "${python3}" -c "import PyQt6.QtQuick, PyQt6.QtWebEngineQuick" RESULT_VARIABLE no_pyqt
        OUTPUT_QUIET ERROR_QUIET)
    if(no_pyqt EQUAL 0)
        set(PyQt6 "${ZORV_PYTHON}")
    endif()
endif()
zorv_lane(python PyQt6)
if(ZORV_LANE_python)
    target_compile_definitions(tst_example PRIVATE ZORV_PYTHON="${ZORV_PYTHON}"
        ZORV_PYTHON_HOST="${PROJECT_SOURCE_DIR}/examples/python/host.py")
    zorv_add_binding_tests(python "Python host" SINGLETONS ${ZORV_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/python/singletons.py
        WEBVIEW ${ZORV_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/python/webview.py)
endif()

# The Java host and the Java tests, through QtJambi, which examples/java/run builds with Maven:
# the lane needs a JDK, Maven and a QtJambi release for this Qt that Maven resolves (from
# Maven Central, or ZORV_QTJAMBI_REPOSITORY), which configure resolves once. The JVM cannot load
# an instrumented plugin, so the asan preset skips them.
find_program(java java)
find_program(mvn mvn)
set(java_run ${PROJECT_SOURCE_DIR}/examples/java/run)
set(QtJambi QtJambi-NOTFOUND)
if(java AND mvn)
    execute_process(COMMAND ${java_run} --resolve-only RESULT_VARIABLE no_qtjambi OUTPUT_QUIET ERROR_QUIET)
    if(no_qtjambi EQUAL 0)
        set(QtJambi "${java_run}")
    endif()
endif()
zorv_lane(java java mvn QtJambi)
if(ZORV_LANE_java)
    target_compile_definitions(tst_example PRIVATE ZORV_JAVA_RUN="${java_run}")
    zorv_add_binding_tests(java "Java host" SINGLETONS ${java_run} --class zorv.example.SingletonsTest
        WEBVIEW ${java_run} --class zorv.example.WebViewTest)
endif()

# The run scripts, as a user calls them from a folder of their own. They build build/default of
# the checkout, so only a test run there calls them.
if(PROJECT_BINARY_DIR STREQUAL "${PROJECT_SOURCE_DIR}/build/default" AND TARGET zorv_host)
    set(run_scripts ${PROJECT_SOURCE_DIR}/scripts/run-example)
    if(ZORV_LANE_python)
        list(APPEND run_scripts ${PROJECT_SOURCE_DIR}/scripts/run-python-example)
    endif()
    if(ZORV_LANE_java)
        list(APPEND run_scripts ${PROJECT_SOURCE_DIR}/scripts/run-java-example)
    endif()
    zorv_add_stopping_test(run_scripts 300 ${CMAKE_CURRENT_SOURCE_DIR}/run-scripts ${run_scripts})
    # The hosts run offscreen as a user's do, with Qt's runtime folder the tests' own.
    set_tests_properties(run_scripts PROPERTIES LABELS uninstrumented RUN_SERIAL TRUE
        ENVIRONMENT XDG_RUNTIME_DIR=${runtime_dir})
endif()

# Tests that work in mount namespaces of their own: the Debian trees' mounts never reach the
# host, whatever its mounts propagate; and a configure with the lanes' tools hidden.
find_program(unshare unshare)
find_program(flock flock)
zorv_lane(trees unshare flock)
if(ZORV_LANE_trees)
    zorv_add_stopping_test(debian_tree 100 ${CMAKE_CURRENT_SOURCE_DIR}/debian-tree)
    zorv_add_stopping_test(configure_lanes 100 ${CMAKE_CURRENT_SOURCE_DIR}/configure-lanes
        ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/configure-lanes
        ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS})
    set_tests_properties(debian_tree configure_lanes PROPERTIES LABELS uninstrumented
        SKIP_RETURN_CODE 77)
endif()

# The Debian packages, built from their source package and checked by Debian's own tools in
# Debian trees of their own.
find_program(mmdebstrap mmdebstrap)
find_program(dpkg-source dpkg-source)
find_program(lintian lintian)
find_program(piuparts piuparts)
find_program(autopkgtest autopkgtest)
zorv_lane(package mmdebstrap dpkg-source lintian piuparts autopkgtest unshare flock)
if(ZORV_LANE_package)
    zorv_add_stopping_test(package 1200 ${PROJECT_SOURCE_DIR}/scripts/test-package)
    set_tests_properties(package PROPERTIES LABELS "package;uninstrumented" SKIP_RETURN_CODE 77)
    # In trees of its own it touches nothing that the other tests use, so it runs beside them
    # (tests/CMakeLists.txt). The longest test starts first, also on a first run, which has no
    # timings yet.
    set(zorv_beside_tests package)
    set_tests_properties(package PROPERTIES COST 1000)
endif()
