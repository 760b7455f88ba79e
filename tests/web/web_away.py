#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A player who looks away during play: a blur of the window and a hidden tab each open the
quit question at once and hold the picture still, with the sound suspended, until the player
is back and answers N.
   web_away.py BUILD_DIR SOURCE_DIR"""
import os
import sys
import time

from selenium.webdriver.common.keys import Keys

from web_keys import DARK_SHARE, START_GAME_Y, pointer_at
from web_support import browser, page_folder, press, served, wait_until

PICTURE = """
var data = Module.tuvak.sourceContext.getImageData(0, 0, 320, 200).data;
var h = 0;
for (var i = 0; i < data.length; i += 4) h = (h * 31 + data[i] + 7 * data[i + 1] + 13 * data[i + 2]) >>> 0;
return h;
"""
# The page's events of a player looking away, and back. A hidden tab is told by the
# document's hidden flag, which a headless browser never sets by itself.
LOOK_AWAY = {
    "blur": "window.dispatchEvent(new Event('blur'));",
    "hidden tab": "Object.defineProperty(document, 'hidden', {value: true, configurable: true});"
                  "document.dispatchEvent(new Event('visibilitychange'));",
}
COME_BACK = {
    "blur": "window.dispatchEvent(new Event('focus'));",
    "hidden tab": "Object.defineProperty(document, 'hidden', {value: false, configurable: true});"
                  "document.dispatchEvent(new Event('visibilitychange'));",
}
SOUND_STATE = "return Module.tuvak.audio ? Module.tuvak.audio.state : 'none';"


def check_looking_away(driver, how):
    """Play runs; looking away stops the picture within a frame, with the question on it."""
    before = driver.execute_script(PICTURE)
    wait_until("play to move", lambda: driver.execute_script(PICTURE) != before)
    driver.execute_script(LOOK_AWAY[how])
    time.sleep(0.1)
    still = driver.execute_script(PICTURE)
    time.sleep(1.0)
    if driver.execute_script(PICTURE) != still:
        sys.exit("%s: the picture moved on while the player was away" % how)
    if driver.execute_script(SOUND_STATE) == "running":
        sys.exit("%s: the sound ran on while the player was away" % how)
    driver.execute_script(COME_BACK[how])
    time.sleep(0.5)
    if driver.execute_script(PICTURE) != still:
        sys.exit("%s: the game went on before the player answered" % how)
    press(driver, "n")
    wait_until("%s: N to go on playing" % how, lambda: driver.execute_script(PICTURE) != still)


def main():
    build_dir = sys.argv[1]
    with page_folder(os.path.join(build_dir, "web"), []) as folder, served(folder) as base, browser() as driver:
        driver.get(base + "index.html")
        wait_until("the menu", lambda: pointer_at(driver, START_GAME_Y))
        press(driver, Keys.ENTER)
        wait_until("Enter to start a game", lambda: driver.execute_script(DARK_SHARE) > 0.85)
        press(driver, Keys.ENTER)
        for how in LOOK_AWAY:
            check_looking_away(driver, how)
    print("away: a blur and a hidden tab each paused play until N")


if __name__ == "__main__":
    main()
