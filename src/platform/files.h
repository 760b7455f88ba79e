// SPDX-License-Identifier: MIT
// Files: the data and save folders, reads, the game's text fields, atomic saves and the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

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

// A file the player named on the command line, at path as given: a pipe or a device too
// (`--script <(gen)`, /dev/stdin), read to its end and capped the same; never a folder.
Result<std::vector<std::uint8_t>> read_named_file_bytes(const std::string& path, std::size_t max_bytes);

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
// An exclusive lock on the file a save of name writes (through NAME.lock beside it), held
// while the value lives, so two games never save over each other's read. Taking it removes
// the temporary files a game killed while saving left beside the file.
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
// Fails, of kind busy, when another game holds it for longer than wait_ms; a negative
// wait_ms waits until it is had.
Result<SaveLock> lock_for_update(const std::string& name, int wait_ms = 5000);
// The lock file of a file saved under the lock.
std::string lock_file_name(const std::string& target);
// For tests: called after each step of close_text_write (1 temporary file created, 2 written,
// 3 synced and closed, 4 renamed, 5 folder synced); nullptr for none.
void set_save_step_hook(void (*hook)(int step));
