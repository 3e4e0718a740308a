# project(VERSION) is the one version: the package's, `clipwerk --version`'s, the version block's.
# A type library holds only major.minor, which the IDL states: it must be this version's.
file(STRINGS ${PROJECT_SOURCE_DIR}/server/ClipwerkLib.idl idl_versions REGEX "^ *version\\(")
list(GET idl_versions -1 idl_library_version)
string(REGEX MATCH "[0-9]+\\.[0-9]+" idl_library_version "${idl_library_version}")
if(NOT idl_library_version STREQUAL "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
    message(FATAL_ERROR "server/ClipwerkLib.idl gives its library version(${idl_library_version}), "
        "project(VERSION ${PROJECT_VERSION}) wants ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
endif()
# The manual page's title line names the version it describes.
file(STRINGS ${PROJECT_SOURCE_DIR}/man/clipwerk.1 man_title LIMIT_COUNT 1 REGEX "^\\.TH ")
if(NOT man_title MATCHES "\"Clipwerk ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "man/clipwerk.1 says ${man_title}: its version must be ${PROJECT_VERSION}")
endif()
