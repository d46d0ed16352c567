// Test entry: gives every test process its own home folder, so the data folder,
// settings and logs of the user running the tests are never touched, and runs
// the JUCE message system the processor expects, with windows on the (virtual)
// display that scripts/test.sh provides.
#define CATCH_CONFIG_RUNNER
#include <catch2/catch.hpp>
#include <juce_audio_utils/juce_audio_utils.h>
#include <cstdlib>

int main (int argc, char* argv[])
{
    char homeTemplate[] = "/tmp/zorna-test-home-XXXXXX";
    if (const char* home = ::mkdtemp (homeTemplate))
        ::setenv ("HOME", home, 1);
    ::setenv ("LC_ALL", "C", 0);

    // No X error handler of the tests' own: like a bare host, the process ends on
    // any X error that the framework's connection does not keep to itself.
    juce::ScopedJuceInitialiser_GUI juceInit;
    const int result = Catch::Session().run (argc, argv);
    juce::File (homeTemplate).deleteRecursively();
    return result;
}
