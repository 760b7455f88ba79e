// SPDX-License-Identifier: MIT
// The data builder: turns the content sources into the game's data files.
//   tuvak_builder CONTENT_DIR GAME_DIR
//   tuvak_builder --preview CONTENT_DIR OUT_DIR   (pictures of the art, for developers)
//   tuvak_builder --icons CONTENT_DIR OUT_DIR     (the desktop's hicolor icons)
#include <cstdio>
#include <exception>
#include <string_view>

#include "content.h"
#include "icons.h"
#include "platform/files.h"
#include "platform/input.h"
#include "preview.h"
#include "sound_source.h"

int main(int argc, char** argv) {
    const bool preview = argc == 4 && std::string_view(argv[1]) == "--preview";
    const bool icons = argc == 4 && std::string_view(argv[1]) == "--icons";
    if (argc != 3 && !preview && !icons) {
        std::fprintf(stderr,
                     "usage: %s CONTENT_DIR GAME_DIR\n       %s --preview CONTENT_DIR OUT_DIR\n"
                     "       %s --icons CONTENT_DIR OUT_DIR\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    try {
        const Content content = load_content(argv[argc == 4 ? 2 : 1]);
        if (icons) {
            write_icons(content, argv[3]);
            return 0;
        }
        GameFiles files = build_game_files(content);
        files[sound_file_name] = sound_file_bytes(load_sound_sources(content.root / "sound", "content/sound"));
        files[window_icon_file] = icon_bmp(content, window_icon_size);
        if (preview) {
            write_previews(content, argv[3]);
        } else {
            write_game_files(files, argv[2]);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
