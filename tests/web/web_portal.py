#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page in another page's frame, as a game portal shows it, and other edges: before a
click it asks for one; no key of the game scrolls the host; without leave to go full screen
the button is not shown, and with it the button never lies on the picture; a browser whose IndexedDB getter throws plays on with the saves in
memory and says so; QUIT brings the title back.
   web_portal.py BUILD_DIR SOURCE_DIR"""
import os
import sys

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from web_support import browser, page_folder, press, served, wait_until

HOST = """<!DOCTYPE html><html><body style="margin:0">
<iframe id="game" src="index.html" width="800" height="600"></iframe>
<div style="height:4000px">the portal's own page</div></body></html>"""
NO_STORAGE = ("Object.defineProperty(window, 'indexedDB', {configurable: true, get: function() {"
              " throw new DOMException('no storage here', 'SecurityError'); }});")
RUNNING = "return !!(window.Module && Module.tuvak && Module.tuvak.frames > 30);"


def shown(driver, element_id):
    return driver.execute_script("var e = document.getElementById(arguments[0]);"
                                 "return getComputedStyle(e).display !== 'none';", element_id)


def main():
    build_dir = sys.argv[1]
    with page_folder(os.path.join(build_dir, "web"), []) as folder, served(folder) as base, browser() as driver:
        with open(os.path.join(folder, "host.html"), "w") as f:
            f.write(HOST)
        driver.get(base + "host.html")
        driver.switch_to.frame(driver.find_element(By.ID, "game"))
        wait_until("the game in the frame", lambda: driver.execute_script(RUNNING))
        if not shown(driver, "click-to-play"):
            sys.exit("the frame without the focus does not ask for a click")
        if shown(driver, "bar"):
            sys.exit("the full-screen button shows in a frame that may not go full screen")
        driver.find_element(By.ID, "click-to-play").click()
        wait_until("the click to be taken", lambda: not shown(driver, "click-to-play"))
        for key in (Keys.ARROW_DOWN, Keys.ARROW_UP, Keys.PAGE_DOWN, Keys.END, Keys.SPACE, Keys.HOME):
            press(driver, key)
        driver.switch_to.default_content()
        scrolled = driver.execute_script("return window.scrollY")
        if scrolled != 0:
            sys.exit("the game's keys scrolled the host page by %s px" % scrolled)

        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": NO_STORAGE})
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 1024, "height": 768, "deviceScaleFactor": 1, "mobile": False})
        driver.get(base + "index.html")
        wait_until("the game without storage", lambda: driver.execute_script(RUNNING))
        # In a 4:3 window the button would cover the picture: it waits for the pointer. In a
        # wider one it sits in the side bar, clear of the picture.
        if shown(driver, "bar"):
            sys.exit("the full-screen button covers a picture that fills the window")
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 1200, "height": 600, "deviceScaleFactor": 1, "mobile": False})
        wait_until("the button beside a wide window's picture", lambda: shown(driver, "bar"))
        overlap = driver.execute_script(
            "var b = document.getElementById('bar').getBoundingClientRect(),"
            "    p = document.getElementById('screen').getBoundingClientRect();"
            "return b.left < p.right && b.right > p.left && b.top < p.bottom && b.bottom > p.top;")
        if overlap:
            sys.exit("the full-screen button lies on the picture")
        said = driver.execute_script("return document.getElementById('messages').textContent")
        if "high scores last until the page is closed" not in said:
            sys.exit("no word that the saves stay in memory: %r" % said)

        driver.execute_script("window.beforeQuit = true;")
        for _ in range(5):
            press(driver, Keys.ARROW_DOWN)
        press(driver, Keys.ENTER)
        wait_until("QUIT to bring the title back", lambda: driver.execute_script(
            "return window.beforeQuit === undefined && " + RUNNING[len("return "):]))
    print("portal: click to play, no scrolling, no full-screen button, saves in memory, QUIT to the title")


if __name__ == "__main__":
    main()
