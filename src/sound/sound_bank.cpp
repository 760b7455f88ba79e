// SPDX-License-Identifier: MIT
#include "platform/input.h"
#include "sound/sound_bank.h"

#include <cstring>

namespace {

// Turns a SoundBank into a byte string and back. Encoding walks the bank through Writer and checks
// nothing. Decoding first checks the size and the magic, then walks the bytes in the same order
// through one Reader, whose position and first error all the read functions share. The two sides
// must change together: the layout has no field tags, so a field added or moved on one side alone
// shifts whatever follows it.
constexpr char magic[8] = {'T', 'V', 'K', 'S', 'N', 'D', '0', '2'};
constexpr unsigned flag_interlude = 1;

struct Writer {
    std::vector<std::uint8_t> out;
    void u8(unsigned v) { out.push_back(static_cast<std::uint8_t>(v)); }
    // Low byte first, whatever the machine's own order: 300 goes out as 44, 1, and Reader::u16
    // joins it as 44 | 1 << 8.
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
};

// A voice is always 20 bytes, in the order read_voice expects.
void write_voice(Writer& w, const VoiceSpec& v) {
    w.u8(static_cast<unsigned>(v.wave));
    w.u8(v.duty);
    w.u8(v.volume);
    w.u8(v.sustain);
    w.u16(v.attack_ms);
    w.u16(v.decay_ms);
    w.u16(v.release_ms);
    w.u16(v.vibrato_cents);
    w.u16(v.vibrato_centihz);
    w.u16(v.vibrato_delay_ms);
    // A negative pan travels as its two's complement byte: -100 is written as 156, and read_voice
    // casts it back through int8_t.
    w.u8(static_cast<std::uint8_t>(v.pan));
    w.u8(v.sweep_duty);
    w.u16(v.sweep_ms);
}

void write_layer(Writer& w, const Layer& layer) {
    write_voice(w, layer.voice);
    w.u8(layer.count_from);
    w.u8(layer.count_to);
    // The size is cut to one byte, so the caller must keep it within sound_limits::steps; a cut
    // count would put the reader out of step with the notes that follow.
    w.u8(static_cast<unsigned>(layer.steps.size()));
    for (const NoteStep& s : layer.steps) {
        w.u8(s.note);
        w.u8(s.slide_to);
        w.u16(s.length_ms);
    }
}

// Reads with a check on every byte: a short or wrong file gives a message, never a read
// past its end.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
    std::string error;

    // Keeps only the first error, prefixed with the present position, and returns false so that a
    // caller can fail and return in one statement.
    bool fail(const std::string& what) {
        if (error.empty()) error = "byte " + std::to_string(pos) + ": " + what;
        return false;
    }
    // On failure neither v nor the position changes.
    bool u8(unsigned& v) {
        if (pos >= bytes.size()) return fail("the file ends early");
        v = bytes[pos++];
        return true;
    }
    bool u16(unsigned& v) {
        unsigned lo = 0, hi = 0;
        if (!u8(lo) || !u8(hi)) return false;
        v = lo | (hi << 8);
        return true;
    }
    // A count from lo to hi.
    bool count(unsigned& v, unsigned lo, unsigned hi, const char* what) {
        if (!u8(v)) return false;
        if (v < lo || v > hi) {
            // Steps back onto the count just read, so the message gives its own offset: a bad byte
            // at 9 leaves pos at 10, and is reported as byte 9.
            --pos;
            return fail(std::string(what) + " " + std::to_string(v) + ", expected " + std::to_string(lo) + " to " +
                        std::to_string(hi));
        }
        return true;
    }
};

// Collects the raw values first, then converts and checks them. On a bad value the position
// returns to the voice's first byte, so the message points at the voice and not at the field.
bool read_voice(Reader& r, VoiceSpec& v) {
    const std::size_t at = r.pos;
    // Slots follow write_voice: 0 to 3 are bytes, 4 to 9 are 16-bit, 10 and 11 are bytes and 12 is
    // 16-bit.
    unsigned f[13] = {};
    for (int i = 0; i < 4; ++i) {
        if (!r.u8(f[i])) return false;
    }
    for (int i = 4; i < 10; ++i) {
        if (!r.u16(f[i])) return false;
    }
    if (!r.u8(f[10]) || !r.u8(f[11]) || !r.u16(f[12])) return false;
    // Checked before the cast, so a Wave never holds a value outside its enumerators.
    if (f[0] >= wave_kinds) {
        r.pos = at;
        return r.fail("unknown wave " + std::to_string(f[0]));
    }
    v.wave = static_cast<Wave>(f[0]);
    v.duty = static_cast<std::uint8_t>(f[1]);
    v.volume = static_cast<std::uint8_t>(f[2]);
    v.sustain = static_cast<std::uint8_t>(f[3]);
    v.attack_ms = static_cast<std::uint16_t>(f[4]);
    v.decay_ms = static_cast<std::uint16_t>(f[5]);
    v.release_ms = static_cast<std::uint16_t>(f[6]);
    v.vibrato_cents = static_cast<std::uint16_t>(f[7]);
    v.vibrato_centihz = static_cast<std::uint16_t>(f[8]);
    v.vibrato_delay_ms = static_cast<std::uint16_t>(f[9]);
    v.pan = static_cast<std::int8_t>(static_cast<std::uint8_t>(f[10]));
    v.sweep_duty = static_cast<std::uint8_t>(f[11]);
    v.sweep_ms = static_cast<std::uint16_t>(f[12]);
    if (const Result<void> checked = check_voice(v); !checked) {
        r.pos = at;
        return r.fail(checked.error());
    }
    return true;
}

bool read_layer(Reader& r, Layer& layer) {
    unsigned n = 0, from = 0, to = 0;
    if (!read_voice(r, layer.voice) || !r.count(from, 0, sound_count_high, "lowest count") ||
        !r.count(to, from, sound_count_high, "highest count") || !r.count(n, 1, sound_limits::steps, "note count")) {
        return false;
    }
    layer.count_from = static_cast<std::uint8_t>(from);
    layer.count_to = static_cast<std::uint8_t>(to);
    layer.steps.resize(n);
    for (NoteStep& s : layer.steps) {
        unsigned note = 0, slide = 0, length = 0;
        if (!r.u8(note) || !r.u8(slide) || !r.u16(length)) return false;
        if (note > 127 || slide > 127) return r.fail("a note above 127");
        if (length == 0 || length > sound_limits::time_ms) return r.fail("a note length of " + std::to_string(length) + " ms");
        s = {static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(slide), static_cast<std::uint16_t>(length)};
    }
    return true;
}

bool read_theme(Reader& r, Theme& theme) {
    unsigned tempo = 0, loop = 0, drums = 0, patterns = 0, order = 0;
    if (!r.u16(tempo)) return false;
    if (tempo < sound_limits::tempo_low || tempo > sound_limits::tempo_high) return r.fail("tempo " + std::to_string(tempo));
    theme.tempo_bpm = static_cast<std::uint16_t>(tempo);
    // Only held here: whether the loop point lies inside the order can't be told until the order's
    // length is read, near the end.
    if (!r.u8(loop)) return false;
    unsigned key = 0, flags = 0, then = 0;
    if (!r.count(key, 0, 11, "key") || !r.count(flags, 0, flag_interlude, "theme flags") || !r.u8(then)) return false;
    // 255 stands for none in both bytes. A following theme is accepted only when this one plays
    // once, since a looping theme has no end to follow: loop 4 with then 2 fails.
    if (then != 255 && (then >= music_count || loop != 255)) return r.fail("following music " + std::to_string(then));
    theme.key = static_cast<std::uint8_t>(key);
    theme.interlude = (flags & flag_interlude) != 0;
    theme.then = then == 255 ? -1 : static_cast<std::int8_t>(then);
    for (VoiceSpec& v : theme.channels) {
        if (!read_voice(r, v)) return false;
    }
    if (!r.count(drums, 0, sound_limits::drums, "drum count")) return false;
    theme.drums.resize(drums);
    for (Layer& d : theme.drums) {
        if (!read_layer(r, d)) return false;
    }
    if (!r.count(patterns, 1, sound_limits::patterns, "pattern count")) return false;
    theme.patterns.resize(patterns);
    for (Pattern& p : theme.patterns) {
        unsigned length = 0;
        unsigned level = 0;
        // One length serves all the channels, which keeps the cells of a pattern equally long.
        if (!r.count(length, 1, sound_limits::pattern_steps, "pattern length") || !r.count(level, 1, 100, "pattern level")) {
            return false;
        }
        p.level = static_cast<std::uint8_t>(level);
        for (int c = 0; c < music_channels; ++c) {
            p.cells[c].resize(length);
            for (std::uint8_t& cell : p.cells[c]) {
                unsigned v = 0;
                if (!r.u8(v)) return false;
                // A drum cell is the drum's index plus 2, so 3 drums allow values up to 4. With no
                // drums the limit is 1, leaving just hold and off.
                const unsigned high = c < tone_channels ? 127 : cell_first_note + drums - 1;
                if (v > high) return r.fail("a cell of " + std::to_string(v) + ", expected at most " + std::to_string(high));
                cell = static_cast<std::uint8_t>(v);
            }
        }
    }
    if (!r.count(order, 1, sound_limits::order, "order length")) return false;
    theme.order.resize(order);
    for (std::uint8_t& o : theme.order) {
        unsigned v = 0;
        // The pattern count is at least 1 here, so patterns - 1 can't wrap below zero.
        if (!r.count(v, 0, patterns - 1, "pattern number")) return false;
        o = static_cast<std::uint8_t>(v);
    }
    // 255 can't be mistaken for a real position, as the order holds at most 64 entries.
    if (loop != 255 && loop >= order) return r.fail("loop point " + std::to_string(loop) + " past the order");
    theme.loop_to = loop == 255 ? -1 : static_cast<std::int16_t>(loop);
    return true;
}

}  // namespace

Result<void> check_voice(const VoiceSpec& v) {
    using namespace sound_limits;
    if (v.volume > 100 || v.sustain > 100) return failure("a level above 100");
    if (v.pan < -100 || v.pan > 100) return failure("a pan beyond 100");
    // Decay has no lower bound: the synth's step_for turns 0 ms into a full drop within one
    // sample.
    if (v.attack_ms < attack_low_ms || v.release_ms < release_low_ms) return failure("an attack under 1 ms or a release under 2 ms");
    if (v.attack_ms > time_ms || v.decay_ms > time_ms || v.release_ms > time_ms || v.vibrato_delay_ms > time_ms) {
        return failure("a time above 10000 ms");
    }
    if (v.vibrato_cents > 1200 || v.vibrato_centihz > 5000) return failure("a vibrato above 1200 cents or 50 Hz");
    // At duty 0 the pulse has no high part, and its low level, -duty * 64, is 0 as well.
    if (v.wave == Wave::pulse && v.duty == 0) return failure("a pulse of duty 0");
    // A sweep_duty of 0 means no sweep, and sweep_ms is then not checked at all.
    if (v.sweep_duty != 0 && (v.wave != Wave::pulse || v.sweep_ms == 0 || v.sweep_ms > time_ms)) {
        return failure("a duty sweep on a wave other than a pulse, or not over 1 to 10000 ms");
    }
    return {};
}

std::vector<std::uint8_t> encode_sound_bank(const SoundBank& bank) {
    Writer w;
    w.out.assign(std::begin(magic), std::end(magic));
    // Both counts are fixed at build time; they are stored so that the decoder can refuse a file
    // made for other lists of cues or music.
    w.u8(cue_count);
    w.u8(music_count);
    for (const Effect& e : bank.effects) {
        w.u8(static_cast<std::uint8_t>(e.count_step));
        w.u8(static_cast<unsigned>(e.layers.size()));
        for (const Layer& layer : e.layers) write_layer(w, layer);
    }
    for (const Theme& t : bank.themes) {
        w.u16(t.tempo_bpm);
        // -1 is stored as 255, which read_theme turns back into -1.
        w.u8(t.loop_to < 0 ? 255 : static_cast<unsigned>(t.loop_to));
        w.u8(t.key);
        w.u8(t.interlude ? flag_interlude : 0);
        w.u8(t.then < 0 ? 255 : static_cast<unsigned>(t.then));
        // No count goes before the channels, as there are always tone_channels of them.
        for (const VoiceSpec& v : t.channels) write_voice(w, v);
        w.u8(static_cast<unsigned>(t.drums.size()));
        for (const Layer& d : t.drums) write_layer(w, d);
        w.u8(static_cast<unsigned>(t.patterns.size()));
        for (const Pattern& p : t.patterns) {
            // Only the first channel's length is written, so the others must match it. Their cells
            // follow one channel after another with no separators.
            w.u8(static_cast<unsigned>(p.cells[0].size()));
            w.u8(p.level);
            for (const auto& channel : p.cells) w.out.insert(w.out.end(), channel.begin(), channel.end());
        }
        w.u8(static_cast<unsigned>(t.order.size()));
        w.out.insert(w.out.end(), t.order.begin(), t.order.end());
    }
    return w.out;
}

Result<SoundBank> decode_sound_bank(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > sound_limits::file_bytes) {
        return failure(std::to_string(bytes.size()) + " bytes, more than a sound file holds");
    }
    // The size test comes first, so memcmp never reads past a file shorter than the magic.
    if (bytes.size() < sizeof magic || std::memcmp(bytes.data(), magic, sizeof magic) != 0) {
        return failure("byte 0: not a sound file");
    }
    // Starts behind the magic but over the whole span, so reported offsets count from the start of
    // the file.
    Reader r{bytes, sizeof magic, {}};
    SoundBank bank;
    unsigned cues = 0, themes = 0;
    // Equal bounds make count demand an exact value.
    if (!r.count(cues, cue_count, cue_count, "cue count") || !r.count(themes, music_count, music_count, "theme count")) {
        return failure(r.error);
    }
    for (Effect& e : bank.effects) {
        unsigned step = 0, layers = 0;
        if (!r.u8(step) || !r.count(layers, 1, sound_limits::layers, "layer count")) return failure(r.error);
        // Signed, so a cue can fall in pitch as its count grows: byte 255 becomes -1.
        e.count_step = static_cast<std::int8_t>(static_cast<std::uint8_t>(step));
        e.layers.resize(layers);
        for (Layer& layer : e.layers) {
            if (!read_layer(r, layer)) return failure(r.error);
        }
    }
    for (Theme& t : bank.themes) {
        if (!read_theme(r, t)) return failure(r.error);
    }
    // Leftover bytes fail too, so a file decodes only if the layout accounts for its whole length.
    if (r.pos != bytes.size()) {
        r.fail("unexpected bytes after the last theme");
        return failure(r.error);
    }
    return bank;
}
