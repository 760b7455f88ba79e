# SPDX-License-Identifier: MIT
"""Shared by the page's tests and its speed measure: a local server for the page, headless
chromium through Selenium, and native headless runs of the same key scripts."""
import contextlib
import glob
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@contextlib.contextmanager
def served(folder):
    """Serves folder on 127.0.0.1 as ./play.sh --web does; yields the base address."""
    port = free_port()
    serve = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../scripts/serve_web.py")
    server = subprocess.Popen(
        ["python3", serve, folder, str(port)],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise RuntimeError("the page server did not start")
                time.sleep(0.05)
        yield "http://127.0.0.1:%d/" % port
    finally:
        server.terminate()
        server.wait()


@contextlib.contextmanager
def page_folder(web_dir, scripts):
    """A folder holding the page and, under keys/, the given key scripts."""
    with tempfile.TemporaryDirectory() as root:
        for name in os.listdir(web_dir):
            os.symlink(os.path.abspath(os.path.join(web_dir, name)), os.path.join(root, name))
        os.mkdir(os.path.join(root, "keys"))
        for script in scripts:
            shutil.copy(script, os.path.join(root, "keys"))
        yield root


@contextlib.contextmanager
def browser(width=1280, height=960, profile=None, sound_needs_a_gesture=False, webgl=True):
    """Headless chromium; sound plays without a key or a click unless sound_needs_a_gesture,
    which keeps a browser's own rule for it; without webgl, a browser that has none."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    autoplay = "document-user-activation-required" if sound_needs_a_gesture else "no-user-gesture-required"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--autoplay-policy=" + autoplay, "--window-size=%d,%d" % (width, height)):
        options.add_argument(arg)
    if profile:
        options.add_argument("--user-data-dir=" + profile)
    if not webgl:
        options.add_argument("--disable-webgl")
    # The console's lines, for a test that reads them (driver.get_log("browser")).
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        yield driver
    finally:
        driver.quit()


def text_of(driver, element_id):
    return driver.execute_script(
        "var e = document.getElementById(arguments[0]); return e ? e.textContent : ''", element_id)


def wait_for(driver, element_id, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = text_of(driver, element_id)
        if value:
            return value
        time.sleep(0.1)
    raise RuntimeError("the page wrote no %s within %d s; its messages: %s"
                       % (element_id, seconds, text_of(driver, "messages")))


def run_page(driver, base, script, frames=None, stage=None, seconds=180):
    """Plays a key script in the page's test mode: (summary, shots, speed)."""
    query = "script=keys/" + os.path.basename(script)
    if frames:
        query += "&frames=%d" % frames
    if stage:
        query += "&stage=%d" % stage
    driver.get(base + "index.html?" + query)
    summary = wait_for(driver, "summary", seconds)
    return summary, text_of(driver, "shots"), text_of(driver, "speed")


def run_native(program, data_dir, script, frames=None, stage=None):
    """The same script in the native headless build, in a fresh game folder made of the page's
    own data files: (summary, shots, seconds)."""
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "game")
        shutil.copytree(data_dir, folder)
        shutil.copy(program, os.path.join(folder, "tuvak"))
        command = ["./tuvak", "--headless", "--script", os.path.abspath(script), "--summary"]
        if frames:
            command += ["--frames", str(frames)]
        if stage:
            command += ["--stage", str(stage)]
        started = time.monotonic()
        result = subprocess.run(command, cwd=folder, capture_output=True, text=True, check=False)
        seconds = time.monotonic() - started
        summary = result.stdout.strip().splitlines()[-1] if result.stdout.strip() else ""
        shots = []
        for path in glob.glob(os.path.join(folder, "shot*.bmp")):
            frame = int(os.path.basename(path)[4:-4])
            with open(path, "rb") as f:
                shots.append((frame, "%08x" % zlib.crc32(f.read())))
        shots.sort()
        return summary, "\n".join("%d %s" % s for s in shots), seconds


def wait_until(what, check, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.05)
    sys.exit("timed out waiting for " + what)


def press(driver, key):
    ActionChains(driver).key_down(key).pause(0.15).key_up(key).perform()
    # The menu takes no key while its pointer glides: 25 retraces.
    time.sleep(0.6)
