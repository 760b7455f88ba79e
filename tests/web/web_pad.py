#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A pad in the page, through a stand-in for navigator.getGamepads with the browser's standard
layout: the stick moves the menu pointer down (and a stick resting at a third of its travel
does not move it on), the d-pad moves it back up, and A starts a game.
   web_pad.py BUILD_DIR SOURCE_DIR"""
import os
import sys
import time

from web_keys import DARK_SHARE, HIGHSCORES_Y, START_GAME_Y, pointer_at
from web_support import browser, page_folder, served, wait_until

FAKE_PAD = """
window.fakePad = {index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                  buttons: Array.from({length: 17}, function() { return {pressed: false, value: 0}; })};
navigator.getGamepads = function() { return [window.fakePad]; };
"""


def hold(driver, change, back):
    """Makes a change to the pad for 0.3 s, then takes it back."""
    driver.execute_script(change)
    time.sleep(0.3)
    driver.execute_script(back)
    # The menu takes nothing while its pointer glides: 25 retraces.
    time.sleep(0.6)


def press_button(driver, index):
    hold(driver, "fakePad.buttons[%d].pressed = true;" % index, "fakePad.buttons[%d].pressed = false;" % index)


def push_stick_down(driver, travel):
    hold(driver, "fakePad.axes[1] = %s;" % travel, "fakePad.axes[1] = 0;")


def main():
    build_dir = sys.argv[1]
    with page_folder(os.path.join(build_dir, "web"), []) as folder, served(folder) as base, browser() as driver:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": FAKE_PAD})
        driver.get(base + "index.html")
        wait_until("the menu", lambda: pointer_at(driver, START_GAME_Y))
        push_stick_down(driver, 0.34)
        if not pointer_at(driver, START_GAME_Y):
            sys.exit("a stick at a third of its travel moved the pointer")
        push_stick_down(driver, 0.8)
        wait_until("the stick to move the pointer to HIGHSCORES",
                   lambda: pointer_at(driver, HIGHSCORES_Y) and not pointer_at(driver, START_GAME_Y))
        press_button(driver, 12)  # d-pad up
        wait_until("the d-pad to move the pointer back to START GAME",
                   lambda: pointer_at(driver, START_GAME_Y) and not pointer_at(driver, HIGHSCORES_Y))
        press_button(driver, 0)  # A
        wait_until("A to start a game", lambda: driver.execute_script(DARK_SHARE) > 0.85)
    print("pad: the stick and the d-pad moved the pointer, A started a game")


if __name__ == "__main__":
    main()
