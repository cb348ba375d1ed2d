# Cross-build for 64-bit Windows with mingw-w64 (POSIX thread model, so std::thread and
# std::mutex work), producing executables that need no DLL beyond Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZEPHALIN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEPHALIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEPHALIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEPHALIN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZEPHALIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wide-character Win32 API throughout; Windows 10 declarations (the DPI calls are still
# loaded at run time, so older systems and Wine start too).
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
                        WINVER=0x0A00)

# One self-contained .exe: the C++ runtime and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Lets CMake run the built programs (test discovery, try_run) under Wine.
find_program(ZEPHALIN_WINE NAMES wine wine64 PATHS /usr/lib/wine /usr/lib64/wine)
if(ZEPHALIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEPHALIN_WINE})
endif()
