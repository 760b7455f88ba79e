// SPDX-License-Identifier: MIT
// Pictures drawn by code: each entry names the game file, its height and its painter.
#pragma once

#include <span>

#include "../canvas.h"

struct Content;

struct CodePicture {
    const char* output;
    int height;
    void (*draw)(Canvas& canvas, const Content& content);
};

std::span<const CodePicture> code_pictures();

void draw_menu_picture(Canvas& canvas, const Content& content);
