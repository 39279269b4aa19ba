# cvhost.exe: the Windows toolchain with MinGW-w64's posix thread model,
# whose runtime has std::mutex and std::thread (the simulated world and the
# wheel's progress use them). The DLLs keep the win32 thread model.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
