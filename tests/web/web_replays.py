#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page in headless chromium against the native headless build: the stage-1 replay and
the front-end scripts must end on the same summary line and write the same screenshots,
byte for byte (CRC-32 of each SHOT's BMP).
   web_replays.py PROGRAM BUILD_DIR SOURCE_DIR
PROGRAM is the native game, BUILD_DIR the folder scripts/build_web.sh built the page in."""
import os
import sys

from web_support import browser, page_folder, run_native, run_page, served


def cases(source):
    """(script, frames, stage): the stage-1 replay as its table plays it, the front-end scripts
    with the frame cap their own tests give them."""
    found = []
    with open(os.path.join(source, "tests/replays/expected.txt")) as table:
        for line in table:
            if line.startswith("stage1.keys "):
                words = line.split(" -> ")[0].split()
                options = dict(zip(words[1::2], words[2::2]))
                found.append((os.path.join(source, "tests/replays", words[0]),
                              int(options["--frames"]), int(options["--stage"])))
    if not found:
        sys.exit("tests/replays/expected.txt has no stage1.keys line")
    scripts = os.path.join(source, "tests/e2e/scripts")
    for name in sorted(os.listdir(scripts)):
        if name.endswith(".txt"):
            found.append((os.path.join(scripts, name), 3000, None))
    return found


def main():
    program, build_dir, source = sys.argv[1:4]
    web_dir = os.path.join(build_dir, "web")
    data_dir = os.path.join(build_dir, "web-cmake", "web_data")
    failures = []
    runs = cases(source)
    with page_folder(web_dir, [script for script, _, _ in runs]) as folder, served(folder) as base, browser() as driver:
        for script, frames, stage in runs:
            name = os.path.basename(script)
            native_summary, native_shots, _ = run_native(program, data_dir, script, frames, stage)
            web_summary, web_shots, speed = run_page(driver, base, script, frames, stage)
            if not native_summary.startswith("frames="):
                failures.append("%s: the native run printed no summary" % name)
            if web_summary != native_summary:
                failures.append("%s: summary %r in the page, %r native" % (name, web_summary, native_summary))
            if not native_shots:
                failures.append("%s: no screenshot to compare" % name)
            if web_shots != native_shots:
                failures.append("%s: screenshots differ\n  page:   %s\n  native: %s"
                                % (name, web_shots.replace("\n", ", "), native_shots.replace("\n", ", ")))
            print("%s: %s; %d screenshots; page %s" % (name, web_summary, len(web_shots.split("\n")), speed), flush=True)
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
