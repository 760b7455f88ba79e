#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The loading screen on a slow line: the title and one bar that counts every file the game
needs (its script, the WebAssembly and the data), filling without going back, gone at the
first frame. The files come compressed, as ./play.sh --web sends them, and the bar still
counts them against their whole sizes. A screenshot half-way goes to BUILD_DIR/web_loading.png.
   web_loading.py BUILD_DIR SOURCE_DIR"""
import os
import re
import sys
import time

from web_support import browser, page_folder, served, wait_until

FILES = ("tuvak.js", "tuvak.wasm", "tuvak.data")
# Slow enough that the compressed files take a few seconds.
BYTES_PER_S = 150000
STATE = """
var screen = document.getElementById('loading');
return {shown: !screen.hidden && screen.offsetWidth > 0,
        title: document.getElementById('loading-title').textContent,
        value: document.getElementById('loading-bar').hasAttribute('value')
               ? document.getElementById('loading-bar').position : -1,
        note: document.getElementById('loading-note').textContent,
        frames: window.Module && Module.tuvak ? Module.tuvak.frames || 0 : 0};
"""
# Each file as [address, bytes sent, bytes once unpacked].
SENT = """
return performance.getEntriesByType('resource').map(function(e) {
  return [e.name, e.encodedBodySize, e.decodedBodySize];
});
"""


def main():
    build_dir = sys.argv[1]
    web_dir = os.path.join(build_dir, "web")
    total_mb = "%.1f" % (sum(os.path.getsize(os.path.join(web_dir, name)) for name in FILES) / 1048576)
    with page_folder(web_dir, []) as folder, served(folder) as base, browser() as driver:
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.emulateNetworkConditions",
                               {"offline": False, "latency": 20, "downloadThroughput": BYTES_PER_S,
                                "uploadThroughput": BYTES_PER_S})
        driver.get(base + "index.html")
        states = []
        shot = False
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            state = driver.execute_script(STATE)
            states.append(state)
            if not shot and 0.3 < state["value"] < 0.7:
                driver.save_screenshot(os.path.join(build_dir, "web_loading.png"))
                shot = True
            if state["frames"] > 0:
                break
            time.sleep(0.05)
        loading = [s for s in states if s["shown"] and s["frames"] == 0]
        if not loading or any(s["title"] != "TUVAK" for s in loading):
            sys.exit("no loading screen with the title: %s" % states[:3])
        values = [s["value"] for s in states if s["value"] >= 0]
        if not shot or values != sorted(values) or values[-1] != 1:
            sys.exit("the bar did not fill steadily to the end: %s" % values)
        totals = {m.group(1) for s in loading for m in [re.search(r" of ([\d.]+) MB", s["note"])] if m}
        if totals != {total_mb}:
            sys.exit("the bar counts %s MB, the game's files are %s MB" % (sorted(totals), total_mb))
        wait_until("the loading screen to go at the first frame",
                   lambda: not driver.execute_script(STATE)["shown"], seconds=5)
        sent = driver.execute_script(SENT)
        for name in FILES:
            got = [entry for entry in sent if entry[0].endswith("/" + name)]
            if not got or not 0 < got[0][1] < got[0][2] * 0.8:
                sys.exit("%s did not come compressed: %s" % (name, got))
    print("loading: one bar over %s MB in %d steps, gone at the first frame" % (total_mb, len(set(values))))


if __name__ == "__main__":
    main()
