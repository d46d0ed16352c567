/* Debian's static Lua archive is position-independent executable code: it reads the C
   library's stdin, stdout and stderr directly, which code linked into a shared object
   cannot. The build rewrites those reads in its private copy of the archive to these
   pointers (see CMakeLists.txt), set to the same streams when the plug-in loads. */
#include <stdio.h>

FILE* zorna_lua_stdin;
FILE* zorna_lua_stdout;
FILE* zorna_lua_stderr;

__attribute__((constructor)) static void zorna_lua_bind_standard_streams (void)
{
    zorna_lua_stdin = stdin;
    zorna_lua_stdout = stdout;
    zorna_lua_stderr = stderr;
}
