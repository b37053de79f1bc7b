# SPDX-License-Identifier: MIT
# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS): what Debian's own tools
# do and CPack has no setting for.
#  - dh_strip's section removal: CPack strips symbols, but leaves the .comment and .note sections,
#    which lintian reports as unneeded; the build ID, in .note.gnu.build-id, stays.
#  - Multi-Arch: same on every package, as on Debian's Qt libraries and modules: each holds files
#    in architecture-specific folders or files that are the same on every architecture, so those
#    of several architectures install side by side. (CPack before CMake 3.31 cannot say so.)
#  - no ldconfig calls: CPack gives a package with a library in /usr/lib postinst and postrm
#    scripts that call ldconfig; the library package's ldconfig trigger does their work.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    file(READ "${tree}/DEBIAN/control" control)
    if(NOT control MATCHES "(^|\n)Multi-Arch:")
        string(STRIP "${control}" control)
        file(WRITE "${tree}/DEBIAN/control" "${control}\nMulti-Arch: same\n")
    endif()
    file(GLOB_RECURSE files LIST_DIRECTORIES FALSE "${tree}/usr/*")
    foreach(file IN LISTS files)
        if(NOT IS_SYMLINK "${file}")
            file(READ "${file}" magic LIMIT 4 HEX)
            if(magic STREQUAL "7f454c46") # ELF
                execute_process(COMMAND "${CPACK_OBJCOPY}" --remove-section=.comment --remove-section=.note
                    "${file}" COMMAND_ERROR_IS_FATAL ANY)
            endif()
        endif()
    endforeach()
    # The stripped files' checksums.
    if(EXISTS "${tree}/DEBIAN/md5sums")
        file(STRINGS "${tree}/DEBIAN/md5sums" lines)
        set(md5sums "")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[0-9a-f]+  " "" path "${line}")
            file(MD5 "${tree}/${path}" md5)
            string(APPEND md5sums "${md5}  ${path}\n")
        endforeach()
        file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")
    endif()
    if(EXISTS "${tree}/DEBIAN/triggers" AND EXISTS "${tree}/DEBIAN/postinst")
        file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
    endif()
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
