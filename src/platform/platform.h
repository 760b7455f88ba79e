// SPDX-License-Identifier: MIT
// The one seam between the game and the machine: pages, palette, images, block files,
// screenshots, keys, clock, sleep, random numbers, character text, text-file fields, audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int page_bytes = screen_width * screen_height;
// A full-screen image record: 4 header bytes plus one page, and one spare byte.
constexpr int full_image_bytes = page_bytes + 5;

// Set-1 scan codes of the keys the game reads.
namespace key {
constexpr int escape = 1;
constexpr int y = 21;
constexpr int enter = 28;
constexpr int s = 31;
constexpr int n = 49;
constexpr int space = 57;
constexpr int up = 72;
constexpr int left = 75;
constexpr int right = 77;
constexpr int down = 80;
}  // namespace key

enum class DrawMode { transparent, opaque };

// Ending the program is an exception that unwinds to main (or to a test), so every
// screen can end it without exit() and a test can watch it happen.
struct ProgramEnd {
    int status = 0;
    std::string message;  // when not empty, the one line main prints, naming the file
};
[[noreturn]] void end_program(int status);
// For a file nothing can go on without: ends with status 1, main printing the message.
[[noreturn]] void end_program_failed(const std::string& message);
// One line on stderr for a failure the game plays on after (a screenshot, a save).
void report_problem(const std::string& message);
// Text from files and the command line made safe for a terminal: control characters, bytes
// that are no UTF-8 and C1 controls as \xNN, a byte-order mark as <BOM>; the rest as it is.
std::string printable_text(std::string_view text);

// --- Image records: u16 width * 8 + bytes per pixel, u16 height, pixels row by row.
int image_width(const std::uint8_t* image);
int image_height(const std::uint8_t* image);
int image_record_bytes(int width, int height);  // 4 + width * height
void write_image_header(std::uint8_t* image, int width, int height);

// --- Rounding: the two conversions the game uses; nothing else calls lround.
std::int32_t round_half_away(double v);  // drawing: 2.5 -> 3, -0.5 -> -1
std::int32_t round_half_even(double v);  // play: 2.5 -> 2, 3.5 -> 4

// --- Screen and pages.
// Opens the screen (bit 0 of flags: 1 full screen); fails, naming the display it tried, when
// no form could be opened.
Result<void> open_screen(int flags);
void hide_pointer();
void set_pages(int work, int visible);
void clear_screen();
void copy_page();
// Waits for the next 1/60 s retrace of the virtual display; the display refreshes from the
// visible page there. May end the program (window closed, frame limit reached).
void wait_retrace();
void lock_screen();
void unlock_screen();
// The one way a frame is shown: copy_page, wait_retrace, and the 2 ms sleep (unless no_sleep
// is set) with the display lock held.
void present_frame();
// Blocks, one retrace per poll, until none of the keys is held.
void wait_keys_released(std::initializer_list<int> codes);

std::uint8_t* work_page();
const std::uint8_t* page_data(int page);
int work_page_number();
int visible_page_number();

// --- Palette: packed 6-bit components (bits 0-5 red, 8-13 green, 16-21 blue).
void set_palette_entry(int index, std::uint32_t packed);
std::uint8_t six_to_eight_bits(int component);
struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};
Rgb8 palette_color(int index);  // the 8-bit intensities the display shows

// --- Images.
void draw_image(double x, double y, const std::uint8_t* image, DrawMode mode);
// Copies a rectangle of the work page into buffer as an image record; nothing when any part
// lies off screen or the record would not fit in buffer.
void capture_image(double x1, double y1, double x2, double y2, std::span<std::uint8_t> buffer);

// --- Block files (kind 253 with a 7-byte header, 254 with a 5-byte header).
// Into buffer: the data, at most buffer.size() bytes. Returns the bytes read; fails for a file
// that cannot be read or is no block file.
Result<std::size_t> load_block(const std::string& name, std::span<std::uint8_t> buffer);
// The same from a file's bytes already read; name is for messages.
Result<std::size_t> copy_block(const std::string& name, const std::vector<std::uint8_t>& file,
                               std::span<std::uint8_t> buffer);
// Onto the work page: at most 64000 data bytes, then an optional palette block. Fails, the
// page untouched, for a file that cannot be read or is no block file.
Result<void> load_block_to_page(const std::string& name);
// Encodes data as a block file: kind 253 (7-byte header, u16 length) or 254 (5-byte
// header, u32 length).
std::vector<std::uint8_t> encode_block_file(std::span<const std::uint8_t> data, int kind);
// Writes the work page as a screenshot BMP (the only use the game has) into a new file;
// gives back the path written.
Result<std::string> save_block(const std::string& name);
// The 65078-byte BMP image of a page with the current palette.
std::vector<std::uint8_t> bmp_of_page(int page);

// --- Keys, clock, sleep, random numbers.
bool key_down(int code);
// While on, a player at the keyboard who looks away (focus lost, window minimised, tab hidden)
// holds Escape in the keys each retrace reads, so play opens its own pause, the quit question,
// and a recording keeps the key line that did it. Play turns it on for its own frames only.
void set_pause_when_away(bool on);
double timer_seconds();
void sleep_ms(int ms);
void seed_random(double seed);
double random_unit();  // next 15-bit value / 32768
// r(n): a fresh draw 0..n-1, the floor of random_unit() * n.
inline std::int32_t random_below(std::int32_t n) { return static_cast<std::int32_t>(random_unit() * n); }

// --- Built-in 8 x 8 character text, 40 x 25 cells, colour 15 on 0.
// Characters past column 40 are not drawn; printing on row 25 scrolls the page up one row.
void text_at(int row, int column, std::string_view text);
int text_cursor_row();  // 1..25: the row the next line would go to

// --- Files. Names are matched without regard to letter case, component by component.
// A relative name is read from the save folder when it is there, else from the data folder,
// and written to the save folder. Both folders are "." (the working directory) until set.
// With a no_save_reason, nothing is saved: every write fails with it.
void set_file_folders(const std::string& data_folder, const std::string& save_folder,
                      const std::string& no_save_reason = {});
const std::string& data_folder();
const std::string& save_folder();
std::string resolve_path(const std::string& name);
// Where a file of this name is written; in a save folder of its own, makes the folders on
// the way.
std::string resolve_write_path(const std::string& name);
// The data folder: beside the program, else the installed one found from the program's
// place. The save folder: the game folder when it is writable, else (and always for an
// installed copy) the user's data folder.
struct FileFolderChoice {
    std::string data;
    std::string save;
    bool installed = false;
    std::string no_save_reason;  // when neither XDG_DATA_HOME nor HOME gives a save folder
};
FileFolderChoice choose_file_folders(const std::string& program_path);
// Copies a file from the data folder into the save folder when it is not there yet, or when
// the copy there holds fewer than whole_lines lines (it is then replaced and the failure,
// of kind damaged, says so).
Result<void> copy_to_save_folder(const std::string& name, std::size_t whole_lines);
bool file_exists(const std::string& name);
// The window's icon, a 32-bit BMP the builder draws from the hero's art.
inline constexpr const char* window_icon_file = "data/icon.bmp";
// No data file of the game comes near this; a bigger one is refused, not read.
constexpr std::size_t max_data_file_bytes = std::size_t{16} << 20;
enum class IfMissing { fail, read_empty };
// The whole file, or a failure naming it and saying what is wrong: missing, a folder, unreadable,
// bigger than max_bytes.
Result<std::vector<std::uint8_t>> read_file_bytes(const std::string& name, IfMissing if_missing = IfMissing::fail,
                                                  std::size_t max_bytes = max_data_file_bytes);

// For fuzzing: reads of this name (in any letter case, as the game spells it) give these bytes
// instead of a file's, so an input needs no disk.
void set_file_stand_in(const std::string& name, std::span<const std::uint8_t> bytes);
void clear_file_stand_ins();

// Reads fields of a text file by the game's field rules; a missing file reads as empty, one
// that is there but cannot be read ends the program.
struct TextReader {
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
};
TextReader open_text_read(const std::string& name);
std::int32_t read_int_field(TextReader& file);
std::string read_text_field(TextReader& file);

// Collects lines (each ended by 13 10) and writes them in one go: into a uniquely named new
// file beside the target (a link's target), with the target's mode, synced, then renamed over
// it and the folder synced, so a failed or killed write leaves the old file or the new one.
// A read-only target is refused and kept as it is.
struct TextWriter {
    std::string name;
    std::string bytes;
};
TextWriter open_text_write(const std::string& name);
// The same write for any bytes, to a path as it is (no lookup in the folders).
Result<void> write_file_atomically(const std::string& path, std::string_view bytes);
// A file that must be new: fails, of kind exists, when the name is taken.
Result<void> write_new_file(const std::string& path, std::string_view bytes);
void write_text_line(TextWriter& file, std::string_view text);
Result<void> close_text_write(TextWriter& file);
// An exclusive lock on the folder of the file a save of name writes, held while the value
// lives, so two games never save over each other's read.
class SaveLock {
public:
    SaveLock() = default;
    SaveLock(SaveLock&& other) noexcept;
    SaveLock& operator=(SaveLock&& other) noexcept;
    ~SaveLock();

private:
    int fd_ = -1;
    friend Result<SaveLock> lock_for_update(const std::string& name, int wait_ms);
};
// Fails, of kind busy, when another game holds it for longer than wait_ms.
Result<SaveLock> lock_for_update(const std::string& name, int wait_ms = 5000);
// For tests: called after each step of close_text_write (1 temporary file created, 2 written,
// 3 synced and closed, 4 renamed, 5 folder synced); nullptr for none.
void set_save_step_hook(void (*hook)(int step));

// --- Settings the platform needs from the settings file.
void set_no_sleep(bool no_sleep);
bool no_sleep();

// --- Audio: 48 kHz stereo, 16-bit frames (left, right). The sound module registers its
// mixer; a device calls it on its own thread, and without one (headless, no device) it
// makes exactly 800 frames at each retrace while a WAV is written, so a cue raised during
// retrace F sounds in frames 800 F to 800 F + 799.
constexpr int audio_rate_hz = 48000;
constexpr int audio_frames_per_retrace = audio_rate_hz / 60;
using AudioMixer = void (*)(std::int16_t* frames, int count);
void set_audio_mixer(AudioMixer mixer);  // nullptr: silence; waits for a mix in progress
// Starts the back end's device. Fails with why the game goes on silently; a back end that is
// silent by nature, as headless is, succeeds and says nothing.
Result<void> start_audio();
void stop_audio();

// --- Frame counting, for the summary line and tests.
std::int64_t retrace_count();
