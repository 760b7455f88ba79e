// SPDX-License-Identifier: MIT
#include "palette_source.h"
#include "platform/input.h"

#include <cctype>

namespace {

// The leading letter and the ban on '.' matter to colour_index, which takes a reference starting
// with a digit as an entry number and cuts a name at its first dot.
bool is_name(std::string_view word) {
    // The casts are needed because the cctype functions are undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    if (word.empty() || !std::islower(static_cast<unsigned char>(word[0]))) return false;
    for (char c : word) {
        if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) &&
            c != '_') {
            return false;
        }
    }
    return true;
}

Rgb6 parse_rgb(const std::vector<std::string>& words, std::size_t from, const SourcePos& at) {
    // The caller must pass at least `from` words: the subtraction in the message is unsigned and
    // would wrap otherwise. The 'entry' branch checks for six words before it passes 3, and the
    // other callers pass 0.
    if (words.size() != from + 3) {
        fail_at(at, "found " + std::to_string(words.size() - from) +
                        " numbers for a colour, expected three: red green blue");
    }
    return {static_cast<std::uint8_t>(parse_int(words[from], 0, 63, at, "a red component")),
            static_cast<std::uint8_t>(parse_int(words[from + 1], 0, 63, at, "a green component")),
            static_cast<std::uint8_t>(parse_int(words[from + 2], 0, 63, at, "a blue component"))};
}

// "R G B, R G B, ..." after the leading words of the line.
std::vector<Rgb6> parse_colour_list(std::string_view rest, const SourcePos& at) {
    std::vector<Rgb6> colours;
    std::size_t start = 0;
    // Each comma ends one colour and the text after the last comma is one more, so n commas give n
    // + 1 colours. A trailing comma leaves an empty part, which parse_rgb rejects for having no
    // numbers.
    while (true) {
        const std::size_t comma = rest.find(',', start);
        const auto part = rest.substr(start, comma == std::string_view::npos ? rest.npos : comma - start);
        colours.push_back(parse_rgb(split_words(part), 0, at));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return colours;
}

// The text after the first n words of a line.
std::string_view after_words(std::string_view line, int n) {
    // The result is a view into `line` and keeps the blanks after the nth word. With fewer than n
    // words, i stops at the end of the line and the result is empty.
    std::size_t i = 0;
    for (int w = 0; w < n; ++w) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    }
    return line.substr(i);
}

void add_name(Palette& palette, const std::string& name, ColourName entry) {
    if (!is_name(name)) {
        fail_at(entry.at, "found the name '" + name +
                              "', expected a lower-case name of letters, digits and '_'");
    }
    // Names are shared by all sources read into the palette, so a clash with an earlier file is
    // caught here too.
    if (const auto it = palette.names.find(name); it != palette.names.end()) {
        fail_at(entry.at, "the name '" + name + "' is already used at " + describe(it->second.at));
    }
    palette.names.emplace(name, entry);
}

void set_entries(Palette& palette, const PaletteRange& range, int first, const std::vector<Rgb6>& colours,
                 const SourcePos& at) {
    // Both ends are inclusive: 4 colours from entry 16 end at 19. The range lies within 0 to 255,
    // so passing the check below also keeps the array indexes in bounds; 8 colours from 250 would
    // end at 257 and fail.
    const int last = first + static_cast<int>(colours.size()) - 1;
    if (first < range.first || last > range.last) {
        fail_at(at, "entries " + std::to_string(first) + "-" + std::to_string(last) +
                        " lie outside this file's range " + std::to_string(range.first) + "-" +
                        std::to_string(range.last));
    }
    for (int i = first; i <= last; ++i) {
        if (!palette.set_at[i].file.empty()) {
            fail_at(at, "entry " + std::to_string(i) + " is already given at " + describe(palette.set_at[i]));
        }
        palette.entries[i] = colours[i - first];
        // Recording the position marks the entry as taken, for later lines and for later files
        // alike.
        palette.set_at[i] = at;
    }
}

}  // namespace

void parse_palette_source(const SourceText& source, Palette& palette) {
    // The range is local to one call, while the palette gathers the results of all calls. A first
    // entry of -1 means that no 'range' line has been read, a value parse_int cannot deliver with
    // its lower bound of 0.
    PaletteRange range{-1, -1, {}};
    for (std::size_t i = 0; i < source.lines.size(); ++i) {
        const SourcePos at = source.pos(i);
        const std::string_view line = strip_comment(source.lines[i]);
        const auto words = split_words(line);
        if (words.empty()) continue;
        const std::string& keyword = words[0];
        if (keyword == "range") {
            if (range.first >= 0) fail_at(at, "found a second 'range', expected one per file");
            if (words.size() != 3) fail_at(at, "expected 'range FIRST LAST'");
            range = {parse_int(words[1], 0, 255, at, "the first entry"),
                     parse_int(words[2], 0, 255, at, "the last entry"), at};
            if (range.last < range.first) fail_at(at, "found a range that ends before it starts");
            for (const PaletteRange& other : palette.ranges) {
                // Two inclusive ranges overlap when each starts no later than the other ends: 0-15
                // and 15-31 clash over entry 15, 0-15 and 16-31 do not.
                if (range.first <= other.last && other.first <= range.last) {
                    fail_at(at, "this range overlaps the range " + std::to_string(other.first) + "-" +
                                    std::to_string(other.last) + " of " + describe(other.at));
                }
            }
            palette.ranges.push_back(range);
            continue;
        }
        if (range.first < 0) fail_at(at, "found '" + keyword + "', expected 'range FIRST LAST' first");
        if (keyword == "ramp") {
            // ramp NAME FIRST  R G B, R G B, ...
            if (words.size() < 6) fail_at(at, "expected 'ramp NAME FIRST  R G B, R G B, ...'");
            const int first = parse_int(words[2], 0, 255, at, "the ramp's first entry");
            const auto colours = parse_colour_list(after_words(line, 3), at);
            // A single colour passes the word count above, so this is where it is turned away.
            if (colours.size() < 2 || colours.size() > 16) {
                fail_at(at, "found a ramp of " + std::to_string(colours.size()) +
                                " shades, expected 2 to 16 (use 'entry' for one colour)");
            }
            set_entries(palette, range, first, colours, at);
            add_name(palette, words[1], {first, static_cast<int>(colours.size()), true, at});
        } else if (keyword == "entry") {
            // entry NAME INDEX  R G B
            if (words.size() != 6) fail_at(at, "expected 'entry NAME INDEX  R G B'");
            const int index = parse_int(words[2], 0, 255, at, "a palette entry");
            set_entries(palette, range, index, {parse_rgb(words, 3, at)}, at);
            add_name(palette, words[1], {index, 1, false, at});
        } else if (keyword == "gradient") {
            // gradient NAME FIRST COUNT  R G B -> R G B: evenly spaced shades, both ends included
            const auto arrow = line.find("->");
            // Eleven words are the four leading ones, three numbers, the arrow and three more
            // numbers. The arrow therefore needs blanks on both sides; "3->4" would count as one
            // word.
            if (words.size() < 11 || arrow == std::string_view::npos) {
                fail_at(at, "expected 'gradient NAME FIRST COUNT  R G B -> R G B'");
            }
            const int first = parse_int(words[2], 0, 255, at, "the gradient's first entry");
            // The minimum of 2 keeps the divisor count - 1 in mix from being zero.
            const int count = parse_int(words[3], 2, 256, at, "a number of shades");
            const Rgb6 from = parse_rgb(split_words(after_words(line.substr(0, arrow), 4)), 0, at);
            const Rgb6 to = parse_rgb(split_words(line.substr(arrow + 2)), 0, at);
            std::vector<Rgb6> colours;
            // Weights the ends by their distance from step k and adds half the divisor to round to
            // nearest. From 10 to 20 in 4 shades: 31/3, 41/3, 51/3 and 61/3 give 10, 13, 17 and
            // 20, so both ends come out exact.
            const auto mix = [&](int a, int b, int k) {
                // Integer rounding, so every machine builds the same bytes.
                return static_cast<std::uint8_t>((a * (count - 1 - k) + b * k + (count - 1) / 2) / (count - 1));
            };
            for (int k = 0; k < count; ++k) {
                colours.push_back({mix(from.r, to.r, k), mix(from.g, to.g, k), mix(from.b, to.b, k)});
            }
            set_entries(palette, range, first, colours, at);
            add_name(palette, words[1], {first, count, true, at});
        } else {
            fail_at(at, "found '" + keyword + "', expected 'range', 'ramp', 'entry' or 'gradient'");
        }
    }
    // Only a file of blank lines and comments gets here without a range, since any other line
    // would have failed in the loop.
    if (range.first < 0) fail_at({source.name, 0}, "holds no 'range FIRST LAST'");
}

int colour_index(const Palette& palette, std::string_view ref, const SourcePos& at) {
    if (!ref.empty() && std::isdigit(static_cast<unsigned char>(ref[0]))) {
        return parse_int(ref, 0, 255, at, "a palette entry");
    }
    const auto dot = ref.find('.');
    // Without a dot, find gives npos and substr takes the whole reference as the name.
    const std::string_view name = ref.substr(0, dot);
    const auto it = palette.names.find(name);
    if (it == palette.names.end()) {
        fail_at(at, "found the colour '" + std::string(ref) +
                        "', expected a palette entry number or a name from the palette sources");
    }
    // This relies on fail_at not returning, as `it` would be the end iterator here.
    const ColourName& colour = it->second;
    if (dot == std::string_view::npos) {
        if (colour.is_ramp) {
            fail_at(at, "found the ramp '" + std::string(name) + "', expected a shade of it: " +
                            std::string(name) + ".0 to " + std::string(name) + "." +
                            std::to_string(colour.count - 1));
        }
        return colour.first;
    }
    if (!colour.is_ramp) fail_at(at, "found '" + std::string(ref) + "', but '" + std::string(name) + "' is one entry");
    // With a ramp leaf of 8 shades from entry 16, "leaf.3" gives 19 and "leaf.8" is out of range.
    // Gradients are stored as ramps, so their shades are referred to in the same way.
    return colour.first + parse_int(ref.substr(dot + 1), 0, colour.count - 1, at,
                                    "a shade of " + std::string(name));
}

// Adding 99 before the division rounds up: 1 becomes 2, 32 becomes 42 and 62 becomes 63. For
// inputs of 0 to 63 the result never exceeds 63, though neighbours can merge: 61 also becomes 63.
int brighten_component(int c) {
    // c + c (63 - c) / 100, rounded up: 0 and 63 stay, every value between rises by at least 1.
    return c + (c * (63 - c) + 99) / 100;
}

std::vector<std::uint8_t> palette_file_bytes(const Palette& palette, bool bright) {
    std::vector<std::uint8_t> bytes;
    // 256 entries of 4 bytes each. Entries that no source has given keep their default and are
    // written as black.
    bytes.reserve(1024);
    for (const Rgb6& e : palette.entries) {
        for (int c : {e.r, e.g, e.b}) bytes.push_back(static_cast<std::uint8_t>(bright ? brighten_component(c) : c));
        bytes.push_back(0);
    }
    return bytes;
}
