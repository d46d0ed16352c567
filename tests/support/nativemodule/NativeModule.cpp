// A native Lua module that scripts must never be able to load. It leaves a mark
// in the file named by ZORNA_NATIVE_MODULE_MARK when the library is opened (its
// static constructor runs) and when an entry point is called. It needs no Lua:
// what matters is whether the host ran its code at all.

#include <cstdio>
#include <cstdlib>

namespace
{
    void leaveMark (const char* what)
    {
        if (const char* path = std::getenv ("ZORNA_NATIVE_MODULE_MARK"))
        {
            if (FILE* file = std::fopen (path, "a"))
            {
                std::fputs (what, file);
                std::fclose (file);
            }
        }
    }

    struct MarkWhenOpened
    {
        MarkWhenOpened()    { leaveMark ("library opened\n"); }
    } markWhenOpened;
}

// The entries Lua 5.1's C searcher and all-in-one searcher look for.
extern "C" __attribute__ ((visibility ("default"))) int luaopen_zornanative (void*)
{
    leaveMark ("luaopen_zornanative called\n");
    return 0;
}

extern "C" __attribute__ ((visibility ("default"))) int luaopen_zornanative_inner (void*)
{
    leaveMark ("luaopen_zornanative_inner called\n");
    return 0;
}
