#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Figures of the browser page in headless chromium: the compressed download, the time to
the first menu frame, frames per second of the whole-game replay against the native headless
build in the same run, and pictures of the page at two window sizes.
   web_speed.py PROGRAM BUILD_DIR SOURCE_DIR SHOT_DIR"""
import gzip
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from web_support import browser, page_folder, run_native, run_page, served  # noqa: E402

ROUNDS = 3


def first_frame_ms(driver, address):
    """Loads the page; the time from the request to its first frame, which shows the menu."""
    driver.get(address)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        first = driver.execute_script(
            "return Module.tuvak && Module.tuvak.firstFrameMs !== undefined ? Module.tuvak.firstFrameMs : null")
        if first is not None:
            return first
        time.sleep(0.02)
    sys.exit("the page showed no frame within 30 s")


def main():
    program, build_dir, source, shot_dir = sys.argv[1:5]
    web_dir = os.path.join(build_dir, "web")
    data_dir = os.path.join(build_dir, "web-cmake", "web_data")
    total = 0
    for name in sorted(os.listdir(web_dir)):
        with open(os.path.join(web_dir, name), "rb") as f:
            size = len(gzip.compress(f.read(), 9))
        total += size
        print("download %-12s %8d bytes gzip -9" % (name, size))
    print("download total        %8d bytes gzip -9 (%.2f MB)" % (total, total / 1e6))

    script = os.path.join(source, "tests/replays/game.keys")
    frames = None
    with open(os.path.join(source, "tests/replays/expected.txt")) as table:
        for line in table:
            if line.startswith("game.keys "):
                frames = int(line.split()[2])
    os.makedirs(shot_dir, exist_ok=True)
    with page_folder(web_dir, [script]) as folder, served(folder) as base:
        for width, height in ((1280, 960), (800, 600)):
            with browser(width, height) as driver:
                # The page itself, not the window around it, gets the size asked for.
                driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                       {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
                for visit in ("first visit", "second visit"):
                    print("%dx%d: first menu frame %.0f ms after the page was asked for (%s)"
                          % (width, height, first_frame_ms(driver, base + "index.html"), visit))
                time.sleep(2)
                path = os.path.join(shot_dir, "page_%dx%d.png" % (width, height))
                driver.save_screenshot(path)
                print("%dx%d: picture %s" % (width, height, path))
        with browser() as driver:
            for round_number in range(1, ROUNDS + 1):
                _, _, native_seconds = run_native(program, data_dir, script, frames)
                _, _, speed = run_page(driver, base, script, frames)
                words = dict(w.split("=") for w in speed.split())
                web_fps = float(words["fps"])
                native_fps = frames / native_seconds
                print("round %d: %d frames; page %.0f frames/s, native %.0f frames/s: native is %.1f times faster"
                      % (round_number, frames, web_fps, native_fps, native_fps / web_fps))


if __name__ == "__main__":
    main()
