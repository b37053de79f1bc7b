# SPDX-License-Identifier: MIT
# reuse lint over the files that the repository tracks, as the upstream tarball holds them: the
# sources' archive (scripts/debian-tree.sh, debian_tree_source), the checkout's commit with its
# uncommitted changes, or in a lane's copy the archive of the checkout that it was copied from.
# So what the build and the tests leave in the tree (Python's __pycache__ beside the example and
# its tests) is no file to lint. Where there is neither (an unpacked tarball), the tree itself,
# less the build folder and what .gitignore names.
#   cmake -DREUSE=... -DSOURCE_DIR=... -DWORK_DIR=... -P reuse-lint.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND bash -c "source \"$1/scripts/debian-tree.sh\" && debian_tree_source \"$1\"" reuse-lint
        "${SOURCE_DIR}"
    OUTPUT_FILE "${WORK_DIR}/sources.tar" ERROR_VARIABLE unarchived_why ERROR_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE unarchived)
if(unarchived EQUAL 0)
    file(ARCHIVE_EXTRACT INPUT "${WORK_DIR}/sources.tar" DESTINATION "${WORK_DIR}/tree")
    file(REMOVE "${WORK_DIR}/sources.tar")
    # The archive's one folder, <source>-<version>.
    file(GLOB root LIST_DIRECTORIES TRUE "${WORK_DIR}/tree/*")
else()
    message(STATUS "reuse lint of the tree as it is, less what .gitignore names: ${unarchived_why}")
    set(root "${WORK_DIR}/tree")
    file(GLOB entries LIST_DIRECTORIES TRUE RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*" "${SOURCE_DIR}/.*")
    list(REMOVE_ITEM entries build .git)
    foreach(entry IN LISTS entries)
        file(COPY "${SOURCE_DIR}/${entry}" DESTINATION "${root}")
    endforeach()
    # .gitignore's names, each a file or folder name at any depth (/build/ at the top).
    file(STRINGS "${SOURCE_DIR}/.gitignore" ignored REGEX "^[^#]")
    foreach(name IN LISTS ignored)
        string(REGEX REPLACE "^/|/$" "" name "${name}")
        file(GLOB_RECURSE matches LIST_DIRECTORIES TRUE "${root}/*")
        list(FILTER matches INCLUDE REGEX "/${name}$")
        if(matches)
            file(REMOVE_RECURSE ${matches})
        endif()
    endforeach()
endif()
execute_process(COMMAND "${REUSE}" --root "${root}" lint RESULT_VARIABLE result)
# And the lint can fail: a new source file that does not say its licence is caught.
file(WRITE "${root}/src/unlicensed.cpp" "// a new file without its licence line\n")
execute_process(COMMAND "${REUSE}" --root "${root}" lint --quiet RESULT_VARIABLE unlicensed)
file(REMOVE_RECURSE "${WORK_DIR}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "reuse lint failed")
endif()
if(unlicensed EQUAL 0)
    message(FATAL_ERROR "reuse lint passed a source file that does not say its licence")
endif()
