// Sound recipes: timing, pitch, notes, repeats, envelopes, filters, loops, seeds, and the
// messages of bad recipes.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/synth.h"
#include "platform/scene/assets.h"

namespace dh {
namespace {

using nlohmann::json;

// Parses the text and synthesizes it under the name "test.json", which is the prefix the error
// messages below must carry. The text has to be valid JSON: a syntax error is thrown by
// json::parse itself and never reaches the recipe checks.
SynthResult render(const std::string& text) { return synthesize(json::parse(text), "test.json"); }

// Root mean square level over [from, to) in seconds. Times become sample indexes by truncation, so
// 0.25 to 0.5 at 48000 covers samples 12000 up to 24000. The end is clamped to the clip, and a
// range that is empty or lies past the end gives 0 instead of a division by zero.
double rms(const std::vector<float>& s, double from, double to, int rate = 48000) {
    auto a = static_cast<std::size_t>(from * rate), b = std::min(s.size(), static_cast<std::size_t>(to * rate));
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

/// Rising zero crossings per second over [from, to).
double crossings_per_second(const std::vector<float>& s, double from, double to, int rate = 48000) {
    auto a = static_cast<std::size_t>(from * rate), b = std::min(s.size(), static_cast<std::size_t>(to * rate));
    int n = 0;
    // Starts at a + 1 so that both samples of a pair lie in the window. A pair counts when it goes
    // from below zero to zero or above, so a square wave's jump counts once, and silence, which
    // never goes below zero, counts nothing.
    for (std::size_t i = a + 1; i < b; ++i) n += s[i - 1] < 0 && s[i] >= 0 ? 1 : 0;
    // Divides by the span asked for, not the clamped one, so a window that runs past the end of
    // the clip reads too low.
    return n / (to - from);
}

TEST(AudioSynth, ToneHasItsLengthPitchAndPeak) {
    SynthResult r = render(R"({"peak": 0.5, "layers": [{"type": "tone", "freq": 440, "length": 0.5}]})");
    EXPECT_EQ(r.rate, 48000);
    // 0.5 s at 48000 samples per second. Being an ASSERT, it stops the test before a clip of the
    // wrong length is measured.
    ASSERT_EQ(r.samples.size(), 24000u);
    float peak = 0;
    for (float v : r.samples) peak = std::max(peak, std::abs(v));
    EXPECT_FLOAT_EQ(peak, 0.5f);
    // A 440 Hz tone has about 220 rising crossings in 0.5 s, so one crossing more or less shifts
    // the result by 2 Hz; the tolerance of 3 allows for one.
    EXPECT_NEAR(crossings_per_second(r.samples, 0, 0.5), 440, 3);
    EXPECT_FALSE(r.loops);
}

// The two points at time 1 make the frequency step from 200 to 800 at once. The windows stay 0.1 s
// clear of the step and of both ends. Over 0.8 s one crossing is worth 1.25 Hz, so the tolerances
// allow two crossings at 200 Hz and four at 800 Hz.
TEST(AudioSynth, WaveformsAndSweepsFollowTheirFrequency) {
    for (const char* wave : {"sine", "triangle", "square", "saw", "pulse"}) {
        SynthResult r = render(std::string(R"({"layers": [{"type": "tone", "wave": ")") + wave +
                               R"(", "freq": [[0, 200], [1, 200], [1, 800]], "length": 2}]})");
        EXPECT_NEAR(crossings_per_second(r.samples, 0.1, 0.9), 200, 3) << wave;
        EXPECT_NEAR(crossings_per_second(r.samples, 1.1, 1.9), 800, 6) << wave;
    }
}

TEST(AudioSynth, LayersStartWhereTheRecipeSays) {
    SynthResult r = render(R"({"length": 0.5, "layers": [
        {"type": "noise", "start": 0.25, "length": 0.1}]})");
    // The recipe's own length decides the size: the layer ends at 0.35 s, yet the clip runs to 0.5
    // s.
    ASSERT_EQ(r.samples.size(), 24000u);
    // The layer starts at 0.25 * 48000 = sample 12000, and what comes before must be exactly zero,
    // not just quiet. ASSERT ends the test at the first wrong sample instead of reporting
    // thousands.
    for (std::size_t i = 0; i < 12000; ++i) ASSERT_EQ(r.samples[i], 0.0f) << i;
    EXPECT_GT(rms(r.samples, 0.25, 0.35), 0.1);
    // Sample 16800 is 0.35 s, where the layer's start plus its length ends; nothing may spill past
    // it.
    for (std::size_t i = 16800; i < 24000; ++i) ASSERT_EQ(r.samples[i], 0.0f) << i;
}

TEST(AudioSynth, RepeatsComeAtTheirPeriodWithTheirOwnGainAndPitch) {
    SynthResult r = render(R"({"layers": [{"type": "tone", "freq": 1000, "length": 0.05,
        "repeat": {"count": 3, "every": 0.2, "gains": [1, 0.5], "pitches": [1, 2, 1]}}]})");
    // The third repeat starts at 2 * 0.2 = 0.4 s and lasts 0.05 s, so the clip ends at 0.45 s. One
    // sample of slack covers rounding of the times.
    EXPECT_NEAR(r.samples.size(), 0.45 * 48000, 1);
    // Gains 1 and 0.5 make the first repeat twice as loud as the second. A ratio is compared
    // because it does not depend on how the whole clip is scaled to its peak.
    EXPECT_NEAR(rms(r.samples, 0.0, 0.05) / rms(r.samples, 0.2, 0.25), 2.0, 0.05);
    // The window is so short that one crossing counts for 20 Hz; 40 allows two. The second repeat
    // plays at pitch 2, so 1000 Hz becomes 2000, and the third is back at 1000.
    EXPECT_NEAR(crossings_per_second(r.samples, 0.2, 0.25), 2000, 40);
    EXPECT_NEAR(crossings_per_second(r.samples, 0.4, 0.45), 1000, 40);
    EXPECT_EQ(rms(r.samples, 0.06, 0.19), 0.0);
}

// Both spellings of the notes must give the same timing. At tempo 120 a beat lasts 0.5 s: A4 takes
// one beat (0 to 0.5), the rest half a beat (to 0.75) and A5 one and a half (to 1.5). A note
// without a beat count, like the first "A4", lasts one beat.
TEST(AudioSynth, NotesPlayAtTheirPitchesAndRestsAreSilent) {
    for (const char* notes : {R"("A4 r:0.5 A5:1.5")", R"([["A4", 1], ["r", 0.5], ["A5", 1.5, 0.5]])"}) {
        SynthResult r = render(std::string(R"({"layers": [{"type": "notes", "tempo": 120, "notes": )") + notes +
                               R"(, "instrument": {"type": "tone", "freq": 440}}]})");
        EXPECT_NEAR(r.samples.size(), 1.5 * 48000, 1) << notes;
        EXPECT_NEAR(crossings_per_second(r.samples, 0.0, 0.5), 440, 4) << notes;
        // Inset by 0.01 s at each side so that rounding at the note edges cannot put a sounding
        // sample into the rest.
        EXPECT_EQ(rms(r.samples, 0.51, 0.74), 0.0) << notes;
        EXPECT_NEAR(crossings_per_second(r.samples, 0.76, 1.5), 880, 4) << notes;
    }
}

TEST(AudioSynth, EnvelopesShapeTheLevel) {
    SynthResult ramp = render(R"({"layers": [{"type": "tone", "freq": 2000, "length": 1,
        "envelope": [[0, 0], [1, 1]]}]})");
    // A straight rise from 0 to 1 over the second averages 0.25 in the first window and 0.75 in
    // the other. The ratio cancels the scaling of the clip to its peak.
    EXPECT_NEAR(rms(ramp.samples, 0.2, 0.3) / rms(ramp.samples, 0.7, 0.8), 0.25 / 0.75, 0.02);
    SynthResult hit = render(R"({"layers": [{"type": "tone", "freq": 2000, "length": 1,
        "envelope": {"attack": 0.01, "decay": 0.3}}]})");
    // Exponential decay: -60 dB 0.3 s after the attack, -30 dB half way.
    EXPECT_NEAR(rms(hit.samples, 0.155, 0.165) / rms(hit.samples, 0.01, 0.02), std::pow(10.0, -1.5), 0.01);
    // The level is full until 0.5 s, and the 0.5 s release ends with the layer. The second window
    // is centred on 0.75 s, half way down, hence the expected ratio of 2.
    SynthResult held = render(R"({"layers": [{"type": "tone", "freq": 2000, "length": 1,
        "envelope": {"attack": 0.1, "sustain": 1, "release": 0.5}}]})");
    EXPECT_NEAR(rms(held.samples, 0.3, 0.5) / rms(held.samples, 0.7, 0.8), 1 / 0.5, 0.05);
}

TEST(AudioSynth, FiltersShapeTheSpectrum) {
    // Counts zero crossings of one second of noise as a rough measure of how high its spectrum
    // sits. The seed is fixed, so the filter list is all that differs between calls.
    auto zcr = [](const char* filters) {
        SynthResult r = render(std::string(R"({"seed": 4, "layers": [{"type": "noise", "length": 1, "filters": )") +
                               filters + "}]}");
        return crossings_per_second(r.samples, 0, 1);
    };
    double white = zcr("[]");
    // In white noise the signs of neighbouring samples are independent, so one pair in four goes
    // from negative to positive: 48000 / 4 = 12000.
    EXPECT_NEAR(white, 12000, 600);
    EXPECT_LT(zcr(R"([{"type": "lowpass", "freq": 300, "poles": 4}])"), 500);
    // Must lie clearly above the 12000 of unfiltered noise, as the lowpass count must lie far
    // below it.
    EXPECT_GT(zcr(R"([{"type": "highpass", "freq": 12000, "poles": 4}])"), 15000);
    // A resonance rings at its frequency; the skirts of white noise pull the count a little up.
    EXPECT_NEAR(zcr(R"([{"type": "bandpass", "freq": 1000, "q": 20}])"), 1100, 120);
    EXPECT_NEAR(zcr(R"([{"type": "bandpass", "freq": 3000, "q": 20}])"), 3200, 250);
    EXPECT_NEAR(zcr(R"([{"type": "formants", "bands": [[700, 30, 1]]}])"), 760, 80);
}

TEST(AudioSynth, SameRecipeSameSamplesAndTheSeedVariesThem) {
    const char* recipe = R"({"seed": 7, "layers": [{"type": "noise", "color": "pink", "length": 0.3,
        "filters": [{"type": "reverb"}, {"type": "echo", "time": 0.05}]}]})";
    // Exact equality of floats: the second render runs in the same process, so random state left
    // over from the first would show here.
    EXPECT_EQ(render(recipe).samples, render(recipe).samples);
    SynthResult other = render(R"({"seed": 8, "layers": [{"type": "noise", "color": "pink", "length": 0.3,
        "filters": [{"type": "reverb"}, {"type": "echo", "time": 0.05}]}]})");
    EXPECT_NE(render(recipe).samples, other.samples);
}

TEST(AudioSynth, LoopingRecipesRunTheirEndIntoTheirStart) {
    // The noise layer gives no length and takes the recipe's 1 s. Slow brown noise through a low
    // filter moves little from sample to sample, so a bad join would stand out.
    SynthResult r = render(R"({"length": 1, "loop": 0.2, "layers": [{"type": "noise", "color": "brown",
        "filters": [{"type": "lowpass", "freq": 200}, {"type": "reverb", "mix": 0.5}]}]})");
    // The 0.2 s crossfade must not change the length: the clip is still one full second.
    ASSERT_EQ(r.samples.size(), 48000u);
    EXPECT_TRUE(r.loops);
    // The largest jump between neighbours inside the clip is the yardstick for the seam: going
    // from the last sample back to the first must be no rougher than the clip itself, whatever its
    // level.
    double step = 0;
    for (std::size_t i = 1; i < r.samples.size(); ++i) step = std::max(step, double(std::abs(r.samples[i] - r.samples[i - 1])));
    EXPECT_LE(std::abs(r.samples.front() - r.samples.back()), step);
}

TEST(AudioSynth, BadRecipesNameTheFileThePlaceAndTheProblem) {
    struct Case {
        const char* recipe;
        const char* message;
    };
    // Paths point into the recipe by key and zero-based index: /layers/0/freq/1/0 is the time of
    // the second frequency point of the first layer. The nested repeats ask for 10000 * 10000 *
    // 48000 samples, far above the cap of 64000000. The count 18446744073709551615 is the largest
    // unsigned 64-bit number and would become -1 if cast to a signed one before the range check.
    const Case cases[] = {
        {R"([1, 2])", "test.json: /: expected a sound recipe (an object), got a list"},
        {R"({"length": 1})", "test.json: /: a recipe needs \"layers\""},
        {R"({"layers": []})", "test.json: /layers: a recipe needs at least one layer"},
        {R"({"layers": [{"type": "tone", "freq": 440, "length": 1}], "lenght": 2})",
         "test.json: /lenght: unknown key \"lenght\" (valid: rate, length, seed, peak, loop, layers, effects, comment, caption)"},
        {R"({"layers": [{"type": "drum", "length": 1}]})",
         "test.json: /layers/0/type: unknown value \"drum\" (valid: tone, partials, noise, pulses, group, notes)"},
        {R"({"layers": [{"type": "tone", "length": 1}]})", "test.json: /layers/0: needs \"freq\""},
        {R"({"layers": [{"type": "tone", "freq": 440}]})",
         "test.json: /layers/0: needs a \"length\" (it cannot take the length of what holds it)"},
        {R"({"layers": [{"type": "tone", "freq": -5, "length": 1}]})",
         "test.json: /layers/0/freq: -5 is out of range (0.01 to 24000)"},
        {R"({"layers": [{"type": "tone", "freq": [[0, 100], [-1, 200]], "length": 1}]})",
         "test.json: /layers/0/freq/1/0: -1 is out of range (0 to 600)"},
        {R"({"layers": [{"type": "tone", "freq": [[1, 100], [0.5, 200]], "length": 1}]})",
         "test.json: /layers/0/freq/1: times must not decrease"},
        {R"({"layers": [{"type": "noise", "length": 1, "filters": [{"type": "lowpass"}]}]})",
         "test.json: /layers/0/filters/0: needs \"freq\""},
        {R"({"layers": [{"type": "noise", "length": 1, "filters": [{"type": "lowpass", "freq": 100, "Q": 2}]}]})",
         "test.json: /layers/0/filters/0/Q: unknown key \"Q\" (valid: type, freq, q, gain, poles, comment)"},
        {R"({"layers": [{"type": "notes", "tempo": 90, "notes": "C4 H2", "instrument": {"type": "tone", "freq": 440}}]})",
         "test.json: /layers/0/notes: \"H2\" is not a note (like C4, F#3, Bb5, or r for a rest)"},
        {R"({"layers": [{"type": "notes", "tempo": 90, "notes": "G33333333335", "instrument": {"type": "tone", "freq": 440}}]})",
         "test.json: /layers/0/notes: \"G33333333335\": the octave is out of range (-99 to 99)"},  // overflowed an int
        {R"({"layers": [{"type": "notes", "tempo": 90, "notes": "C4:x", "instrument": {"type": "tone", "freq": 440}}]})",
         "test.json: /layers/0/notes: \"C4:x\": expected note[:beats[:velocity]] with numbers"},
        {R"({"layers": [{"type": "tone", "freq": 440, "length": 1, "gain": 0}]})", "test.json: /: the recipe renders silence"},
        {R"({"length": 1, "loop": 1, "layers": [{"type": "noise"}]})",
         "test.json: /loop: the loop crossfade must be shorter than the clip"},
        {R"({"layers": [{"type": "tone", "freq": 440, "length": 1, "repeat": {"count": 2.5, "every": 1}}]})",
         "test.json: /layers/0/repeat/count: expected a whole number, got 2.5"},
        // Nested repeats inside their own limits would render for minutes: the work is capped.
        {R"({"layers": [{"type": "group", "repeat": {"count": 10000, "every": 0},
                         "layers": [{"type": "tone", "freq": 440, "length": 1, "repeat": {"count": 10000, "every": 0}}]}]})",
         "test.json: /layers/0: the recipe renders more than 64000000 samples in all its layers and repeats; use fewer or shorter repeats"},
        {R"({"layers": [{"type": "tone", "freq": 440, "length": 1, "repeat": {"count": 18446744073709551615, "every": 1}}]})",
         "test.json: /layers/0/repeat/count: 18446744073709551615 is out of range (1 to 10000)"},
        {R"({"layers": [{"type": "tone", "wave": "saw", "fm": {"ratio": 2}, "freq": 440, "length": 1}]})",
         "test.json: /layers/0/fm: frequency modulation needs \"wave\": \"sine\""},
        {R"({"layers": [{"type": "group", "layers": [{"type": "noise", "length": 1}], "filters": [{"type": "reverb", "size": "big"}]}]})",
         "test.json: /layers/0/filters/0/size: expected a number, got a string"},
    };
    for (const Case& c : cases) {
        try {
            render(c.recipe);
            // Reached only when no exception came; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.recipe << " rendered";
        } catch (const AssetError& e) {
            // The whole text is compared, so a new key or type that joins one of the "valid:"
            // lists needs its message changed in the table too.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace dh
