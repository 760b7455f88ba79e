// SPDX-License-Identifier: MIT
#include "shell/startup.h"

#include <filesystem>

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "platform/files.h"
#include "platform/video.h"
#include "stage/play_records.h"
#include "stage/play_state.h"

namespace {

std::string missing_file_message(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(data_folder(), ec);
    return "cannot find the data file \"" + name + "\" in " + (ec ? data_folder() : folder.string());
}

Result<void> check_sprite_file(const std::string& name) {
    if (!file_exists(name)) return failure(missing_file_message(name));
    SpriteSet probe;
    probe.file_name = name;
    return read_sprite_set(probe);
}

}  // namespace

void read_setup_file(std::int32_t timing_override) {
    TextReader setup = open_text_read("data/setup.dat");
    settings.fullscreen_flag = read_int_field(setup);
    read_int_field(setup);  // kept in the file, unused
    settings.no_sleep_flag = read_int_field(setup);
    if (timing_override >= 0) settings.no_sleep_flag = timing_override;
    set_no_sleep(settings.no_sleep_flag != 0);
}

Result<void> start_up(const StartOptions& options) {
    read_setup_file(options.timing_override);

    // The two sprite files are checked before the screen opens, so a broken install
    // gives a message instead of a blank window.
    base_path = "";
    for (const char* name : {"Graphic/MAIN.spr", "PFONT1.FNT"}) {
        if (Result<void> usable = check_sprite_file(base_path + name); !usable) return usable;
    }

    const int flags = options.form_override >= 0 ? options.form_override : settings.fullscreen_flag;
    if (Result<void> opened = open_screen(flags); !opened) return opened;
    hide_pointer();

    main_sprites.file_name = base_path + "Graphic/MAIN.spr";
    load_sprite_set(main_sprites);
    font_sprites.file_name = base_path + "PFONT1.FNT";
    load_sprite_set(font_sprites);
    load_palette(base_path + "NORMAL.PAL");

    const Settings from_file = settings;
    settings = Settings{};
    settings.fullscreen_flag = from_file.fullscreen_flag;
    settings.no_sleep_flag = from_file.no_sleep_flag;
    play.screenshot_number = 1;
    return {};
}
