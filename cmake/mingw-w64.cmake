# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix thread model: std::thread).
# Qt for Windows is found under TESSARIL_WINDOWS_QT, which scripts/build-windows.sh sets.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER /usr/bin/${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${TESSARIL_WINDOWS_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# try_compile projects see the same roots.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSARIL_WINDOWS_QT)
