#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page as an installed game: chromium finds it installable (manifest, icons, service
worker); after one visit it loads and starts a game with its server stopped; a new build's
service worker replaces the old build's cache.
   web_offline.py BUILD_DIR SOURCE_DIR"""
import os
import re
import sys

from selenium.webdriver.common.keys import Keys

from web_support import browser, page_folder, press, served, wait_until
from web_keys import DARK_SHARE

NEXT_BUILD = "tuvak-0123456789abcdef"
RUNNING = "return !!(window.Module && Module.tuvak && Module.tuvak.frames > 30);"
# The sound's worklet and its mixer module come from the cache too.
SOUNDING = "var p = Module.tuvak; return !!(p.audio && p.audioNode instanceof AudioWorkletNode);"
CACHES = """
var done = arguments[arguments.length - 1];
caches.keys().then(function(names) { done(names.join(' ')); });
"""
CONTROLLED = "return !!navigator.serviceWorker.controller;"
# Asks for the new worker without waiting for its install, which fetches every file.
UPDATE = """
var done = arguments[arguments.length - 1];
navigator.serviceWorker.getRegistration().then(function(r) {
  r.update().catch(function(e) { console.warn('update: ' + e); });
  done('ok');
}, function(e) { done('' + e); });
"""


def main():
    build_dir = sys.argv[1]
    with page_folder(os.path.join(build_dir, "web"), []) as folder, browser() as driver:
        with served(folder) as base:
            driver.get(base + "index.html")
            wait_until("the game", lambda: driver.execute_script(RUNNING))
            wait_until("the service worker", lambda: driver.execute_script(CONTROLLED))
            errors = driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"]
            if errors:
                sys.exit("chromium finds the page not installable: %s" % errors)
            first = driver.execute_async_script(CACHES)
            if not re.fullmatch(r"tuvak-[0-9a-f]{16}", first):
                sys.exit("caches after one visit: %r" % first)
            # A new build: its worker names another cache, which replaces this one.
            worker = os.path.join(folder, "sw.js")
            with open(worker) as f:
                text = f.read()
            # The folder links to the built page: the new worker goes in its own file.
            os.remove(worker)
            with open(worker, "w") as f:
                f.write(text.replace(first, NEXT_BUILD))
            updated = driver.execute_async_script(UPDATE)
            if updated != "ok":
                sys.exit("the new build's worker was not taken: " + updated)
            wait_until("the new build's cache alone", lambda: driver.execute_async_script(CACHES) == NEXT_BUILD,
                       seconds=90)
        driver.get(base + "index.html")
        wait_until("the game with its server stopped", lambda: driver.execute_script(RUNNING))
        wait_until("the sound with its server stopped", lambda: driver.execute_script(SOUNDING))
        press(driver, Keys.ENTER)
        wait_until("a game to start offline", lambda: driver.execute_script(DARK_SHARE) > 0.85)
    print("offline: installable, played with the server stopped, %s replaced by %s" % (first, NEXT_BUILD))


if __name__ == "__main__":
    main()
