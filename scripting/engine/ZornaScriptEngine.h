#pragma once

/*  The instrument's script engine, one per processor. It points Lua's module
    search path at the data folder's "Scripts" and "Scripts/Libs" folders, serves
    the built-in module "zorna.utils" from memory when no file of that name is
    found there, and runs the format scripts of "Scripts/Formats" at start-up.

    Every public operation takes the engine lock and enters the state only
    through protected calls (see ScriptEngine).
*/

#include "scripting/engine/ScriptEngine.h"
#include "scripting/binding/RegistryRef.h"
#include "scripting/instrument/ImportTable.h"

#include <vector>

class Zorna;

class ZornaScriptEngine : public ScriptEngine
{
public:
    /** The processor gives the data folder; without one the default data folder is used. */
    explicit ZornaScriptEngine (Zorna* processor);
    ~ZornaScriptEngine() override;

    /** Runs every file of "Scripts/Formats" in the data folder whose extension is
        ".lua" in any case, in file-name order, and logs for each whether it ran or
        why it failed. A failing script does not stop the others; one still running
        after Limits::unattendedSeconds is stopped with a script error, and is
        skipped (with a log line) by every later call in the process until the
        file changes.
    */
    void registerProgramFormats();

    /** The wildcards of the registered formats, joined with ";". */
    juce::String getFormatWildcards();

    /** True when the file's name matches the wildcards of a registered format. */
    bool isSupportedProgramFile (const juce::File&);

    /** Imports a program file of a registered format into the processor's programs
        from the current program on: "" on success, else the error text. */
    juce::String importProgramFile (const juce::File&);

    /** The same into the programs from firstProgram on (the slot a load was asked
        for). The first format whose wildcard matches the file's name runs its
        import function, which fills programs of the import table; they are
        sanitised and moved into the processor only when the function succeeded
        and the count it returns fits. A failed import changes no processor
        program; the error text of a failing script carries its traceback.

        The script runs on the calling thread and is stopped after
        Limits::unattendedImportSeconds. Do not call it holding the engine lock.
    */
    juce::String importProgramFile (const juce::File&, int firstProgram);

    /** The import in two steps, for a load whose script runs behind the processor's
        progress window with Cancel (Zorna::runInBackground; where no window can be
        shown, within the time limit). onStaged gets the script's error text on the
        message thread (empty: the programs wait in the import table), or ended =
        true when the window was ended with the editor (nothing waits). Then
        commitImport moves what waits into the processor in one step and ends the
        session; it returns the staged error, or empty. */
    void stageImport (const juce::File&, int firstProgram,
                      std::function<void (const juce::String& error, bool ended)> onStaged);
    juce::String commitImport (int firstProgram);
    void discardImport();

    /** The version of the scripting interface that format tables must give. */
    static constexpr int getScriptingVersion() noexcept   { return 4; }

    /** The programs import scripts fill. */
    ImportTable& getImportTable() noexcept                 { return importTable; }

    /** The processor, or nullptr for an engine without one. */
    Zorna* getProcessor() const noexcept                   { return processor; }

    /** The data folder: the processor's, else the default one. */
    juce::File getDataDirectory() const;

    /** Keeps the format table at index (register_format has checked it). */
    void addFormat (lua_State*, int index);

    /** The data folder's "Scripts" folder. */
    juce::File getScriptsDirectory() const;

protected:
    void initialiseLibraries() override;
    void initialiseBindings() override;
    void stateClosing() override;

private:
    struct Module
    {
        juce::String name;
        const char* text;
    };

    static int searchModule (lua_State*);
    const Module* findModule (const juce::String& name) const;

    /** Runs the import function of the first matching format within the bounds;
        on success the count of filled programs of the import table is set. */
    juce::String runImport (const juce::File&, int firstProgram, const scripting::StateLimits::Bounds&, int& imported);

    Zorna* processor;
    ImportTable importTable;
    int stagedImportCount = 0;           // programs a stageImport left for commitImport
    juce::String stagedImportError;
    std::vector<scripting::RegistryRef> formats;
    std::vector<Module> modules;
};
