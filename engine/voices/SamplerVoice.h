#pragma once

#include "engine/records/Program.h"
#include "engine/voices/VoiceEnvelope.h"
#include "engine/voices/VoiceFilter.h"
#include "engine/voices/VoiceFilterBatch.h"
#include "engine/voices/VoiceLfo.h"
#include "engine/voices/VoiceUnison.h"
#include "engine/voices/ZoneSettingsWatch.h"
#include "tarn/DecimationFilter.h"
#include "tarn/Interpolation.h"

#include <algorithm>
#include <atomic>
#include <memory>

//==============================================================================
/** One playing voice: plays one zone of one program for one note.

    The processor holds a fixed set of them, each on either the free stack or the
    active list. A voice renders at the internal rate (host rate times the
    oversampling factor), decimates to the host rate and adds into its zone's bus
    and the effect sends.

    Everything except construction and set_sample_rate runs on the audio thread and
    never allocates, locks or calls the system.
*/
class SamplerVoice
{
public:
    /** Layout of the output pointers handed to render(). */
    enum OutputSlot
    {
        mainLeft = 0, mainRight = 1,
        auxFirst = 2,                 // "Out A" left; pairs up to "Out D" right at 9
        work0 = 10, work1 = 11,       // this voice's left and right signal
        chorusSend = 12, delaySend = 14, reverbSend = 16,

        // Internal-rate buffers of the main bus, the aux buses and the sends, in
        // the order of a BusDecimator's channels (main, "Out A".."Out D", chorus,
        // delay, reverb). When they are given, an oversampled voice adds into them
        // and leaves the decimation to the bus; when null, it decimates itself.
        oversampledFirst = 20,
        numOutputSlots = 36
    };

    enum Quality { normal = 0, high = 1, extreme = 2 };

    SamplerVoice();
    ~SamplerVoice();

    void setIndex (int newIndex) noexcept   { index = newIndex; }
    int getIndex() const noexcept           { return index; }

    //==============================================================================
    /** Prepares for an internal rate and block size (host values times factor).
        May allocate: call only while processing is suspended or not yet started.
        unisonLines: whether the unison lines are allocated now or left for
        allocateUnisonLines(). */
    void set_sample_rate (double internalRate, int internalBlockSize, int factor,
                          UnisonModulator::Line unisonLines = UnisonModulator::Line::now);

    /** Starts a note on zone zoneIndex of the program. A voice whose amplitude
        envelope is idle starts fresh; a sounding one is continued (play mode
        Legato) or cross-faded over 20 ms (Mono, Poly). */
    void start (Program* program, int zoneIndex, int key, int velocity,
                int fromKey, int fromVelocity, int legato, int trigger, int age) noexcept;

    /** Restarts both envelopes' attack; keep starts them from their current level. */
    void startEnvelopes (bool keep) noexcept;

    /** Renders count internal-rate samples and adds count / factor host samples
        into the bus and sends given by outputs (numOutputSlots pointers, see
        OutputSlot; aux pointers may be null), or, oversampled without unison and
        with the internal-rate buffers given, count samples into those. bend is -1..1, modWheel 0..1, tempo
        in beats per minute; interpolation is a Quality, factor 1, 2 or 4. With a
        watch given, the voice keeps its block set-up from block to block while
        the watch says its zone's settings are unchanged; without one it works
        the set-up out for every block. */
    void render (const Program& program, float* const* outputs, const LiveInputState* liveInput,
                 int count, float bend, float modWheel, bool sustain, float tempo,
                 int interpolation, int factor, VoiceFilterBatch* batch = nullptr,
                 ZoneSettingsWatch* watch = nullptr) noexcept;

    /** Internal samples between two designs of modulated filters (1: designed
        every sample); in between, the coefficients move in equal steps. */
    static constexpr int defaultFilterHold = 16;
    static constexpr int maxFilterHold = 64;
    void setFilterHold (int samples) noexcept       { filterHold = std::clamp (samples, 1, maxFilterHold); }
    int getFilterHold() const noexcept              { return filterHold; }

    /** With a batch given, a voice whose filters hold still over the block
        leaves its filtering to the batch and waits; the batch calls this once
        it has filtered the slot's signal, and the voice adds its output then.
        Voices that do not wait flush the batch before they add theirs. */
    void finishFiltered (const VoiceFilterBatch::Slot& slot, float* const* outputs) noexcept;

    //==============================================================================
    /** Note-off: release of the modulation, then the amplitude envelope. */
    void release() noexcept;

    /** Stealing and all-sound-off: the 4 ms fast release of both envelopes. */
    void fastRelease() noexcept;

    /** Makes the voice free: zone index -1, both envelopes idle with level 0. */
    void stop() noexcept;

    /** Follow the live zone and controllers over the 20 ms from the next render
        on. Safe from any thread: the render picks the request up. */
    void rearmSmoothing() noexcept;

    //==============================================================================
    Envelope& getAmpEnvelope() noexcept             { return ampEnvelope; }
    Envelope& getModEnvelope() noexcept             { return modEnvelope; }
    const Envelope& getAmpEnvelope() const noexcept { return ampEnvelope; }
    const Envelope& getModEnvelope() const noexcept { return modEnvelope; }
    int getAmpStage() const noexcept                { return ampEnvelope.stage; }

    int getAge() const noexcept                     { return ageStamp; }
    int getKey() const noexcept                     { return key; }
    int getVelocity() const noexcept                { return velocity; }
    int getFromKey() const noexcept                 { return fromKey; }
    int getZoneIndex() const noexcept               { return zoneIndex; }
    bool isReleaseTrigger() const noexcept          { return releaseTrigger != 0; }
    int getSlice() const noexcept                   { return slice; }
    double getPosition() const noexcept             { return position; }
    double getEndPosition() const noexcept          { return endPosition; }
    double getCrossfadePosition() const noexcept    { return crossfadePosition; }
    double getRate() const noexcept                 { return rate; }
    int getLoopDirection() const noexcept           { return loopDirection; }
    int getRenderedSamples() const noexcept         { return renderedSamples; }
    float getGlidePitch() const noexcept            { return glidePitch; }
    const Program* getProgram() const noexcept      { return program; }
    const VoiceFilter& getFilter (int n) const noexcept  { return filters[n & 1]; }
    const VoiceLfo& getLfo (int n) const noexcept        { return lfos[n & 1]; }
    const UnisonModulator& getUnison (int channel) const noexcept { return unison[channel & 1]; }

    /** Gives both unison lines their storage (see UnisonModulator::allocateLine()). */
    void allocateUnisonLines()                          { for (auto& u : unison) u.allocateLine(); }
    bool hasUnisonLines() const noexcept                { return unison[0].hasLine() && unison[1].hasLine(); }

    /** For views on other threads: the amplitude stage, zone index and position as
        they were at the end of the last render or start. */
    int getShownStage() const noexcept              { return shownStage.load (std::memory_order_relaxed); }
    int getShownZoneIndex() const noexcept          { return shownZoneIndex.load (std::memory_order_relaxed); }
    double getShownPosition() const noexcept        { return shownPosition.load (std::memory_order_relaxed); }
    /** The program record the voice played at the same moment (null before its first start). */
    const Program* getShownProgram() const noexcept { return shownProgram.load (std::memory_order_relaxed); }

private:
    //==============================================================================
    /** The zone values the render evaluates with the modulation amount; during
        smoothing they come from the snapshot instead of the live zone. Index n
        is filter n + 1, LFO n + 1 or destination n + 1 of an envelope. */
    struct Controls
    {
        float glide = 0.0f;
        float cutoff[2] {}, resonance[2] {}, drive[2] {};
        float ampAmount = 0.0f, ampDestAmount[2] {};
        float modAmount = 0.0f, modDestAmount[2] {};
        float lfoDelay[2] {}, lfoRate[2] {}, lfoAmount[2] {};
    };

    /** What one render works with: the zone, the block's set-up and its routing
        (defined with the render). */
    struct BlockSetup;
    struct Block;

    /** The last block's set-up and what it was worked out from (defined with the render). */
    struct SetupKey;
    struct SetupCache;

    /** The pan control the gains were last worked out for, and the gains. */
    struct PanGains
    {
        float control = -1.0f;
        float left = 0.0f, right = 0.0f;
    };

    /** Where the rendered block goes: the voice's signal and what routeOutput reads. */
    struct Route
    {
        const Program* program = nullptr;
        const Zone* zone = nullptr;
        float* left = nullptr;
        float* right = nullptr;
        int count = 0, hostCount = 0, factor = 1;
        float sendLevel[3] {};
    };

    /** Which filters run and how filter 2 takes its input. */
    struct FilterRouting
    {
        bool on[2] {};
        bool parallel = false;
    };

    /** The level of the steady path, a stretch at a time. */
    struct SteadyLevel
    {
        float ampAmount = 0.0f, lfoFactors[2] { 1.0f, 1.0f }, amp = 0.0f;
        bool constant = false;
    };

    /** A voice waiting in a filter batch: what it needs to finish. */
    struct Waiting
    {
        Route route;
        FilterRouting filtering;
        bool mono = true, leftOnly = false;
        float gainLeft = 0.0f, gainRight = 0.0f;
        VoiceFilter saved[2];
    };

    static Controls evaluateControls (const ZoneSettings& z, float amount) noexcept;
    void smoothingStep (const ZoneSettings& live, float liveBend, float liveModWheel, Controls& controls) noexcept;
    void setPositions (const Zone& z) noexcept;

    // The render's stages, in the order they run, and the steps both paths share.
    bool beginBlock (Block& b, float bend, float modWheel, float tempo, int interpolation, int factor) noexcept;
    void evaluateBlockControls (Block& b) noexcept;
    SetupKey setupKeyOf (const Block& b) const noexcept;
    void updateLfoCoefficients (const Block& b, int n) noexcept;
    void setUpModulation (Block& b) noexcept;
    void updateRouting (Block& b) noexcept;
    void setUpPlayback (Block& b) noexcept;
    bool isSteady (const Block& b) const noexcept;
    bool renderSteady (Block& b, VoiceFilterBatch* batch) noexcept;
    int readSteady (Block& b, int& numRead) noexcept;
    SteadyLevel beginSteadyLevels (Block& b, int ended) noexcept;
    void steadyLevels (Block& b, SteadyLevel& level, int ended, int from, int num, float* levels) noexcept;
    void endSteadyLevels (const Block& b, const SteadyLevel& level) noexcept;
    void levelAndFilterSteady (Block& b, int ended) noexcept;
    static VoiceFilterBatch::Shape batchShape (const FilterRouting& filtering) noexcept;
    bool canWait (const Block& b) const noexcept;
    void waitForBatch (Block& b, int ended, VoiceFilterBatch& batch, const VoiceFilterBatch::Slot& slot) noexcept;
    void renderModulated (Block& b) noexcept;
    float stepModulation (Block& b, float* sources) noexcept;
    void readModulated (Block& b, const float* sources, float& left, float& right) noexcept;
    static Route routeOf (const Block& b) noexcept;
    void routeOutput (const Route& r, float* const* outputs) noexcept;

    double incrementFor (float exponent, double baseRatio) noexcept;
    void crossfadeStep (const Block& b, double increment, float& left, float& right) noexcept;
    void designFilters (const Block& b, const float* sources) noexcept;
    static FilterRouting filteringOf (const Block& b) noexcept;
    float filterChannel (const FilterRouting& filtering, float x, int channel) noexcept;
    void filterSample (const FilterRouting& filtering, float left, float right, bool leftOnly,
                       float& outLeft, float& outRight) noexcept;
    float lfoAmpFactor (const Block& b, int n) const noexcept;
    static void updatePan (Block& b, float panControl) noexcept;

    void publish() noexcept;
    void endVoice() noexcept;

    //==============================================================================
    int index = 0;
    int filterHold = defaultFilterHold;
    bool filterTuned = false;     // the filters hold a design of this note

    int ageStamp = 0;
    double rate = 44100.0;
    int blockSize = 128;
    float smoothingCoefficient = 0.0f;
    float glidePitch = 0.0f;
    float smoothedBend = 0.0f;
    float smoothedModWheel = 0.0f;
    float keyInterval = 0.0f;
    int smoothingCountdown = 0;
    bool refresh = true;
    int loopDirection = 0;
    int renderedSamples = 0;
    int legatoFlag = 0;
    float pitchExponent = 0.0f;
    float pitchRatio = 1.0f;
    double position = 0.0;
    double endPosition = 0.0;
    double crossfadePosition = 0.0;
    float crossfadeGain = 1.0f;
    int slice = -1;
    int key = 96;
    int velocity = 64;
    int fromKey = 96;
    int fromVelocity = 64;
    int releaseTrigger = 0;
    int pitchMode = 0;
    Program* program = nullptr;
    int zoneIndex = 0;

    // What every block reads and writes sits together here, ahead of the large
    // members that only some blocks touch: with small host blocks every voice
    // comes round again after all the others, and a few neighbouring cache
    // lines per voice come back faster than a dozen scattered ones.
    Envelope ampEnvelope;
    VoiceLfo lfos[2];

    // The last block's set-up, taken again while nothing it depends on changed,
    // and the last pan gains (a sine and cosine per block otherwise).
    std::unique_ptr<SetupCache> setupCache;
    PanGains pan;

    // The modulation outputs of the previous sample (LFO 1, LFO 2, modulation
    // and amplitude envelope): the LFO rates are modulated by them.
    float lastSources[4] {};

    // Set by rearmSmoothing() on any thread, taken by the next render.
    std::atomic<bool> smoothingRequested { false };

    // False from a fresh start until the first render has taken the snapshot.
    bool snapshotValid = false;

    std::atomic<int> shownStage { 0 };
    std::atomic<int> shownZoneIndex { -1 };
    std::atomic<double> shownPosition { 0.0 };
    std::atomic<const Program*> shownProgram { nullptr };

    Envelope modEnvelope;
    ZoneSettings snapshot;
    tarn::DecimationFilter decimation[2];
    VoiceFilter filters[2];
    UnisonModulator unison[2];
    Waiting waiting;
    tarn::WindowedSincInterpolator sincInterpolator;

    JUCE_DECLARE_NON_COPYABLE (SamplerVoice)
};
