#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Even pixels in the page: in a 1366x768 window the picture is 1024x768, 3.2 screen pixels
a column and 3.84 a row. On a page of one-pixel stripes every column and every row is drawn
the same width within 0.1 pixel and no edge blends over more than one pixel, whether WebGL
draws the picture (taken even in software with ?webgl) or, in a browser without it, the
page's own two steps.
   web_pixels.py BUILD_DIR SOURCE_DIR"""
import base64
import os
import subprocess
import sys
import tempfile
import time

from web_support import browser, page_folder, served

# Stripes on the game's page, which the game then no longer draws over, shown once.
SHOW_STRIPES = """
var page = Module.tuvak, columns = arguments[0] === 'columns';
page.sourceContext.putImageData = function() {};
var image = page.image;
for (var y = 0; y < 200; ++y) {
  for (var x = 0; x < 320; ++x) {
    var v = (columns ? x : y) % 2 === 0 ? 255 : 0, i = 4 * (y * 320 + x);
    image.data[i] = image.data[i + 1] = image.data[i + 2] = v;
    image.data[i + 3] = 255;
  }
}
CanvasRenderingContext2D.prototype.putImageData.call(page.sourceContext, image, 0, 0);
page.present();
var box = page.canvas.getBoundingClientRect();
return [box.width, box.height, window.devicePixelRatio];
"""


def main():
    build_dir, source = sys.argv[1:3]
    measure = os.path.join(source, "tests/window/stripes/measure_stripes.py")
    failed = False
    for webgl in (True, False):
        failed = check_stripes(build_dir, measure, webgl) or failed
    if failed:
        sys.exit("uneven pixels in the page")
    print("pixels: even in the page, with WebGL and without")


def check_stripes(build_dir, measure, webgl):
    """True when the stripes came out uneven."""
    failed = False
    with page_folder(os.path.join(build_dir, "web"), []) as folder, served(folder) as base, \
            browser(webgl=webgl) as driver, tempfile.TemporaryDirectory() as work:
        # The page's own size, whatever the headless window keeps for itself.
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 1366, "height": 768, "deviceScaleFactor": 1, "mobile": False})
        # A headless browser draws WebGL in software, which the page leaves alone unless told.
        driver.get(base + ("index.html?webgl" if webgl else "index.html"))
        deadline = time.monotonic() + 30
        while not driver.execute_script("return !!(window.Module && Module.tuvak && Module.tuvak.present)"):
            if time.monotonic() > deadline:
                sys.exit("the page never showed the game")
            time.sleep(0.1)
        if driver.execute_script("return !!Module.tuvak.webgl") != webgl:
            sys.exit("the page %s WebGL in a browser %s it" % (("drew without", "with") if webgl else ("drew with", "without")))
        for axis, lines in (("columns", 320), ("rows", 200)):
            width, height, ratio = driver.execute_script(SHOW_STRIPES, axis)
            if ratio != 1 or (width, height) != (1024, 768):
                sys.exit("the picture is %sx%s at %s device pixels a pixel, expected 1024x768 at 1" % (width, height, ratio))
            time.sleep(0.2)
            shot = base64.b64decode(driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})["data"])
            png, raw = os.path.join(work, axis + ".png"), os.path.join(work, axis + ".raw")
            with open(png, "wb") as f:
                f.write(shot)
            size = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True,
                                  check=True).stdout.split()
            subprocess.run(["convert", png, "-colorspace", "gray", "-depth", "8", "gray:" + raw], check=True)
            picture = "1024" if axis == "columns" else "768"
            result = subprocess.run([sys.executable, measure, raw, size[0], size[1], axis, picture, str(lines)])
            failed = failed or result.returncode != 0
    return failed


if __name__ == "__main__":
    main()
