# The Debian package, made by CPack from what `cmake --install` puts in place (scripts/package
# configures a folder of its own with the prefix /usr and CLIPWERK_DEBIAN_PACKAGE on). Its
# dependencies come from the binaries (dpkg-shlibdeps); its version is project(VERSION).
option(CLIPWERK_DEBIAN_PACKAGE "Install the files a Debian package needs (its documents, the manual page compressed)" OFF)

set(CLIPWERK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/clipwerk)
set(CLIPWERK_MAINTAINER "Clipwerk maintainers <maintainers@users.noreply.c-seed-5de10319.example>")

if(CLIPWERK_DEBIAN_PACKAGE)
    # Debian keeps manual pages and changelogs compressed, without a time stamp in the gzip header.
    find_program(CLIPWERK_GZIP gzip REQUIRED)
    set(package_dir ${PROJECT_BINARY_DIR}/packaging)
    string(TIMESTAMP CLIPWERK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${package_dir}/changelog @ONLY)
    add_custom_command(OUTPUT ${package_dir}/clipwerk.1.gz ${package_dir}/changelog.gz
        COMMAND ${CLIPWERK_GZIP} -9nc ${PROJECT_SOURCE_DIR}/man/clipwerk.1 > clipwerk.1.gz
        COMMAND ${CLIPWERK_GZIP} -9nc changelog > changelog.gz
        DEPENDS ${PROJECT_SOURCE_DIR}/man/clipwerk.1 ${package_dir}/changelog
        WORKING_DIRECTORY ${package_dir} VERBATIM)
    add_custom_target(clipwerk_package_files ALL
        DEPENDS ${package_dir}/clipwerk.1.gz ${package_dir}/changelog.gz)
    install(FILES ${package_dir}/clipwerk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${package_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CLIPWERK_DOC_DIR})
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CLIPWERK_DOC_DIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME clipwerk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${CLIPWERK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut and join PCM WAVE files without decoding them")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CLIPWERK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shlibs file, and the ldconfig trigger that renews the loader's cache, for the shared library in the system's folder.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
file(READ ${PROJECT_SOURCE_DIR}/packaging/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
include(CPack)
