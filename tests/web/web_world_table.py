#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page served by tuvak-scores in headless chromium: it plays the whole-game script and
sends the run to its own origin, the server's replay puts it on the HTML table, and watch mode
(?watch=ID&fast) replays the stored run to the same result. The page's WebAssembly goes
compressed, as application/wasm.
   web_world_table.py SERVER_PROGRAM BUILD_DIR SOURCE_DIR"""
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

from web_support import browser, free_port, page_folder, text_of, wait_for


def get(url):
    with urllib.request.urlopen(url, timeout=10) as answer:
        return answer.read().decode()


def main():
    server_program, build_dir, source = sys.argv[1:4]
    game_keys = os.path.join(source, "tests/replays/game.keys")
    failures = []
    with page_folder(os.path.join(build_dir, "web"), [game_keys]) as folder, tempfile.TemporaryDirectory() as work:
        os.chmod(work, 0o755)
        port = free_port()
        base = "http://127.0.0.1:%d/" % port
        server = subprocess.Popen([server_program, "--game", os.path.join(build_dir, "game"), "--page", folder,
                                   "--port", str(port), "--database", "sqlite:" + os.path.join(work, "scores.db"),
                                   "--work", os.path.join(work, "work")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(200):
                try:
                    get(base + "healthz")
                    break
                except OSError:
                    time.sleep(0.05)
            # The page's WebAssembly streams compressed, as what it is.
            request = urllib.request.Request(base + "play/tuvak.wasm", headers={"Accept-Encoding": "gzip"})
            with urllib.request.urlopen(request, timeout=10) as answer:
                sent = (answer.headers.get("Content-Encoding"), answer.headers.get("Content-Type"), len(answer.read()))
            if sent[:2] != ("gzip", "application/wasm") or sent[2] >= os.path.getsize(
                    os.path.join(build_dir, "web", "tuvak.wasm")):
                failures.append("/play/tuvak.wasm went as %s" % (sent,))
            with browser() as driver:
                driver.get(base + "play/index.html?script=keys/game.keys&frames=34629")
                summary = wait_for(driver, "summary", 300)
                if summary != "frames=34629 stage=7 lives=3 score=6070":
                    failures.append("the page played the whole game to %r" % summary)
                run = {}
                for _ in range(600):
                    try:
                        run = json.loads(get(base + "api/runs/1"))
                    except OSError:
                        pass
                    if run.get("state") not in (None, "queued"):
                        break
                    time.sleep(0.1)
                expected = {"state": "verified", "reason": "", "name": "AUTO", "score": 6070, "stage": 7,
                            "category": "main", "place": 1}
                if run != expected:
                    failures.append("the page's run is %r, expected %r" % (run, expected))
                if "<td>AUTO</td><td>6070</td><td>7</td>" not in get(base):
                    failures.append("the HTML table does not list the page's run")

                driver.get(base + "play/index.html?watch=1&fast")
                watched = wait_for(driver, "entry", 300)
                if watched != "entry stage=7 score=6070 name=AUTO":
                    failures.append("watching run 1 ended on %r" % watched)
                if "AUTO" not in text_of(driver, "world-table"):
                    failures.append("the page shows no world table beside the picture")
                print("page: %s; verified: %s; watched: %s" % (summary, run, watched), flush=True)
        finally:
            server.terminate()
            server.wait()
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
