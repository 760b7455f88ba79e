// SPDX-License-Identifier: MIT
#include "sound_source.h"

#include <algorithm>
#include <map>

namespace {

// '#' starts a comment only at the start of a word, so "C#5" stays a note.
std::string_view strip_sound_comment(std::string_view line) {
    // Only a blank or a tab before the '#' makes it a comment, so "C4 # low" becomes "C4". A line
    // with nothing but a comment comes out empty, and both parsers skip it.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return trim(line.substr(0, i));
    }
    return trim(line);
}

// "C4" is 60, as MIDI numbers them; sharps with '#', flats with 'b'.
int parse_note(std::string_view word, const SourcePos& at) {
    static constexpr int semitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const auto bad = [&] { fail_at(at, "found '" + std::string(word) + "', expected a note such as C4, F#3 or Bb5"); };
    // This check must stay ahead of the table lookup: it keeps word[0] - 'A' within 0..6. The code
    // after it counts on bad() not coming back.
    if (word.size() < 2 || word[0] < 'A' || word[0] > 'G') bad();
    int semitone = semitones[word[0] - 'A'];
    std::size_t i = 1;
    if (word[i] == '#') {
        ++semitone;
        ++i;
    } else if (word[i] == 'b') {
        --semitone;
        ++i;
    }
    // Exactly one octave digit may remain, so "C10" is refused. For "C#" the length test fails
    // first, which keeps word[i] from being read past the end.
    if (i + 1 != word.size() || word[i] < '0' || word[i] > '9') bad();
    // Octave 0 starts at 12, so F#3 is 4 * 12 + 6 = 54. Accidentals may cross the octave: Cb4 is
    // 59, the same as B3, and B#4 is 72, the same as C5. G9 is the highest note that passes, at
    // 127.
    const int note = (word[i] - '0' + 1) * 12 + semitone;
    if (note < 1 || note > 127) bad();
    return note;
}

// Keeps empty parts: "1,,2" gives three, and an empty text gives one empty part. The result
// therefore has at least one element, which lets callers use parts[0] and parts.back() without a
// test.
std::vector<std::string> split_on(std::string_view text, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(sep, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// A number with at most two decimals, in hundredths: "5.5" is 550.
int parse_hundredths(std::string_view word, int lo, int hi, const SourcePos& at, std::string_view what) {
    const std::size_t dot = word.find('.');
    if (dot == std::string_view::npos) return parse_int(word, lo / 100, hi / 100, at, what) * 100;
    std::string digits(word.substr(dot + 1));
    if (digits.empty() || digits.size() > 2) fail_at(at, "found '" + std::string(word) + "', expected " + std::string(what));
    // Pads on the right, because the first decimal counts tenths: "5.5" becomes 5 and "50", or
    // 550, while "5.05" gives 505. A dot with no digit after it was refused above.
    digits.resize(2, '0');
    const int whole = parse_int(word.substr(0, dot), lo / 100, hi / 100, at, what);
    return whole * 100 + parse_int(digits, 0, 99, at, what);
}

Wave parse_wave(std::string_view word, const SourcePos& at) {
    if (word == "pulse") return Wave::pulse;
    if (word == "triangle") return Wave::triangle;
    if (word == "noise") return Wave::noise;
    if (word == "saw") return Wave::saw;
    fail_at(at, "found '" + std::string(word) + "', expected a wave: pulse, triangle, noise or saw");
}

// Each item between commas is one step: "C4>G4:100,-:50" slides from C4 to G4 in 100 ms, then
// rests for 50. An empty item has no colon and fails, so a trailing comma is an error.
std::vector<NoteStep> parse_notes(std::string_view text, const SourcePos& at) {
    std::vector<NoteStep> steps;
    for (const std::string& item : split_on(text, ',')) {
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos) fail_at(at, "found '" + item + "', expected NOTE:MS, NOTE>NOTE:MS or -:MS");
        NoteStep step;
        step.length_ms = static_cast<std::uint16_t>(
            parse_int(std::string_view(item).substr(colon + 1), 1, sound_limits::time_ms, at, "a note length in ms"));
        const std::string pitch = item.substr(0, colon);
        // A rest leaves note and slide_to at the defaults of NoteStep. Without an arrow find gives
        // npos, and substr then hands the whole pitch to parse_note.
        if (pitch != "-") {
            const std::size_t arrow = pitch.find('>');
            step.note = static_cast<std::uint8_t>(parse_note(pitch.substr(0, arrow), at));
            if (arrow != std::string::npos) step.slide_to = static_cast<std::uint8_t>(parse_note(pitch.substr(arrow + 1), at));
        }
        steps.push_back(step);
    }
    if (steps.size() > static_cast<std::size_t>(sound_limits::steps)) fail_at(at, "more than 64 notes");
    return steps;
}

// "WAVE key=value...": the voice, and the notes and count where the caller takes them.
struct VoiceLine {
    VoiceSpec voice;
    std::vector<NoteStep> notes;
    // Tells a line without notes= from one with it. Effects and drums insist on notes, while the
    // voice line of a theme channel does not.
    bool has_notes = false;
    int count = 0;
    // Keeps count=0 apart from no count at all, because the caller refuses any count on a '+'
    // line.
    bool has_count = false;
    // Without counts= the range runs from 0 to the highest count.
    int count_from = 0, count_to = sound_count_high;
};

// Reads the wave from words[first], then key=value words in any order. Callers pass 1 when a
// single word stands before the wave and 2 after "drum NAME". Keys left out keep the defaults of
// VoiceSpec and VoiceLine, and a key given twice takes its last value.
VoiceLine parse_voice_words(const std::vector<std::string>& words, std::size_t first, const SourcePos& at) {
    if (first >= words.size()) fail_at(at, "expected a wave: pulse, triangle, noise or saw");
    VoiceLine line;
    VoiceSpec& v = line.voice;
    v.wave = parse_wave(words[first], at);
    for (std::size_t i = first + 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        const std::size_t eq = word.find('=');
        if (eq == std::string::npos) fail_at(at, "found '" + word + "', expected key=value");
        const std::string key = word.substr(0, eq);
        const std::string_view value = std::string_view(word).substr(eq + 1);
        if (key == "duty") {
            // Percent becomes 256ths: 25 is 64 and 50 is 128. The limit of 99, which gives 253,
            // keeps the result in a byte; 100 would be 256 and wrap to 0.
            v.duty = static_cast<std::uint8_t>(parse_int(value, 1, 99, at, "a duty in percent") * 256 / 100);
        } else if (key == "vol") {
            v.volume = static_cast<std::uint8_t>(parse_int(value, 0, 100, at, "a volume"));
        } else if (key == "pan") {
            v.pan = static_cast<std::int8_t>(parse_int(value, -100, 100, at, "a pan"));
        } else if (key == "env") {
            const auto parts = split_on(value, ',');
            if (parts.size() != 4) fail_at(at, "found 'env=" + std::string(value) + "', expected env=ATTACK,DECAY,SUSTAIN,RELEASE");
            // The lower limits differ on purpose of the format: an attack lasts at least 1 ms and
            // a release at least 2, while decay and sustain may be 0.
            v.attack_ms = static_cast<std::uint16_t>(parse_int(parts[0], 1, sound_limits::time_ms, at, "an attack in ms"));
            v.decay_ms = static_cast<std::uint16_t>(parse_int(parts[1], 0, sound_limits::time_ms, at, "a decay in ms"));
            v.sustain = static_cast<std::uint8_t>(parse_int(parts[2], 0, 100, at, "a sustain level"));
            v.release_ms = static_cast<std::uint16_t>(parse_int(parts[3], 2, sound_limits::time_ms, at, "a release in ms"));
        } else if (key == "vib") {
            const auto parts = split_on(value, ',');
            if (parts.size() != 3) fail_at(at, "found 'vib=" + std::string(value) + "', expected vib=CENTS,HZ,DELAY_MS");
            v.vibrato_cents = static_cast<std::uint16_t>(parse_int(parts[0], 0, 1200, at, "a vibrato depth in cents"));
            // The rate is kept in hundredths of a hertz, so vib=20,5.5,100 stores 20 cents, 550
            // and a delay of 100 ms.
            v.vibrato_centihz = static_cast<std::uint16_t>(parse_hundredths(parts[1], 0, 5000, at, "a vibrato rate in Hz"));
            v.vibrato_delay_ms = static_cast<std::uint16_t>(parse_int(parts[2], 0, sound_limits::time_ms, at, "a delay in ms"));
        } else if (key == "sweep") {
            const auto parts = split_on(value, ',');
            if (parts.size() != 2) fail_at(at, "found 'sweep=" + std::string(value) + "', expected sweep=DUTY,MS");
            // The target duty uses the same 256ths as duty=, so the two can be compared:
            // sweep=75,200 stores 192 and 200 ms.
            v.sweep_duty = static_cast<std::uint8_t>(parse_int(parts[0], 1, 99, at, "a duty in percent") * 256 / 100);
            v.sweep_ms = static_cast<std::uint16_t>(parse_int(parts[1], 1, sound_limits::time_ms, at, "a sweep time in ms"));
        } else if (key == "notes") {
            line.notes = parse_notes(value, at);
            line.has_notes = true;
        } else if (key == "count") {
            line.count = parse_int(value, -12, 12, at, "semitones per count");
            line.has_count = true;
        } else if (key == "counts") {
            const auto parts = split_on(value, '-');
            if (parts.size() > 2) fail_at(at, "found 'counts=" + std::string(value) + "', expected counts=FROM-TO or counts=N");
            line.count_from = parse_int(parts[0], 0, sound_count_high, at, "a count");
            // With counts=3 the first and last part are the same, so the range is 3 to 3. The
            // first value is the lower limit of the second, which refuses a range such as 5-2.
            line.count_to = parse_int(parts.back(), line.count_from, sound_count_high, at, "a count from the first on");
        } else {
            fail_at(at, "unknown key '" + key + "', expected duty, vol, pan, env, vib, sweep, notes, count or counts");
        }
    }
    // The limits above look at one value at a time; check_voice gets the finished voice, and its
    // message is reported at this line.
    if (const Result<void> checked = check_voice(v); !checked) fail_at(at, checked.error());
    return line;
}

// The position in the list is also the index into the arrays that go with it, such as effects,
// channels and themes. A name not found gives -1, which callers test before they index.
int index_of(std::string_view name, const auto& names) {
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

}  // namespace

// A line that starts with a cue name opens that cue's effect with its first layer, and the '+'
// lines below add more to it. The result is in the order of cue_names, whatever the order in the
// source. The first error ends the parse.
std::array<Effect, cue_count> parse_effects(const SourceText& source) {
    std::array<Effect, cue_count> effects;
    std::array<bool, cue_count> seen{};
    // The cue that a '+' line belongs to; -1 until the first cue has been named.
    int current = -1;
    for (std::size_t i = 0; i < source.lines.size(); ++i) {
        const std::string_view line = strip_sound_comment(source.lines[i]);
        if (line.empty()) continue;
        const SourcePos at = source.pos(i);
        const std::vector<std::string> words = split_words(line);
        if (words[0] != "+") {
            current = index_of(words[0], cue_names);
            if (current < 0) fail_at(at, "unknown cue '" + words[0] + "'");
            if (seen[current]) fail_at(at, "cue '" + words[0] + "' is defined twice");
            seen[current] = true;
        } else if (current < 0) {
            fail_at(at, "a '+' layer before any cue");
        }
        const VoiceLine voice = parse_voice_words(words, 1, at);
        if (!voice.has_notes) fail_at(at, "expected notes=...");
        Effect& effect = effects[current];
        if (effect.layers.size() >= static_cast<std::size_t>(sound_limits::layers)) fail_at(at, "more than 3 layers");
        if (voice.has_count) {
            // The count step is stored once for the whole effect, not for each layer, so only the
            // line that names the cue may set it.
            if (words[0] == "+") fail_at(at, "count belongs on the cue's first line");
            effect.count_step = static_cast<std::int8_t>(voice.count);
        }
        effect.layers.push_back({voice.voice, voice.notes, static_cast<std::uint8_t>(voice.count_from),
                                 static_cast<std::uint8_t>(voice.count_to)});
    }
    for (std::size_t c = 0; c < cue_count; ++c) {
        if (!seen[c]) fail_at({source.name, 0}, "no line for cue '" + std::string(cue_names[c]) + "'");
    }
    return effects;
}

// Reads line by line, with the first word choosing the branch. A pattern line opens a pattern that
// the following rows of cells fill, and an order line closes it. Drums and patterns must be
// defined before they are used by name, since names turn into indices at once. Whatever depends on
// the complete theme is checked after the loop.
Theme parse_theme(const SourceText& source) {
    static constexpr std::array<std::string_view, music_channels> channel_names{"lead", "harmony", "bass", "drums"};
    Theme theme;
    std::map<std::string, int> drum_index;
    std::map<std::string, int> pattern_index;
    // The line of each pattern's heading, at the same index as in theme.patterns, for errors that
    // are found only after the loop.
    std::vector<SourcePos> pattern_at;
    std::array<bool, tone_channels> have_channel{};
    bool have_tempo = false, have_loop = false, have_order = false;
    // The open pattern, or null outside one. It points into theme.patterns, which may move its
    // elements when it grows, so the pattern branch sets it again after each addition.
    Pattern* pattern = nullptr;

    for (std::size_t i = 0; i < source.lines.size(); ++i) {
        const std::string_view line = strip_sound_comment(source.lines[i]);
        if (line.empty()) continue;
        const SourcePos at = source.pos(i);
        const std::vector<std::string> words = split_words(line);
        const std::string& key = words[0];
        const int channel = index_of(key, channel_names);
        // A voice line and a row of cells can start with the same channel name. It is a row only
        // while a pattern is open and the second word is neither a wave nor a key=value: "bass C2
        // - ." is a row, "bass triangle vol=60" a voice.
        if (pattern != nullptr && channel >= 0 && (words.size() < 2 || words[1].find('=') == std::string::npos) &&
            (words.size() < 2 || (words[1] != "pulse" && words[1] != "triangle" && words[1] != "noise" && words[1] != "saw"))) {
            // A row of cells in the current pattern; more rows of one channel continue it.
            for (std::size_t w = 1; w < words.size(); ++w) {
                const std::string& cell = words[w];
                // Bars are for the eye and take no step.
                if (cell == "|") continue;
                // "-" keeps this value and holds, while "." switches off. Other words are a note,
                // or on the drum channel a drum name.
                std::uint8_t value = cell_hold;
                if (cell == ".") {
                    value = cell_off;
                } else if (cell != "-") {
                    if (channel < tone_channels) {
                        value = static_cast<std::uint8_t>(parse_note(cell, at));
                    } else {
                        const auto d = drum_index.find(cell);
                        if (d == drum_index.end()) fail_at(at, "unknown drum '" + cell + "'");
                        // Drums share the number range of notes: the first one defined is
                        // cell_first_note, the third cell_first_note + 2.
                        value = static_cast<std::uint8_t>(cell_first_note + d->second);
                    }
                }
                pattern->cells[channel].push_back(value);
            }
            // Tested after each row, because several rows of a channel add up: four rows of 16
            // steps just fit if the limit is 64, as the message says.
            if (pattern->cells[channel].size() > static_cast<std::size_t>(sound_limits::pattern_steps)) {
                fail_at(at, "a pattern longer than 64 steps");
            }
        } else if (key == "tempo") {
            if (words.size() != 2) fail_at(at, "expected tempo BPM");
            theme.tempo_bpm = static_cast<std::uint16_t>(parse_int(words[1], sound_limits::tempo_low, sound_limits::tempo_high, at, "a tempo"));
            have_tempo = true;
        } else if (key == "loop") {
            if (words.size() != 2) fail_at(at, "expected loop POSITION or loop none");
            // Positions count from 0, and -1 stands for no loop. The order may come later in the
            // source, so the position is compared with its real length only after the loop.
            theme.loop_to = static_cast<std::int16_t>(words[1] == "none" ? -1 : parse_int(words[1], 0, sound_limits::order - 1, at, "an order position"));
            have_loop = true;
        } else if (key == "key") {
            // A note name without its octave: the tonic.
            if (words.size() != 2) fail_at(at, "expected key NOTE, such as key G or key F#");
            const std::string& name = words[1];
            const bool named = !name.empty() && name.size() <= 2 && name[0] >= 'A' && name[0] <= 'G' &&
                               (name.size() == 1 || name[1] == '#' || name[1] == 'b');
            if (!named) fail_at(at, "found '" + name + "', expected a key such as C, F# or Bb");
            // The octave 4 is there just to satisfy parse_note and drops out in the remainder: F#
            // gives 66 % 12 = 6, and Cb gives 59 % 12 = 11.
            theme.key = static_cast<std::uint8_t>(parse_note(name + "4", at) % 12);
        } else if (key == "then") {
            if (words.size() != 2 || index_of(words[1], music_names) < 0) fail_at(at, "expected then MUSIC, the name of a theme");
            theme.then = static_cast<std::int8_t>(index_of(words[1], music_names));
        } else if (key == "interlude") {
            if (words.size() != 1) fail_at(at, "expected interlude alone on its line");
            theme.interlude = true;
        } else if (channel >= 0 && channel < tone_channels) {
            theme.channels[channel] = parse_voice_words(words, 1, at).voice;
            have_channel[channel] = true;
        } else if (key == "drum") {
            if (words.size() < 3) fail_at(at, "expected drum NAME WAVE key=value...");
            if (drum_index.count(words[1]) != 0) fail_at(at, "drum '" + words[1] + "' is defined twice");
            if (theme.drums.size() >= static_cast<std::size_t>(sound_limits::drums)) fail_at(at, "more than 8 drums");
            const VoiceLine voice = parse_voice_words(words, 2, at);
            if (!voice.has_notes) fail_at(at, "expected notes=...");
            // The size before the push is the index that the new drum will get, so this line has
            // to stay above the push_back.
            drum_index[words[1]] = static_cast<int>(theme.drums.size());
            theme.drums.push_back({voice.voice, voice.notes});
        } else if (key == "pattern") {
            if (words.size() != 2 && (words.size() != 3 || !words[2].starts_with("level="))) {
                fail_at(at, "expected pattern NAME or pattern NAME level=PERCENT");
            }
            if (pattern_index.count(words[1]) != 0) fail_at(at, "pattern '" + words[1] + "' is defined twice");
            if (theme.patterns.size() >= static_cast<std::size_t>(sound_limits::patterns)) fail_at(at, "more than 32 patterns");
            pattern_index[words[1]] = static_cast<int>(theme.patterns.size());
            theme.patterns.emplace_back();
            pattern_at.push_back(at);
            pattern = &theme.patterns.back();
            if (words.size() == 3) {
                // Skips the six characters of "level=".
                pattern->level = static_cast<std::uint8_t>(parse_int(std::string_view(words[2]).substr(6), 1, 100, at, "a level in percent"));
            }
        } else if (key == "order") {
            for (std::size_t w = 1; w < words.size(); ++w) {
                const auto p = pattern_index.find(words[w]);
                if (p == pattern_index.end()) fail_at(at, "unknown pattern '" + words[w] + "'");
                // Several order lines continue one another, and the size test below counts them
                // together. A pattern may be listed more than once.
                theme.order.push_back(static_cast<std::uint8_t>(p->second));
            }
            if (theme.order.empty() || theme.order.size() > static_cast<std::size_t>(sound_limits::order)) {
                fail_at(at, "expected 1 to 64 patterns in the order");
            }
            have_order = true;
            // From here on a channel name starts a voice line again, until another pattern is
            // opened.
            pattern = nullptr;
        } else {
            fail_at(at, "found '" + key + "', expected tempo, loop, key, interlude, then, lead, harmony, bass, drum, pattern, order or a row of cells");
        }
    }
    const SourcePos whole{source.name, 0};
    if (!have_tempo || !have_loop || !have_order) fail_at(whole, "expected tempo, loop and order lines");
    for (int c = 0; c < tone_channels; ++c) {
        if (!have_channel[c]) fail_at(whole, "no voice for channel " + std::string(channel_names[c]));
    }
    // An order of 4 patterns allows 0 to 3. The -1 of "loop none" passes.
    if (theme.loop_to >= static_cast<int>(theme.order.size())) fail_at(whole, "the loop point lies past the order");
    if (theme.then >= 0 && theme.loop_to >= 0) fail_at(whole, "a theme that loops has no music after it");
    for (std::size_t p = 0; p < theme.patterns.size(); ++p) {
        std::size_t length = 0;
        // The longest channel sets the length of the pattern.
        for (const auto& cells : theme.patterns[p].cells) length = std::max(length, cells.size());
        if (length == 0) fail_at(pattern_at[p], "an empty pattern");
        for (int c = 0; c < music_channels; ++c) {
            auto& cells = theme.patterns[p].cells[c];
            // A channel with no row at all holds throughout. Filling it before the comparison lets
            // it pass, whereas a channel that was written but is too short is an error: 8 steps of
            // bass under 16 of lead fail.
            if (cells.empty()) cells.assign(length, cell_hold);
            if (cells.size() != length) {
                fail_at(pattern_at[p], "channel " + std::string(channel_names[c]) + " has " + std::to_string(cells.size()) +
                                           " steps, expected " + std::to_string(length) + " like the longest");
            }
        }
    }
    return theme;
}

// Opens the sources under root, but names them by shown_root in error messages. Themes are stored
// in the order of music_names, the same order in which a theme's then is numbered.
SoundBank load_sound_sources(const std::filesystem::path& root, const std::string& shown_root) {
    SoundBank bank;
    bank.effects = parse_effects(read_source(root / "effects.txt", shown_root + "/effects.txt"));
    for (std::size_t m = 0; m < music_count; ++m) {
        const std::string file = "music/" + std::string(music_names[m]) + ".txt";
        bank.themes[m] = parse_theme(read_source(root / file, shown_root + "/" + file));
    }
    return bank;
}

std::vector<std::uint8_t> sound_file_bytes(const SoundBank& bank) {
    std::vector<std::uint8_t> bytes = encode_sound_bank(bank);
    // What the game cannot read must not leave the builder.
    const Result<SoundBank> check = decode_sound_bank(bytes);
    // The first test guards the second: value() is asked for only when decoding succeeded. The
    // decoded bank must compare equal to the one that went in, so a difference that equality can
    // see stops the build.
    if (!check || !(check.value() == bank)) throw SourceError("the sound data does not read back: " + check.error());
    return bytes;
}
