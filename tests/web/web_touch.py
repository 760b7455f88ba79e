#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Touch in the page, in chromium playing a phone held upright (390x844) and sideways
(844x390) with real touch events through the DevTools protocol: the buttons stand beside the
picture, never on it; the first tap starts the sound; a finger slides from one button to the
next; taps alone start a game, turn the hero, answer the quit question N and then Y, answer
the high-score question and enter a name. A desktop pointer gets no buttons. A screenshot of each layout, taken while the quit question
shows, goes to BUILD_DIR/web_touch_LAYOUT.png.
   web_touch.py BUILD_DIR SOURCE_DIR"""
import os
import sys
import time

from web_keys import DARK_SHARE, HIGHSCORES_Y, START_GAME_Y, pointer_at
from web_support import browser, page_folder, served, wait_until

LAYOUTS = (("upright", 390, 844), ("sideways", 844, 390))
# The picture, the shown buttons (each with what lies at its middle) and the full-screen button.
LAYOUT = """
var box = function(e) { var r = e.getBoundingClientRect();
                        return {left: r.left, top: r.top, right: r.right, bottom: r.bottom}; };
var buttons = Array.from(document.querySelectorAll('#touch button')).filter(function(b) {
  var r = b.getBoundingClientRect();
  return r.width > 0 && getComputedStyle(b).visibility === 'visible';
}).map(function(b) {
  var r = b.getBoundingClientRect();
  return {label: b.textContent, box: box(b),
          reachable: document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === b};
});
var bar = document.getElementById('bar');
return {canvas: box(document.getElementById('screen')), width: innerWidth, height: innerHeight,
        buttons: buttons, bar: bar.hidden || bar.offsetWidth === 0 ? null : box(bar)};
"""
ALWAYS = ["ESC", "\u25b2", "OK", "\u25bc", "\u25c0", "\u25b6"]
ANSWERS = ["Y", "N"]
# The hero is the one orange figure of play; where its orange pixels lie, on the page as drawn.
HERO = """
var data = Module.tuvak.sourceContext.getImageData(0, 10, 320, 190).data;
var n = 0, sx = 0, sy = 0;
for (var i = 0; i < data.length; i += 4) {
  if (data[i] > 200 && data[i + 1] > 90 && data[i + 1] < 210 && data[i + 2] < 90) {
    ++n;
    sx += (i / 4) % 320;
    sy += Math.floor(i / 4 / 320);
  }
}
return n > 40 ? [sx / n, sy / n] : null;
"""
SOUND_STATE = "return Module.tuvak.audio ? Module.tuvak.audio.state : 'none';"
ASKING = "return !!Module.tuvak.asking;"
TABLE_FILE = "/save/tuvak/data/hs.DAT"
TABLE_KEY = b"vakturn"
READ_TABLE = "return FS.analyzePath(arguments[0]).exists ? Array.from(FS.readFile(arguments[0])) : null;"
WRITE_TABLE = "FS.writeFile(arguments[0], new Uint8Array(arguments[1]));"


def scrambled_table(lines):
    """The high-score file's bytes: each line shifted by the game's key, ended by CR LF."""
    out = bytearray()
    for line in lines:
        out += bytes((b + TABLE_KEY[k % len(TABLE_KEY)]) % 256 for k, b in enumerate(line.encode()))
        out += b"\r\n"
    return list(out)


def first_name(table):
    line = bytes(table).split(b"\r\n")[0]
    return bytes((b - TABLE_KEY[k % len(TABLE_KEY)]) % 256 for k, b in enumerate(line)).decode("latin-1")


def overlap(a, b):
    return a["left"] < b["right"] and b["left"] < a["right"] and a["top"] < b["bottom"] and b["top"] < a["bottom"]


def area(b):
    return (b["right"] - b["left"]) * (b["bottom"] - b["top"])


def check_layout(driver, layout, asking):
    info = driver.execute_script(LAYOUT)
    canvas, width, height = info["canvas"], info["width"], info["height"]
    if layout == "upright" and (canvas["top"] != 0 or canvas["right"] - canvas["left"] != width):
        sys.exit("%s: the picture does not span the top: %s" % (layout, canvas))
    if layout == "sideways" and canvas["bottom"] - canvas["top"] != height:
        sys.exit("%s: the picture does not take the full height: %s" % (layout, canvas))
    labels = sorted(b["label"] for b in info["buttons"])
    expected = sorted(ALWAYS + (ANSWERS if asking else []))
    if labels != expected:
        sys.exit("%s: the buttons shown are %s, expected %s" % (layout, labels, expected))
    for b in info["buttons"]:
        r = b["box"]
        if overlap(r, canvas):
            sys.exit("%s: button %s %s covers the picture %s" % (layout, b["label"], r, canvas))
        if r["left"] < 0 or r["top"] < 0 or r["right"] > width or r["bottom"] > height:
            sys.exit("%s: button %s %s is off the screen" % (layout, b["label"], r))
        if min(r["right"] - r["left"], r["bottom"] - r["top"]) < 44:
            sys.exit("%s: button %s %s is too small for a finger" % (layout, b["label"], r))
        if not b["reachable"]:
            sys.exit("%s: something lies over button %s" % (layout, b["label"]))
        if info["bar"] and overlap(r, info["bar"]):
            sys.exit("%s: the full-screen button lies over button %s" % (layout, b["label"]))
    if info["bar"] and overlap(info["bar"], canvas):
        sys.exit("%s: the full-screen button covers the picture" % layout)
    sizes = {b["label"]: area(b["box"]) for b in info["buttons"]}
    smaller = [label for label in sizes if label not in ("\u25c0", "\u25b6")]
    if min(sizes["\u25c0"], sizes["\u25b6"]) <= max(sizes[label] for label in smaller):
        sys.exit("%s: Left and Right are not the largest buttons: %s" % (layout, sizes))


def touch(driver, button, hold_s=0.15, settle_s=0.6):
    """A finger on the middle of the button, lifted after hold_s."""
    x, y = driver.execute_script(
        "var r = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return [r.left + r.width / 2, r.top + r.height / 2];", button)
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    time.sleep(hold_s)
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
    # The menu takes no key while its pointer glides: 25 retraces.
    time.sleep(settle_s)


def check_slide(driver, layout):
    """A finger that slides from Left onto Right lets Left go and holds Right, until lifted."""
    held = "return [75, 77].map(function(scan) { return !!Module.tuvak.held[scan]; });"
    points = driver.execute_script(
        "return ['#touch-left', '#touch-right'].map(function(b) {"
        "  var r = document.querySelector(b).getBoundingClientRect();"
        "  return {x: r.left + r.width / 2, y: r.top + r.height / 2}; });")
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [points[0]]})
    wait_until("%s: a finger on Left to hold it" % layout, lambda: driver.execute_script(held) == [True, False])
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchMove", "touchPoints": [points[1]]})
    wait_until("%s: the finger slid onto Right to hold it alone" % layout,
               lambda: driver.execute_script(held) == [False, True])
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
    wait_until("%s: the lifted finger to let Right go" % layout, lambda: driver.execute_script(held) == [False, False])


def answer(letter):
    return "#touch-answers button[data-scan='%d']" % {"Y": 21, "N": 49}[letter]


def walking_direction(driver):
    """+1 while the hero walks right, -1 left, 0 when it does not walk along a floor."""
    before = driver.execute_script(HERO)
    time.sleep(0.4)
    after = driver.execute_script(HERO)
    if not before or not after or abs(after[1] - before[1]) > 3 or abs(after[0] - before[0]) < 4:
        return 0
    return 1 if after[0] > before[0] else -1


def turn_hero(driver, layout):
    """Taps the way the hero does not walk, until it walks that way; twice, so a turn of its own
    at a wall or a shaft cannot pass for it."""
    turns = 0
    for _ in range(30):
        way = walking_direction(driver)
        if way == 0:
            continue
        touch(driver, "#touch-left" if way > 0 else "#touch-right", hold_s=0.2, settle_s=0)
        if walking_direction(driver) == -way:
            turns += 1
            if turns == 2:
                return
        else:
            turns = 0
    sys.exit("%s: taps on Left and Right did not turn the hero" % layout)


def play_by_touch(driver, base, build_dir, layout, width, height):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": True})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    driver.get(base + "index.html")
    wait_until("%s: the menu" % layout, lambda: pointer_at(driver, START_GAME_Y))
    check_layout(driver, layout, asking=False)

    wait_until("%s: the sound to be made" % layout, lambda: driver.execute_script(SOUND_STATE) != "none")
    if driver.execute_script(SOUND_STATE) == "running":
        sys.exit("%s: the sound ran before any tap; this browser cannot show what a tap does" % layout)
    touch(driver, "#touch-down")
    wait_until("%s: one tap to start the sound" % layout,
               lambda: driver.execute_script(SOUND_STATE) == "running", seconds=3)
    wait_until("%s: Down to move the pointer to HIGHSCORES" % layout,
               lambda: pointer_at(driver, HIGHSCORES_Y) and not pointer_at(driver, START_GAME_Y))
    touch(driver, "#touch-up")
    wait_until("%s: Up to move the pointer back" % layout, lambda: pointer_at(driver, START_GAME_Y))
    check_slide(driver, layout)
    touch(driver, "#touch-ok")
    wait_until("%s: OK to start a game" % layout, lambda: driver.execute_script(DARK_SHARE) > 0.85)
    touch(driver, "#touch-ok")
    wait_until("%s: OK to leave the stage's title" % layout, lambda: driver.execute_script(HERO))
    turn_hero(driver, layout)

    touch(driver, "#touch-esc")
    wait_until("%s: ESC to ask the quit question" % layout, lambda: driver.execute_script(ASKING))
    check_layout(driver, layout, asking=True)
    driver.save_screenshot(os.path.join(build_dir, "web_touch_%s.png" % layout))
    touch(driver, answer("N"))
    wait_until("%s: N to play on" % layout, lambda: not driver.execute_script(ASKING))
    check_layout(driver, layout, asking=False)

    # Four places any score beats: a quit goes on to the high-score question.
    if driver.execute_script(READ_TABLE, TABLE_FILE) is None:
        sys.exit("%s: the page has no high-score table at %s" % (layout, TABLE_FILE))
    driver.execute_script(WRITE_TABLE, TABLE_FILE, scrambled_table(["P", "Q", "R", "S", "-1", "-2", "-3", "-4"]))
    touch(driver, "#touch-esc")
    wait_until("%s: ESC to ask the quit question again" % layout, lambda: driver.execute_script(ASKING))
    touch(driver, answer("Y"), settle_s=1.5)
    wait_until("%s: the high-score question" % layout, lambda: driver.execute_script(ASKING))
    touch(driver, answer("Y"))
    wait_until("%s: Y to open the name entry" % layout, lambda: not driver.execute_script(ASKING))
    for button in ("#touch-ok", "#touch-right", "#touch-ok", "#touch-up", "#touch-ok"):
        touch(driver, button)
    wait_until("%s: the name AB in the table" % layout,
               lambda: first_name(driver.execute_script(READ_TABLE, TABLE_FILE)) == "AB")
    touch(driver, "#touch-ok")
    wait_until("%s: OK to leave the table for the menu" % layout, lambda: pointer_at(driver, START_GAME_Y))


def main():
    build_dir = sys.argv[1]
    with page_folder(os.path.join(build_dir, "web"), []) as folder, served(folder) as base, \
            browser(sound_needs_a_gesture=True) as driver:
        # A mouse: no buttons, the picture as large as the window allows.
        driver.get(base + "index.html")
        wait_until("the menu", lambda: pointer_at(driver, START_GAME_Y))
        info = driver.execute_script(LAYOUT)
        if info["buttons"] or driver.execute_script("return document.body.classList.contains('touch')"):
            sys.exit("a fine pointer gets touch buttons: %s" % info["buttons"])
        canvas = info["canvas"]
        if min(canvas["right"] - canvas["left"], (canvas["bottom"] - canvas["top"]) * 4 / 3) < \
                min(info["width"], info["height"] * 4 / 3) - 1:
            sys.exit("with a mouse the picture does not fill the window: %s" % canvas)
        for layout, width, height in LAYOUTS:
            play_by_touch(driver, base, build_dir, layout, width, height)
    print("touch: %s played by taps alone, buttons clear of the picture, sound from the first tap"
          % " and ".join("%s %dx%d" % layout for layout in LAYOUTS))


if __name__ == "__main__":
    main()
