# Parts of the framework are compiled from mirrors in the build tree, with small
# edits, each a text replacement checked here (configuration stops when the
# framework's text differs). Every configure brings the mirrors up to date, but
# writes a file only when its content changed: the copies keep the framework's
# file times and the patched files are staged first, so a configure that changes
# nothing leaves the build with nothing to recompile.

# Writes text to a file of the build tree only when the file does not hold it yet:
# through a staging copy, so an unchanged file keeps its time and what is built
# from it is not built again.
function(zorna_write_if_changed target text)
    file(RELATIVE_PATH staged "${CMAKE_BINARY_DIR}" "${target}")
    set(staged "${CMAKE_BINARY_DIR}/staging/${staged}")
    file(WRITE "${staged}" "${text}")
    file(COPY_FILE "${staged}" "${target}" ONLY_IF_DIFFERENT)
endfunction()

# The framework's source with each replacement applied (pairs of old and new text
# after the two paths), written to the mirror's file when it differs from it.
function(zorna_patch_file source target)
    file(READ "${source}" text)
    math(EXPR last "${ARGC} - 1")
    foreach(i RANGE 2 ${last} 2)
        math(EXPR j "${i} + 1")
        string(FIND "${text}" "${ARGV${i}}" found)
        if(found EQUAL -1)
            message(FATAL_ERROR "juce-patches: text not found in ${source}: ${ARGV${i}}")
        endif()
        string(REPLACE "${ARGV${i}}" "${ARGV${j}}" text "${text}")
    endforeach()

    zorna_write_if_changed("${target}" "${text}")
endfunction()

# Mirrors a framework folder into a folder of the build tree, leaving out the files
# named (they are written by zorna_patch_file), and points the given targets'
# sources at the mirror. Unchanged files are not copied again.
function(zorna_mirror_folder original mirror_root targets)
    set(excluded)
    foreach(name IN LISTS ARGN)
        list(APPEND excluded PATTERN "${name}" EXCLUDE)
    endforeach()
    file(COPY "${original}" DESTINATION "${mirror_root}" ${excluded})

    get_filename_component(folder "${original}" NAME)
    foreach(target IN LISTS targets)
        get_target_property(sources ${target} INTERFACE_SOURCES)
        list(TRANSFORM sources REPLACE "^${original}/" "${mirror_root}/${folder}/")
        set_target_properties(${target} PROPERTIES INTERFACE_SOURCES "${sources}")
    endforeach()
endfunction()

# The VST2 and VST3 wrappers are compiled from a mirror of the framework's plug-in
# client folder, in which juce_LinuxMessageThread.h is replaced by our copy (see its
# header: the plug-in's message thread no longer opens the X display at load). The
# wrappers include that header by a relative path, so the mirror holds the whole
# folder; only the plug-in targets use it.
#
# The VST3 wrapper's state reading is patched as well: the framework trusts the size
# field of the "JUCEPrivateData" trailer it appends to a state, so a damaged state
# whose field claims more than the state holds made it read far outside the host's
# data. The patched wrapper ignores such a trailer and reads the state without it
# (our own reader finds the bank in front of it).
#
# On Linux the VST3 wrapper serves the plug-in's file descriptors through one
# handler for all instances, registered with one of the run loops the hosts' view
# frames offer. It asked the frame for the loop again when a view was removed, to
# forget it: a host that takes the frame away first (as the SDK's editor host
# does) left no loop to forget, and when the host freed that loop with its
# instance (hosts that give each instance a run loop of their own), the next
# view's attached() called into the freed loop, or the plug-in's descriptors
# stayed with a loop nobody served and its message thread never ran again. Each
# view now keeps the loop it registered with (and the reference the frame gave)
# and hands that back when it is removed, loses its frame or goes; and a loop
# that several views share is forgotten once per view, not for all of them at
# the first removal.
#
# On Linux the VST2 wrapper's editor holds the host-driven event loop: while an
# editor exists, the host's thread is the plug-in's message thread, and when the
# last holder lets go, the wrapper's own message thread starts again. The
# framework's editor let go of it as a member, before its window left the desktop,
# so the wrapper's thread repainted a window that the host's thread was
# destroying. That happened whenever the editor went outside a call of the host:
# when the host closed it with a dialog open, the framework put its deletion off
# until its next timer tick, which never came once the host had stopped calling for
# idle time. Now the window leaves the desktop while the loop is still held, and
# the editor goes at once when the host closes it: our dialogs run no modal loop,
# so nothing of the editor is on the stack, and its dialogs go with it.
# While the host drives the events, the wrapper's own thread no longer stops: it
# stands in for a host that has gone quiet with a menu or dialog open. Carla
# hides the plug-in's window and keeps the editor, and calls for no idle time
# until the window shows again: the editor never saw its window go, and its
# menus and dialogs stayed on the screen answering nothing. Every call of the
# host's driving thread is a turn of the message thread (an idle call leaves the
# events to the next one while the own thread's turn is under way), so the two
# never act as the message thread at once.
#
# The VST2 wrapper's window on Linux followed a new size of the editor only on
# the X server: the wrapper resized the window there, but its component and the
# size its native window last read kept the size a host had given before. When
# the host gave that size once more (a host window that reads its own size
# before the window manager applied it passes such a size on), the window
# changed to a size the framework believed it already had: no resize reached the
# editor, which went on drawing at its own size into a window of the host's, the
# rest black and deaf to clicks; and the wrapper's next refresh of its native
# window could set that stale size itself. The component now takes the editor's
# size as well, so the window, the component and the editor agree. (The
# framework skips this on Linux for two hosts it names, Renoise and EnergyXT,
# without saying what failed; neither is one we test with.)
#
# A VST2 host that sends effClose while the editor is still open (no effEditClose
# before it) hung for good: the editor went inside the effClose call, a turn of the
# message thread that the host's thread held, and with the last editor the events
# went back to the wrapper's own thread; the wrapper's deletion, in the same call,
# then waited in its MessageManagerLock for that thread, which waited for the turn.
# An effClose with the editor open now closes it first in a call of its own, as
# effEditClose does: the deletion's lock then waits only for the wrapper's thread
# to serve it.
#
# On Linux the VST3 wrapper made whichever thread called the run loop's handlers
# the message thread, and the thread of the view's calls as well: in a host that
# calls them from different threads (Carla: its engine runner and its main
# thread), one thread painted an editor that the other was deleting. Now each
# dispatch, each of the view's calls and each last release of the wrapper's
# objects (view, edit controller, processor) happens in a turn of the message
# thread (see our juce_LinuxMessageThread.h): one thread at a time; so is the
# making of a processor or an edit controller by the factory. A handler
# call that finds another thread's turn returns at once (the host calls again),
# and the framework's MessageManagerLocks, which waited for the loop to come
# round, wait now for the dispatch under way only while a host's thread drives
# the loop: at quit, with the host's handler thread stopped, the view's release
# and the component's disconnect waited for ever.
#
# A VST3 host may release the component (and with it the processor) while the
# view is still attached, before its removed(): the processor's destructor reached
# the editor, which was still alive (the shared look-and-feel going told every
# window of the change), and the view's later removal deleted an editor whose
# processor was gone. The processor now tells its views before it goes: each
# deletes its editor while the processor is still there, and stays empty (it
# attaches no more), so its removal and release touch nothing of the processor's.
#
# Ardour sizes the window of a VST3 view that says it can resize at least as
# large as the view was when it was embedded: the view's widget asks for that
# size for good, and a resize the view asks for (the editor's corner, the
# options menu's scales) is passed to the host's window, which never goes below
# what its widget asks. Ardour then hands the larger size back through onSize,
# so the editor could never be made smaller than it opened (checkSizeConstraint,
# which would answer a smaller size, is never called there). A view that cannot
# resize gets a widget that asks for whatever size the view asks for, and a
# window that follows it both ways, as Ardour does for VST2 editors: there the
# view says it cannot resize, and the editor's own corner and scales resize it.
#
# The factory kept a reference to the context the host gave it. Carla gives it an
# object of each instance whose count of references never moves, frees that with
# the instance and never tells the factory, which released it later into freed
# memory (when the next instance set its context, or when the factory went at
# quit). A context whose count does not move is now kept without a reference;
# one that counts is held by one, as before (the framework's own hosting drops
# its reference and counts on the factory's).
function(zorna_use_patched_plugin_client)
    get_target_property(module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(original "${module_path}/juce_audio_plugin_client")
    set(mirror "${CMAKE_BINARY_DIR}/juce-patches/juce_audio_plugin_client")

    zorna_mirror_folder("${original}" "${CMAKE_BINARY_DIR}/juce-patches"
        "juce_audio_plugin_client_VST;juce_audio_plugin_client_VST3"
        juce_VST3_Wrapper.cpp juce_VST_Wrapper.cpp juce_LinuxMessageThread.h)
    configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce_LinuxMessageThread.h"
                   "${mirror}/utility/juce_LinuxMessageThread.h" COPYONLY)

    set(unchecked [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]=])
    set(checked [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // Zorna: the size field comes from outside. A trailer that does not
                // fit the state (its private data, the size field, the identifier and
                // the eight bytes in front of them) is ignored, and the state is read
                // as it is.
                const auto trailerOverhead = (uint64) jucePrivDataIdentifierSize + 2 * sizeof (uint64);

                if (size >= trailerOverhead && privateDataSize <= size - trailerOverhead
                     && privateDataSize <= (uint64) std::numeric_limits<int>::max())
                {
                    size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                    if (privateDataSize > 0)
                        setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                    size -= sizeof (uint64);
                }
]=])
    set(handler_by_frame [=[
    void registerHandlerForFrame (IPlugFrame* plugFrame)
    {
        if (auto* runLoop = getRunLoopFromFrame (plugFrame))
        {
            refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.insert (runLoop); });
            updateCurrentMessageThread();
        }
    }

    void unregisterHandlerForFrame (IPlugFrame* plugFrame)
    {
        if (auto* runLoop = getRunLoopFromFrame (plugFrame))
            refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });
    }
]=])
    set(handler_by_loop [=[
    // Zorna: returns the run loop registered with, holding the reference the frame
    // gave; the view hands it back to unregisterHandlerForRunLoop, as the frame may
    // be gone (or have no loop to offer) by the time the view is removed.
    Steinberg::Linux::IRunLoop* registerHandlerForFrame (IPlugFrame* plugFrame)
    {
        auto* runLoop = getRunLoopFromFrame (plugFrame);

        if (runLoop != nullptr)
        {
            refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.insert (runLoop); });
            updateCurrentMessageThread();
        }

        return runLoop;
    }

    void unregisterHandlerForRunLoop (Steinberg::Linux::IRunLoop* runLoop)
    {
        // One entry: the other views registered with the same loop still use it.
        refreshAttachedEventLoop ([this, runLoop]
        {
            if (const auto found = hostRunLoops.find (runLoop); found != hostRunLoops.end())
                hostRunLoops.erase (found);
        });

        runLoop->release();
    }
]=])
    set(view_members [=[
        SharedResourcePointer<MessageThread> messageThread;
        SharedResourcePointer<EventHandler> eventHandler;
       #endif
]=])
    set(view_members_with_loop [=[
        SharedResourcePointer<MessageThread> messageThread;
        SharedResourcePointer<EventHandler> eventHandler;

        // Zorna: the host's run loop this view registered with, until it lets go.
        Steinberg::Linux::IRunLoop* hostRunLoop = nullptr;

        void unregisterFromHostRunLoop()
        {
            if (auto* loop = std::exchange (hostRunLoop, nullptr))
                eventHandler->unregisterHandlerForRunLoop (loop);
        }
       #endif
]=])
    set(view_query [=[
        tresult PLUGIN_API queryInterface (const TUID targetIID, void** obj) override
        {
            const auto result = testFor (*this, targetIID, UniqueBase<IPlugViewContentScaleSupport>{});
]=])
    set(view_destructor_and_query [=[
        ~JuceVST3Editor() override
        {
           #if JUCE_LINUX || JUCE_BSD
            // Zorna: a host may release a view it never removed.
            unregisterFromHostRunLoop();
           #endif

            if (viewedProcessor != nullptr)
                viewedProcessor->removeView (*this);   // Zorna: see ~JuceAudioProcessor
        }

        tresult PLUGIN_API queryInterface (const TUID targetIID, void** obj) override
        {
            const auto result = testFor (*this, targetIID, UniqueBase<IPlugViewContentScaleSupport>{});
]=])
    set(view_attach [=[
           #if JUCE_LINUX || JUCE_BSD
            eventHandler->registerHandlerForFrame (plugFrame);
           #endif
]=])
    set(view_attach_keeping_loop [=[
           #if JUCE_LINUX || JUCE_BSD
            unregisterFromHostRunLoop();
            hostRunLoop = eventHandler->registerHandlerForFrame (plugFrame);
           #endif
]=])
    set(view_remove [=[
           #if JUCE_LINUX || JUCE_BSD
            eventHandler->unregisterHandlerForFrame (plugFrame);
           #endif

            return CPluginView::removed();
        }
]=])
    set(view_remove_kept_loop [=[
           #if JUCE_LINUX || JUCE_BSD
            unregisterFromHostRunLoop();
           #endif

            return CPluginView::removed();
        }

       #if JUCE_LINUX || JUCE_BSD
        // Zorna: the host's run loop comes with the frame and may go with it, even
        // while the view is attached; an attached view that gets a frame later
        // registers with that frame's loop.
        tresult PLUGIN_API setFrame (IPlugFrame* frame) override
        {
            const ScopedMessageThreadTurn turn;

            if (frame != plugFrame)
                unregisterFromHostRunLoop();

            CPluginView::setFrame (frame);

            if (frame != nullptr && systemWindow != nullptr && hostRunLoop == nullptr)
                hostRunLoop = eventHandler->registerHandlerForFrame (frame);

            return kResultTrue;
        }
       #endif
]=])
    # Turns of the message thread (see the comment above the function).
    set(handler_dispatch [=[
    void PLUGIN_API onFDIsSet (Steinberg::Linux::FileDescriptor fd) override
    {
        updateCurrentMessageThread();
        LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }
]=])
    set(handler_dispatch_in_turn [=[
    void PLUGIN_API onFDIsSet (Steinberg::Linux::FileDescriptor fd) override
    {
        // Zorna: a thread that finds another's turn under way leaves the events to
        // the host's next call (the descriptor stays readable): it never waits here.
        const std::unique_lock<std::recursive_mutex> turn (getMessageThreadTurnMutex(), std::try_to_lock);

        if (! turn.owns_lock())
            return;

        updateCurrentMessageThread();
        const ScopedMessageThreadRecord record;   // the message thread for this dispatch only
        LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }
]=])
    # The host's thread that called was recorded as the message thread for good.
    set(handler_thread [=[
    void updateCurrentMessageThread()
    {
        if (! MessageManager::getInstance()->isThisTheMessageThread())
        {
            if (messageThread->isRunning())
                messageThread->stop();

            hostMessageThreadState.setStateWithAction (HostMessageThreadAttached::yes,
                                                       [] { MessageManager::getInstance()->setCurrentThreadAsMessageThread(); });
        }
    }
]=])
    set(handler_thread_in_turn [=[
    void updateCurrentMessageThread()
    {
        // Zorna: the host's threads serve the events from now on, each as the
        // message thread for the turn it takes (see our juce_LinuxMessageThread.h).
        if (! MessageManager::getInstance()->isThisTheMessageThread())
        {
            if (messageThread->isRunning())
                messageThread->stop();

            hostMessageThreadState.setStateWithAction (HostMessageThreadAttached::yes,
                                                       [] { ScopedMessageThreadRecord::recordCallerForTurn(); });
        }
    }
]=])
    set(handler_gone [=[
    ~EventHandler() override
    {
        jassert (hostRunLoops.empty());
]=])
    set(handler_gone_in_turn [=[
    ~EventHandler() override
    {
        const ScopedMessageThreadTurn turn;
        jassert (hostRunLoops.empty());
]=])
    set(handler_fds_changed [=[
        // re-register the current set of FDs.
        refreshAttachedEventLoop ([]{});
]=])
    set(handler_fds_changed_in_turn [=[
        // re-register the current set of FDs.
        const ScopedMessageThreadTurn turn;
        attachedEventLoop = AttachedEventLoop();
        attachedRunLoop = nullptr;
        refreshAttachedEventLoop ([]{});
]=])
    # The descriptors moved to the first loop (by address) each time a view came or
    # went, unregistered from a loop that another instance's view still used and
    # registered again. A host that serves its loops from another thread than the
    # view's calls (Carla) walks those lists meanwhile, without a lock: they now stay
    # with the loop they are registered with while a view uses it.
    set(handler_refresh [=[
        // Deregister the old event loop.
        // It's important to call the destructor from the old attached loop before calling the
        // constructor of the new attached loop.
        attachedEventLoop = AttachedEventLoop();

        modifyKnownRunLoops();

        // If we still know about an extant event loop, attach to it.
        if (hostRunLoops.begin() != hostRunLoops.end())
            attachedEventLoop = AttachedEventLoop (*hostRunLoops.begin(), this);
    }
]=])
    set(handler_refresh_sticky [=[
        modifyKnownRunLoops();

        // Zorna: the loop served stays while a view uses it (see JucePatches.cmake).
        // A loop let go is still valid here: its view hands it back after this.
        if (attachedRunLoop != nullptr && hostRunLoops.count (attachedRunLoop) > 0)
            return;

        // It's important to call the destructor from the old attached loop before calling the
        // constructor of the new attached loop.
        attachedEventLoop = AttachedEventLoop();
        attachedRunLoop = nullptr;

        // If we still know about an extant event loop, attach to it.
        if (hostRunLoops.begin() != hostRunLoops.end())
        {
            attachedRunLoop = *hostRunLoops.begin();
            attachedEventLoop = AttachedEventLoop (attachedRunLoop, this);
        }
    }
]=])
    set(ref_methods_in_turn [=[
HostMessageThreadState EventHandler::hostMessageThreadState;

// Zorna: the last release of an object that the message thread's work may use
// (an editor, an edit controller, a processor) deletes it in a turn of that
// thread; other releases take no lock (hosts release from any thread).
#define ZORNA_VST3_COM_REF_METHODS_DELETING_IN_TURN \
    Steinberg::uint32 PLUGIN_API addRef() override   { return (Steinberg::uint32) ++refCount; } \
    Steinberg::uint32 PLUGIN_API release() override \
    { \
        const int r = --refCount; \
        if (r == 0) { const ScopedMessageThreadTurn turn (ScopedMessageThreadTurn::Kind::processor); delete this; } \
        return (Steinberg::uint32) r; \
    }

#define ZORNA_REFCOUNT_METHODS_DELETING_IN_TURN(BaseClass) \
    Steinberg::uint32 PLUGIN_API addRef() override   { return BaseClass::addRef(); } \
    Steinberg::uint32 PLUGIN_API release() override \
    { \
        if (FUnknownPrivate::atomicAdd (refCount, -1) == 0) \
        { \
            const ScopedMessageThreadTurn turn (ScopedMessageThreadTurn::Kind::processor); \
            refCount = -1000; \
            delete this; \
            return 0; \
        } \
        return (Steinberg::uint32) refCount; \
    }

#else
 #define ZORNA_VST3_COM_REF_METHODS_DELETING_IN_TURN JUCE_DECLARE_VST3_COM_REF_METHODS
 #define ZORNA_REFCOUNT_METHODS_DELETING_IN_TURN(BaseClass) REFCOUNT_METHODS (BaseClass)
]=])
    set(processor_refs [=[
    AudioProcessor* get() const noexcept      { return audioProcessor.get(); }

    JUCE_DECLARE_VST3_COM_QUERY_METHODS
    JUCE_DECLARE_VST3_COM_REF_METHODS
]=])
    set(processor_refs_in_turn [=[
    AudioProcessor* get() const noexcept      { return audioProcessor.get(); }

    JUCE_DECLARE_VST3_COM_QUERY_METHODS
    ZORNA_VST3_COM_REF_METHODS_DELETING_IN_TURN
]=])
    # A component released before its view is removed (see the comment above the
    # function): the processor's views lose their editors before it goes.
    set(processor_destructor [=[
    virtual ~JuceAudioProcessor() = default;
]=])
    set(processor_destructor_ending_views [=[
    // Zorna: a view made for this processor, told before the processor goes.
    struct View
    {
        virtual ~View() = default;
        virtual void processorGoing() = 0;
    };

    // A host may release the component while a view is still attached: each view
    // deletes its editor while the processor is still there (see JucePatches.cmake).
    // Deleted in a turn of the message thread, as the views are.
    virtual ~JuceAudioProcessor()
    {
        std::vector<View*> going;

        {
            const std::lock_guard<std::mutex> lock (viewsMutex);
            going.swap (views);
        }

        for (auto* view : going)
            view->processorGoing();
    }

    void addView (View& view)
    {
        const std::lock_guard<std::mutex> lock (viewsMutex);
        views.push_back (&view);
    }

    void removeView (View& view)
    {
        const std::lock_guard<std::mutex> lock (viewsMutex);
        views.erase (std::remove (views.begin(), views.end(), &view), views.end());
    }
]=])
    set(processor_members [=[
    std::atomic<int> refCount { 0 };
    std::unique_ptr<AudioProcessor> audioProcessor;
]=])
    set(processor_members_with_views [=[
    std::atomic<int> refCount { 0 };
    std::unique_ptr<AudioProcessor> audioProcessor;
    std::mutex viewsMutex;   // Zorna: the views are made on any thread of the host's
    std::vector<View*> views;
]=])
    set(view_class [=[
                            public Steinberg::IPlugViewContentScaleSupport,
                            private Timer
    {
]=])
    set(view_class_of_processor [=[
                            public Steinberg::IPlugViewContentScaleSupport,
                            private Timer,
                            private JuceAudioProcessor::View   // Zorna
    {
]=])
    set(view_made [=[
              pluginInstance (*p.get())
        {
            createContentWrapperComponentIfNeeded();
]=])
    set(view_made_registered [=[
              pluginInstance (*p.get())
        {
            viewedProcessor = &p;   // Zorna
            p.addView (*this);
            createContentWrapperComponentIfNeeded();
]=])
    set(view_members_plain [=[
        VSTComSmartPtr<JuceVST3EditController> owner;
        AudioProcessor& pluginInstance;
]=])
    set(view_members_with_processor [=[
        VSTComSmartPtr<JuceVST3EditController> owner;
        AudioProcessor& pluginInstance;

        // Zorna: the processor, until it goes before this view (processorGoing);
        // from then on the view is empty and attaches no more.
        JuceAudioProcessor* viewedProcessor = nullptr;
        bool processorGone = false;

        void processorGoing() override
        {
            viewedProcessor = nullptr;
            processorGone = true;
            stopTimer();
            component = nullptr;   // the editor, while its processor is still there
        }
]=])
    set(view_platform_check [=[
            if (type != nullptr && pluginInstance.hasEditor())
]=])
    set(view_platform_check_while_processor [=[
            if (type != nullptr && ! processorGone && pluginInstance.hasEditor())
]=])
    set(view_content [=[
        void createContentWrapperComponentIfNeeded()
        {
            if (component == nullptr)
]=])
    set(view_content_while_processor [=[
        void createContentWrapperComponentIfNeeded()
        {
            if (component == nullptr && ! processorGone)
]=])
    set(view_turn [=[
           #if JUCE_LINUX || JUCE_BSD
            const ScopedMessageThreadTurn turn;   // Zorna: no dispatch meanwhile
           #endif
]=])
    set(factory_create [=[
    tresult PLUGIN_API createInstance (FIDString cid, FIDString sourceIid, void** obj) override
    {
        ScopedJuceInitialiser_GUI libraryInitialiser;

       #if JUCE_LINUX || JUCE_BSD
        SharedResourcePointer<MessageThread> messageThread;
       #endif
]=])
    set(factory_create_in_turn [=[
    tresult PLUGIN_API createInstance (FIDString cid, FIDString sourceIid, void** obj) override
    {
        ScopedJuceInitialiser_GUI libraryInitialiser;

       #if JUCE_LINUX || JUCE_BSD
        SharedResourcePointer<MessageThread> messageThread;

        // Zorna: a processor or controller is made outside any dispatch (its look
        // and feel, for one, sets what the editors being painted use).
        const ScopedMessageThreadTurn turn (ScopedMessageThreadTurn::Kind::processor);
       #endif
]=])
    set(factory_context [=[
        host.loadFrom (context);

        if (host != nullptr)
        {
            Vst::String128 name;
            host->getName (name);
]=])
    set(factory_context_uncounted [=[
        // Zorna: a context that counts its references is held by one, as before
        // (hosts may drop theirs and count on it); one whose count does not move
        // lives as long as its host decides, so none is taken or given back (see
        // JucePatches.cmake).
        host = nullptr;
        uncountedHost = nullptr;

        VSTComSmartPtr<Vst::IHostApplication> application;
        application.loadFrom (context);

        if (application != nullptr)
        {
            const auto once = application->addRef();
            const auto twice = application->addRef();
            application->release();
            application->release();

            if (twice != once)
                host = application;
            else
                uncountedHost = application.get();
        }

        if (auto* current = getHostContext())
        {
            Vst::String128 name;
            current->getName (name);
]=])

    # Hosts that restore the component's state and then the controller's, and never
    # call setComponentState (Carla), kept showing the controller's old values (the
    # component's restore tells the controller nothing: the framework keeps a
    # restore from reporting edits). The controller's setState now takes the values
    # from the processor where they differ, with no edit reported; where the host
    # called setComponentState first, nothing differs and nothing more is asked of it.
    set(controller_component_state [=[
        return Vst::EditController::setComponentState (stream);
    }
]=])
    set(controller_component_and_own_state [=[
        return Vst::EditController::setComponentState (stream);
    }

    // Zorna: see JucePatches.cmake.
    tresult PLUGIN_API setState (IBStream* state) override
    {
        bool anyTaken = false;

        if (auto* pluginInstance = getPluginInstance())
        {
            for (auto vstParamId : audioProcessor->getParamIDs())
            {
                const auto paramValue = vstParamId == audioProcessor->getProgramParamID()
                                          ? EditController::plainParamToNormalized (vstParamId, pluginInstance->getCurrentProgram())
                                          : (double) audioProcessor->getParamForVSTParamID (vstParamId)->getValue();

                // The processor holds a float: a host's double that rounds to it is the same value.
                if (std::abs (EditController::getParamNormalized (vstParamId) - paramValue) > 1.0e-6)
                {
                    setParamNormalized (vstParamId, paramValue);
                    anyTaken = true;
                }
            }
        }

        if (anyTaken)
            if (auto* handler = getComponentHandler())
                handler->restartComponent (Vst::kParamValuesChanged);

        return Vst::EditController::setState (state);
    }
]=])

    # A host's state read is a call on the thread it takes edits on (its UI
    # thread): the processor tells there the moves of its MIDI controllers that the
    # host has not heard yet, before it writes the state, and the edits go to the
    # host's component handler on that thread, as on the message thread. Elsewhere
    # off the message thread they still go to the output parameter changes only.
    set(edit_thread_flags [=[
static thread_local bool inParameterChangedCallback = false;
]=])
    set(edit_thread_flags_with_state_read [=[
static thread_local bool inParameterChangedCallback = false;

// Zorna: set on the host's thread while it reads the component's state (see JucePatches.cmake).
static thread_local bool inHostStateRead = false;

static bool mayTellHostOfEdits()
{
    return inHostStateRead || MessageManager::getInstance()->isThisTheMessageThread();
}
]=])
    set(edit_thread_gestures [=[
    void beginGesture (Vst::ParamID vstParamId)
    {
        if (! inSetState && MessageManager::getInstance()->isThisTheMessageThread())
            beginEdit (vstParamId);
    }

    void endGesture (Vst::ParamID vstParamId)
    {
        if (! inSetState && MessageManager::getInstance()->isThisTheMessageThread())
            endEdit (vstParamId);
    }

    void paramChanged (Steinberg::int32 parameterIndex, Vst::ParamID vstParamId, double newValue)
    {
        if (inParameterChangedCallback || inSetState)
            return;

        if (MessageManager::getInstance()->isThisTheMessageThread())
]=])
    set(edit_thread_gestures_in_state_read [=[
    void beginGesture (Vst::ParamID vstParamId)
    {
        if (! inSetState && mayTellHostOfEdits())
            beginEdit (vstParamId);
    }

    void endGesture (Vst::ParamID vstParamId)
    {
        if (! inSetState && mayTellHostOfEdits())
            endEdit (vstParamId);
    }

    void paramChanged (Steinberg::int32 parameterIndex, Vst::ParamID vstParamId, double newValue)
    {
        if (inParameterChangedCallback || inSetState)
            return;

        if (mayTellHostOfEdits())
]=])
    set(component_state_read [=[
        MemoryBlock mem;
        getStateInformation (mem);
]=])
    set(component_state_read_marked [=[
        MemoryBlock mem;

        {
            const ScopedValueSetter<bool> stateRead (inHostStateRead, true);   // Zorna
            getStateInformation (mem);
        }
]=])

    # The processor hears that the host lets it go before the component's
    # disconnect waits for the message thread (see platform/HostLetGo.h).
    set(component_terminate [=[
    tresult PLUGIN_API terminate() override
    {
        getPluginInstance().releaseResources();
        return kResultTrue;
    }
]=])
    set(component_terminate_told [=[
    tresult PLUGIN_API terminate() override
    {
       #if JUCE_LINUX || JUCE_BSD
        ::platform::tellHostLetsGo (pluginInstance);   // Zorna
       #endif
        getPluginInstance().releaseResources();
        return kResultTrue;
    }
]=])
    set(component_disconnect [=[
    tresult PLUGIN_API disconnect (IConnectionPoint*) override
    {
        if (juceVST3EditController != nullptr)
]=])
    set(component_disconnect_told [=[
    tresult PLUGIN_API disconnect (IConnectionPoint*) override
    {
       #if JUCE_LINUX || JUCE_BSD
        ::platform::tellHostLetsGo (pluginInstance);   // Zorna
       #endif

        if (juceVST3EditController != nullptr)
]=])

    # The wrappers tell the processor that the host lets it go (platform/HostLetGo.h).
    set(message_thread_include "#include \"../utility/juce_LinuxMessageThread.h\"\n")
    set(message_thread_include_and_let_go "${message_thread_include}#include \"${PROJECT_SOURCE_DIR}/platform/HostLetGo.h\"\n")

    # The wrapper walks the same parameter flags for the host after every block:
    # it takes the patched walk (see zorna_use_patched_modules) from that mirror.
    zorna_patch_file("${original}/VST3/juce_VST3_Wrapper.cpp" "${mirror}/VST3/juce_VST3_Wrapper.cpp"
        "${message_thread_include}" "${message_thread_include_and_let_go}"
        "${unchecked}" "${checked}"
        "${handler_by_frame}" "${handler_by_loop}"
        "${view_members}" "${view_members_with_loop}"
        "${view_query}" "${view_destructor_and_query}"
        "${view_attach}" "${view_attach_keeping_loop}"
        "${view_remove}" "${view_remove_kept_loop}"
        "${handler_dispatch}" "${handler_dispatch_in_turn}"
        "${handler_thread}" "${handler_thread_in_turn}"
        "${handler_gone}" "${handler_gone_in_turn}"
        "${handler_fds_changed}" "${handler_fds_changed_in_turn}"
        "${handler_refresh}" "${handler_refresh_sticky}"
        "    std::multiset<Steinberg::Linux::IRunLoop*> hostRunLoops;\n    AttachedEventLoop attachedEventLoop;\n"
        "    std::multiset<Steinberg::Linux::IRunLoop*> hostRunLoops;\n    AttachedEventLoop attachedEventLoop;\n    Steinberg::Linux::IRunLoop* attachedRunLoop = nullptr;   // Zorna: the loop attachedEventLoop uses\n"
        "HostMessageThreadState EventHandler::hostMessageThreadState;\n" "${ref_methods_in_turn}"
        "${processor_refs}" "${processor_refs_in_turn}"
        "${processor_destructor}" "${processor_destructor_ending_views}"
        "${processor_members}" "${processor_members_with_views}"
        "${view_class}" "${view_class_of_processor}"
        "${view_made}" "${view_made_registered}"
        "${view_members_plain}" "${view_members_with_processor}"
        "${view_platform_check}" "${view_platform_check_while_processor}"
        "${view_content}" "${view_content_while_processor}"
        "    REFCOUNT_METHODS (ComponentBase)\n" "    ZORNA_REFCOUNT_METHODS_DELETING_IN_TURN (ComponentBase)\n"
        "        REFCOUNT_METHODS (Vst::EditorView)\n" "        ZORNA_REFCOUNT_METHODS_DELETING_IN_TURN (Vst::EditorView)\n"
        "        tresult PLUGIN_API attached (void* parent, FIDString type) override\n        {\n"
        "        tresult PLUGIN_API attached (void* parent, FIDString type) override\n        {\n${view_turn}"
        "        tresult PLUGIN_API removed() override\n        {\n"
        "        tresult PLUGIN_API removed() override\n        {\n${view_turn}"
        "        tresult PLUGIN_API onSize (ViewRect* newSize) override\n        {\n"
        "        tresult PLUGIN_API onSize (ViewRect* newSize) override\n        {\n${view_turn}"
        "        tresult PLUGIN_API getSize (ViewRect* size) override\n        {\n"
        "        tresult PLUGIN_API getSize (ViewRect* size) override\n        {\n${view_turn}"
        "        tresult PLUGIN_API canResize() override\n        {\n"
        "        tresult PLUGIN_API canResize() override\n        {\n${view_turn}"
        "                    if (editor->isResizable())\n"
        "                    if (editor->isResizable() && ! getHostType().isArdour())   // Zorna: see JucePatches.cmake\n"
        "        tresult PLUGIN_API checkSizeConstraint (ViewRect* rectToCheck) override\n        {\n"
        "        tresult PLUGIN_API checkSizeConstraint (ViewRect* rectToCheck) override\n        {\n${view_turn}"
        "        tresult PLUGIN_API setContentScaleFactor ([[maybe_unused]] const Steinberg::IPlugViewContentScaleSupport::ScaleFactor factor) override\n        {\n"
        "        tresult PLUGIN_API setContentScaleFactor ([[maybe_unused]] const Steinberg::IPlugViewContentScaleSupport::ScaleFactor factor) override\n        {\n${view_turn}"
        "            const MessageManagerLock mmLock;\n            ptr = {};"
        "            const ScopedMessageThreadTurn turn (ScopedMessageThreadTurn::Kind::processor);   // Zorna: waits for no host's loop\n            ptr = {};"
        "const MessageManagerLock mmLock;" "const ScopedMessageThreadTurn turn;   // Zorna: waits for no loop"
        "${factory_create}" "${factory_create_in_turn}"
        "${factory_context}" "${factory_context_uncounted}"
        "entry->createFunction (host)" "entry->createFunction (getHostContext())"
        "${controller_component_state}" "${controller_component_and_own_state}"
        "${edit_thread_flags}" "${edit_thread_flags_with_state_read}"
        "${edit_thread_gestures}" "${edit_thread_gestures_in_state_read}"
        "${component_state_read}" "${component_state_read_marked}"
        "${component_terminate}" "${component_terminate_told}"
        "${component_disconnect}" "${component_disconnect_told}"
        "    const PFactoryInfo factoryInfo;\n    VSTComSmartPtr<Vst::IHostApplication> host;\n"
        "    const PFactoryInfo factoryInfo;\n    VSTComSmartPtr<Vst::IHostApplication> host;\n    Vst::IHostApplication* uncountedHost = nullptr;   // Zorna: see setHostContext\n\n    Vst::IHostApplication* getHostContext() const  { return host != nullptr ? host.get() : uncountedHost; }\n"
        "            pluginInstance->addListener (this);\n\n            // as the bypass"
        "            // as the bypass"
        "            audioProcessorChanged (pluginInstance, ChangeDetails().withParameterInfoChanged (true));\n        }\n    }"
        "            // Zorna: the controller listens only once its parameters exist. The\n            // processor tells its listeners of changes from the plug-in's own message\n            // thread, which on Linux is not the host's: it walked the parameters\n            // while the host's thread was still adding them.\n            pluginInstance->addListener (this);\n            audioProcessorChanged (pluginInstance, ChangeDetails().withParameterInfoChanged (true));\n        }\n    }"
        "#include <juce_audio_processors/utilities/juce_FlagCache.h>"
        "#include \"../../modules/juce_audio_processors/utilities/juce_FlagCache.h\"")

    # A host holds its own locks around the calls that make and open the editor
    # (JUCE's hosting: its editor lock around effEditGetRect, its dispatch lock
    # around every call). The wrapper told the host the editor's size from inside
    # them as from anywhere else, and the host's answer looks its editor up under
    # the editor lock: the reverse of the host's own order. Inside those two calls
    # the plug-in's window takes the size at once and the host hears it at its next
    # idle call (which hosts make while an editor is open); the host asks for the
    # size right after effEditOpen anyway.
    set(vst2_size_told_now [=[
            const auto newWidth = rect.right - rect.left;
            const auto newHeight = rect.bottom - rect.top;

            bool sizeWasSuccessful = false;
]=])
    set(vst2_size_told_outside_editor_calls [=[
            const auto newWidth = rect.right - rect.left;
            const auto newHeight = rect.bottom - rect.top;

           #if JUCE_LINUX || JUCE_BSD
            // Zorna: see JucePatches.cmake. The host hears it at its next idle call.
            if (wrapper.editorCallDepth > 0)
            {
                wrapper.editorSizeUntold = true;
                X11Symbols::getInstance()->xResizeWindow (display, (Window) getWindowHandle(),
                                                          static_cast<unsigned int> (newWidth),
                                                          static_cast<unsigned int> (newHeight));
                return;
            }
           #endif

            bool sizeWasSuccessful = false;
]=])
    set(vst2_editor_call [=[
        checkWhetherMessageThreadIsCorrect();
       #if JUCE_LINUX || JUCE_BSD
        SharedResourcePointer<HostDrivenEventLoop> hostDrivenEventLoop;
       #else
        const MessageManagerLock mmLock;
       #endif
        createEditorComp();
]=])
    set(vst2_editor_call_counted [=[
        checkWhetherMessageThreadIsCorrect();
       #if JUCE_LINUX || JUCE_BSD
        SharedResourcePointer<HostDrivenEventLoop> hostDrivenEventLoop;
        const ScopedHostThreadCall editorCall;   // Zorna: the host's thread drives the events from now on
        const ScopedValueSetter<int> insideEditorCall (editorCallDepth, editorCallDepth + 1);   // Zorna: see resizeHostWindow
       #else
        const MessageManagerLock mmLock;
       #endif
        createEditorComp();
]=])
    set(vst2_open_call [=[
        checkWhetherMessageThreadIsCorrect();
       #if JUCE_LINUX || JUCE_BSD
        SharedResourcePointer<HostDrivenEventLoop> hostDrivenEventLoop;
       #else
        const MessageManagerLock mmLock;
       #endif
        jassert (! recursionCheck);
]=])
    set(vst2_open_call_counted [=[
        checkWhetherMessageThreadIsCorrect();
       #if JUCE_LINUX || JUCE_BSD
        SharedResourcePointer<HostDrivenEventLoop> hostDrivenEventLoop;
        const ScopedHostThreadCall editorCall;   // Zorna: the host's thread drives the events from now on
        const ScopedValueSetter<int> insideEditorCall (editorCallDepth, editorCallDepth + 1);   // Zorna: see resizeHostWindow
       #else
        const MessageManagerLock mmLock;
       #endif
        jassert (! recursionCheck);
]=])
    set(vst2_idle [=[
        SharedResourcePointer<HostDrivenEventLoop> hostDrivenEventLoop;
        hostDrivenEventLoop->processPendingEvents();
       #endif
]=])
    set(vst2_idle_telling_size [=[
        SharedResourcePointer<HostDrivenEventLoop> hostDrivenEventLoop;
        hostDrivenEventLoop->processPendingEvents();

        // Zorna: the size the host did not hear inside its editor call.
        if (std::exchange (editorSizeUntold, false) && editorComp != nullptr)
            editorComp->resizeHostWindow (editorComp->getSizeToContainChild());
       #endif
]=])
    set(vst2_members [=[
   #if JUCE_LINUX || JUCE_BSD
    SharedResourcePointer<MessageThread> messageThread;
   #endif

    Vst2::audioMasterCallback hostCallback;
]=])
    set(vst2_members_with_editor_calls [=[
   #if JUCE_LINUX || JUCE_BSD
    SharedResourcePointer<MessageThread> messageThread;

    // Zorna: inside a host's effEditGetRect or effEditOpen (the host's thread only),
    // and a size the host has not heard yet (see resizeHostWindow).
    int editorCallDepth = 0;
    bool editorSizeUntold = false;
   #endif

    Vst2::audioMasterCallback hostCallback;
]=])
    # A VST2 host's calls from the thread that drives the events are turns (see
    # ScopedHostThreadCall in our juce_LinuxMessageThread.h); an idle call takes
    # its own, without waiting.
    set(vst2_dispatcher [=[
                                           pointer_sized_int value, void* ptr, float opt)
    {
        auto* wrapper = getWrapper (vstInterface);
]=])
    set(vst2_dispatcher_in_turn [=[
                                           pointer_sized_int value, void* ptr, float opt)
    {
       #if JUCE_LINUX || JUCE_BSD
        // Zorna: the processor hears that the host lets it go before anything here
        // waits for the message thread (see platform/HostLetGo.h). An editor still
        // open is closed first, as effEditClose would, in a call of its own (see
        // JucePatches.cmake).
        if (opCode == Vst2::effClose)
        {
            if (auto* closing = getWrapper (vstInterface))
            {
                ::platform::tellHostLetsGo (closing->processor.get());

                if (closing->editorComp != nullptr)
                    dispatcherCB (vstInterface, Vst2::effEditClose, 0, 0, nullptr, 0.0f);
            }
        }

        std::optional<ScopedHostThreadCall> hostCall;   // Zorna

        if (opCode != Vst2::effEditIdle)
            hostCall.emplace();
       #endif

        auto* wrapper = getWrapper (vstInterface);
]=])
    set(vst2_get_parameter [=[
    static float getParameterCB (Vst2::AEffect* vstInterface, int32 index)
    {
]=])
    set(vst2_get_parameter_in_turn [=[
    static float getParameterCB (Vst2::AEffect* vstInterface, int32 index)
    {
       #if JUCE_LINUX || JUCE_BSD
        const ScopedHostThreadCall hostCall;   // Zorna
       #endif
]=])
    set(vst2_set_parameter [=[
    static void setParameterCB (Vst2::AEffect* vstInterface, int32 index, float value)
    {
]=])
    set(vst2_set_parameter_in_turn [=[
    static void setParameterCB (Vst2::AEffect* vstInterface, int32 index, float value)
    {
       #if JUCE_LINUX || JUCE_BSD
        const ScopedHostThreadCall hostCall;   // Zorna
       #endif
]=])
    zorna_patch_file("${original}/VST/juce_VST_Wrapper.cpp" "${mirror}/VST/juce_VST_Wrapper.cpp"
        "${message_thread_include}" "${message_thread_include_and_let_go}"
        "${vst2_size_told_now}" "${vst2_size_told_outside_editor_calls}"
        "${vst2_editor_call}" "${vst2_editor_call_counted}"
        "${vst2_open_call}" "${vst2_open_call_counted}"
        "${vst2_idle}" "${vst2_idle_telling_size}"
        "${vst2_members}" "${vst2_members_with_editor_calls}"
        "            deleteAllChildren(); // note that we can't use a std::unique_ptr because the editor may\n                                 // have been transferred to another parent which takes over ownership.\n        }"
        "            deleteAllChildren(); // note that we can't use a std::unique_ptr because the editor may\n                                 // have been transferred to another parent which takes over ownership.\n\n           #if JUCE_LINUX || JUCE_BSD\n            // Zorna: off the desktop while hostEventLoop still holds the message thread.\n            removeFromDesktop();\n           #endif\n        }"
        "       #endif\n\n        deleteEditor (true);\n\n        return 0;\n    }\n\n    pointer_sized_int handleGetData"
        "       #endif\n\n        deleteEditor (false);\n\n        return 0;\n    }\n\n    pointer_sized_int handleGetData"
        "${vst2_dispatcher}" "${vst2_dispatcher_in_turn}"
        "${vst2_get_parameter}" "${vst2_get_parameter_in_turn}"
        "${vst2_set_parameter}" "${vst2_set_parameter_in_turn}"
        "                    // setSize() on linux causes renoise and energyxt to fail.\n                    // We'll resize our peer during resizeHostWindow() instead.\n                   #if ! (JUCE_LINUX || JUCE_BSD)\n                    setSize (editorBounds.getWidth(), editorBounds.getHeight());\n                   #endif\n"
        "                    // Zorna: the window's component follows the editor on Linux too (see\n                    // JucePatches.cmake); the framework left it out for two hosts.\n                    setSize (editorBounds.getWidth(), editorBounds.getHeight());\n")
endfunction()

# Five framework modules are compiled from mirrors:
#   juce_graphics: the system's fonts are scanned when a face is first looked up
#     by name, not when the first face is made from memory. Every face the editor
#     draws is embedded, so the first window opens no font file of the system.
#     A face made from bytes inside a loaded module (the embedded faces) is read
#     where the bytes are, not from a copy: the first window copied 2.3 MB of
#     font files it reads a small part of.
#   juce_gui_basics: no gsettings or dconf child process is started for the
#     display scale or the dark-mode setting: the X settings and the display's
#     resolution answer, as they do where those programs are missing. The
#     errors of the module's own X connection are taken by a handler of its own
#     while the connection is open (see own_display_errors below).
#     A window that gets the keyboard focus back hands the keys to the component
#     that had them when it lost them, unless a component of it has taken them
#     since: then that one gets them (and is told, as the other would have been).
#     In a host's window the click arrives before the focus does (the window
#     manager gives the focus to the host's window on the click, and the host
#     passes it on): the text field the user clicked kept losing the keys to the
#     control clicked before it, and the letters typed next played notes.
#     Events that a call on the connection moved into Xlib's queue are handled in
#     the same turn of the loop (see juce_events below), and a drop's answer to
#     its source leaves at once (see finished_drop below).
#     A window embedded in a host's (a plug-in's editor) no longer puts its
#     component's size back on the X server at its first paint (see
#     first_paint_bounds below): a size the host gave the window before then was
#     undone before the plug-in read it.
#     A pop-up menu of a component inside a host's window stays open while the
#     keyboard focus is on that window (see embedded_foreground_stub below).
#   juce_events: the loop that waits on the descriptors (the plug-in's own
#     message thread, a VST2 host's idle calls, a VST3 host's run loop, the tests'
#     and the test host's loops) also asks the X connection whether Xlib already
#     holds events (see the run loop's patch at the end), and leaves out a callback
#     unregistered while an earlier one of the same turn ran. A thread other than the
#     caller can be recorded as the message thread, so that a host's thread is it
#     only for the turn it takes (see message_thread_record below).
#   juce_gui_extra: an embedding component (the hosting's VST3 editor window on
#     Linux, the test host's and our hosted plug-ins' alike) answered every
#     change of its embedded window's size with a queued call to itself, which
#     ran after the component had gone when the window changed as the editor
#     closed (a SIGSEGV in the host). The queued call now looks first whether the
#     component is still there (see xembed_configure below).
#   juce_audio_processors: a hosted VST3's changed parameters are found per block
#     by a walk of one flag per parameter, and a plug-in may have thousands (ours
#     has a parameter for each MIDI controller of each channel). A word without a
#     flag set is now passed over after a plain load, without the locked exchange
#     and the walk of its 32 flags: at small blocks the walk cost more than the
#     voices. A flag set after the load is found on the next block, as one set
#     after the exchange was.
#     A hosted VST3 bundle's binary is looked for in the folder of the architecture
#     the hosting code was built for (Contents/i386-linux for the i386 build): the
#     framework asked the kernel, which names x86_64 on a 64-bit system, so the
#     i386 build found no binary in any bundle there.
#     A hosted VST2 editor on Linux looked its plug-in's window up with XQueryTree
#     and never freed the list of windows it got: a few bytes lost each time the
#     editor window opened or moved.
#     A hosted VST3 view's run loop can serve its handlers once on the calling
#     thread (see hosted_run_loop below), for the thread that is about to remove
#     the view.
function(zorna_use_patched_modules)
    set(mirror_root "${CMAKE_BINARY_DIR}/juce-patches/modules")

    get_target_property(module_path juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    zorna_mirror_folder("${module_path}/juce_audio_processors" "${mirror_root}" juce_audio_processors
        juce_FlagCache.h juce_VSTPluginFormat.cpp juce_VST3PluginFormat.cpp)
    # A JUCE plug-in takes as its message thread the last thread that called its
    # run loop handler (or attached its view), and its view's removal takes its
    # MessageManagerLock, which waits for that thread to dispatch. Our plug-in's
    # events, and with them the hosted plug-ins' descriptors, are served by a
    # host's thread in some turns and by the plug-in's own thread in others, so the
    # thread a hosted plug-in last saw may be waiting for the one that removes its
    # view (the processor's deletion holds the own thread in its lock): the host
    # hung for good. The thread that removes a hosted view first serves every
    # handler of the loop once, as a loop's turn does, and becomes the hosted
    # plug-in's message thread (SamplerHost's editor window calls this).
    set(hosted_run_loop_timers [=[
    //==============================================================================
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
]=])
    set(hosted_run_loop_serve_and_timers [=[
    // Zorna: every handler hears each of its descriptors once on this thread (see
    // JucePatches.cmake). A handler may change the registrations while it runs:
    // only those still registered are served.
    void serveEveryHandlerHere()
    {
        std::vector<std::pair<Linux::FileDescriptor, Linux::IEventHandler*>> calls;

        for (const auto& entry : eventHandlerMap)
            for (auto* handler : entry.second)
                calls.emplace_back (entry.first, handler);

        for (const auto& [fd, handler] : calls)
        {
            const auto found = eventHandlerMap.find (fd);

            if (found != eventHandlerMap.end()
                 && std::find (found->second.begin(), found->second.end(), handler) != found->second.end())
                handler->onFDIsSet (fd);
        }
    }

    //==============================================================================
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
]=])
    set(hosted_run_loop_end [=[
    JUCE_DECLARE_NON_MOVEABLE (RunLoop)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RunLoop)
};
]=])
    set(hosted_run_loop_end_and_serve [=[
    JUCE_DECLARE_NON_MOVEABLE (RunLoop)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RunLoop)
};

// Zorna: declared where it is called (host/ZornaHostPluginWindow.cpp).
void serveHostedRunLoopHere()
{
    SharedResourcePointer<RunLoop> loop;
    loop->serveEveryHandlerHere();
}
]=])
    zorna_patch_file("${module_path}/juce_audio_processors/format_types/juce_VST3PluginFormat.cpp"
                     "${mirror_root}/juce_audio_processors/format_types/juce_VST3PluginFormat.cpp"
        "        auto machineName = []() -> String\n        {\n            struct utsname unameData;"
        "        // Zorna: the bundle's folder for the architecture this code was built for;\n        // the kernel's (uname) names x86_64 to an i386 host on a 64-bit system.\n        auto machineName = []() -> String\n        {\n           #if defined (__x86_64__)\n            return \"x86_64\";\n           #elif defined (__i386__)\n            return \"i386\";\n           #endif\n            struct utsname unameData;"
        "${hosted_run_loop_timers}" "${hosted_run_loop_serve_and_timers}"
        "${hosted_run_loop_end}" "${hosted_run_loop_end_and_serve}")
    zorna_patch_file("${module_path}/juce_audio_processors/format_types/juce_VSTPluginFormat.cpp"
                     "${mirror_root}/juce_audio_processors/format_types/juce_VSTPluginFormat.cpp"
        "        Window* childWindows;\n        unsigned int numChildren = 0;\n\n        X11Symbols::getInstance()->xQueryTree (XWindowSystem::getInstance()->getDisplay(),\n                                               windowToCheck, &rootWindow, &parentWindow, &childWindows, &numChildren);\n\n        if (numChildren > 0)\n            return childWindows [0];\n\n        return 0;\n"
        "        Window* childWindows = nullptr;\n        unsigned int numChildren = 0;\n\n        X11Symbols::getInstance()->xQueryTree (XWindowSystem::getInstance()->getDisplay(),\n                                               windowToCheck, &rootWindow, &parentWindow, &childWindows, &numChildren);\n\n        // Zorna: the list is the caller's to free.\n        const Window child = (childWindows != nullptr && numChildren > 0) ? childWindows[0] : 0;\n\n        if (childWindows != nullptr)\n            X11Symbols::getInstance()->xFree (childWindows);\n\n        return child;\n")
    zorna_patch_file("${module_path}/juce_audio_processors/utilities/juce_FlagCache.h"
                     "${mirror_root}/juce_audio_processors/utilities/juce_FlagCache.h"
        "        for (size_t flagIndex = 0; flagIndex < flags.size(); ++flagIndex)\n        {\n            const auto prevFlags"
        "        for (size_t flagIndex = 0; flagIndex < flags.size(); ++flagIndex)\n        {\n            if (flags[flagIndex].load (std::memory_order_relaxed) == 0)\n                continue;\n\n            const auto prevFlags")

    set(xembed_configure [=[
                    else
                        MessageManager::callAsync ([this] {componentMovedOrResized (owner, true, true);});
]=])
    set(xembed_configure_checked [=[
                    else
                        // Zorna: the component (and this, which it owns) may be gone by then.
                        MessageManager::callAsync ([this, safeOwner = Component::SafePointer<Component> (&owner)]
                        {
                            if (safeOwner != nullptr)
                                componentMovedOrResized (owner, true, true);
                        });
]=])
    get_target_property(module_path juce_gui_extra INTERFACE_JUCE_MODULE_PATH)
    zorna_mirror_folder("${module_path}/juce_gui_extra" "${mirror_root}" juce_gui_extra juce_linux_XEmbedComponent.cpp)
    zorna_patch_file("${module_path}/juce_gui_extra/native/juce_linux_XEmbedComponent.cpp"
                     "${mirror_root}/juce_gui_extra/native/juce_linux_XEmbedComponent.cpp"
        "${xembed_configure}" "${xembed_configure_checked}")

    get_target_property(module_path juce_graphics INTERFACE_JUCE_MODULE_PATH)
    zorna_mirror_folder("${module_path}/juce_graphics" "${mirror_root}" juce_graphics
        juce_freetype_Fonts.cpp juce_graphics.cpp)
    zorna_patch_file("${module_path}/juce_graphics/juce_graphics.cpp"
                     "${mirror_root}/juce_graphics/juce_graphics.cpp"
        "  #include <ft2build.h>\n  #include FT_FREETYPE_H\n"
        "  #include <ft2build.h>\n  #include FT_FREETYPE_H\n  #include <dlfcn.h>\n")
    zorna_patch_file("${module_path}/juce_graphics/native/juce_freetype_Fonts.cpp"
                     "${mirror_root}/juce_graphics/native/juce_freetype_Fonts.cpp"
        "    FTTypefaceList()  : library (new FTLibWrapper())\n    {\n        scanFontPaths (getDefaultFontDirectories());\n    }"
        "    FTTypefaceList()  : library (new FTLibWrapper())\n    {\n    }"
        "for (auto* face : faces)"
        "for (auto* face : knownFaces())"
        "        : library (ftLib), savedFaceData (data, dataSize)\n    {\n        if (FT_New_Memory_Face (ftLib->library, (const FT_Byte*) savedFaceData.getData(),\n                                (FT_Long) savedFaceData.getSize(), faceIndex, &face) != 0)\n            face = {};\n    }\n"
        "        : library (ftLib)\n    {\n        // Zorna: the bytes of a face compiled into a loaded program or library stay\n        // there as long as the code that made the face: FreeType reads the tables it\n        // needs where they are, instead of a copy of the whole file.\n        Dl_info module;\n\n        if (dladdr (data, &module) == 0)\n        {\n            savedFaceData.replaceAll (data, dataSize);\n            data = savedFaceData.getData();\n        }\n\n        if (FT_New_Memory_Face (ftLib->library, (const FT_Byte*) data, (FT_Long) dataSize, faceIndex, &face) != 0)\n            face = {};\n    }\n"
        "    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (FTTypefaceList)\n"
        "    // The system's fonts, scanned on the first look-up by name.\n    const OwnedArray<KnownTypeface>& knownFaces() const\n    {\n        if (! defaultFontsScanned)\n        {\n            defaultFontsScanned = true;\n            const_cast<FTTypefaceList*> (this)->scanFontPaths (getDefaultFontDirectories());\n        }\n\n        return faces;\n    }\n\n    mutable bool defaultFontsScanned = false;\n\n    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (FTTypefaceList)\n")

    # The framework installs X error handlers only in applications of its own. In a
    # host that installs none, Xlib's default handler ends the whole process on any
    # error of the plug-in's connection (a window that a closing dialog took with
    # it, asked about a moment later), and GTK hosts pass the errors of displays they
    # do not own to that default. While the plug-in's connection is open, its errors
    # stay with it; every other connection's errors go on to the handler that was
    # there before, so the host's own handling is unchanged.
    set(own_display_errors [=[
    // Zorna: the errors of this module's own connection stay here while it is open.
    static std::atomic<::Display*> ownDisplay { nullptr };
    static std::atomic<XErrorHandler> handlerBeforeOwn { nullptr };

    static int ownDisplayErrorHandler (::Display* display, XErrorEvent* event)
    {
        if (display != nullptr && display == ownDisplay.load())
            return errorHandler (display, event);

        // A handler installed after this one that passes errors back here would
        // otherwise send them round for ever.
        static thread_local bool passingOn = false;
        const auto previous = handlerBeforeOwn.load();

        if (previous == nullptr || passingOn)
            return 0;

        passingOn = true;
        const auto result = previous (display, event);
        passingOn = false;
        return result;
    }

    static void takeOwnDisplayErrors (::Display* display)
    {
        ownDisplay = display;
        const auto previous = X11Symbols::getInstance()->xSetErrorHandler (ownDisplayErrorHandler);

        // Still current from an earlier connection: what it passes on stays.
        if (previous != ownDisplayErrorHandler)
            handlerBeforeOwn = previous;
    }

    static void releaseOwnDisplayErrors()
    {
        ownDisplay = nullptr;
        const auto current = X11Symbols::getInstance()->xSetErrorHandler (handlerBeforeOwn.load());

        // Another handler came after this one: it stays, and this one, which it may
        // call, passes everything on.
        if (current != ownDisplayErrorHandler)
            X11Symbols::getInstance()->xSetErrorHandler (current);
    }

]=])
    # The X connection's reader tells the run loop (patched below) when Xlib holds
    # events already read from the socket.
    set(buffered_input_declaration [=[
// Zorna: in the patched juce_linux_Messaging.cpp.
void setLinuxEventLoopBufferedInputCheck (int fd, std::function<bool()> check);

]=])
    set(x_input_handler_end [=[
                                            } while (display != nullptr);
                                        });

    return true;
}
]=])
    set(x_input_handler_end_with_check [=[
                                            } while (display != nullptr);
                                        });

    // Zorna: events that a call of ours read along with a reply wait in Xlib's
    // queue, not on the socket: the loop dispatches them in the same turn.
    setLinuxEventLoopBufferedInputCheck (X11Symbols::getInstance()->xConnectionNumber (display), [this]
    {
        XWindowSystemUtilities::ScopedXLock xLock;
        return display != nullptr && X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0;
    });

    return true;
}
]=])
    # A key event reported on a window that is none of ours comes from a grab of
    # ours on a window around the editor (see widgets/focus/EscapeKeeper.h): the
    # server reports the press that starts such a grab on the grab's window, and
    # the framework dropped it, so the editor saw the release of Escape but never
    # its press. It goes now to our window that has the keyboard focus.
    set(unknown_window_events [=[
            if (event.type != ConfigureNotify)
                return;
]=])
    set(unknown_window_key_events [=[
            // Zorna: a key of a grab of ours around our window goes to the focused one.
            if (event.type == KeyPressEventType || event.type == KeyRelease)
            {
                for (auto i = ComponentPeer::getNumPeers(); --i >= 0;)
                    if (auto* focused = dynamic_cast<LinuxComponentPeer*> (ComponentPeer::getPeer (i)))
                        if (focused->isFocused())
                            return instance->handleWindowMessage (focused, event);

                return;
            }

            if (event.type != ConfigureNotify)
                return;
]=])
    # At a window's first paint the framework sets the window's bounds on the X
    # server once more, to the component's (against a window manager's placement of
    # a new top-level window, read back after the paint's image is made). A window
    # embedded in a host's has no window manager, but a host that sized it before
    # that paint (a host reads its own window's size from a loaded window manager
    # late, passes it on to its content and so to the plug-in's window) had that
    # size undone before the plug-in read it: the editor never heard of it, the host
    # believed its content had that size, and its window kept it (a window left at
    # 128 x 128, the plug-in's editor at full size inside, cut off). The embedded
    # window now reads the host's size from the server as any other, and the editor
    # answers it (a size no user chose goes back, and the host hears that).
    set(first_paint_bounds [=[
                    if (wasImageNull)
                    {
                        // After calling createImage()]=])
    set(first_paint_bounds_top_level [=[
                    // Zorna: not in a host's window (see JucePatches.cmake): a size the
                    // host gave it before this paint is read from the server.
                    if (wasImageNull && peer.parentWindow == 0)
                    {
                        // After calling createImage()]=])

    # A pop-up menu closes when its program loses the keyboard focus. The framework
    # asks whether a component of the program has it; on Windows also whether the
    # window that holds an embedded component (a plug-in's editor) belongs to the
    # program in front, elsewhere nothing more. On Linux a host's window takes the
    # focus from the editor inside it whenever the window manager focuses the
    # host on a click, until the host or the editor takes it on: on a loaded
    # machine the menu that click opened looked before the focus came back and
    # closed at once, unseen. A component of an X window counts as in front now
    # while the focus is on its window or on one holding it (the host's), and a
    # menu attached to such a component stays open then, as one with the focus
    # on a component of its own does.
    set(embedded_foreground_stub [=[
   #if ! JUCE_WINDOWS
    bool isEmbeddedInForegroundProcess (Component*) { return false; }
   #endif
]=])
    set(embedded_foreground_stub_without_x11 [=[
   #if ! (JUCE_WINDOWS || JUCE_LINUX || JUCE_BSD)
    bool isEmbeddedInForegroundProcess (Component*) { return false; }
   #endif
]=])
    set(focus_in_handler [=[
void XWindowSystem::handleFocusInEvent (LinuxComponentPeer* peer) const
{
]=])
    set(embedded_foreground_and_focus_in_handler [=[
// Zorna: the keyboard focus is on the component's window or on one holding it (a
// host's window around a plug-in's editor). The search goes up from the window,
// which lives as long as its peer, never from the focused window, which may be
// one that is being destroyed.
bool isEmbeddedInForegroundProcess (Component* c)
{
    auto* peer = c != nullptr ? c->getPeer() : nullptr;
    auto* display = XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return false;

    XWindowSystemUtilities::ScopedXLock xLock;
    auto* x11 = X11Symbols::getInstance();
    ::Window focus = 0;
    int revert = 0;
    x11->xGetInputFocus (display, &focus, &revert);

    if (focus == None || focus == PointerRoot)
        return false;

    for (auto w = (::Window) peer->getNativeHandle(); w != 0;)
    {
        if (w == focus)
            return true;

        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;

        if (x11->xQueryTree (display, w, &root, &parent, &children, &count) == 0)
            return false;

        if (children != nullptr)
            x11->xFree (children);

        w = parent != root ? parent : 0;
    }

    return false;
}

void XWindowSystem::handleFocusInEvent (LinuxComponentPeer* peer) const
{
]=])
    set(menu_focus_check [=[
    bool doesAnyJuceCompHaveFocus()
    {
        if (! isForegroundOrEmbeddedProcess (componentAttachedTo))
            return false;
]=])
    set(menu_focus_check_embedded [=[
    bool doesAnyJuceCompHaveFocus()
    {
        // Zorna: the focus on the window around the component the menu came from
        // (a host's window around a plug-in's editor) keeps the menu.
        if (! Process::isForegroundProcess() && isEmbeddedInForegroundProcess (componentAttachedTo))
            return true;

        if (! isForegroundOrEmbeddedProcess (componentAttachedTo))
            return false;
]=])
    get_target_property(module_path juce_gui_basics INTERFACE_JUCE_MODULE_PATH)
    zorna_mirror_folder("${module_path}/juce_gui_basics" "${mirror_root}" juce_gui_basics
        juce_linux_XWindowSystem.cpp juce_ComponentPeer.cpp juce_linux_X11_DragAndDrop.cpp juce_gui_basics.cpp
        juce_PopupMenu.cpp juce_linux_Windowing.cpp)
    zorna_patch_file("${module_path}/juce_gui_basics/native/juce_linux_Windowing.cpp"
                     "${mirror_root}/juce_gui_basics/native/juce_linux_Windowing.cpp"
        "${first_paint_bounds}" "${first_paint_bounds_top_level}")
    zorna_patch_file("${module_path}/juce_gui_basics/juce_gui_basics.cpp"
                     "${mirror_root}/juce_gui_basics/juce_gui_basics.cpp"
        "${embedded_foreground_stub}" "${embedded_foreground_stub_without_x11}")
    zorna_patch_file("${module_path}/juce_gui_basics/menus/juce_PopupMenu.cpp"
                     "${mirror_root}/juce_gui_basics/menus/juce_PopupMenu.cpp"
        "${menu_focus_check}" "${menu_focus_check_embedded}")
    zorna_patch_file("${module_path}/juce_gui_basics/windows/juce_ComponentPeer.cpp"
                     "${mirror_root}/juce_gui_basics/windows/juce_ComponentPeer.cpp"
        "void ComponentPeer::handleFocusGain()\n{\n"
        "void ComponentPeer::handleFocusGain()\n{\n    // Zorna: a component that took the keys after the window lost them keeps them.\n    if (component.hasKeyboardFocus (true))\n        lastFocusedComponent = Component::currentlyFocusedComponent;\n\n")
    zorna_patch_file("${module_path}/juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp"
                     "${mirror_root}/juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp"
        "File (\"/usr/bin/dconf\").existsAsFile()" "false"
        "File (\"/usr/bin/gsettings\").existsAsFile()" "false"
        "    static void installXErrorHandlers()\n"
        "${own_display_errors}    static void installXErrorHandlers()\n"
        "    // No X Server running\n    if (display == nullptr)\n        return false;\n"
        "    // No X Server running\n    if (display == nullptr)\n        return false;\n\n    X11ErrorHandling::takeOwnDisplayErrors (display);\n"
        "            X11Symbols::getInstance()->xCloseDisplay (display);\n            display = nullptr;\n"
        "            X11Symbols::getInstance()->xCloseDisplay (display);\n            X11ErrorHandling::releaseOwnDisplayErrors();\n            display = nullptr;\n"
        "bool XWindowSystem::initialiseXDisplay()\n"
        "${buffered_input_declaration}bool XWindowSystem::initialiseXDisplay()\n"
        "${x_input_handler_end}" "${x_input_handler_end_with_check}"
        "${unknown_window_events}" "${unknown_window_key_events}"
        "${focus_in_handler}" "${embedded_foreground_and_focus_in_handler}")

    # The framework sent XdndFinished into Xlib's output buffer and then handed the
    # files to the window: the source heard that the drop was over only at the next
    # flush, after whatever the drop started had run (on a loaded machine, long
    # after the source had given up). The answer now leaves before the files are
    # handed on.
    set(finished_drop [=[
        msg.message_type = getAtoms().XdndFinished;
        sendDragAndDropMessage (msg);
]=])
    set(finished_drop_flushed [=[
        msg.message_type = getAtoms().XdndFinished;
        sendDragAndDropMessage (msg);

        // Zorna: the source hears at once, before the window gets the files.
        XWindowSystemUtilities::ScopedXLock xLock;
        X11Symbols::getInstance()->xFlush (getDisplay());
]=])
    zorna_patch_file("${module_path}/juce_gui_basics/native/x11/juce_linux_X11_DragAndDrop.cpp"
                     "${mirror_root}/juce_gui_basics/native/x11/juce_linux_X11_DragAndDrop.cpp"
        "${finished_drop}" "${finished_drop_flushed}")

    # A call on the plug-in's X connection that reads from the server (a query, a
    # sync, the focus watcher's look at the focus and the window tree) moves the
    # events that have already arrived into Xlib's own queue. Every loop of the
    # framework waits on the connection's socket, which then has nothing new to
    # read: those events (a closed dialog's exposures, clicks, keys, a drop) waited
    # for the next byte from the server, seconds or for ever. A descriptor may now
    # name a check for input its reader already holds; after every callback the
    # loop dispatches (a message, a timer, another descriptor), and whenever it
    # looks for work, the descriptors whose check says so are dispatched as well.
    # That covers every loop: the plug-in's own message thread and a VST2 host's
    # idle calls go through dispatchNextMessageOnSystemQueue, a VST3 host's run
    # loop through onFDIsSet.
    set(run_loop_dispatch [=[
        // CriticalSection should be available during the callback
        for (auto& fn : callbackStorage)
            (*fn)();

        return ! callbackStorage.empty();
    }
]=])
    # The descriptors found ready are dispatched one after the other, outside the
    # lock. One callback may wait in a MessageManagerLock for a thread that meanwhile
    # unregisters the descriptors of another and frees what their callback uses (the
    # processor's deletion releasing a hosted VST3 with its run loop): the loop then
    # called that callback all the same (a SIGSEGV in the host). A callback no longer
    # registered when its turn comes is now left out.
    set(run_loop_dispatch_buffered [=[
        // CriticalSection should be available during the callback
        for (auto& fn : callbackStorage)
            if (isStillRegistered (fn))   // Zorna: see JucePatches.cmake
                (*fn)();

        const auto dispatchedBuffered = dispatchBufferedInput();
        return ! callbackStorage.empty() || dispatchedBuffered;
    }
]=])
    set(run_loop_event [=[
        // CriticalSection should be available during the callback
        if (auto* callback = fn.get())
            (*callback)();
    }
]=])
    set(run_loop_event_buffered [=[
        // CriticalSection should be available during the callback
        if (auto* callback = fn.get())
            (*callback)();

        // Zorna: what the callback moved into a reader's buffer is not on any socket.
        dispatchBufferedInput();
    }
]=])
    set(run_loop_listeners [=[
    void addListener    (LinuxEventLoopInternal::Listener& listener)         { listeners.add    (&listener); }
]=])
    set(run_loop_buffered_checks [=[
    // Zorna: whether the callback is still the one of a registered descriptor.
    bool isStillRegistered (const std::shared_ptr<std::function<void()>>& callback) const
    {
        const ScopedLock sl (lock);

        return std::any_of (callbacks.begin(), callbacks.end(),
                            [&] (const auto& pair) { return pair.second == callback; });
    }

    // Zorna: check says whether the reader of fd already holds input that poll
    // cannot see (Xlib's queue of events read along with a reply).
    void setBufferedInputCheck (int fd, std::function<bool()>&& check)
    {
        const ScopedLock sl (lock);
        bufferedInputChecks[fd] = std::make_shared<std::function<bool()>> (std::move (check));
    }

    // Zorna: calls the callback of every descriptor whose reader holds input; the
    // checks and callbacks run outside the lock, as the other callbacks do.
    bool dispatchBufferedInput() const
    {
        std::vector<std::pair<std::shared_ptr<std::function<bool()>>, SharedCallback>> buffered;

        {
            const ScopedLock sl (lock);

            for (const auto& [fd, check] : bufferedInputChecks)
                if (const auto iter = callbacks.find (fd); iter != callbacks.end())
                    buffered.emplace_back (check, iter->second);
        }

        bool dispatched = false;

        for (const auto& [check, callback] : buffered)
        {
            if ((*check)())
            {
                (*callback)();
                dispatched = true;
            }
        }

        return dispatched;
    }

    void addListener    (LinuxEventLoopInternal::Listener& listener)         { listeners.add    (&listener); }
]=])
    set(run_loop_members [=[
    std::vector<pollfd> pfds;
]=])
    set(run_loop_members_with_checks [=[
    std::vector<pollfd> pfds;
    std::map<int, std::shared_ptr<std::function<bool()>>> bufferedInputChecks;
]=])
    set(run_loop_free_function [=[
//==============================================================================
void LinuxEventLoopInternal::registerLinuxEventLoopListener (LinuxEventLoopInternal::Listener& listener)
]=])
    set(run_loop_free_function_with_checks [=[
//==============================================================================
// Zorna: declared where it is used (the X connection's reader in juce_gui_basics).
void setLinuxEventLoopBufferedInputCheck (int fd, std::function<bool()> check);

void setLinuxEventLoopBufferedInputCheck (int fd, std::function<bool()> check)
{
    if (auto* runLoop = InternalRunLoop::getInstanceWithoutCreating())
        runLoop->setBufferedInputCheck (fd, std::move (check));
}

//==============================================================================
void LinuxEventLoopInternal::registerLinuxEventLoopListener (LinuxEventLoopInternal::Listener& listener)
]=])
    # Which thread is the message thread: our wrappers' message thread records a
    # host's thread only for the turn it takes, and puts back what rests between
    # turns when the turn ends (see our juce_LinuxMessageThread.h); the framework
    # records only the calling thread. recordMessageThread records a given one,
    # under the manager's own lock. The lock-held check of that thread read it
    # without the lock that its writers take.
    set(message_thread_record [=[
void MessageManager::setCurrentThreadAsMessageThread()
{
    auto thisThread = Thread::getCurrentThreadId();

    const std::lock_guard<std::mutex> lock { messageThreadIdMutex };

    if (std::exchange (messageThreadId, thisThread) != thisThread)
]=])
    set(message_thread_record_given [=[
// Zorna: a thread other than the caller to record (see recordMessageThread).
namespace
{
    struct MessageThreadRecordRequest
    {
        Thread::ThreadID thread = nullptr, onlyReplacing = nullptr;
        bool conditional = false, recorded = false;
    };

    thread_local MessageThreadRecordRequest* messageThreadRecordRequest = nullptr;
}

// Declared where it is used (our juce_LinuxMessageThread.h). Records thread as the
// message thread (nullptr: none) when conditional is false or onlyReplacing is the
// one recorded now; returns whether it did.
bool recordMessageThread (Thread::ThreadID thread, bool conditional, Thread::ThreadID onlyReplacing);

bool recordMessageThread (Thread::ThreadID thread, bool conditional, Thread::ThreadID onlyReplacing)
{
    auto* mm = MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
        return false;

    MessageThreadRecordRequest request;
    request.thread = thread;
    request.conditional = conditional;
    request.onlyReplacing = onlyReplacing;
    messageThreadRecordRequest = &request;
    mm->setCurrentThreadAsMessageThread();
    messageThreadRecordRequest = nullptr;
    return request.recorded;
}

void MessageManager::setCurrentThreadAsMessageThread()
{
    auto thisThread = Thread::getCurrentThreadId();

    const std::lock_guard<std::mutex> lock { messageThreadIdMutex };

    if (auto* request = std::exchange (messageThreadRecordRequest, nullptr))
    {
        if (request->conditional && messageThreadId != request->onlyReplacing)
            return;

        thisThread = request->thread;
        request->recorded = true;
    }

    if (std::exchange (messageThreadId, thisThread) != thisThread)
]=])
    set(message_thread_locked_check [=[
    auto thisThread = Thread::getCurrentThreadId();
    return thisThread == messageThreadId || thisThread == threadWithLock.get();
]=])
    set(message_thread_locked_check_under_lock [=[
    auto thisThread = Thread::getCurrentThreadId();
    return isThisTheMessageThread() || thisThread == threadWithLock.get();   // Zorna: read under its lock
]=])

    get_target_property(module_path juce_events INTERFACE_JUCE_MODULE_PATH)
    zorna_mirror_folder("${module_path}/juce_events" "${mirror_root}" juce_events juce_linux_Messaging.cpp juce_MessageManager.cpp)
    zorna_patch_file("${module_path}/juce_events/messages/juce_MessageManager.cpp"
                     "${mirror_root}/juce_events/messages/juce_MessageManager.cpp"
        "${message_thread_record}" "${message_thread_record_given}"
        "${message_thread_locked_check}" "${message_thread_locked_check_under_lock}")
    zorna_patch_file("${module_path}/juce_events/native/juce_linux_Messaging.cpp"
                     "${mirror_root}/juce_events/native/juce_linux_Messaging.cpp"
        "${run_loop_dispatch}" "${run_loop_dispatch_buffered}"
        "${run_loop_event}" "${run_loop_event_buffered}"
        "            callbacks.erase (fd);\n" "            callbacks.erase (fd);\n            bufferedInputChecks.erase (fd);\n"
        "${run_loop_listeners}" "${run_loop_buffered_checks}"
        "${run_loop_members}" "${run_loop_members_with_checks}"
        "${run_loop_free_function}" "${run_loop_free_function_with_checks}")
endfunction()
