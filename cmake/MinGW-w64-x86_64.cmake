# Cross-compiling for Windows x64 with Debian's MinGW-w64 (posix thread
# model, for std::thread and the framework's threads). Used by
# scripts/build-windows.sh; tests run under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SNARLIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SNARLIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SNARLIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SNARLIX_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${SNARLIX_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${SNARLIX_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# Extra prefixes (the static codec libraries the build script makes) join
# the MinGW sysroot as places to look for libraries and headers.
set(CMAKE_FIND_ROOT_PATH /usr/${SNARLIX_MINGW_TRIPLE} ${SNARLIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Nothing of the MinGW runtime is left to find at load time: a host loads
# the DLL on a machine that has no MinGW.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(SNARLIX_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(SNARLIX_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SNARLIX_WINE64})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SNARLIX_MINGW_PREFIX)
