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

# zorv_add_server_test(name LABEL label SERVER command... ENVIRONMENT vars... COMMAND command...
# [NO_IMPORT_PATH] [SECONDS n]): a test on a display server that the SERVER command starts for it
# alone, with the platform and scene graph set in ENVIRONMENT instead of the offscreen defaults,
# and the build tree's module folder on the import path unless NO_IMPORT_PATH; stopped after
# SECONDS (100 unless given).
function(zorv_add_server_test name)
    cmake_parse_arguments(arg "NO_IMPORT_PATH" "LABEL;SECONDS" "SERVER;ENVIRONMENT;COMMAND" ${ARGN})
    if(NOT arg_SECONDS)
        set(arg_SECONDS 100)
    endif()
    # Mesa, D-Bus and libwayland hold allocations until exit (some in libraries unloaded by
    # then), which the leak checker reports; the address sanitizer still checks every access.
    if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
        list(APPEND arg_ENVIRONMENT ASAN_OPTIONS=detect_leaks=0)
    endif()
    if(arg_NO_IMPORT_PATH)
        set(import_path QML_IMPORT_PATH=unset:)
    else()
        set(import_path QML_IMPORT_PATH=set:${qml_dir})
    endif()
    # In order: no scene graph forced from outside, then the lane's own settings.
    list(TRANSFORM arg_ENVIRONMENT REPLACE "^([^=]+)=(.*)$" "\\1=set:\\2")
    zorv_add_stopping_test(${name} ${arg_SECONDS} ${arg_SERVER} ${arg_COMMAND})
    set_tests_properties(${name} PROPERTIES LABELS ${arg_LABEL}
        ENVIRONMENT_MODIFICATION "QT_QUICK_BACKEND=unset:;${import_path};${arg_ENVIRONMENT}")
endfunction()

# The scene graphs that the lanes run on, as environment settings.
set(scene_graph_env_software QT_QUICK_BACKEND=software)
set(scene_graph_env_opengl QSG_RHI_BACKEND=opengl)
# The hosts in Python and Java beside Qt WebView, whose WebEngine runs unsandboxed as root.
set(webview_environment QTWEBENGINE_DISABLE_SANDBOX=1)
set(webview_page ${CMAKE_CURRENT_SOURCE_DIR}/webview/page.html)
# What WebEngine says when a host did not ask for shared OpenGL contexts before its application.
set(webview_warned "Qt WebEngine seems to be initialized from a plugin")
# Tests that no Qt or QtJambi warning may pass: each message says its type.
set(quiet_environment "QT_MESSAGE_PATTERN=%{type}: %{message}")
set(warned "(^|\n)(warning|critical|fatal): ")

# A QQuickWidget's window, which a render control renders, captured on the display servers' lanes,
# where the widget's top-level window is a real one (tst_quickwidget, built below for them).
find_package(Qt6 QUIET COMPONENTS QuickWidgets)
set(Qt6QuickWidgets Qt6QuickWidgets-NOTFOUND)
if(TARGET Qt6::QuickWidgets)
    set(Qt6QuickWidgets Qt6::QuickWidgets)
endif()
# The window states, for the lanes that change only the render loop or the platform's name.
set(window_state_cases captureInWindowState captureInsideWindowDestructor captureAsWindowReappearsInSameTurn
    captureInComponentCompleted captureInsideAnotherCapturesFrame)

# The display lane: an X server of its own (Xvfb), on the OpenGL scene graph (Mesa's software
# rasteriser where there is no GPU, as hosts run on a desktop) and the software one, at device
# pixel ratio 1, 2 and 1.5.
find_program(xvfb-run xvfb-run)
find_program(xauth xauth)
# Xlib, for a second X client that resizes a window as a window manager does.
find_package(X11 QUIET)
# Qt's OpenGL on X11 through EGL, which QT_XCB_GL_INTEGRATION=xcb_egl picks instead of GLX.
find_file(qt6-xcb-egl libqxcb-egl-integration.so
    PATHS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/xcbglintegrations" NO_DEFAULT_PATH)
zorv_lane(display xvfb-run xauth X11_X11_LIB qt6-xcb-egl Qt6QuickWidgets)
if(ZORV_LANE_display)
    target_sources(tst_windowutils PRIVATE xclient.cpp)
    target_link_libraries(tst_windowutils PRIVATE X11::X11)
    target_compile_definitions(tst_windowutils PRIVATE ZORV_X_CLIENT)
    # The Qt faults that the capture avoids, each with Qt alone (docs/qt-faults.md).
    add_executable(qt-faults qt-faults/qt-faults.cpp)
    target_link_libraries(qt-faults PRIVATE Qt6::Test Qt6::Quick X11::X11)
    set(xvfb ${run_on_server} xvfb)
    add_executable(tst_screenmask tst_screenmask.cpp)
    target_link_libraries(tst_screenmask PRIVATE Qt6::Test Qt6::Quick zorv_native_utils::zorv_native_utils)
    foreach(scene_graph software opengl)
        zorv_add_server_test(display_windowutils_${scene_graph} LABEL display SERVER ${xvfb}
            ENVIRONMENT ${scene_graph_env_${scene_graph}} COMMAND $<TARGET_FILE:tst_windowutils>)
        zorv_add_server_test(display_windowutils_${scene_graph}_scaled LABEL display SERVER ${xvfb}
            ENVIRONMENT ${scene_graph_env_${scene_graph}} QT_SCALE_FACTOR=2 COMMAND $<TARGET_FILE:tst_windowutils>)
        zorv_add_server_test(display_windowutils_${scene_graph}_fractional LABEL display SERVER ${xvfb}
            ENVIRONMENT ${scene_graph_env_${scene_graph}} QT_SCALE_FACTOR=1.5 COMMAND $<TARGET_FILE:tst_windowutils>)
    endforeach()
    # OpenGL through EGL, at ratio 1 and 2: the EGL surface's size, under the window states and a
    # resize by another client too.
    zorv_add_server_test(display_windowutils_opengl_egl LABEL display SERVER ${xvfb}
        ENVIRONMENT ${scene_graph_env_opengl} QT_XCB_GL_INTEGRATION=xcb_egl COMMAND $<TARGET_FILE:tst_windowutils>)
    zorv_add_server_test(display_windowutils_opengl_egl_scaled LABEL display SERVER ${xvfb}
        ENVIRONMENT ${scene_graph_env_opengl} QT_XCB_GL_INTEGRATION=xcb_egl QT_SCALE_FACTOR=2
        COMMAND $<TARGET_FILE:tst_windowutils>)
    # Qt picks the threaded render loop on an X server; the window states on the basic one too.
    zorv_add_server_test(display_windowutils_opengl_basic_loop LABEL display SERVER ${xvfb}
        ENVIRONMENT ${scene_graph_env_opengl} QSG_RENDER_LOOP=basic QT_SCALE_FACTOR=1.5
        COMMAND $<TARGET_FILE:tst_windowutils> ${window_state_cases})
    # The software scene graph's threaded render loop, which a user asks for by name. Qt deadlocks
    # there now and then as a window is deleted, so the tests keep their windows and leave out the
    # capture inside a window's destructor (docs/qt-faults.md).
    zorv_add_server_test(display_windowutils_software_threaded_loop LABEL display SERVER ${xvfb}
        ENVIRONMENT ${scene_graph_env_software} QSG_RENDER_LOOP=threaded
        COMMAND $<TARGET_FILE:tst_windowutils> captureInWindowState captureAsWindowReappearsInSameTurn)
    foreach(scene_graph software opengl)
        zorv_add_server_test(display_quickwidget_${scene_graph} LABEL display SERVER ${xvfb}
            ENVIRONMENT ${scene_graph_env_${scene_graph}} COMMAND $<TARGET_FILE:tst_quickwidget>)
    endforeach()
    # Below ratio 1, where Qt draws a window never shown into a corner of its pixels.
    zorv_add_server_test(display_windowutils_opengl_half LABEL display SERVER ${xvfb}
        ENVIRONMENT ${scene_graph_env_opengl} QT_SCALE_FACTOR=0.5
        COMMAND $<TARGET_FILE:tst_windowutils> ${window_state_cases})
    zorv_add_server_test(display_screenmask LABEL display SERVER ${xvfb}
        ENVIRONMENT ${scene_graph_env_opengl} COMMAND $<TARGET_FILE:tst_screenmask>)
endif()

# The wayland lane: a headless Weston of its own, on the software and the OpenGL scene graph,
# at device pixel ratio 1 and 2, and at 2.5, 3 and 3.5, as an output of scale 2 at scale factors
# of 1.25, 1.5 and 1.75 gives. Capture and mask as the client sees them:
# Weston shows no mask.
find_program(weston weston)
# Qt 6.10 renamed the plugin from libqwayland-generic.so, and made it one plugin for every name
# that Qt's Wayland plugins answer to; before, wayland-egl is a plugin of its own.
find_file(qt6-wayland NAMES libqwayland-generic.so libqwayland.so
    PATHS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/platforms" NO_DEFAULT_PATH)
find_file(qt6-wayland-egl NAMES libqwayland-egl.so libqwayland.so
    PATHS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/platforms" NO_DEFAULT_PATH)
zorv_lane(wayland weston qt6-wayland qt6-wayland-egl Qt6QuickWidgets)
if(ZORV_LANE_wayland)
    set(weston_server ${run_on_server} weston)
    foreach(scene_graph software opengl)
        zorv_add_server_test(wayland_windowutils_${scene_graph} LABEL wayland SERVER ${weston_server}
            ENVIRONMENT ${scene_graph_env_${scene_graph}} COMMAND $<TARGET_FILE:tst_windowutils>)
        zorv_add_server_test(wayland_windowutils_${scene_graph}_scaled LABEL wayland SERVER ${weston_server}
            ENVIRONMENT ${scene_graph_env_${scene_graph}} QT_SCALE_FACTOR=2 COMMAND $<TARGET_FILE:tst_windowutils>)
        # Under the plugin's other name, which many environments set (run-on-server sets wayland).
        zorv_add_server_test(wayland_egl_windowutils_${scene_graph}_scaled LABEL wayland SERVER ${weston_server}
            ENVIRONMENT ${scene_graph_env_${scene_graph}} QT_SCALE_FACTOR=2
            COMMAND env QT_QPA_PLATFORM=wayland-egl $<TARGET_FILE:tst_windowutils> ${window_state_cases})
        zorv_add_server_test(wayland_quickwidget_${scene_graph} LABEL wayland SERVER ${weston_server}
            ENVIRONMENT ${scene_graph_env_${scene_graph}} COMMAND $<TARGET_FILE:tst_quickwidget>)
    endforeach()
    # On an output of scale 2 at scale factors 1.25, 1.5 and 1.75, where the buffer is whole pixels
    # of the output, past or short of the window's device pixels.
    foreach(factor 1.25 1.5 1.75)
        string(REPLACE "." "_" name ${factor})
        if(factor STREQUAL "1.5")
            set(name "") # the lane's name from before the other factors
        else()
            set(name "_${name}")
        endif()
        foreach(scene_graph software opengl)
            zorv_add_server_test(wayland_windowutils_${scene_graph}_scaled_output${name} LABEL wayland
                SERVER ${weston_server} --scale 2 ENVIRONMENT ${scene_graph_env_${scene_graph}}
                QT_SCALE_FACTOR=${factor} COMMAND $<TARGET_FILE:tst_windowutils>)
        endforeach()
    endforeach()
endif()

if(ZORV_LANE_display OR ZORV_LANE_wayland)
    add_executable(tst_quickwidget tst_quickwidget.cpp)
    target_link_libraries(tst_quickwidget PRIVATE Qt6::Test Qt6::QuickWidgets zorv_native_utils::zorv_native_utils)
endif()

# The memcheck lane: valgrind's memcheck over the test of applications on threads that end, whose
# faults are in Qt's own (uninstrumented) memory, which the address sanitizer cannot see.
find_program(valgrind valgrind)
zorv_lane(memcheck valgrind)
if(ZORV_LANE_memcheck)
    add_test(NAME memcheck_singleton_thread_ended COMMAND ${valgrind} --error-exitcode=1 --quiet
        $<TARGET_FILE:tst_singleton_thread_ended>)
    set_tests_properties(memcheck_singleton_thread_ended PROPERTIES LABELS "memcheck;uninstrumented"
        ENVIRONMENT "${test_environment}")
    # The window states on Wayland with OpenGL at factor 2, where Qt's read-back of a frame can
    # hold bytes that no frame wrote: a capture that kept them reads uninitialised values.
    if(ZORV_LANE_wayland)
        zorv_add_server_test(memcheck_wayland_windowutils_opengl_scaled LABEL memcheck SECONDS 300
            SERVER ${run_on_server} weston ENVIRONMENT ${scene_graph_env_opengl} QT_SCALE_FACTOR=2
            COMMAND ${valgrind} --error-exitcode=1 --quiet --suppressions=${CMAKE_CURRENT_SOURCE_DIR}/memcheck.supp
            $<TARGET_FILE:tst_windowutils> captureInWindowState)
        set_property(TEST memcheck_wayland_windowutils_opengl_scaled APPEND PROPERTY LABELS uninstrumented)
    endif()
    # The window states on an X server with OpenGL, where each capture asks the server for the
    # window's size: no memory of the capture's lost for good. On Qt 6.4, whose own losses
    # memcheck.supp names; those of later releases are not named yet.
    if(ZORV_LANE_display AND Qt6_VERSION VERSION_LESS 6.5)
        zorv_add_server_test(memcheck_display_windowutils_opengl LABEL memcheck SECONDS 300
            SERVER ${xvfb} ENVIRONMENT ${scene_graph_env_opengl}
            COMMAND ${valgrind} --error-exitcode=1 --quiet --leak-check=full --show-leak-kinds=definite
            --errors-for-leak-kinds=definite --keep-debuginfo=yes --suppressions=${CMAKE_CURRENT_SOURCE_DIR}/memcheck.supp
            $<TARGET_FILE:tst_windowutils> captureInWindowState)
        set_property(TEST memcheck_display_windowutils_opengl APPEND PROPERTY LABELS uninstrumented)
    endif()
endif()

# zorv_add_binding_tests(lane host ENVIRONMENT vars... SINGLETONS command... WEBVIEW command...
# [NO_IMPORT_PATH] [NO_SNAPSHOT]): the tests of a host in another language, in ENVIRONMENT besides the tests'
# own: the host's snapshot (the row of tst_example), the singletons under its garbage collector
# with no Qt warning, and a capture beside a WebView (given the page) on each scene graph, with no
# WebEngine warning. NO_IMPORT_PATH: the host finds the module without the build tree's folder;
# NO_SNAPSHOT: another lane of the same host has the snapshot.
function(zorv_add_binding_tests lane host)
    cmake_parse_arguments(arg "NO_IMPORT_PATH;NO_SNAPSHOT" "" "ENVIRONMENT;SINGLETONS;WEBVIEW" ${ARGN})
    set(environment ${headless} ${arg_ENVIRONMENT})
    if(NOT arg_NO_IMPORT_PATH)
        list(APPEND environment QML_IMPORT_PATH=${qml_dir})
        set(server_import_path "")
    else()
        set(server_import_path NO_IMPORT_PATH)
    endif()
    add_test(NAME ${lane}_singletons COMMAND ${arg_SINGLETONS})
    set_tests_properties(${lane}_singletons PROPERTIES LABELS "${lane};uninstrumented")
    if(NOT arg_NO_SNAPSHOT)
        add_test(NAME example_${lane} COMMAND tst_example "snapshot:${host}")
        add_test(NAME example_${lane}_arguments COMMAND tst_example "wrongArguments:${host}")
        set_tests_properties(example_${lane} example_${lane}_arguments PROPERTIES LABELS "${lane};uninstrumented"
            ENVIRONMENT "${environment}")
    endif()
    set_tests_properties(${lane}_singletons PROPERTIES
        ENVIRONMENT "${environment};${quiet_environment}" FAIL_REGULAR_EXPRESSION "${warned}")
    # Beside a WebView on an X server of its own, so left out without one, as the display lane is.
    zorv_lane(${lane}_webview xvfb-run xauth)
    if(NOT ZORV_LANE_${lane}_webview)
        return()
    endif()
    foreach(scene_graph software opengl)
        zorv_add_server_test(${lane}_webview_${scene_graph} LABEL ${lane} SERVER ${run_on_server} xvfb
            ENVIRONMENT ${webview_environment} ${arg_ENVIRONMENT} ${scene_graph_env_${scene_graph}}
            COMMAND ${arg_WEBVIEW} ${webview_page} ${server_import_path})
        set_property(TEST ${lane}_webview_${scene_graph} APPEND PROPERTY LABELS uninstrumented)
        set_property(TEST ${lane}_webview_${scene_graph} APPEND PROPERTY FAIL_REGULAR_EXPRESSION "${webview_warned}")
    endforeach()
endfunction()

# The benchmark report and the Python host run with ZORV_PYTHON.
set(python3 python3-NOTFOUND)
if(EXISTS "${ZORV_PYTHON}")
    set(python3 "${ZORV_PYTHON}")
endif()

# The benchmarks' smoke test: every benchmark once, on both scene graphs, reported into the
# build tree; and the figures of docs/performance.md are those that the committed rows give.
if(TARGET bench_capture)
    zorv_lane(bench python3 xvfb-run xauth)
    if(ZORV_LANE_bench)
        set(bench_dir "${PROJECT_BINARY_DIR}/benchmarks")
        # It starts X servers, so it stops itself before CTest would.
        zorv_add_stopping_test(bench_smoke 300 ${ZORV_PYTHON} ${PROJECT_SOURCE_DIR}/benchmarks/run.py --quick
            --no-plot --bin-dir ${bench_dir} --out ${bench_dir}/smoke
            --check-summary ${PROJECT_SOURCE_DIR}/docs/performance.md ${PROJECT_SOURCE_DIR}/docs/benchmarks.tsv)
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
    zorv_add_binding_tests(python "Python host" SINGLETONS ${ZORV_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/python/singletons.py ${qml_dir}
        WEBVIEW ${ZORV_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/python/webview.py ${qml_dir})
endif()

# The Java host and the Java tests, through QtJambi, which examples/java/run builds with Maven
# against the module's Maven artifacts (java/, maven_artifacts) and no import path: the lane
# needs a JDK, Maven, the artifacts and a QtJambi release for this Qt that Maven resolves (from
# Maven Central, or ZORV_QTJAMBI_REPOSITORY), which configure resolves once. The JVM cannot load
# an instrumented plugin, so the asan preset skips them.
set(QtJambi QtJambi-NOTFOUND)
set(other_QtJambi other_QtJambi-NOTFOUND)
set(maven_artifacts maven_artifacts-NOTFOUND)
if(TARGET maven_artifacts)
    set(maven_artifacts "${ZORV_MAVEN_ARTIFACTS}")
    # examples/java/run with the build's QtJambi repository (java/).
    set(java_run ${PROJECT_BINARY_DIR}/maven/java-host)
    execute_process(COMMAND ${java_run} --resolve-only RESULT_VARIABLE no_qtjambi OUTPUT_QUIET ERROR_QUIET)
    if(no_qtjambi EQUAL 0)
        set(QtJambi "${java_run}")
        # QtJambi of the other Qt, for the test of a host built for the wrong one.
        execute_process(COMMAND ${java_run} --other-qtjambi --resolve-only RESULT_VARIABLE no_other_qtjambi
            OUTPUT_QUIET ERROR_QUIET)
        if(no_other_qtjambi EQUAL 0)
            set(other_QtJambi "${java_run}")
        endif()
    endif()
endif()
zorv_lane(java java mvn javadoc maven_artifacts QtJambi)
if(ZORV_LANE_java)
    zorv_lane(java_other_qtjambi other_QtJambi)
    # The host and tests build in the build tree, so no cache folder grows with each checkout.
    set(java_host ${java_run} --build ${CMAKE_CURRENT_BINARY_DIR}/java-host)
    target_compile_definitions(tst_example PRIVATE ZORV_JAVA_RUN="${java_run}"
        ZORV_JAVA_ARGUMENTS="--artifacts|${ZORV_MAVEN_ARTIFACTS}|--build|${CMAKE_CURRENT_BINARY_DIR}/java-host")
    # zorv_add_java_tests(lane artifacts qt [NO_SNAPSHOT]): the Java tests against the artifacts
    # in that folder, built on that Qt (major.minor), the newest whose symbols they may need.
    function(zorv_add_java_tests lane artifacts qt)
        set(java ${java_host} --artifacts ${artifacts})
        zorv_add_binding_tests(${lane} "Java host" NO_IMPORT_PATH ${ARGN} ENVIRONMENT ${webview_environment}
            SINGLETONS ${java} --class zorv.example.SingletonsTest
            WEBVIEW ${java} --class zorv.example.WebViewTest)
        # With the jars on the module path; the typed API's edges and threads; captures kept as
        # an application keeps them, and taken from a worker; each order of initialize(), typed
        # calls and documents, in a process of its own.
        add_test(NAME ${lane}_module_path COMMAND ${java} --module-path --class zorv.example.SingletonsTest)
        add_test(NAME ${lane}_api COMMAND ${java} --class zorv.example.ApiTest)
        add_test(NAME ${lane}_captures COMMAND ${java} --class zorv.example.CapturesTest)
        set(java_quiet_tests ${lane}_module_path ${lane}_api ${lane}_captures)
        foreach(order typed_before_document document_before_typed typed_on_second_engine initialize_after_engine
                type_id_after_initialize lookups_before_initialize typed_before_initialize)
            add_test(NAME ${lane}_order_${order} COMMAND ${java} --class zorv.example.OrdersTest ${order})
            list(APPEND java_quiet_tests ${lane}_order_${order})
        endforeach()
        # Without a jar that initialize() needs, or with QtJambi of the other Qt (its own lane,
        # where Maven resolves that release): the call's error says the cause first.
        foreach(missing native:zorv-native-utils-native-linux-x64 qtjambi:qtjambi
                qtjambi_native:qtjambi-native-linux-x64)
            string(REPLACE ":" ";" missing "${missing}")
            list(GET missing 0 name)
            list(GET missing 1 artifact)
            string(REPLACE "_" "-" cause "${name}")
            add_test(NAME ${lane}_without_${name} COMMAND ${java} --without ${artifact}
                --class zorv.example.MissingNativeTest ${cause})
            list(APPEND java_quiet_tests ${lane}_without_${name})
        endforeach()
        # A fat jar that kept another's descriptors, the module's lost or QtJambi's (each in a JVM
        # of its own, whose class path lacks them); the platforms' names in the errors.
        foreach(cause descriptors qtjambi-descriptors platforms)
            string(REPLACE "-" "_" name "${cause}")
            add_test(NAME ${lane}_${name} COMMAND ${java} --class zorv.example.MissingNativeTest ${cause})
            list(APPEND java_quiet_tests ${lane}_${name})
        endforeach()
        if(ZORV_LANE_java_other_qtjambi)
            add_test(NAME ${lane}_other_qtjambi COMMAND ${java_run} --build ${CMAKE_CURRENT_BINARY_DIR}/${lane}-other-qtjambi
                --artifacts ${artifacts} --other-qtjambi --class zorv.example.MissingNativeTest qtjambi-release)
            # QtJambi's Java jars of this Qt's release, its native jars of the other's.
            add_test(NAME ${lane}_mixed_qtjambi COMMAND ${java_run} --build ${CMAKE_CURRENT_BINARY_DIR}/${lane}-mixed-qtjambi
                --artifacts ${artifacts} --mixed-qtjambi --class zorv.example.MissingNativeTest qtjambi-mixed)
            list(APPEND java_quiet_tests ${lane}_other_qtjambi ${lane}_mixed_qtjambi)
        endif()
        set_tests_properties(${java_quiet_tests} PROPERTIES LABELS "java;uninstrumented"
            ENVIRONMENT "${headless};${quiet_environment}" FAIL_REGULAR_EXPRESSION "${warned}")
        # The memory that captures hold, as glibc frees it at once, beside a JVM whose own
        # memory (its compilers' arenas, its collector's threads) holds still (CapturesTest.java).
        set_property(TEST ${lane}_captures APPEND PROPERTY ENVIRONMENT GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072
            "JDK_JAVA_OPTIONS=-XX:+UseSerialGC -XX:TieredStopAtLevel=1")
        # In a deployment that QtJambi keeps: made by a first run, used as it is by a second.
        set(kept ${CMAKE_CURRENT_BINARY_DIR}/${lane}_kept_deployment)
        add_test(NAME ${lane}_kept_deployment COMMAND /bin/sh -c "rm -rf \"$1\" && shift && \"$@\" && \"$@\"" sh ${kept}
            ${java} --keep ${kept} --class zorv.example.SingletonsTest)
        set_tests_properties(${lane}_kept_deployment PROPERTIES LABELS "java;uninstrumented"
            ENVIRONMENT "${headless};${quiet_environment}" FAIL_REGULAR_EXPRESSION "${warned}")
        # What the jars hold: entries, descriptors, RUNPATHs, stripping, the Qt symbol versions.
        add_test(NAME ${lane}_jar COMMAND ${CMAKE_COMMAND} -DREPOSITORY=${artifacts}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${lane}_jar -DREADELF=${CMAKE_READELF} -DOLDEST_QT=${qt}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/java/jar.cmake)
        set_tests_properties(${lane}_jar PROPERTIES LABELS "java;uninstrumented")
    endfunction()
    zorv_add_java_tests(java "${ZORV_MAVEN_ARTIFACTS}" ${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR})
    # The same bytes from a second deploy: it stages and builds anew, so it stops itself first.
    zorv_add_stopping_test(java_reproducible 100 ${CMAKE_CURRENT_SOURCE_DIR}/java/reproducible
        ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/java_reproducible)
    set_tests_properties(java_reproducible PROPERTIES LABELS "java;uninstrumented")
    # A new Maven project made of the Java guide's pom and nothing else builds and runs.
    zorv_add_stopping_test(java_guide_project 200 ${CMAKE_CURRENT_SOURCE_DIR}/java/guide-project
        ${PROJECT_SOURCE_DIR}/docs/java.md ${ZORV_MAVEN_ARTIFACTS} ${CMAKE_CURRENT_BINARY_DIR}/java_guide_project)
    set_tests_properties(java_guide_project PROPERTIES LABELS "java;uninstrumented"
        ENVIRONMENT "${headless};ZORV_QTJAMBI_REPOSITORY=${ZORV_QTJAMBI_REPOSITORY}")
    # scripts/publish-maven as a user who is not root, from a copy of the checkout: it configures
    # and builds anew (label rebuilds).
    find_program(setpriv setpriv)
    zorv_lane(java_publish setpriv)
    if(ZORV_LANE_java_publish)
        zorv_add_stopping_test(java_publish_as_user 200 ${CMAKE_CURRENT_SOURCE_DIR}/java/publish-as-user)
        set_tests_properties(java_publish_as_user PROPERTIES LABELS "java;uninstrumented;rebuilds"
            SKIP_RETURN_CODE 77 ENVIRONMENT "ZORV_QTJAMBI_REPOSITORY=${ZORV_QTJAMBI_REPOSITORY}")
    endif()
    # An application shipped with a Qt bundle, as an app-image, a folder of jars and a fat jar,
    # on a Debian root with a JRE and no Qt (a tree of its own, made once, in namespaces of its
    # own).
    find_program(unshare unshare)
    find_program(flock flock)
    find_program(mmdebstrap mmdebstrap)
    find_program(unzip unzip)
    zorv_lane(java_shipped unshare flock mmdebstrap patchelf unzip)
    if(ZORV_LANE_java_shipped)
        zorv_add_stopping_test(java_shipped_app 200 ${CMAKE_CURRENT_SOURCE_DIR}/java/shipped-app
            ${ZORV_MAVEN_ARTIFACTS} ${CMAKE_CURRENT_BINARY_DIR}/java_shipped_app)
        # The Java example, whose window shows a WebView, with Qt WebEngine in the bundle.
        zorv_add_stopping_test(java_shipped_webview 200 ${CMAKE_CURRENT_SOURCE_DIR}/java/shipped-app --webview
            ${ZORV_MAVEN_ARTIFACTS} ${CMAKE_CURRENT_BINARY_DIR}/java_shipped_webview)
        set_tests_properties(java_shipped_app java_shipped_webview PROPERTIES LABELS "java;namespaces;uninstrumented"
            SKIP_RETURN_CODE 77 ENVIRONMENT "ZORV_QTJAMBI_REPOSITORY=${ZORV_QTJAMBI_REPOSITORY}")
    endif()
    # A folder of artifacts built elsewhere (CI: by the Qt 6.4 lane, for the Qt 6.8 one): one
    # native jar, built on the oldest Qt, serves every Qt that QtJambi binds here.
    # ZORV_OTHER_MAVEN_ARTIFACTS names it in configure's environment.
    # The same sources built on another Qt give other jars of the same version, so these tests
    # resolve through a Maven cache of their own (ZORV_MAVEN_REPOSITORY, scripts/mvn-cached).
    if(IS_DIRECTORY "$ENV{ZORV_OTHER_MAVEN_ARTIFACTS}")
        get_property(tests_before DIRECTORY PROPERTY TESTS)
        zorv_add_java_tests(java_other "$ENV{ZORV_OTHER_MAVEN_ARTIFACTS}" 6.4 NO_SNAPSHOT)
        get_property(java_other_tests DIRECTORY PROPERTY TESTS)
        list(REMOVE_ITEM java_other_tests ${tests_before})
        set(other_cache "$ENV{XDG_CACHE_HOME}")
        if(NOT other_cache)
            set(other_cache "$ENV{HOME}/.cache")
        endif()
        set_property(TEST ${java_other_tests} APPEND PROPERTY ENVIRONMENT
            "ZORV_MAVEN_REPOSITORY=${other_cache}/zorv_native_utils/maven-other-builds")
    endif()
endif()

# Signed artifacts, with a throw-away key: gpg, and Maven's signing plugin, which configure
# resolves once.
find_program(gpg gpg)
find_program(gpgconf gpgconf)
set(maven-gpg-plugin maven-gpg-plugin-NOTFOUND)
if(TARGET maven_artifacts AND gpg)
    # The signing profile's plugins (java/).
    zorv_maven_resolve(no_gpg_plugin "${CMAKE_CURRENT_BINARY_DIR}/signing-resolve.log"
        -Dgpg.keyname=check dependency:resolve-plugins)
    if(no_gpg_plugin EQUAL 0)
        set(maven-gpg-plugin maven-gpg-plugin)
    endif()
endif()
zorv_lane(signing gpg gpgconf maven_artifacts maven-gpg-plugin)
if(ZORV_LANE_signing)
    zorv_add_stopping_test(java_signed 100 ${CMAKE_CURRENT_SOURCE_DIR}/java/signed
        ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/java_signed)
    set_tests_properties(java_signed PROPERTIES LABELS "java;uninstrumented")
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
    # The hosts run offscreen as a user's do.
    set_tests_properties(run_scripts PROPERTIES LABELS uninstrumented RUN_SERIAL TRUE)
endif()

# Tests that work in namespaces of their own (label namespaces, as the package test): the Debian
# trees' mounts never reach the host, whatever its mounts propagate; a configure with the lanes'
# tools hidden; and a configure and build with no network.
find_program(unshare unshare)
find_program(flock flock)
zorv_lane(trees unshare flock)
if(ZORV_LANE_trees)
    zorv_add_stopping_test(debian_tree 100 ${CMAKE_CURRENT_SOURCE_DIR}/debian-tree)
    zorv_add_stopping_test(configure_lanes 100 ${CMAKE_CURRENT_SOURCE_DIR}/configure-lanes
        ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/configure-lanes
        ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS})
    zorv_add_stopping_test(configure_offline 300 ${CMAKE_CURRENT_SOURCE_DIR}/configure-offline
        ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/configure-offline)
    set_tests_properties(debian_tree configure_lanes configure_offline PROPERTIES LABELS "namespaces;uninstrumented"
        SKIP_RETURN_CODE 77)
    set_property(TEST configure_offline APPEND PROPERTY LABELS rebuilds)
endif()

# The upstream tarball, git archive of the commit: the same bytes from any clone; and the release
# marks, whose version names the release's bytes alone (scripts/version), and whose Maven form
# Maven's own ordering (the maven-artifact jar of the Maven that runs) puts where it belongs.
find_program(git git)
find_program(dpkg-source dpkg-source)
find_program(dch dch)
set(maven-artifact "")
if(mvn)
    file(REAL_PATH "${mvn}" maven_home)
    cmake_path(GET maven_home PARENT_PATH maven_home)
    cmake_path(GET maven_home PARENT_PATH maven_home)
    file(GLOB maven-artifact "${maven_home}/lib/maven-artifact-*.jar")
endif()
zorv_lane(package_source git dpkg-source dch java maven-artifact)
if(ZORV_LANE_package_source)
    zorv_add_stopping_test(package_source 100 ${CMAKE_CURRENT_SOURCE_DIR}/package-source
        ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/package-source ${maven-artifact})
    set_tests_properties(package_source PROPERTIES LABELS uninstrumented SKIP_RETURN_CODE 77)
endif()

# The Debian packages, built from their source package and checked by Debian's own tools in
# Debian trees of their own.
find_program(mmdebstrap mmdebstrap)
find_program(lintian lintian)
find_program(piuparts piuparts)
find_program(autopkgtest autopkgtest)
zorv_lane(package mmdebstrap git dpkg-source dch lintian piuparts autopkgtest unshare flock)
if(ZORV_LANE_package)
    zorv_add_stopping_test(package 1200 ${PROJECT_SOURCE_DIR}/scripts/test-package)
    set_tests_properties(package PROPERTIES LABELS "package;namespaces;uninstrumented" SKIP_RETURN_CODE 77)
    # In trees of its own it touches nothing that the other tests use, so it runs beside them
    # (tests/CMakeLists.txt). The longest test starts first, also on a first run, which has no
    # timings yet.
    list(APPEND zorv_beside_tests package)
    set_tests_properties(package PROPERTIES COST 1000)
endif()

# A C++ application shipped with a Qt bundle beside the installed module, on a Debian root with no
# Qt (the Java shipped application's, in namespaces of its own).
find_program(dpkg dpkg)
find_program(qtpaths6 qtpaths6)
zorv_lane(cpp_shipped unshare flock mmdebstrap patchelf dpkg qtpaths6)
if(ZORV_LANE_cpp_shipped)
    zorv_add_stopping_test(install_shipped_app 300 ${CMAKE_CURRENT_SOURCE_DIR}/install/shipped-app
        ${PROJECT_SOURCE_DIR}/docs/building.md ${CMAKE_CURRENT_BINARY_DIR}/installed/prefix
        ${CMAKE_CURRENT_BINARY_DIR}/install_shipped_app)
    set_tests_properties(install_shipped_app PROPERTIES LABELS "namespaces;uninstrumented"
        SKIP_RETURN_CODE 77 FIXTURES_REQUIRED installed)
endif()
