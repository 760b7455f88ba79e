// SPDX-License-Identifier: MIT
#include "content.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "high_score_source.h"
#include "pictures/pictures.h"
#include "platform/input.h"
#include "platform/video.h"

namespace fs = std::filesystem;

namespace {

// Source files in a fixed order, whatever order the file system lists them in.
std::vector<fs::path> sources_with_suffix(const fs::path& root, std::string_view suffix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        // The size test leaves out a file whose whole name is the suffix, such as ".palette".
        if (entry.is_regular_file() && name.size() > suffix.size() && name.ends_with(suffix)) {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Names a file from the root folder's own name on, with forward slashes: below /x/content, the
// file /x/content/a/b.sheet shows as content/a/b.sheet. Messages then do not depend on where the
// folder lies.
std::string shown_name(const fs::path& root, const fs::path& file) {
    return (root.filename() / fs::relative(file, root)).generic_string();
}

// Reads one picture, using an empty output name to mean that no 'picture' line has come yet. The
// legend starts from the defaults for each file, so additions do not carry over to the next
// picture.
GridPicture parse_picture_source(const SourceText& source, const Palette& palette) {
    GridPicture picture;
    Legend legend = default_legend();
    bool have_grid = false;
    for (std::size_t i = 0; i < source.lines.size(); ++i) {
        const SourcePos at = source.pos(i);
        const auto words = split_words(strip_comment(source.lines[i]));
        if (words.empty()) continue;
        if (words[0] == "picture") {
            if (!picture.output.empty()) fail_at(at, "found a second 'picture', expected one per file");
            if (words.size() != 2) fail_at(at, "expected 'picture NAME'");
            picture.output = words[1];
            picture.at = at;
        } else if (picture.output.empty()) {
            fail_at(at, "found '" + words[0] + "', expected 'picture NAME' first");
        } else if (words[0] == "legend") {
            add_legend_words(words, palette, at, legend);
        } else if (words[0] == "rows") {
            if (have_grid) fail_at(at, "found a second 'rows', expected one grid per picture");
            // The grid is read with the legend as it stands at this point, so the legend lines it
            // needs must come before 'rows'.
            const Frame grid = read_grid(source, i, legend, screen_width, screen_height);
            if (grid.width != screen_width) {
                fail_at(at, "found rows of " + std::to_string(grid.width) + " pixels, expected " +
                                std::to_string(screen_width));
            }
            // Replaces the placeholder canvas that GridPicture starts with; the height is that of
            // the grid, while the width has just been checked to be the full screen's.
            picture.canvas = Canvas(grid.width, grid.height);
            for (int y = 0; y < grid.height; ++y) {
                for (int x = 0; x < grid.width; ++x) picture.canvas.set(x, y, grid.pixel(x, y));
            }
            have_grid = true;
        } else {
            fail_at(at, "found '" + words[0] + "', expected 'legend' or 'rows'");
        }
    }
    // Also catches an empty file and one with just a 'picture' line. Since 'rows' is refused
    // before 'picture', a returned picture has both a name and a grid.
    if (!have_grid) fail_at({source.name, 0}, "holds no 'rows' line followed by the picture's rows");
    return picture;
}

std::vector<CopyRule> parse_copy_list(const SourceText& source, const fs::path& root) {
    std::vector<CopyRule> rules;
    for (std::size_t i = 0; i < source.lines.size(); ++i) {
        const SourcePos at = source.pos(i);
        const auto words = split_words(strip_comment(source.lines[i]));
        if (words.empty()) continue;
        if (words.size() != 3 || words[1] != "->") fail_at(at, "expected 'FOLDER -> FOLDER'");
        for (const std::string& folder : {words[0], words[2]}) {
            // Both sides are joined to a base folder later. An absolute path would replace that
            // base and '..' could climb out of it; the search is for the two dots anywhere, so a
            // name like 'a..b' is refused too.
            if (folder.starts_with('/') || folder.find("..") != std::string::npos) {
                fail_at(at, "found '" + folder + "', expected a folder inside the content or game folder");
            }
        }
        // Just the source folder has to exist; the target is a prefix for output names, and
        // write_game_files() creates folders as needed.
        if (!fs::is_directory(root / words[0])) {
            fail_at(at, "found '" + words[0] + "', expected a folder below " + root.filename().string());
        }
        rules.push_back({words[0], words[2], at});
    }
    return rules;
}

std::string lower(std::string text) {
    // tolower() is undefined for negative values other than EOF, and a plain char above 127 may be
    // negative, hence the detour through unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

int Content::colour(std::string_view ref) const { return colour_index(palette, ref, {"code-drawn picture", 0}); }

// Expands a ramp into its consecutive palette indices: first 32 and count 4 give 32, 33, 34, 35. A
// name that exists but is not a ramp fails like an unknown one.
std::vector<int> Content::ramp(std::string_view name) const {
    const auto it = palette.names.find(name);
    if (it == palette.names.end() || !it->second.is_ramp) {
        fail_at({"code-drawn picture", 0}, "found '" + std::string(name) + "', expected the name of a ramp");
    }
    std::vector<int> shades;
    for (int k = 0; k < it->second.count; ++k) shades.push_back(it->second.first + k);
    return shades;
}

// Returns a reference into this object's own sheets, so it must not outlive the Content or a
// change to that sheet.
const Frame& Content::frame(std::string_view sheet, int number) const {
    const auto it = sheets.find(sheet);
    if (it == sheets.end() || !it->second.frames.contains(number)) {
        fail_at({"code-drawn picture", 0}, "found frame " + std::to_string(number) + " of '" + std::string(sheet) +
                                              "', expected a frame of a sheet below content");
    }
    return it->second.frames.at(number);
}

Content load_content(const fs::path& root) {
    if (!fs::is_directory(root)) fail_at({root.string(), 0}, "is not a folder");
    Content content;
    content.root = root;
    // Palettes first: sheets and pictures name their colours.
    for (const fs::path& file : sources_with_suffix(root, ".palette")) {
        parse_palette_source(read_source(file, shown_name(root, file)), content.palette);
    }
    // All sheet files go into one library, which finish_sheets() then handles once, after the last
    // of them and before the pictures are read.
    for (const fs::path& file : sources_with_suffix(root, ".sheet")) {
        parse_sheet_source(read_source(file, shown_name(root, file)), content.palette, content.sheets);
    }
    finish_sheets(content.sheets, content.palette);
    for (const fs::path& file : sources_with_suffix(root, ".picture")) {
        content.pictures.push_back(parse_picture_source(read_source(file, shown_name(root, file)), content.palette));
    }
    // The list is optional; without it there are no copy rules.
    if (fs::exists(root / "copy.list")) {
        content.copies = parse_copy_list(read_source(root / "copy.list", shown_name(root, root / "copy.list")), root);
    }
    return content;
}

std::vector<std::uint8_t> picture_file_bytes(const Canvas& canvas) {
    return encode_block_file(canvas.pixels(), 254);
}

// Builds all outputs in memory and writes nothing, so a failing source stops the build before the
// game folder is touched. Each output goes through add(), which refuses a name already made.
GameFiles build_game_files(const Content& content) {
    GameFiles files;
    // The game matches file names without regard to case: two outputs differing only in case
    // would be one file.
    std::map<std::string, std::string> made_by;
    const auto add = [&](const std::string& name, std::vector<std::uint8_t> bytes, const std::string& source) {
        // The lower-cased name serves just as the key for finding clashes; files keeps the
        // spelling given. On a clash emplace() leaves the first entry in place, so it->second
        // names the earlier maker.
        const auto [it, added] = made_by.emplace(lower(name), source);
        if (!added) fail_at({source, 0}, "makes " + name + ", which " + it->second + " makes too");
        files.emplace(name, std::move(bytes));
    };
    // Both palette files combine all palette sources, so a clash is reported against the file of
    // the first range, or 'content' when there are no ranges.
    const auto palette_name = content.palette.ranges.empty() ? std::string("content") : content.palette.ranges.front().at.file;
    add("NORMAL.PAL", palette_file_bytes(content.palette, false), palette_name);
    add("BRIGHT.PAL", palette_file_bytes(content.palette, true), palette_name);
    for (const auto& [name, sheet] : content.sheets) {
        // A sheet that is not shipped makes no file but stays reachable through Content::frame()
        // for the code-drawn pictures.
        if (sheet.shipped) add(name, sprite_file_bytes(sheet), describe(sheet.at));
    }
    for (const GridPicture& picture : content.pictures) {
        add(picture.output, picture_file_bytes(picture.canvas), describe(picture.at));
    }
    for (const CodePicture& picture : code_pictures()) {
        // The canvas starts filled with index 0, so whatever draw() leaves unpainted keeps that
        // index.
        Canvas canvas(screen_width, picture.height);
        picture.draw(canvas, content);
        add(picture.output, picture_file_bytes(canvas), std::string("the code-drawn ") + picture.output);
    }
    if (fs::exists(content.root / "highscores.txt")) {
        const std::string name = shown_name(content.root, content.root / "highscores.txt");
        add("data/hs.DAT", high_score_file_bytes(read_source(content.root / "highscores.txt", name)), name);
    }
    for (const CopyRule& rule : content.copies) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(content.root / rule.from)) {
            if (entry.is_regular_file()) found.push_back(entry.path());
        }
        // Fixes the order of the copies, so that with several clashes the same one is reported on
        // each run.
        std::sort(found.begin(), found.end());
        for (const fs::path& file : found) {
            // Keeps the path below the source folder: with 'music -> data/music', music/a/b.bin
            // becomes data/music/a/b.bin. Normalising drops parts such as './', which would
            // otherwise hide a clash between two spellings of one name.
            const std::string name =
                (fs::path(rule.to) / fs::relative(file, content.root / rule.from)).lexically_normal().generic_string();
            std::ifstream in(file, std::ios::binary);
            std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            add(name, std::move(bytes), describe(rule.at));
        }
    }
    return files;
}

// Files in dir that are not in the map are left alone, so outputs of an earlier build stay there.
void write_game_files(const GameFiles& files, const fs::path& dir) {
    for (const auto& [name, bytes] : files) {
        const fs::path path = dir / name;
        // An output name may contain folders, as data/hs.DAT does.
        fs::create_directories(path.parent_path());
        {
            // A file that cannot be opened, as on a first build, falls through to writing. The
            // inner block closes this stream before the same path is opened for truncation.
            std::ifstream old(path, std::ios::binary);
            if (old) {
                const std::vector<std::uint8_t> existing{std::istreambuf_iterator<char>(old),
                                                         std::istreambuf_iterator<char>()};
                if (existing == bytes) continue;
            }
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw SourceError(path.string() + ": cannot be written");
    }
}
