// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "sound_source.h"

namespace {

// A theme with every kind of line, small enough to read at a glance.
const std::string small_theme =
    "tempo 120\n"
    "loop 1\n"
    "lead    pulse duty=25 vol=30 env=2,50,60,40 vib=20,5.5,100 pan=-20 sweep=12,80\n"
    "harmony triangle vol=20 env=2,50,60,40\n"
    "bass    triangle vol=60 env=2,50,60,40\n"
    "drum k  triangle vol=60 env=1,40,0,20 notes=A3>A1:60\n"
    "pattern a\n"
    "  lead  C#5 - . | Bb4\n"
    "  drums k . - | k\n"
    "pattern b level=60\n"
    "  bass  C2 - - -\n"
    "order a b a\n";

TEST(SoundSource, AThemeReadsAsWritten) {
    const Theme t = parse_theme(source_from_string(small_theme, "t.txt"));
    EXPECT_EQ(t.tempo_bpm, 120);
    EXPECT_EQ(t.loop_to, 1);
    // Percentages become parts of 256, rounded down: 25 % is 64, and the sweep's 12 % is 30.72,
    // kept as 30.
    EXPECT_EQ(t.channels[0].duty, 64);
    // The rate is kept in hundredths of a hertz, so 5.5 Hz is stored as the whole number 550.
    EXPECT_EQ(t.channels[0].vibrato_centihz, 550);
    EXPECT_EQ(t.channels[0].pan, -20);
    EXPECT_EQ(t.channels[0].sweep_duty, 30);
    EXPECT_EQ(t.channels[0].sweep_ms, 80);
    EXPECT_EQ(t.channels[1].sweep_duty, 0) << "no sweep unless asked for";
    ASSERT_EQ(t.drums.size(), 1u);
    // Notes count semitones with C4 as 60, which makes A3 57 and A1 33. The last number is the
    // length in milliseconds.
    EXPECT_EQ(t.drums[0].steps[0], (NoteStep{57, 33, 60}));
    ASSERT_EQ(t.patterns.size(), 2u);
    // The bar sign takes up no step: "C#5 - . | Bb4" gives four cells, with "-" as a hold and "."
    // as off. In the drums channel, cells[3], a cell names a drum, and k, the first one defined,
    // becomes cell_first_note.
    EXPECT_EQ(t.patterns[0].cells[0], (std::vector<std::uint8_t>{73, cell_hold, cell_off, 70}));
    EXPECT_EQ(t.patterns[0].cells[3], (std::vector<std::uint8_t>{cell_first_note, cell_off, cell_hold, cell_first_note}));
    EXPECT_EQ(t.patterns[0].cells[2], std::vector<std::uint8_t>(4, cell_hold)) << "a channel left out holds";
    // The order stores pattern indexes, a as 0 and b as 1. The loop point is a place in this list,
    // so "loop 1" goes back to its second entry.
    EXPECT_EQ(t.order, (std::vector<std::uint8_t>{0, 1, 0}));
    EXPECT_EQ(t.patterns[0].level, 100) << "full unless a level is given";
    EXPECT_EQ(t.patterns[1].level, 60);
}

// Each malformed line is named by file and line, with what was found and what was expected.
TEST(SoundSource, MalformedThemeLinesAreNamed) {
    struct Case {
        std::string replace, with, message;
    };
    const std::vector<Case> cases = {
        {"tempo 120", "tempo 20", "t.txt:1: found '20', expected a tempo from 40 to 300"},
        {"loop 1", "loop 9", "t.txt: the loop point lies past the order"},
        {"duty=25", "duty=0", "t.txt:3: found '0', expected a duty in percent from 1 to 99"},
        {"env=2,50,60,40 vib", "env=0,50,60,40 vib", "t.txt:3: found '0', expected an attack in ms from 1 to 10000"},
        {"vib=20,5.5,100", "vib=20,5.555,100", "t.txt:3: found '5.555', expected a vibrato rate in Hz"},
        {"pan=-20", "wobble=3", "t.txt:3: unknown key 'wobble', expected duty, vol, pan, env, vib, sweep, notes, count or counts"},
        {"sweep=12,80", "sweep=12", "t.txt:3: found 'sweep=12', expected sweep=DUTY,MS"},
        {"harmony triangle vol=20", "harmony triangle sweep=12,80 vol=20",
         "t.txt:4: a duty sweep on a wave other than a pulse, or not over 1 to 10000 ms"},
        {"harmony triangle", "harmony sine", "t.txt:4: found 'sine', expected a wave: pulse, triangle, noise or saw"},
        {"notes=A3>A1:60", "notes=A3>H1:60", "t.txt:6: found 'H1', expected a note such as C4, F#3 or Bb5"},
        {"C#5 - . | Bb4", "C#5 - . | Bb4 D5", "t.txt:7: channel drums has 4 steps, expected 5 like the longest"},
        {"k . - | k", "k . - | x", "t.txt:9: unknown drum 'x'"},
        {"order a b a", "order a c", "t.txt:12: unknown pattern 'c'"},
        {"pattern b level=60", "pattern b level=0", "t.txt:10: found '0', expected a level in percent from 1 to 100"},
        {"pattern b level=60", "pattern b loud", "t.txt:10: expected pattern NAME or pattern NAME level=PERCENT"},
        {"bass    triangle vol=60 env=2,50,60,40\n", "", "t.txt: no voice for channel bass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string text = small_theme;
        // Only the first match is replaced, so a text that occurs several times needs more
        // context: "env=2,50,60,40 vib" picks out the lead's line.
        const std::size_t at = text.find(c.replace);
        // If small_theme changes and a case no longer matches, the test stops here with its
        // message, before replace could throw on npos.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.replace.size(), c.with);
        try {
            parse_theme(source_from_string(text, "t.txt"));
            // Reached only when parse_theme returns without throwing, so a bad line that is
            // accepted fails the test too.
            ADD_FAILURE() << "accepted";
        } catch (const SourceError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// A jingle: its key, cutting the theme that plays, then the music after it.
TEST(SoundSource, AJingleNamesItsKeyAndWhatFollows) {
    std::string jingle = small_theme;
    jingle.replace(jingle.find("loop 1\n"), 7, "key Bb\ninterlude\nloop none\nthen waiting\n");
    const Theme t = parse_theme(source_from_string(jingle, "j.txt"));
    // The key counts semitones up from C, so Bb is 10; a theme without a key line gets 0.
    EXPECT_EQ(t.key, 10);
    EXPECT_TRUE(t.interlude);
    // -1 means no loop here, and no following music in then.
    EXPECT_EQ(t.loop_to, -1);
    EXPECT_EQ(t.then, static_cast<int>(Music::waiting));
    const Theme plain = parse_theme(source_from_string(small_theme, "t.txt"));
    EXPECT_EQ(plain.key, 0);
    EXPECT_FALSE(plain.interlude);
    EXPECT_EQ(plain.then, -1);

    struct Case {
        std::string replace, with, message;
    };
    const std::vector<Case> cases = {
        {"key Bb", "key H", "j.txt:2: found 'H', expected a key such as C, F# or Bb"},
        {"key Bb", "key C4", "j.txt:2: found 'C4', expected a key such as C, F# or Bb"},
        {"key Bb", "key", "j.txt:2: expected key NOTE, such as key G or key F#"},
        {"then waiting", "then nowhere", "j.txt:5: expected then MUSIC, the name of a theme"},
        {"interlude", "interlude now", "j.txt:3: expected interlude alone on its line"},
        {"loop none", "loop 0", "j.txt: a theme that loops has no music after it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Every case starts from a fresh copy, so each text has just one fault.
        std::string text = jingle;
        text.replace(text.find(c.replace), c.replace.size(), c.with);
        try {
            parse_theme(source_from_string(text, "j.txt"));
            ADD_FAILURE() << "accepted";
        } catch (const SourceError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(SoundSource, EffectLinesNameTheirCueAndLine) {
    std::string all;
    for (const std::string_view name : cue_names) all += std::string(name) + " pulse vol=30 notes=C5:40\n";
    const auto effects = parse_effects(source_from_string(all + "+ noise vol=10 notes=C7:20 counts=1-3\n", "e.txt"));
    ASSERT_EQ(effects.back().layers.size(), 2u) << "a + line adds a voice to the effect above";
    EXPECT_EQ(effects.back().layers[0].count_to, sound_count_high) << "every count by default";
    EXPECT_EQ(effects.back().layers[1].count_from, 1);
    EXPECT_EQ(effects.back().layers[1].count_to, 3);

    // In the last case the count range starts at 3, so its end must lie between 3 and 24, and the
    // message names the 1 as the wrong part.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bleep pulse notes=C5:40\n", "e.txt:27: unknown cue 'bleep'"},
        {"menu_move pulse notes=C5:40\n", "e.txt:27: cue 'menu_move' is defined twice"},
        {"+ pulse notes=C5:0\n", "e.txt:27: found '0', expected a note length in ms from 1 to 10000"},
        {"+ pulse notes=C5\n", "e.txt:27: found 'C5', expected NOTE:MS, NOTE>NOTE:MS or -:MS"},
        {"+ pulse vol=30\n", "e.txt:27: expected notes=..."},
        {"+ pulse notes=C5:40 counts=3-1\n", "e.txt:27: found '1', expected a count from the first on from 3 to 24"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(message);
        try {
            parse_effects(source_from_string(all + line, "e.txt"));
            ADD_FAILURE() << "accepted";
        } catch (const SourceError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // With only menu_move defined, the other 25 cues are all missing, yet the message names just
    // one of them. It has no line number, since no single line is at fault.
    try {
        parse_effects(source_from_string("menu_move pulse notes=C5:40\n", "e.txt"));
        ADD_FAILURE() << "accepted";
    } catch (const SourceError& e) {
        EXPECT_EQ(std::string(e.what()), "e.txt: no line for cue 'menu_select'");
    }
}

}  // namespace
