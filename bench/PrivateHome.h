#pragma once

// A fresh HOME folder under /tmp while it lives, removed afterwards: the bench
// programs make real processors, which read and write their settings under HOME,
// and must never touch the user's.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

class PrivateHome
{
public:
    explicit PrivateHome (const std::string& name)
        : path ("/tmp/" + name + "-XXXXXX")
    {
        if (::mkdtemp (path.data()) == nullptr)
            path.clear();
        else
            ::setenv ("HOME", path.c_str(), 1);
    }

    ~PrivateHome()
    {
        if (! path.empty())
            juce::File (path).deleteRecursively();
    }

    bool isValid() const noexcept            { return ! path.empty(); }
    juce::File getFolder() const             { return juce::File (path); }

private:
    std::string path;

    JUCE_DECLARE_NON_COPYABLE (PrivateHome)
};
