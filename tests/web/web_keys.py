#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Real key events in headless chromium: a replay that ends on a new high score saves it
in the browser's storage, and a reload of the page finds that table; then Down and Up move
the menu pointer and Enter starts a game. Arrow keys never scroll the page.
   web_keys.py BUILD_DIR SOURCE_DIR"""
import os
import sys
import tempfile
import time

from selenium.webdriver.common.keys import Keys

from web_support import browser, page_folder, press, served, text_of, wait_until

# The page as the game drew it, before it is scaled to the screen.
# The menu pointer is an orange arrow left of the entries, which are 10 rows apart.
POINTER_X = (40, 64)
START_GAME_Y = 40
HIGHSCORES_Y = 50

COUNT_POINTER = """
var x0 = arguments[0], y0 = arguments[1], w = arguments[2];
if (!window.Module || !Module.tuvak || !Module.tuvak.sourceContext) return 0;
var data = Module.tuvak.sourceContext.getImageData(x0, y0, w, 10).data;
var n = 0;
for (var i = 0; i < data.length; i += 4) {
  if (data[i] > 200 && data[i + 1] > 90 && data[i + 1] < 210 && data[i + 2] < 90) ++n;
}
return n;
"""
DARK_SHARE = """
if (!window.Module || !Module.tuvak || !Module.tuvak.sourceContext) return 0;
var data = Module.tuvak.sourceContext.getImageData(0, 0, 320, 200).data;
var n = 0;
for (var i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] < 30) ++n;
return n / 64000;
"""
def pointer_at(driver, y):
    return driver.execute_script(COUNT_POINTER, POINTER_X[0], y, POINTER_X[1] - POINTER_X[0]) > 6


def main():
    build_dir, source = sys.argv[1:3]
    replays = os.path.join(source, "tests/replays")
    expected = {}
    with open(os.path.join(replays, "expected.txt")) as table:
        for line in table:
            if line.startswith("game.keys "):
                words = line.split(" -> ")
                expected["frames"] = int(words[0].split()[2])
                expected["summary"] = words[1].strip()
    with open(os.path.join(replays, "game_hs.DAT"), "rb") as f:
        saved_table = list(f.read())
    script = os.path.join(replays, "game.keys")
    with tempfile.TemporaryDirectory() as profile, page_folder(os.path.join(build_dir, "web"), [script]) as folder, \
            served(folder) as base, browser(profile=profile) as driver:
        driver.get(base + "index.html?script=keys/game.keys&frames=%d&saves=keep" % expected["frames"])
        summary = text_of(driver, "summary")
        deadline = time.monotonic() + 300
        while not summary and time.monotonic() < deadline:
            time.sleep(0.2)
            summary = text_of(driver, "summary")
        if summary != expected["summary"]:
            sys.exit("the replay ended on %r, expected %r" % (summary, expected["summary"]))
        wait_until("the save to reach storage", lambda: driver.execute_script(
            "return !Module.tuvak.syncPending && !Module.tuvak.syncAgain"))

        driver.get(base + "index.html")
        wait_until("the menu", lambda: pointer_at(driver, START_GAME_Y))
        table = driver.execute_script("return Array.from(FS.readFile('/save/tuvak/data/hs.DAT'))")
        if table != saved_table:
            sys.exit("after a reload the page's high-score table is not the one the replay saved")

        press(driver, Keys.ARROW_DOWN)
        wait_until("Down to move the pointer to HIGHSCORES",
                   lambda: pointer_at(driver, HIGHSCORES_Y) and not pointer_at(driver, START_GAME_Y))
        press(driver, Keys.ARROW_UP)
        wait_until("Up to move the pointer back to START GAME",
                   lambda: pointer_at(driver, START_GAME_Y) and not pointer_at(driver, HIGHSCORES_Y))
        if driver.execute_script("return window.scrollY + document.scrollingElement.scrollTop") != 0:
            sys.exit("the arrow keys scrolled the page")
        press(driver, Keys.ENTER)
        # The stage's title card: a black page with a few lines of text.
        wait_until("Enter to start a game", lambda: driver.execute_script(DARK_SHARE) > 0.85)
        print("keys: the pointer moved, a game started, the saved table survived a reload")


if __name__ == "__main__":
    main()
