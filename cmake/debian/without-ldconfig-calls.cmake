# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS). CPack gives a package with
# a library in /usr/lib postinst and postrm scripts that call ldconfig, with no setting to leave
# them out; the library package's ldconfig trigger does their work, so they are taken out again.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    set(scripts "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
    if(EXISTS "${tree}/DEBIAN/triggers" AND EXISTS "${tree}/DEBIAN/postinst")
        file(REMOVE ${scripts})
        execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}"
            OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(REMOVE_RECURSE "${tree}")
endforeach()
