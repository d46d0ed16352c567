/* Plug-ins that never finish loading: their entry point crashes the process
   (ZORNA_BAD_CRASH) or never returns. The same file is a VST2 plug-in
   (VSTPluginMain) and the binary of a VST3 bundle (ModuleEntry, GetPluginFactory). */

#include <signal.h>
#include <unistd.h>

#define EXPORTED __attribute__ ((visibility ("default")))

static void* neverLoad (void)
{
#if ZORNA_BAD_CRASH
    raise (SIGSEGV);
#endif
    for (;;)
        pause();
    return 0;
}

EXPORTED void* VSTPluginMain (void* hostCallback)
{
    (void) hostCallback;
    return neverLoad();
}

EXPORTED int ModuleEntry (void* handle)
{
    (void) handle;
    return 1;
}

EXPORTED int ModuleExit (void)
{
    return 1;
}

EXPORTED void* GetPluginFactory (void)
{
    return neverLoad();
}
