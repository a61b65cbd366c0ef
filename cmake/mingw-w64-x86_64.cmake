# Toolchain for cross-compiling to 64-bit Windows with Debian's mingw-w64
# (packages mingw-w64 and g++-mingw-w64-x86-64).
#
#   cmake -S <source> -B <build> -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=/work/main/cmake/mingw-w64-x86_64.cmake \
#     -DSCRIVLET_WINTK_PREFIX="$(scripts/build-windows-tk.sh)"
#
# The compilers are named with their thread-model suffix so the machine's
# update-alternatives choice does not matter. The "posix" model is the one
# whose libstdc++ has std::thread, std::mutex and friends (GCC 12's "win32"
# model lacks them). Executables link libgcc, libstdc++ and winpthread
# statically, so they need no mingw DLL beside them; only the Tcl/Tk DLLs
# (SCRIVLET_WINTK_PREFIX/bin) ship with them. Because of -static, link
# libraries by full path (imported targets do) or as static archives.
#
# SCRIVLET_WINTK_PREFIX (cache variable or environment variable) is the
# install prefix printed by scripts/build-windows-tk.sh; it joins the find
# root so find_path/find_library see its include/ and lib/.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SCRIVLET_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SCRIVLET_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SCRIVLET_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SCRIVLET_MINGW_TRIPLE}-windres)

if(NOT SCRIVLET_WINTK_PREFIX AND DEFINED ENV{SCRIVLET_WINTK_PREFIX})
  set(SCRIVLET_WINTK_PREFIX "$ENV{SCRIVLET_WINTK_PREFIX}")
endif()
set(SCRIVLET_WINTK_PREFIX "${SCRIVLET_WINTK_PREFIX}" CACHE PATH
    "Tcl/Tk for Windows, as printed by scripts/build-windows-tk.sh")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SCRIVLET_WINTK_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${SCRIVLET_MINGW_TRIPLE})
if(SCRIVLET_WINTK_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${SCRIVLET_WINTK_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Lets try_run, add_test and gtest_discover_tests start the programs they
# build: Wine with no prompts, in a throwaway prefix under /tmp. Programs
# that open windows also need a display (scripts/with-display.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh")
