# The i386 build (scripts/build-i386.sh): Debian's multilib compiler with -m32,
# linking against the :i386 packages of every library the x86-64 build uses.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# SSE2 arithmetic instead of the x87 unit: the DSP's denormal flushes and its
# results must be the same IEEE single and double steps as on x86-64, and the
# vector kernels need SSE2. Hosts built by other compilers may call in with a
# stack aligned to 4 bytes only: every entry realigns it for the SSE spills.
# 64-bit file offsets: JUCE seeks and truncates with off_t, and banks and sample
# files may pass 2 GB.
set(_zorna_i386_flags "-m32 -msse2 -mfpmath=sse -mstackrealign -D_FILE_OFFSET_BITS=64")
set(CMAKE_C_FLAGS_INIT "${_zorna_i386_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_zorna_i386_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# pkg-config answers for the i386 libraries only.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Libraries and headers come from the system's multiarch folders; programs that
# run during the build (JUCE's juceaide) are the build machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
