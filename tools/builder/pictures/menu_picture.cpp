#include "../content.h"
#include "pictures.h"

void draw_menu_picture(Canvas& canvas, const Content& content) {
    canvas.gradient_v(0, 0, 320, 200, content.ramp("sky"));
}
