#!/usr/bin/python3
"""The --html-output page of a large tree in headless Chromium.

    bench/html_paint.py [--vorn BIN] [--runs N] TREE

For each page (TREE at --min-ratio=0.0001, and the whole tree at --min-ratio=0
--max-depth=inf) prints the time vorn takes to write it, its size in bytes and per entry,
and the medians over N loads of: the time from the start of the navigation to the first
paint of the treemap (the page marks "vorn-drawn" two frames after it drew), to the first
contentful paint (the header), and of a zoom into the largest directory and back; and the
script heap after loading. Needs chromium, chromium-driver and python3-selenium (installed by
scripts/install-deps).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
parser = argparse.ArgumentParser()
parser.add_argument("--vorn", default=os.path.join(root, "build/release/vorn"))
parser.add_argument("--runs", type=int, default=5)
parser.add_argument("tree")
args = parser.parse_args()

work = tempfile.mkdtemp(prefix="vorn-paint-")
options = webdriver.ChromeOptions()
options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
for flag in ["--headless=new", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--no-first-run", "--disable-quic", "--window-size=1280,900",
             "--enable-precise-memory-info", "--user-data-dir=" + os.path.join(work, "profile")]:
    options.add_argument(flag)
if os.geteuid() == 0:
    options.add_argument("--no-sandbox")
driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                          options=options)
driver.set_page_load_timeout(300)
driver.set_script_timeout(300)

PAGES = [("--min-ratio=0.0001", ["--min-ratio=0.0001"]),
         ("whole tree", ["--min-ratio=0", "--max-depth=inf"])]
print(f"{'page':<20} {'entries':>9} {'bytes':>11} {'B/entry':>8} {'write s':>8} "
      f"{'paint ms':>9} {'FCP ms':>7} {'zoom ms':>8} {'heap MB':>8}")
try:
    for label, limits in PAGES:
        path = os.path.join(work, "page.html")
        start = time.monotonic()
        with open(path, "wb") as out:
            subprocess.run([args.vorn, "--html-output", *limits, args.tree], stdout=out,
                           stderr=subprocess.DEVNULL, check=True)
        written = time.monotonic() - start
        size = os.path.getsize(path)
        paints, contentful, zooms, heaps, entries = [], [], [], [], 0
        for _ in range(args.runs):
            driver.get("about:blank")
            driver.get("file://" + path)
            while not driver.execute_script("return document.documentElement.dataset.drawn"):
                time.sleep(0.01)
            paints.append(driver.execute_script(
                "return performance.getEntriesByName('vorn-drawn')[0].startTime"))
            contentful.append(driver.execute_script(
                "const p = performance.getEntriesByName('first-contentful-paint');"
                "return p.length ? p[0].startTime : NaN"))
            zooms.append(driver.execute_script("""
                const map = document.getElementById('map');
                const dirs = [...map.querySelectorAll('.r.d')];
                if (!dirs.length) return NaN;
                const start = performance.now();
                dirs[0].click();
                map.offsetHeight;
                document.getElementById('crumbs').querySelector('button').click();
                map.offsetHeight;
                return (performance.now() - start) / 2;"""))
            heaps.append(driver.execute_script("return performance.memory.usedJSHeapSize") / 2**20)
            entries = driver.execute_script(
                "return JSON.parse(document.getElementById('vorn-data').textContent).nodes.length / 3")
        print(f"{label:<20} {entries:>9.0f} {size:>11} {size / entries:>8.1f} {written:>8.2f} "
              f"{statistics.median(paints):>9.0f} {statistics.median(contentful):>7.0f} "
              f"{statistics.median(zooms):>8.1f} {statistics.median(heaps):>8.0f}")
finally:
    driver.quit()
    shutil.rmtree(work, ignore_errors=True)
