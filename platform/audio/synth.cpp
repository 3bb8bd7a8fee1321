/*
 * Renders a JSON recipe of layered tones, partials, noise, pulses, groups and note lists into mono
 * samples. synthesize() settles the clip's length, has a Renderer add the layers into one mix,
 * then applies the recipe's effects, the loop fold and the peak scaling. Inside Renderer, render()
 * checks a layer and expands its repeats, and render_one() fills, shapes and adds one of them to
 * its parent's buffer; groups and notes call render() again for what they hold. Seeds are derived
 * down that tree, so a layer's randomness does not depend on what was rendered before it.
 * synthesize_clip() puts the cache in front and converts to 16 bits.
 */
#include "platform/audio/synth.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/sound_cache.h"
#include "platform/base/data_file.h"
#include "platform/base/random.h"
#include "platform/scene/assets.h"

namespace dh {

namespace {

using json = nlohmann::json;

constexpr double kTwoPi = 2 * std::numbers::pi;
// Bounds both the clip's length and the times a recipe may name, in seconds.
constexpr double kMaxSeconds = 600;
constexpr std::uint64_t kMaxWorkSamples = 64'000'000;  // about 22 minutes of sound at 48 kHz
// Decay times in recipes are therefore the time to fall to a thousandth of the starting level.
constexpr double kLn1000 = 6.907755278982137;  // e^-kLn1000 is -60 dB

std::string kind_of(const json& j) { return json_kind_name(j); }

std::string fmt(double v) { return format_number(v); }

// Derives an independent-looking seed from a parent seed and an index, with SplitMix64's mixing
// steps. The + 1 matters for a = b = 0: the mixing maps zero to zero, so without it that pair
// would give seed 0.
std::uint64_t mix_seed(std::uint64_t a, std::uint64_t b) {
    std::uint64_t z = a + 0x9E3779B97F4A7C15ull * (b + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

/// A value that is a constant or piecewise linear over time: [[t, v], ...], held past both ends.
class Curve {
public:
    Curve() = default;
    explicit Curve(double v) : value_(v) {}
    // Expects at least one point, in order of time; as_curve() checks both. An empty list would
    // read as a constant 0.
    explicit Curve(std::vector<std::pair<double, double>> points) : points_(std::move(points)) {}

    // Example: with [[0, 1], [2, 3]], at(0.5) is 1 + 2 * 0.5 / 2 = 1.5, at(-1) is 1 and at(5) is
    // 3.
    double at(double t) const {
        if (points_.empty()) return value_;
        if (t <= points_.front().first) return points_.front().second;
        if (t >= points_.back().first) return points_.back().second;
        // Finds the first point later than `t`. The two tests above guarantee that it exists and
        // has one before it. Where two points share a time, the later one in the list wins from
        // that moment on, which makes a jump.
        auto it = std::upper_bound(points_.begin(), points_.end(), t,
                                   [](double x, const std::pair<double, double>& p) { return x < p.first; });
        const auto& b = *it;
        const auto& a = *(it - 1);
        double span = b.first - a.first;
        return span <= 0 ? b.second : a.second + (b.second - a.second) * (t - a.first) / span;
    }
    // Tells how the curve was given, not whether it moves: a list with a single point is not
    // constant here, and sends its user down the slower, time-varying path.
    bool constant() const { return points_.empty(); }
    // Multiplies the values and leaves the times alone; used to apply a pitch factor to
    // frequencies.
    Curve scaled(double k) const {
        Curve c = *this;
        c.value_ *= k;
        for (auto& p : c.points_) p.second *= k;
        return c;
    }

private:
    double value_ = 0;
    std::vector<std::pair<double, double>> points_;
};

/// The data reader's checked node, with the recipe's curves.
class Node : public DataNode {
public:
    // Deliberately implicit: the operators below return the base class's result through it.
    Node(DataNode n) : DataNode(std::move(n)) {}

    Node operator[](const char* key) const { return DataNode::operator[](key); }
    Node operator[](std::size_t i) const { return DataNode::operator[](i); }
    Node operator[](int i) const { return DataNode::operator[](i); }
    int integer(const char* key, int def, int lo, int hi) const {
        return static_cast<int>(DataNode::integer(key, def, lo, hi));
    }
    /// A number, or a list of [time, value] pairs with times in increasing order.
    Curve as_curve(double lo, double hi) const {
        if (value().is_number()) return Curve(as_number(lo, hi));
        // An empty list is refused because Curve takes an empty point list to mean a constant.
        if (!value().is_array() || value().empty())
            fail("expected a number or a list of [time, value] pairs, got " + kind_of(value()));
        std::vector<std::pair<double, double>> pts;
        for (std::size_t i = 0; i < size(); ++i) {
            Node p = (*this)[i];
            if (!p.value().is_array() || p.size() != 2) p.fail("expected [time, value]");
            double t = p[0].as_number(0, kMaxSeconds);
            double v = p[1].as_number(lo, hi);
            // Equal times are allowed and give a step: [[0, 1], [1, 1], [1, 5]] holds 1 up to one
            // second and is 5 from there.
            if (!pts.empty() && t < pts.back().first) p.fail("times must not decrease");
            pts.emplace_back(t, v);
        }
        return Curve(std::move(pts));
    }
    Curve curve(const char* key, double def, double lo, double hi) const {
        return has(key) ? (*this)[key].as_curve(lo, hi) : Curve(def);
    }
};

/// How one rendering of a layer differs from its recipe: pitch, gain, seed, a note's length.
struct Instance {
    double pitch = 1;
    double gain = 1;
    std::uint64_t seed = 1;
    // Seconds a note lasts, set by notes() for its instrument; negative means the layer is not
    // being played as a note.
    double note_length = -1;
};

using Buffer = std::vector<float>;

// Serves one synthesize() call. Its methods are const except for the running count of work, which
// must be shared by the whole recursion to bound it.
struct Renderer {
    int rate;
    /// Samples rendered so far, by every layer and repeat: nested repeats multiply.
    mutable std::uint64_t work = 0;

    // Rounds to the nearest sample and treats negative times as zero: 0.25 s at 48000 is 12000
    // samples.
    std::size_t samples(double seconds) const {
        return static_cast<std::size_t>(std::llround(std::max(0.0, seconds) * rate));
    }

    /// Counts `n` samples as rendered and fails when they, or `ahead` more, pass the limit.
    void spend(const Node& at, std::size_t n, double ahead) const {
        work += n;
        if (static_cast<double>(work) + ahead > static_cast<double>(kMaxWorkSamples))
            at.fail("the recipe renders more than " + std::to_string(kMaxWorkSamples) +
                    " samples in all its layers and repeats; use fewer or shorter repeats");
    }

    // ---- lengths ----

    static double notes_beats(const Node& n, std::vector<std::pair<std::vector<double>, std::array<double, 2>>>* out);

    /// Seconds from the layer's start to the end of its content, without the tail.
    double own_length(const Node& n, double avail, const Instance& inst) const {
        // At least one sample long.
        if (n.has("length")) return n["length"].as_number(1.0 / rate, kMaxSeconds);
        if (inst.note_length >= 0) return inst.note_length;
        std::string type = layer_type(n);
        if (type == "group") {
            double end = 0;
            Node layers = n["layers"];
            layers.expect_list("layers");
            // The children are measured with no time available, so inside a group that has no
            // "length" a tone, for example, must state its own. Instance{} drops the note length,
            // as group() does when rendering.
            for (std::size_t i = 0; i < layers.size(); ++i) end = std::max(end, end_time(layers[i], -1, Instance{}));
            return end;
        }
        if (type == "notes") {
            // Seconds per beat: a tempo of 120 gives 0.5.
            double beat = 60.0 / n.required("tempo", 1, 1000);
            std::vector<std::pair<std::vector<double>, std::array<double, 2>>> notes;
            double beats = notes_beats(n, &notes);
            double ring = 0;
            Node inst_node = n["instrument"];
            if (inst_node.has("length")) ring = inst_node["length"].as_number(1.0 / rate, kMaxSeconds);
            // The last note may ring past its written duration when the instrument has a fixed
            // length. At 120 with 4 beats, a last note of 1 beat and a 2 s instrument: 4 * 0.5 -
            // 0.5 + max(0.5, 2) = 3.5 s, plus the instrument's tail and the largest humanize
            // delay.
            double last = notes.empty() ? 0 : notes.back().second[0] * beat;
            double tail = inst_node.number("tail", 0, 0, 60);
            return beats * beat - last + std::max(last, ring) + tail + n.number("humanize", 0, 0, 1);
        }
        if (avail > 0) return avail;
        n.fail("needs a \"length\" (it cannot take the length of what holds it)");
    }

    /// End of the layer (its repeats and tail included) from its parent's origin.
    double end_time(const Node& n, double avail, const Instance& inst) const {
        n.expect_object("a layer");
        double start = n.number("start", 0, 0, kMaxSeconds);
        double span = 0;
        if (n.has("repeat")) {
            Node r = n["repeat"];
            r.expect_object("repeat settings");
            int count = r.integer("count", 1, 1, 10000);
            double every = r.required("every", 0, kMaxSeconds);
            // Four repeats every 0.5 s with 0.1 s of jitter give 3 * 0.5 + 0.1 = 1.6 s.
            span = (count - 1) * every + r.number("jitter", 0, 0, 10);
        }
        double len = own_length(n, avail > 0 ? avail - start - span : avail, inst);
        return start + span + len + n.number("tail", 0, 0, 60);
    }

    static std::string layer_type(const Node& n) {
        return n.choice("type", nullptr, {"tone", "partials", "noise", "pulses", "group", "notes"});
    }

    // ---- rendering ----

    /// Renders layer `n` into `out`, whose sample 0 is at `origin` seconds of the parent.
    void render(const Node& n, double origin, double avail, const Instance& inst, Buffer& out) const {
        n.expect_object("a layer");
        std::string type = layer_type(n);
        static const std::initializer_list<const char*> common = {"type", "start", "length", "tail", "gain", "pitch",
                                                                  "envelope", "filters", "repeat", "seed", "comment"};
        std::vector<const char*> keys(common);
        auto add = [&](std::initializer_list<const char*> extra) { keys.insert(keys.end(), extra); };
        if (type == "tone") add({"wave", "freq", "width", "vibrato", "jitter", "fm", "voices", "spread"});
        else if (type == "partials") add({"freq", "partials"});
        else if (type == "noise") add({"color"});
        else if (type == "pulses") add({"rate", "jitter", "amp_jitter", "polarity"});
        else if (type == "group") add({"layers"});
        else add({"tempo", "notes", "instrument", "humanize", "velocity_jitter", "base", "transpose"});
        // An unknown key is an error rather than ignored, so a misspelt setting cannot silently
        // leave its default in place. A key added to a source below must also be added to its list
        // here.
        for (auto it = n.value().begin(); it != n.value().end(); ++it)
            if (std::find_if(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; }) == keys.end()) {
                std::string valid;
                for (const char* k : keys) valid += (valid.empty() ? "" : ", ") + std::string(k);
                // Fails on the key's own node, so the message is tied to that entry and not just
                // to the layer.
                n[it.key().c_str()].fail("unknown key \"" + it.key() + "\" for a " + type + " layer (valid: " + valid + ")");
            }

        // An explicit seed is mixed with the inherited one, not used in its place, so equal seeds
        // in two different top-level layers still sound different.
        std::uint64_t seed = n.has("seed") ? mix_seed(inst.seed, static_cast<std::uint64_t>(n.integer("seed", 0, 0, 1 << 30)))
                                           : inst.seed;
        double start = n.number("start", 0, 0, kMaxSeconds);
        if (!n.has("repeat")) {
            Instance one = inst;
            one.seed = seed;
            render_one(n, type, origin + start, avail > 0 ? avail - start : avail, one, out);
            return;
        }
        Node r = n["repeat"];
        r.allow({"count", "every", "jitter", "gain_jitter", "pitch_jitter", "gains", "pitches", "comment"});
        int count = r.integer("count", 1, 1, 10000);
        double every = r.required("every", 0, kMaxSeconds);
        double jitter = r.number("jitter", 0, 0, 10);
        double gain_jitter = r.number("gain_jitter", 0, 0, 1);
        double pitch_jitter = r.number("pitch_jitter", 0, 0, 0.9);
        // An absent list comes back empty and is skipped below; one that is present but empty is
        // an error.
        auto list = [&](const char* key, double lo, double hi) {
            std::vector<double> v;
            if (!r.has(key)) return v;
            Node l = r[key];
            l.expect_list(key);
            for (std::size_t i = 0; i < l.size(); ++i) v.push_back(l[i].as_number(lo, hi));
            if (v.empty()) l.fail("must not be empty");
            return v;
        };
        std::vector<double> gains = list("gains", 0, 16), pitches = list("pitches", 1.0 / 64, 64);
        // Refuse before rendering what the repeats would certainly exceed.
        const double one_len = own_length(n, avail > 0 ? avail - start : avail, inst) + n.number("tail", 0, 0, 60);
        // Counts nothing yet, but refuses hopeless recipes at once: 10000 repeats of one second at
        // 48000 would be 480 million samples against a limit of 64 million.
        spend(n, 0, static_cast<double>(count) * static_cast<double>(samples(one_len)));
        // Number 77 for the draws of this loop and 1000 upwards for the repeats themselves keep
        // the two sets of seeds apart.
        Random rng(mix_seed(seed, 77));
        for (int i = 0; i < count; ++i) {
            Instance one = inst;
            one.seed = mix_seed(seed, 1000 + static_cast<std::uint64_t>(i));
            // Jitter only delays a repeat, and is measured from the regular grid, so delays do not
            // add up.
            double t = i * every + (jitter > 0 ? rng.range(0.0f, static_cast<float>(jitter)) : 0.0);
            // Drawn even when the jitter is zero, as is the pitch below, so turning one on does
            // not change the numbers the other gets. Jitter here only lowers the gain.
            one.gain *= (1 - gain_jitter * rng.value());
            one.pitch *= 1 + pitch_jitter * (2 * rng.value() - 1);
            // The lists are cycled: gains of [1, 0.5] over five repeats give 1, 0.5, 1, 0.5, 1.
            if (!gains.empty()) one.gain *= gains[static_cast<std::size_t>(i) % gains.size()];
            if (!pitches.empty()) one.pitch *= pitches[static_cast<std::size_t>(i) % pitches.size()];
            render_one(n, type, origin + start + t, avail > 0 ? avail - start - t : avail, one, out);
        }
    }

    // Renders one occurrence into a buffer of its own, because envelope and filters must see this
    // layer alone and not what the parent already holds. `inst` is a copy, since the layer's pitch
    // is multiplied into it before the sources and filters use it.
    void render_one(const Node& n, const std::string& type, double at, double avail, Instance inst, Buffer& out) const {
        inst.pitch *= n.number("pitch", 1, 1.0 / 64, 64);
        double len = own_length(n, avail, inst);
        double tail = n.number("tail", 0, 0, 60);
        // Tones, partials, noise and pulses fill only this part; the tail stays silent for echoes
        // and reverb to ring into.
        std::size_t content = samples(len);
        // Counted before the allocation, so a recipe over the limit fails without asking for the
        // memory.
        spend(n, samples(len + tail), 0);
        Buffer buf(samples(len + tail), 0.0f);
        if (type == "tone") tone(n, inst, buf, content);
        else if (type == "partials") partials(n, inst, buf, content);
        else if (type == "noise") noise(n, inst, buf, content);
        else if (type == "pulses") pulses(n, inst, buf, content);
        else if (type == "group") group(n, inst, buf, len);
        else notes(n, inst, buf);
        // The envelope comes before the filters so that it does not cut off their ringing; the
        // gain curve comes after them, so it scales the ringing too.
        if (n.has("envelope")) envelope(n["envelope"], len, buf);
        if (n.has("filters")) effects(n["filters"], inst, buf);
        Curve gain = n.curve("gain", 1, 0, 64);
        std::size_t off = samples(at);
        // What runs past the end of the parent's buffer is dropped. The gain curve's time starts
        // at this occurrence, not at the parent.
        for (std::size_t i = 0; i < buf.size() && off + i < out.size(); ++i)
            out[off + i] += static_cast<float>(buf[i] * gain.at(static_cast<double>(i) / rate) * inst.gain);
    }

    // ---- sources ----

    static double blep(double t, double dt) {
        if (t < dt) {
            t /= dt;
            return t + t - t * t - 1;
        }
        if (t > 1 - dt) {
            t = (t - 1) / dt;
            return t * t + t + t + 1;
        }
        return 0;
    }

    /// Smooth random motion in -1..1, new targets `per_second` times a second.
    struct Drift {
        Random rng;
        // Starting at pos = 1 makes the first next() choose a target, so the motion sets off from
        // 0.
        double step, pos = 1, from = 0, to = 0;
        Drift(std::uint64_t seed, double per_second, int rate) : rng(seed), step(per_second / rate) {}
        double next() {
            pos += step;
            if (pos >= 1) {
                // One subtraction is enough: at most 1000 targets a second at 8000 samples or more
                // is a step of 0.125 or less.
                pos -= 1;
                from = to;
                to = 2 * rng.value() - 1;
            }
            // Cosine easing from 0 to 1, flat at both ends, so the motion has no corner where the
            // target changes.
            double s = 0.5 - 0.5 * std::cos(pos * std::numbers::pi);
            return from + (to - from) * s;
        }
    };

    // Builds the waveform by advancing a phase per voice, in cycles from 0 to 1, by the current
    // frequency. Computing it from time directly would jump whenever the frequency curve, vibrato
    // or jitter changed the pitch.
    void tone(const Node& n, const Instance& inst, Buffer& buf, std::size_t count) const {
        std::string wave_name = n.choice("wave", "sine", {"sine", "triangle", "square", "saw", "pulse"});
        enum { Sine, Triangle, Square, Saw, Pulse } wave = wave_name == "sine"       ? Sine
                                                         : wave_name == "triangle" ? Triangle
                                                         : wave_name == "square"   ? Square
                                                         : wave_name == "saw"      ? Saw
                                                                                   : Pulse;
        Curve freq = n["freq"].as_curve(0.01, 24000).scaled(inst.pitch);
        Curve width = n.curve("width", 0.5, 0.01, 0.99);
        double vib_rate = 0, vib_depth = 0;
        if (n.has("vibrato")) {
            Node v = n["vibrato"];
            v.expect_object("vibrato settings");
            v.allow({"rate", "depth", "comment"});
            vib_rate = v.required("rate", 0, 100);
            vib_depth = v.required("depth", 0, 1);
        }
        double jitter = 0, jitter_rate = 12;
        if (n.has("jitter")) {
            // Jitter may be a plain amount, which keeps the rate of 12 targets a second, or an
            // object that names both.
            Node j = n["jitter"];
            if (j.value().is_object()) {
                j.allow({"amount", "rate", "comment"});
                jitter = j.required("amount", 0, 1);
                jitter_rate = j.number("rate", 12, 0.1, 1000);
            } else {
                jitter = j.as_number(0, 1);
            }
        }
        double fm_ratio = 0;
        Curve fm_index;
        if (n.has("fm")) {
            // The modulation is applied only in the sine branch of the loop, so other waves are
            // refused rather than left unmodulated.
            if (wave != Sine) n["fm"].fail("frequency modulation needs \"wave\": \"sine\"");
            Node f = n["fm"];
            f.expect_object("fm settings");
            f.allow({"ratio", "index", "comment"});
            fm_ratio = f.required("ratio", 0.01, 64);
            fm_index = f.curve("index", 1, 0, 100);
        }
        int voices = n.integer("voices", 1, 1, 16);
        double spread = n.number("spread", 10, 0, 1200);
        // Starting phases and drift have seeds of their own, so changing the number of voices
        // leaves the drift as it was.
        Random rng(mix_seed(inst.seed, 11));
        Drift drift(mix_seed(inst.seed, 12), jitter_rate, rate);
        std::vector<double> phase(static_cast<std::size_t>(voices)), detune(phase.size()), mod(phase.size(), 0.0);
        for (int v = 0; v < voices; ++v) {
            // A single voice starts at phase zero; several start at random phases so that they do
            // not all peak together at the first sample.
            phase[static_cast<std::size_t>(v)] = voices > 1 ? rng.value() : 0.0;
            // Voices are spaced evenly from -spread to +spread: three voices with a spread of 10
            // get -10, 0 and +10 cents. 1200 cents are an octave, so +10 is a factor of about
            // 1.0058. The test for one voice also avoids dividing by zero.
            double cents = voices > 1 ? spread * (2.0 * v / (voices - 1) - 1) : 0;
            detune[static_cast<std::size_t>(v)] = std::pow(2.0, cents / 1200);
        }
        // Voices at unrelated phases add in power, not in amplitude, so four voices are scaled by
        // 1/2 and not by 1/4.
        double norm = 1 / std::sqrt(static_cast<double>(voices));
        for (std::size_t i = 0; i < count; ++i) {
            double t = static_cast<double>(i) / rate;
            double f = freq.at(t);
            if (vib_rate > 0) f *= 1 + vib_depth * std::sin(kTwoPi * vib_rate * t);
            if (jitter > 0) f *= 1 + jitter * drift.next();
            double w = width.at(t);
            double sum = 0;
            for (std::size_t v = 0; v < phase.size(); ++v) {
                // Held to half a cycle per sample, the highest frequency the sample rate can
                // carry.
                double dt = std::min(0.5, f * detune[v] / rate);
                double p = phase[v];
                double s;
                if (wave == Sine) {
                    double pm = 0;
                    if (fm_ratio > 0) {
                        pm = fm_index.at(t) * std::sin(kTwoPi * mod[v]);
                        // The modulator advances in proportion to the voice's own step, so it
                        // keeps its ratio through detuning, vibrato and pitch changes.
                        mod[v] += dt * fm_ratio;
                        // The whole part is removed with floor, since a ratio of up to 64 can move
                        // the phase by many cycles in a sample.
                        mod[v] -= std::floor(mod[v]);
                    }
                    s = std::sin(kTwoPi * p + pm);
                } else if (wave == Triangle) {
                    // Runs from -1 at phase 0 up to 1 at 0.5 and back.
                    s = 1 - 4 * std::abs(p - 0.5);
                } else if (wave == Saw) {
                    s = 2 * p - 1 - blep(p, dt);
                } else {
                    double pw = wave == Square ? 0.5 : w;
                    // `q` is the phase counted from the falling edge at `pw`, once wrapped, so the
                    // same correction serves both edges: added where the wave rises and subtracted
                    // where it falls.
                    double q = p + 1 - pw;
                    s = (p < pw ? 1.0 : -1.0) + blep(p, dt) - blep(q - std::floor(q), dt);
                }
                sum += s;
                p += dt;
                phase[v] = p - std::floor(p);
            }
            buf[i] = static_cast<float>(sum * norm);
        }
    }

    // Sums sines at multiples of a base frequency, each with its own level and decay. Two loops do
    // the same job: a cheap one for a steady pitch and a general one for a pitch curve. A change
    // to how a partial sounds has to be made in both.
    void partials(const Node& n, const Instance& inst, Buffer& buf, std::size_t count) const {
        Curve freq = n["freq"].as_curve(0.01, 24000).scaled(inst.pitch);
        Node list = n["partials"];
        list.expect_list("partials: [[ratio, amplitude, decay seconds], ...]");
        struct Partial {
            double ratio, amp, decay, phase;
        };
        std::vector<Partial> ps;
        Random rng(mix_seed(inst.seed, 21));
        for (std::size_t i = 0; i < list.size(); ++i) {
            Node p = list[i];
            if (!p.value().is_array() || p.size() < 2 || p.size() > 3) p.fail("expected [ratio, amplitude] or [ratio, amplitude, decay]");
            // A missing decay, like one of 0, means the partial does not fade.
            double decay = p.size() == 3 ? p[2].as_number(0, kMaxSeconds) : 0;
            // The random number is the starting phase in cycles. It is drawn for each partial,
            // even one that is skipped later, so the others keep their phases.
            ps.push_back({p[0].as_number(0.01, 100), p[1].as_number(0, 16), decay, rng.value()});
        }
        if (freq.constant()) {
            // Steady pitch: each partial is a rotating phasor with an exponential decay.
            double f = freq.at(0);
            for (const auto& p : ps) {
                double w = kTwoPi * f * p.ratio / rate;
                // Partials close to or above half the sample rate would fold back as wrong
                // pitches, so they are left out; at 48000 the limit is 23040 Hz.
                if (f * p.ratio >= rate * 0.48 || p.amp == 0) continue;
                double cr = std::cos(w), sr = std::sin(w);
                double re = std::cos(kTwoPi * p.phase), im = std::sin(kTwoPi * p.phase);
                // Level factor per sample. With a decay of 0.5 s at 48000, 24000 multiplications
                // by k bring the level to 1/1000.
                double a = p.amp, k = p.decay > 0 ? std::exp(-kLn1000 / (p.decay * rate)) : 1.0;
                for (std::size_t i = 0; i < count; ++i) {
                    buf[i] += static_cast<float>(a * im);
                    // Turns the vector (re, im) by the angle `w`, which replaces a sine call per
                    // sample. `nre` is needed because the next line still uses the old `re`.
                    double nre = re * cr - im * sr;
                    im = re * sr + im * cr;
                    re = nre;
                    a *= k;
                    // Every 1024 samples the vector is scaled back to length 1, as rounding errors
                    // would slowly change its level. The same moment serves to stop a partial that
                    // has become inaudible.
                    if ((i & 1023) == 1023) {
                        double m = 1 / std::sqrt(re * re + im * im);
                        re *= m;
                        im *= m;
                        if (a < 1e-7) break;
                    }
                }
            }
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            double t = static_cast<double>(i) / rate;
            double f = freq.at(t);
            double s = 0;
            for (auto& p : ps) {
                // Computed from the time instead of step by step, so it matches the decay of the
                // steady loop.
                double a = p.amp * (p.decay > 0 ? std::exp(-kLn1000 * t / p.decay) : 1.0);
                double pf = f * p.ratio;
                if (pf < rate * 0.48) s += a * std::sin(kTwoPi * p.phase);
                // The phase moves on even while the partial is too high to be heard, so it comes
                // back in step when the pitch falls.
                p.phase += pf / rate;
                p.phase -= std::floor(p.phase);
            }
            buf[i] = static_cast<float>(s);
        }
    }

    // White noise is used as drawn; the other colours filter that same sequence, so with one seed
    // they share their random numbers.
    void noise(const Node& n, const Instance& inst, Buffer& buf, std::size_t count) const {
        const std::string color_name = n.choice("color", "white", {"white", "pink", "brown"});
        const bool pink = color_name == "pink", brownian = color_name == "brown";
        Random rng(mix_seed(inst.seed, 31));
        double b0 = 0, b1 = 0, b2 = 0, brown = 0;
        for (std::size_t i = 0; i < count; ++i) {
            double w = 2 * rng.value() - 1;
            double s = w;
            if (pink) {
                // Three one-pole low-passes with different corner frequencies, added to some of
                // the raw noise, approximate the 3 dB per octave slope of pink noise. The last
                // factor brings the sum back to a usable level.
                b0 = 0.99765 * b0 + w * 0.0990460;
                b1 = 0.96300 * b1 + w * 0.2965164;
                b2 = 0.57000 * b2 + w * 1.0526913;
                s = (b0 + b1 + b2 + w * 0.1848) * 0.25;
            } else if (brownian) {
                // A running sum that leaks towards zero. Without the division it would wander off;
                // with it the value stays within -1..1 as long as `w` does.
                brown = (brown + 0.02 * w) / 1.02;
                s = brown * 3.5;
            }
            buf[i] = static_cast<float>(s);
        }
    }

    // Writes single-sample clicks at a varying rate; filters on the layer or around it turn them
    // into knocks, rattles or a buzz.
    void pulses(const Node& n, const Instance& inst, Buffer& buf, std::size_t count) const {
        Curve rate_hz = n["rate"].as_curve(0.01, 20000).scaled(inst.pitch);
        double jitter = n.number("jitter", 0, 0, 1);
        double amp_jitter = n.number("amp_jitter", 0, 0, 1);
        bool random_sign = n.choice("polarity", "positive", {"positive", "random"}) == "random";
        Random rng(mix_seed(inst.seed, 41));
        double t = 0;
        for (;;) {
            std::size_t i = samples(t);
            if (i >= count) break;
            double a = 1 - amp_jitter * rng.value();
            // The extra number is drawn only for random polarity, so switching polarity changes
            // the jitter that follows it.
            if (random_sign && rng.value() < 0.5f) a = -a;
            buf[i] += static_cast<float>(a);
            double period = 1 / rate_hz.at(t);
            // Moving on by at least one sample guarantees that the loop ends. At 100 pulses a
            // second with a jitter of 0.5, the gaps lie between 0.005 and 0.015 s.
            t += std::max(1.0 / rate, period * (1 + jitter * (2 * rng.value() - 1)));
        }
    }

    // Renders the children into the group's buffer, with the group's length as the time available
    // to those that state none. The buffer includes the group's tail, so a child may run on into
    // it.
    void group(const Node& n, const Instance& inst, Buffer& buf, double len) const {
        Node layers = n["layers"];
        layers.expect_list("layers");
        for (std::size_t i = 0; i < layers.size(); ++i) {
            Instance child = inst;
            // Seeds follow the position in the list, so inserting a layer changes the random
            // details of those after it.
            child.seed = mix_seed(inst.seed, i);
            // The note's length has already gone into `len`; left in place it would override the
            // length of the children.
            child.note_length = -1;
            // The group's gain is applied once, when render_one() adds this buffer to its parent.
            // Pitch has no such later step and is passed on.
            child.gain = 1;
            render(layers[i], 0, len, child, buf);
        }
    }

    // Reads a letter, at most one sharp or flat, an optional minus and an octave, and returns the
    // frequency in equal temperament with A4 at 440 Hz.
    static double note_frequency(const std::string& name, const Node& where) {
        // Semitones above C, listed from A because the index is the letter's distance from 'A'.
        // Octaves change at C, which is why A and B have the largest values.
        static const int semis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
        if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
            where.fail("\"" + name + "\" is not a note (like C4, F#3, Bb5, or r for a rest)");
        int s = semis[name[0] - 'A'];
        std::size_t i = 1;
        if (name[i] == '#') s += 1, ++i;
        else if (name[i] == 'b') s -= 1, ++i;
        int octave = 0;
        bool neg = i < name.size() && name[i] == '-';
        if (neg) ++i;
        if (i >= name.size()) where.fail("\"" + name + "\" has no octave number");
        for (; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') where.fail("\"" + name + "\" is not a note");
            octave = octave * 10 + (name[i] - '0');
            // Checked at each digit, so a long run of digits fails before the integer can
            // overflow.
            if (octave > 99) where.fail("\"" + name + "\": the octave is out of range (-99 to 99)");
        }
        if (neg) octave = -octave;
        // C4 is 12 * 5 + 0 = 60 and A4 is 69, the reference below; C4 then comes out at about
        // 261.6 Hz.
        int midi = 12 * (octave + 1) + s;
        return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    }

    // Plays the instrument layer once for each note of each chord, with the note expressed as a
    // pitch factor and a length. It mixes straight into the layer's buffer, so late notes can ring
    // into the tail.
    void notes(const Node& n, const Instance& inst, Buffer& buf) const {
        double beat = 60.0 / n.required("tempo", 1, 1000);
        // The frequency at which the instrument is written. For a 440 Hz tone with this at 440, C5
        // (about 523.3 Hz) gives a pitch factor of about 1.19.
        double base = n.number("base", 440, 1, 20000);
        double transpose = std::pow(2.0, n.number("transpose", 0, -48, 48) / 12);
        double humanize = n.number("humanize", 0, 0, 1);
        double vel_jitter = n.number("velocity_jitter", 0, 0, 1);
        Node instrument = n["instrument"];
        instrument.expect_object("an instrument layer");
        std::vector<std::pair<std::vector<double>, std::array<double, 2>>> list;
        notes_beats(n, &list);
        Random rng(mix_seed(inst.seed, 51));
        double t = 0;
        std::size_t k = 0;
        for (const auto& [freqs, dur] : list) {
            // Delay and velocity are drawn once per entry, so the notes of a chord stay together.
            double at = t + (humanize > 0 ? rng.range(0.0f, static_cast<float>(humanize)) : 0.0);
            double vel = dur[1] * (1 - vel_jitter * rng.value());
            for (double f : freqs) {
                // A fresh Instance: the gain of the note layer itself is applied when its whole
                // buffer is added to the parent.
                Instance one;
                one.pitch = inst.pitch * transpose * f / base;
                one.gain = vel;
                // `k` counts sounding notes, so each gets its own seed and a rest uses none.
                one.seed = mix_seed(inst.seed, 5000 + k++);
                one.note_length = dur[0] * beat;
                // No time is available from here; the instrument gets its length from the note
                // unless it states one.
                render(instrument, at, -1, one, buf);
            }
            // Advances by the written duration without the random delay, so the tempo does not
            // drift.
            t += dur[0] * beat;
        }
    }

    // ---- envelopes ----

    void envelope(const Node& e, double len, Buffer& buf) const {
        std::size_t end = std::min(buf.size(), samples(len));
        if (e.value().is_array()) {
            Curve c = e.as_curve(0, 64);
            // The time stops at the end of the content, so the tail keeps the level reached there,
            // whatever later points say.
            for (std::size_t i = 0; i < buf.size(); ++i) buf[i] *= static_cast<float>(c.at(std::min(i, end) / double(rate)));
            return;
        }
        e.expect_object("an envelope: [[time, level], ...] or {attack, hold, decay, sustain, release}");
        e.allow({"attack", "hold", "decay", "sustain", "release", "comment"});
        double attack = e.number("attack", 0, 0, kMaxSeconds);
        double hold = e.number("hold", 0, 0, kMaxSeconds);
        double decay = e.number("decay", 0, 0, kMaxSeconds);
        // With a decay and no sustain the sound dies away; with neither it stays at full level.
        double sustain = e.number("sustain", decay > 0 ? 0 : 1, 0, 1);
        double release = e.number("release", 0, 0, kMaxSeconds);
        double last = 0;
        for (std::size_t i = 0; i < buf.size(); ++i) {
            if (i >= end) {
                // After a release the tail is silent; without one it continues at the last level,
                // so nothing in it is cut off abruptly.
                buf[i] *= static_cast<float>(release > 0 ? 0.0 : last);
                continue;
            }
            double t = static_cast<double>(i) / rate;
            double v;
            // With an attack of 0 this branch is not taken, so there is no division by zero.
            if (t < attack) v = t / attack;
            else if (t < attack + hold || decay <= 0) v = 1;
            else v = sustain + (1 - sustain) * std::exp(-kLn1000 * (t - attack - hold) / decay);
            // Multiplies a falling ramp onto whatever level has been reached. With a length of 1 s
            // and a release of 0.2 s, the factor at 0.9 s is 0.5. A release longer than the sound
            // begins below full level.
            if (release > 0 && t > len - release) v *= std::max(0.0, (len - t) / release);
            last = v;
            buf[i] *= static_cast<float>(v);
        }
    }

    // ---- filters and effects ----

    enum class Shape { Low, High, Band, Notch, Peak, LowShelf, HighShelf };
    // The last line takes anything else as a high shelf, so callers must pass one of the seven
    // filter names.
    static Shape shape_of(const std::string& type) {
        if (type == "lowpass") return Shape::Low;
        if (type == "highpass") return Shape::High;
        if (type == "bandpass") return Shape::Band;
        if (type == "notch") return Shape::Notch;
        if (type == "peak") return Shape::Peak;
        return type == "lowshelf" ? Shape::LowShelf : Shape::HighShelf;
    }

    // A second-order filter: coefficients scaled so that a0 is 1, and two values of memory. As
    // constructed it passes its input through unchanged.
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
        // No real frequency is below 10 after clamping, so the first set() always computes.
        double last_f = -1, last_q = -1, last_g = -1;
        // Replaces the coefficients and keeps the memory, so a moving filter carries on without a
        // restart.
        void set(Shape type, double f, double q, double gain_db, int rate) {
            // Stays below half the sample rate, where the formulas break down; at 48000 the top is
            // 21600 Hz.
            f = std::clamp(f, 10.0, rate * 0.45);
            // Skips the trigonometry when nothing has changed, for instance where a curve is
            // holding its last value.
            if (f == last_f && q == last_q && gain_db == last_g) return;
            last_f = f, last_q = q, last_g = gain_db;
            double w = kTwoPi * f / rate, cw = std::cos(w), sw = std::sin(w);
            double alpha = sw / (2 * q);
            // Square root of the linear gain, hence 40 and not 20: a peak of 12 dB gives about 2,
            // and the filter's centre gain is A * A, about 4.
            double A = std::pow(10.0, gain_db / 40);
            double a0;
            if (type == Shape::Low) {
                b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
            } else if (type == Shape::High) {
                b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
            } else if (type == Shape::Band) {
                b0 = alpha, b1 = 0, b2 = -alpha, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
            } else if (type == Shape::Notch) {
                b0 = 1, b1 = -2 * cw, b2 = 1, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
            } else if (type == Shape::Peak) {
                b0 = 1 + alpha * A, b1 = -2 * cw, b2 = 1 - alpha * A, a0 = 1 + alpha / A, a1 = -2 * cw, a2 = 1 - alpha / A;
            } else {
                double sq = 2 * std::sqrt(A) * alpha;
                if (type == Shape::LowShelf) {
                    b0 = A * ((A + 1) - (A - 1) * cw + sq), b1 = 2 * A * ((A - 1) - (A + 1) * cw),
                    b2 = A * ((A + 1) - (A - 1) * cw - sq), a0 = (A + 1) + (A - 1) * cw + sq,
                    a1 = -2 * ((A - 1) + (A + 1) * cw), a2 = (A + 1) + (A - 1) * cw - sq;
                } else {
                    b0 = A * ((A + 1) + (A - 1) * cw + sq), b1 = -2 * A * ((A - 1) + (A + 1) * cw),
                    b2 = A * ((A + 1) + (A - 1) * cw - sq), a0 = (A + 1) - (A - 1) * cw + sq,
                    a1 = 2 * ((A - 1) - (A + 1) * cw), a2 = (A + 1) - (A - 1) * cw - sq;
                }
            }
            b0 /= a0, b1 /= a0, b2 /= a0, a1 /= a0, a2 /= a0;
        }
        double run(double x) {
            double y = b0 * x + z1;
            // Must come before the next line, as it needs the old z2.
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    // Applies the entries in list order, each working on the result of the one before, so their
    // order is audible.
    void effects(const Node& list, const Instance& inst, Buffer& buf) const {
        list.expect_list("a list of filters and effects");
        for (std::size_t i = 0; i < list.size(); ++i) effect(list[i], inst, buf);
    }

    void effect(const Node& e, const Instance& inst, Buffer& buf) const {
        e.expect_object("a filter or effect");
        std::string type = e.choice("type", nullptr,
                                    {"lowpass", "highpass", "bandpass", "notch", "peak", "lowshelf", "highshelf",
                                     "formants", "comb", "distort", "tremolo", "reverb", "echo", "wobble", "crush", "gain"});
        const double dt = 1.0 / rate;
        if (type == "lowpass" || type == "highpass" || type == "bandpass" || type == "notch" || type == "peak" ||
            type == "lowshelf" || type == "highshelf") {
            e.allow({"type", "freq", "q", "gain", "poles", "comment"});
            // The cutoff follows the pitch, so a note played higher keeps its tone colour instead
            // of running into a fixed filter.
            Curve freq = e["freq"].as_curve(1, 24000).scaled(inst.pitch);
            Curve q = e.curve("q", 0.7071, 0.05, 200);
            Curve gain = e.curve("gain", 0, -60, 60);
            // Each stage supplies two poles, and an odd number rounds down: 5 gives two stages.
            // Stages are identical, so for peaks and shelves the gain adds up: 6 dB with 4 poles
            // is 12 dB.
            int stages = e.integer("poles", 2, 2, 8) / 2;
            std::vector<Biquad> bq(static_cast<std::size_t>(stages));
            bool fixed = freq.constant() && q.constant() && gain.constant();
            const Shape shape = shape_of(type);
            for (std::size_t i = 0; i < buf.size(); ++i) {
                // Moving settings are refreshed every 16 samples, 3000 times a second at 48000, to
                // spare the cost of new coefficients per sample.
                if (i == 0 || (!fixed && i % 16 == 0)) {
                    double t = static_cast<double>(i) * dt;
                    for (auto& b : bq) b.set(shape, freq.at(t), q.at(t), gain.at(t), rate);
                }
                double x = buf[i];
                for (auto& b : bq) x = b.run(x);
                buf[i] = static_cast<float>(x);
            }
        } else if (type == "formants") {
            e.allow({"type", "bands", "shift", "comment"});
            Node bands = e["bands"];
            bands.expect_list("bands: [[freq, q, gain], ...]");
            Curve shift = e.curve("shift", 1, 0.1, 10);
            std::vector<Biquad> bq;
            std::vector<std::array<double, 3>> table;
            for (std::size_t k = 0; k < bands.size(); ++k) {
                Node b = bands[k];
                if (!b.value().is_array() || b.size() != 3) b.fail("expected [freq, q, gain]");
                // Band frequencies take the layer's pitch here, once; the shift curve multiplies
                // them later.
                table.push_back({b[0].as_number(20, 20000) * inst.pitch, b[1].as_number(0.1, 200), b[2].as_number(0, 16)});
            }
            bq.resize(table.size());
            for (std::size_t i = 0; i < buf.size(); ++i) {
                if (i == 0 || (!shift.constant() && i % 16 == 0)) {
                    double s = shift.at(static_cast<double>(i) * dt);
                    for (std::size_t k = 0; k < bq.size(); ++k) bq[k].set(Shape::Band, table[k][0] * s, table[k][1], 0, rate);
                }
                double x = buf[i], y = 0;
                // The bands run side by side on the same input and are summed, unlike the chained
                // stages above.
                for (std::size_t k = 0; k < bq.size(); ++k) y += bq[k].run(x) * table[k][2];
                buf[i] = static_cast<float>(y);
            }
        } else if (type == "comb") {
            e.allow({"type", "freq", "feedback", "comment"});
            double f = e.required("freq", 20, 20000) * inst.pitch;
            double fb = e.number("feedback", 0.7, -0.99, 0.99);
            // The delay is a whole number of samples, so the pitch is approximate: 48000 / 440 =
            // 109.09 becomes 109, about 440.4 Hz. At least one sample is needed for a line to
            // exist.
            std::size_t d = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(rate / f)));
            std::vector<float> line(d, 0.0f);
            std::size_t p = 0;
            for (float& x : buf) {
                float y = x + static_cast<float>(fb) * line[p];
                line[p] = y;
                p = (p + 1) % d;
                // Feedback raises the resonances by up to 1 / (1 - |fb|), about 3.3 at 0.7; this
                // factor takes that back.
                x = y * static_cast<float>(1 - std::abs(fb));
            }
        } else if (type == "distort") {
            e.allow({"type", "drive", "mix", "comment"});
            double drive = e.required("drive", 0.01, 100);
            double mix = e.number("mix", 1, 0, 1);
            // Makes an input of 1 come out as 1 whatever the drive, so more drive changes the
            // shape and not the ceiling.
            double norm = 1 / std::tanh(drive);
            for (float& x : buf) x = static_cast<float>((1 - mix) * x + mix * std::tanh(drive * x) * norm);
        } else if (type == "tremolo") {
            e.allow({"type", "rate", "depth", "shape", "comment"});
            Curve r = e["rate"].as_curve(0, 1000);
            Curve depth = e.curve("depth", 1, 0, 1);
            bool square = e.choice("shape", "sine", {"sine", "square"}) == "square";
            double phase = 0;
            for (std::size_t i = 0; i < buf.size(); ++i) {
                double t = static_cast<double>(i) * dt;
                // Runs from 0 to 1 and starts at 0, so the sound begins at full level; a depth of
                // 0.4 moves it between 1 and 0.6.
                double lfo = square ? (phase < 0.5 ? 0.0 : 1.0) : 0.5 - 0.5 * std::cos(kTwoPi * phase);
                buf[i] *= static_cast<float>(1 - depth.at(t) * lfo);
                phase += r.at(t) * dt;
                phase -= std::floor(phase);
            }
        } else if (type == "reverb") {
            e.allow({"type", "size", "damp", "mix", "predelay", "comment"});
            reverb(buf, e.number("size", 0.7, 0, 1), e.number("damp", 0.4, 0, 1), e.number("mix", 0.3, 0, 1),
                   e.number("predelay", 0.01, 0, 1));
        } else if (type == "echo") {
            e.allow({"type", "time", "feedback", "mix", "damp", "comment"});
            double time = e.required("time", 0.001, 5);
            double fb = e.number("feedback", 0.35, 0, 0.95);
            double mix = e.number("mix", 0.35, 0, 1);
            double damp = e.number("damp", 0.3, 0, 0.99);
            std::vector<float> line(samples(time) + 1, 0.0f);
            std::size_t p = 0;
            double lp = 0;
            for (float& x : buf) {
                // The slot is read before it is overwritten, so what comes out was stored one full
                // turn of the line earlier.
                double wet = line[p];
                // Damping acts only on what is fed back: the first echo is unfiltered and each
                // later one is duller.
                lp = wet * (1 - damp) + lp * damp;
                line[p] = static_cast<float>(x + lp * fb);
                p = (p + 1) % line.size();
                x = static_cast<float>(x * (1 - mix) + wet * mix);
            }
        } else if (type == "wobble") {
            e.allow({"type", "rate", "depth", "comment"});
            double r = e.required("rate", 0.01, 50);
            double depth = e.required("depth", 0, 0.05);
            // Later samples read from earlier positions, so they need the input as it was before
            // this loop changed it.
            Buffer src = buf;
            for (std::size_t i = 0; i < buf.size(); ++i) {
                // A delay that swings between 0 and `depth` seconds, up to 480 samples for 0.01 at
                // 48000; its changes bend the pitch up and down.
                double d = depth * rate * (0.5 - 0.5 * std::cos(kTwoPi * r * static_cast<double>(i) * dt));
                double pos = static_cast<double>(i) - d;
                // Near the start the delay can reach back before the first sample, which is then
                // held.
                if (pos < 0) pos = 0;
                std::size_t k = static_cast<std::size_t>(pos);
                double fr = pos - static_cast<double>(k);
                // Interpolates between neighbouring samples; the last one has no neighbour and is
                // used alone.
                float a = src[k], b = k + 1 < src.size() ? src[k + 1] : a;
                buf[i] = static_cast<float>(a + (b - a) * fr);
            }
        } else if (type == "crush") {
            e.allow({"type", "bits", "hold", "comment"});
            // Steps on each side of zero: 8 bits give 128, so values are rounded to multiples of
            // 1/128.
            double levels = std::pow(2.0, e.number("bits", 8, 1, 16) - 1);
            int hold = e.integer("hold", 1, 1, 64);
            float held = 0;
            for (std::size_t i = 0; i < buf.size(); ++i) {
                // Keeps one value for `hold` samples: 4 at 48000 sounds like a rate of 12000.
                if (i % static_cast<std::size_t>(hold) == 0) held = static_cast<float>(std::round(buf[i] * levels) / levels);
                buf[i] = held;
            }
        } else {
            e.allow({"type", "gain", "comment"});
            Curve g = e["gain"].as_curve(0, 64);
            for (std::size_t i = 0; i < buf.size(); ++i) buf[i] *= static_cast<float>(g.at(static_cast<double>(i) * dt));
        }
    }

    /// A mono Schroeder-Moorer reverberator: eight damped combs into four allpasses.
    void reverb(Buffer& buf, double size, double damp, double mix, double predelay) const {
        // Delays in samples at 44100. They differ so that the echoes of the combs do not fall
        // together and ring at one pitch.
        static const int comb_len[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int allpass_len[] = {556, 441, 341, 225};
        // Keeps the delays equal in time at other rates: 1116 becomes 1214, plus one, at 48000.
        double scale = rate / 44100.0;
        // Between 0.7 and 0.98, below 1 so that the reverberation dies away.
        double feedback = 0.7 + 0.28 * size;
        struct Comb {
            std::vector<float> line;
            std::size_t p = 0;
            float store = 0;
        };
        std::vector<Comb> combs;
        for (int n : comb_len) combs.push_back({std::vector<float>(static_cast<std::size_t>(n * scale) + 1, 0.0f)});
        std::vector<Comb> aps;
        for (int n : allpass_len) aps.push_back({std::vector<float>(static_cast<std::size_t>(n * scale) + 1, 0.0f)});
        // With no predelay the line still has one slot, which the modulo below needs.
        std::vector<float> pre(samples(predelay) + 1, 0.0f);
        std::size_t pp = 0;
        for (float& x : buf) {
            float in = pre[pp];
            pre[pp] = x;
            pp = (pp + 1) % pre.size();
            in *= 0.015f * 2;
            float out = 0;
            for (auto& c : combs) {
                float y = c.line[c.p];
                // A low-pass inside the loop makes high frequencies fade sooner. At a damp of 1
                // nothing is fed back and each comb gives a single echo.
                c.store = static_cast<float>(y * (1 - damp) + c.store * damp);
                c.line[c.p] = in + c.store * static_cast<float>(feedback);
                c.p = (c.p + 1) % c.line.size();
                out += y;
            }
            // In series, unlike the combs: each one spreads the echoes more densely while leaving
            // the balance of frequencies nearly as it was.
            for (auto& a : aps) {
                float b = a.line[a.p];
                a.line[a.p] = out + b * 0.5f;
                a.p = (a.p + 1) % a.line.size();
                out = b - out;
            }
            x = static_cast<float>(x * (1 - mix) + out * mix);
        }
    }
};

// Parses the note list, given as a string or as JSON, into one entry per chord or rest: its
// frequencies and its beats and velocity. Returns the total in beats. Measuring and rendering both
// use it, so they agree on the timing.
double Renderer::notes_beats(const Node& n, std::vector<std::pair<std::vector<double>, std::array<double, 2>>>* out) {
    Node list = n["notes"];
    double beats = 0;
    auto add = [&](const std::string& name, double dur, double vel, const Node& where) {
        std::vector<double> freqs;
        // A rest gets an entry without frequencies: nothing is played, but time moves on.
        if (name != "r" && name != "-") {
            std::size_t from = 0;
            for (;;) {
                std::size_t plus = name.find('+', from);
                // Splits a chord at each plus: "C5+E5" gives two frequencies. At the last note
                // `plus` is npos, and substr() takes the rest of the string.
                freqs.push_back(note_frequency(name.substr(from, plus - from), where));
                if (plus == std::string::npos) break;
                from = plus + 1;
            }
        }
        out->push_back({freqs, {dur, vel}});
        beats += dur;
    };
    if (list.value().is_string()) {
        // "E5 D5:0.5 r:1 C5+E5:2:0.8": note[:beats[:velocity]]
        std::string s = list.value().get<std::string>();
        std::size_t i = 0;
        while (i < s.size()) {
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            std::size_t j = i;
            while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
            // Reached when only spaces were left at the end.
            if (j == i) break;
            std::string tok = s.substr(i, j - i);
            // Beats and velocity default to 1: "C5+E5:2:0.8" becomes the chord, 2 and 0.8, and
            // "D5:0.5" keeps a velocity of 1.
            std::string parts[3] = {tok, "1", "1"};
            std::size_t c1 = tok.find(':');
            if (c1 != std::string::npos) {
                parts[0] = tok.substr(0, c1);
                std::size_t c2 = tok.find(':', c1 + 1);
                parts[1] = tok.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
                if (c2 != std::string::npos) parts[2] = tok.substr(c2 + 1);
            }
            double nums[2];
            for (int k = 0; k < 2; ++k) {
                char* end = nullptr;
                nums[k] = std::strtod(parts[k + 1].c_str(), &end);
                // Refuses an empty number, trailing characters, negative values and, through the
                // negated comparison, NaN.
                if (end == parts[k + 1].c_str() || *end || !(nums[k] >= 0) || nums[k] > 1000)
                    list.fail("\"" + tok + "\": expected note[:beats[:velocity]] with numbers");
            }
            // Velocity is capped at 16, the upper bound of the list form.
            add(parts[0], nums[0], std::min(nums[1], 16.0), list);
            i = j;
        }
    } else {
        list.expect_list("notes: a list of [note, beats, velocity] or a string \"C4:1 E4:0.5 ...\"");
        for (std::size_t i = 0; i < list.size(); ++i) {
            Node e = list[i];
            if (!e.value().is_array() || e.size() < 1 || e.size() > 3 || !e.value()[0].is_string())
                e.fail("expected [note, beats] or [note, beats, velocity]");
            double dur = e.size() > 1 ? e[1].as_number(0, 1000) : 1;
            double vel = e.size() > 2 ? e[2].as_number(0, 16) : 1;
            add(e.value()[0].get<std::string>(), dur, vel, e);
        }
    }
    if (out->empty()) list.fail("no notes");
    return beats;
}

}  // namespace

// Renders the whole recipe at its own rate, with errors reported as AssetError under `where`. The
// order matters: effects before the loop fold so that their ringing is folded too, and scaling
// last so that the peak is that of the finished clip.
SynthResult synthesize(const nlohmann::json& recipe, const std::string& where) {
    try {
        Node root(DataNode(recipe, where));
        root.expect_object("a sound recipe");
        root.allow({"rate", "length", "seed", "peak", "loop", "layers", "effects", "comment", "caption"});
        Renderer r{static_cast<int>(root.number("rate", 48000, 8000, 96000))};
        if (!root.has("layers")) root.fail("a recipe needs \"layers\"");
        Node layers = root["layers"];
        layers.expect_list("layers");
        if (layers.size() == 0) layers.fail("a recipe needs at least one layer");
        std::uint64_t seed = static_cast<std::uint64_t>(root.integer("seed", 1, 0, 1 << 30));
        double loop = root.number("loop", 0, 0, 30);
        double length;
        if (root.has("length")) {
            length = root["length"].as_number(1.0 / r.rate, kMaxSeconds);
        } else {
            length = 0;
            // Without a "length" the clip ends with its longest layer, tails and repeats included,
            // and the layers have no holder's length to fall back on.
            for (std::size_t i = 0; i < layers.size(); ++i) length = std::max(length, r.end_time(layers[i], -1, Instance{}));
            if (length > kMaxSeconds) root.fail("the layers last " + fmt(length) + " s, longer than " + fmt(kMaxSeconds) + " s");
        }
        // The fold reads past the end and writes over the start, so the region must fit inside the
        // clip.
        if (loop >= length) root["loop"].fail("the loop crossfade must be shorter than the clip");
        // Renders `loop` seconds more than the clip keeps; that surplus is the material for the
        // fold.
        Buffer mix(r.samples(length + loop), 0.0f);
        for (std::size_t i = 0; i < layers.size(); ++i) {
            Instance inst;
            inst.seed = mix_seed(seed, i);
            // The surplus counts as available time, so a layer without a length sounds on through
            // the crossfade.
            r.render(layers[i], 0, length + loop, inst, mix);
        }
        if (root.has("effects")) r.effects(root["effects"], Instance{}, mix);
        std::size_t n = r.samples(length);
        if (loop > 0) {
            // Fold the material past the end over the start, so the last sample runs into the first.
            std::size_t x = mix.size() - n;
            // For 2 s with a loop of 0.5 s at 48000, n is 96000 and x is 24000. The start of the
            // clip is then nearly all mix[n], the sample that naturally follows the last one kept.
            // Sine and cosine weights keep the summed power steady, as their squares add up to 1.
            for (std::size_t i = 0; i < x; ++i) {
                double a = (static_cast<double>(i) + 0.5) / static_cast<double>(x);
                mix[i] = static_cast<float>(mix[i] * std::sin(a * std::numbers::pi / 2) +
                                            mix[n + i] * std::cos(a * std::numbers::pi / 2));
            }
        }
        mix.resize(n);
        float peak = 0;
        for (float v : mix) {
            // Tested sample by sample because std::max would pass over a NaN and hide it.
            if (!std::isfinite(v)) root.fail("the recipe renders invalid samples (unstable filter settings?)");
            peak = std::max(peak, std::abs(v));
        }
        // Also keeps the division below from blowing up a near-zero peak.
        if (peak < 1e-6f) root.fail("the recipe renders silence");
        double target = root.number("peak", 0.8, 0.001, 1);
        // Scales up as well as down: a peak of 1.6 with a target of 0.8 gives 0.5, and one of 0.2
        // gives 4.
        float k = static_cast<float>(target / peak);
        for (float& v : mix) v *= k;
        return SynthResult{std::move(mix), r.rate, loop > 0};
    } catch (const DataError& e) {
        throw AssetError(e.what());
    } catch (const nlohmann::json::exception& e) {
        throw AssetError(where + ": " + e.what());
    }
}

// Returns the clip for a recipe, from the cache when it holds one and by rendering and storing
// otherwise. A null `cache` means rendering every time.
std::shared_ptr<AudioClip> synthesize_clip(const nlohmann::json& recipe, const std::string& where,
                                           const SoundCache* cache) {
    std::optional<CachedSound> sound = cache ? cache->find(recipe) : std::nullopt;
    if (!sound) {
        SynthResult s = synthesize(recipe, where);
        sound.emplace();
        sound->rate = s.rate;
        sound->samples.resize(s.samples.size());
        // Rounds to 16 bits with 32767 as full scale, so 0.8 becomes 26214. The clamp keeps a
        // rounding excess over 1 from wrapping to a negative value.
        for (std::size_t i = 0; i < s.samples.size(); ++i)
            sound->samples[i] =
                static_cast<std::int16_t>(std::lround(std::clamp(s.samples[i], -1.0f, 1.0f) * 32767.0f));
        if (cache) cache->store(recipe, *sound);
    }
    auto clip = std::make_shared<AudioClip>(std::move(sound->samples), 1, sound->rate);
    // The caption comes from the recipe and not from the cached sound, so a cache hit carries it
    // too.
    if (recipe.is_object() && recipe.contains("caption")) {
        if (!recipe["caption"].is_string()) throw AssetError(where + ": /caption: expected a string");
        clip->caption = recipe["caption"].get<std::string>();
    }
    return clip;
}

}  // namespace dh
