#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Every layout of the page with the world table and a message shown, as a page served below
/play/ by a score service is: phones upright (390x844, 360x640) and sideways (844x390,
640x360, 667x375) with touch, and a laptop (1280x720) with a mouse. In each, nothing lies over
anything: the picture, every button (Y and N shown), the full-screen button, the messages and
the table have boxes of their own on the screen; the element under each control's middle is
that control, and a touch there reaches it; every control is at least 44 px either way (with
a mouse the table's links keep to its lines); the
picture is at least 60 % of the largest 4:3 picture the screen holds. A message goes at its
cross and gives its room back to the picture. A screenshot of each layout goes to
BUILD_DIR/web_layout_NAME.png.
   web_layouts.py BUILD_DIR SOURCE_DIR"""
import contextlib
import http.server
import json
import os
import sys
import threading

from web_support import browser, free_port, page_folder, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../scripts"))
from serve_web import PageHandler  # noqa: E402

LAYOUTS = (("upright", 390, 844, True), ("upright-small", 360, 640, True), ("sideways", 844, 390, True),
           ("sideways-small", 640, 360, True), ("sideways-667", 667, 375, True), ("laptop", 1280, 720, False))
# Twenty runs, one with a long name, as the service's /api/table lists them.
TABLE = {"entries": [{"rank": i + 1, "name": "LONGESTNAME" if i == 3 else "P%d" % i, "score": 9000 - 100 * i,
                      "stage": 1 + i % 7, "run": 100 + i} for i in range(20)]}
# A browser that keeps no files: the page says so in a message.
NO_STORAGE = ("Object.defineProperty(window, 'indexedDB', {configurable: true, get: function() {"
              " throw new DOMException('no storage here', 'SecurityError'); }});")
RUNNING = "return !!(window.Module && Module.tuvak && Module.tuvak.frames > 30);"
READY = ("return !document.getElementById('world').hidden && "
         "document.getElementById('messages').children.length > 0;")
# Every part shown, with its box; for each control whether the element at its middle is it.
PARTS = """
var box = function(e) { var r = e.getBoundingClientRect();
                        return {left: r.left, top: r.top, right: r.right, bottom: r.bottom}; };
var shown = function(e) {
  var r = e.getBoundingClientRect();
  return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility === 'visible';
};
var control = function(e, name) {
  var r = e.getBoundingClientRect();
  var under = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return {name: name, box: box(e), reachable: under === e || e.contains(under)};
};
var world = document.getElementById('world');
var seen = world.getBoundingClientRect();
var controls = Array.from(document.querySelectorAll('#touch button, #fullscreen, #messages button'))
    .filter(shown).map(function(b) { return control(b, b.getAttribute('aria-label') || b.textContent); });
// The table's links, where its box shows them.
Array.from(world.querySelectorAll('a')).forEach(function(a) {
  var r = a.getBoundingClientRect();
  if (r.top >= seen.top && r.bottom <= seen.bottom) controls.push(control(a, 'link ' + a.textContent));
});
return {width: innerWidth, height: innerHeight, picture: box(document.getElementById('screen')),
        world: box(world), messages: box(document.getElementById('messages')), controls: controls,
        rows: world.querySelectorAll('tr').length};
"""


class ScoreStandIn(PageHandler):
    """The page below /play/ and the table at /api/table, as the score service serves them."""

    def do_GET(self):
        if self.path == "/api/table":
            body = json.dumps(TABLE).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if not self.path.startswith("/play/"):
            self.send_error(404)
            return
        self.path = self.path[len("/play"):]
        super().do_GET()

    def log_message(self, *args):
        pass


@contextlib.contextmanager
def score_stand_in(folder):
    port = free_port()
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", port), lambda *args, **kwargs: ScoreStandIn(*args, directory=folder, **kwargs))
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield "http://127.0.0.1:%d/play/" % port
    finally:
        server.shutdown()
        server.server_close()


def overlap(a, b):
    return a["left"] < b["right"] and b["left"] < a["right"] and a["top"] < b["bottom"] and b["top"] < a["bottom"]


def area(b):
    return (b["right"] - b["left"]) * (b["bottom"] - b["top"])


def check_parts(name, info, touch):
    """Exits naming the first part that covers another, is off the screen, small or unreachable.
    With a mouse the table's links keep to its lines."""
    width, height = info["width"], info["height"]
    boxes = [("the picture", info["picture"]), ("the table", info["world"]), ("the messages", info["messages"])]
    boxes += [("control " + c["name"], c["box"]) for c in info["controls"] if not c["name"].startswith("link ")
              and c["name"] != "Close the message"]
    for i, (label, b) in enumerate(boxes):
        if b["left"] < -0.5 or b["top"] < -0.5 or b["right"] > width + 0.5 or b["bottom"] > height + 0.5:
            sys.exit("%s: %s %s is off the %dx%d screen" % (name, label, b, width, height))
        for other, c in boxes[i + 1:]:
            if overlap(b, c):
                sys.exit("%s: %s %s and %s %s overlap" % (name, label, b, other, c))
    for c in info["controls"]:
        b = c["box"]
        if (touch or not c["name"].startswith("link ")) and min(b["right"] - b["left"], b["bottom"] - b["top"]) < 44 - 0.5:
            sys.exit("%s: control %s %s is smaller than a finger" % (name, c["name"], b))
        if not c["reachable"]:
            sys.exit("%s: something lies over control %s %s" % (name, c["name"], b))
    largest = min(width, height * 4 / 3) ** 2 * 3 / 4
    share = area(info["picture"]) / largest
    if share < 0.6:
        sys.exit("%s: the picture %s is %.0f %% of the largest the screen holds" % (name, info["picture"], 100 * share))
    return share


def touch_reaches(driver, name):
    """A finger on Down, with the table shown, holds Down."""
    x, y = driver.execute_script("var r = document.getElementById('touch-down').getBoundingClientRect();"
                                 "return [r.left + r.width / 2, r.top + r.height / 2];")
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    wait_until("%s: a finger on Down to hold it" % name, lambda: driver.execute_script("return !!Module.tuvak.held[80];"),
               seconds=5)
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def main():
    build_dir = sys.argv[1]
    said = []
    with page_folder(os.path.join(build_dir, "web"), []) as folder, score_stand_in(folder) as base, \
            browser() as driver:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": NO_STORAGE})
        for name, width, height, touch in LAYOUTS:
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": touch})
            driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})
            driver.get(base + "index.html")
            wait_until("%s: the game" % name, lambda: driver.execute_script(RUNNING))
            wait_until("%s: the world table and a message" % name, lambda: driver.execute_script(READY))
            if touch:
                driver.execute_script("Module.tuvak.onAsking(true);")
            info = driver.execute_script(PARTS)
            if "Full screen" not in [c["name"] for c in info["controls"]]:
                sys.exit("%s: no full-screen button" % name)
            if info["rows"] != 20:
                sys.exit("%s: the table shows %d runs of 20" % (name, info["rows"]))
            share = check_parts(name, info, touch)
            driver.save_screenshot(os.path.join(build_dir, "web_layout_%s.png" % name))
            if touch:
                touch_reaches(driver, name)
            # The message's cross takes it away; the picture gets its room back.
            driver.execute_script("document.querySelector('#messages button').click();")
            wait_until("%s: the message to go at its cross" % name,
                       lambda: driver.execute_script("return document.getElementById('messages').hidden;"), seconds=5)
            after = driver.execute_script(PARTS)
            check_parts(name + " without the message", after, touch)
            if area(after["picture"]) < area(info["picture"]):
                sys.exit("%s: the picture shrank when the message went" % name)
            said.append("%s %.0f%%" % (name, 100 * share))
    print("layouts: nothing covers anything; picture share of the largest: " + ", ".join(said))


if __name__ == "__main__":
    main()
