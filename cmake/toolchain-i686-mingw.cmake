# Cross-builds Clipwerk for 32-bit Windows with MinGW-w64 on Debian, to run under Wine:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake
# scripts/install-deps --windows installs the compilers and Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CLIPWERK_MINGW_TRIPLE i686-w64-mingw32)
# The posix thread model: the default win32 variant has no std::thread or std::mutex.
set(CMAKE_C_COMPILER ${CLIPWERK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CLIPWERK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CLIPWERK_MINGW_TRIPLE}-windres)

# Linked statically, so that a program or the DLL imports nothing but system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# Libraries and headers of the target only; programs that run during the build are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${CLIPWERK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests run the built programs through Wine.
find_program(CLIPWERK_WINE wine)
if(CLIPWERK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CLIPWERK_WINE})
endif()
