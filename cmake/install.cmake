# What `cmake --install` puts in place: the command, the library and its log module, the public
# headers, the manual page, the command's bash completion, a CMake package (Clipwerk::clipwerk)
# and a pkg-config file.
include(CMakePackageConfigHelpers)

set(CLIPWERK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Clipwerk)

# The library's file carries the whole version; programs record the soname, which changes with
# the major version only.
set_target_properties(clipwerk PROPERTIES VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
# Installed where the loader looks by itself (/usr/lib/<triplet>), the command needs no run path,
# and a system package must carry none; the build tree's copy still finds the built library.
set(loader_folders ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
if(CMAKE_INSTALL_FULL_LIBDIR IN_LIST loader_folders)
    set_target_properties(clipwerk_cli PROPERTIES BUILD_WITH_INSTALL_RPATH OFF INSTALL_RPATH ""
        BUILD_RPATH "$ORIGIN/../server")
endif()

install(TARGETS clipwerk EXPORT ClipwerkTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS quorlinlog LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS clipwerk_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# client.h belongs to the static client helper, which is not installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/clipwerk DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    PATTERN client.h EXCLUDE)
# The declaration of the interface that the build makes from the IDL, beside the others.
install(FILES ${CLIPWERK_INTERFACE_HEADER} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/clipwerk)
if(NOT CLIPWERK_DEBIAN_PACKAGE)
    install(FILES ${PROJECT_SOURCE_DIR}/man/clipwerk.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/cli/clipwerk-json.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/clipwerk)
# Where bash-completion looks for a command's completion when it is first completed.
install(FILES ${PROJECT_BINARY_DIR}/completion/clipwerk.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME clipwerk)

install(EXPORT ClipwerkTargets NAMESPACE Clipwerk:: DESTINATION ${CLIPWERK_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ClipwerkConfig.cmake.in
    ${PROJECT_BINARY_DIR}/ClipwerkConfig.cmake
    INSTALL_DESTINATION ${CLIPWERK_CMAKE_DIR}
    PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ClipwerkConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ClipwerkConfig.cmake
    ${PROJECT_BINARY_DIR}/ClipwerkConfigVersion.cmake DESTINATION ${CLIPWERK_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place, so that the installed tree may move.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
set(CLIPWERK_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
set(CLIPWERK_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
set(CLIPWERK_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/clipwerk.pc.in ${PROJECT_BINARY_DIR}/clipwerk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/clipwerk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
