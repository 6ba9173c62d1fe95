#!/usr/bin/python3
"""The --html-output page in a real browser: headless Chromium driven through Selenium.

Usage: page_test.py VORN OUTPUT_DIR. Exits 77 (skipped) when Chromium, its driver or Selenium
is missing. Every page is opened from disk; the test checks the treemap's geometry against the
sizes, zooming by mouse and keyboard, the tooltip, that nothing is fetched, that hostile names
stay text, readable colours in both schemes, the comparison's colouring, and takes a screenshot
of a fixture page into OUTPUT_DIR.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"

try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(77)

VORN = sys.argv[1] if len(sys.argv) > 1 else ""
OUTPUT = sys.argv[2] if len(sys.argv) > 2 else tempfile.gettempdir()

HOSTILE = [
    "</script><script>alert(1)</script>",
    "<img src=x onerror=alert(1)>",
    "quote\"apostrophe'back\\slash",
    "line\u2028para\u2029end",
    "bidi\u202eexe.txt",
    "<!--",
]


def run_vorn(args, stdin=b""):
    done = subprocess.run([VORN] + args, input=stdin, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"vorn {args} ended with {done.returncode}: {done.stderr!r}")
    return done.stdout


def page_data(html):
    start = html.index(b'<script type="application/json" id="vorn-data">')
    start = html.index(b">", start) + 1
    return json.loads(html[start:html.index(b"</script>", start)].decode())


def tree_of(data):
    """Parents, sizes and names of the data's pre-order records."""
    stride = 5 if data["change"] else 3
    records = data["nodes"]
    count = len(records) // stride
    parent, size, name, left, stack = [-1] * count, [0] * count, [""] * count, [], []
    for i in range(count):
        nm, s, kids = records[i * stride:i * stride + 3]
        name[i] = nm if isinstance(nm, str) else nm[0]
        size[i] = int(s)
        while stack and left[-1] == 0:
            stack.pop()
            left.pop()
        if stack:
            parent[i] = stack[-1]
            left[-1] -= 1
        stack.append(i)
        left.append(kids)
    return parent, size, name


def make_fixture(root):
    """A small tree whose apparent sizes exercise the chart's rounding, with hostile names."""
    def file(relative, length):
        path = os.path.join(root.encode(), relative if isinstance(relative, bytes) else relative.encode())
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.truncate(length)
    file("media/video.bin", 3_000_000)
    file("media/cover.jpg", 999_999)
    file("src/lib/core.c", 1_250_000)
    file("src/lib/util.c", 1250)
    file("src/main.c", 1350)
    file("src/readme.txt", 512)
    file("docs/manual.pdf", 640_000)
    file("docs/<img src=x onerror=alert(1)>", 90_000)
    # A name cannot hold '/': this one is a path of three names.
    file("docs/</script><script>alert(1)</script>", 50_000)
    file(b"caf\xe9", 120_000)
    file("bidi\u202eexe.txt", 70_000)
    for k in range(24):
        file(f"many/part{k:02}", 20_000 + 1000 * k)


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.access(CHROMIUM, os.X_OK) or not os.access(DRIVER, os.X_OK):
            raise unittest.SkipTest("chromium or chromium-driver is not installed")
        cls.work = tempfile.mkdtemp(prefix="vorn-page-")
        cls.tree = os.path.join(cls.work, "t")
        make_fixture(cls.tree)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        flags = ["--headless=new", "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--no-first-run", "--disable-quic", "--disable-gpu",
                 "--window-size=1280,900", "--user-data-dir=" + os.path.join(cls.work, "profile")]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        for flag in flags:
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        cls.driver = webdriver.Chrome(service=Service(DRIVER), options=options)
        cls.driver.set_page_load_timeout(30)
        # Installed before any page script: records every policy violation of every page.
        cls.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            window.__violations = [];
            document.addEventListener('securitypolicyviolation',
                e => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));"""})

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.work, ignore_errors=True)

    def open(self, html, name, scheme="light"):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(html)
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": scheme}]})
        self.driver.get_log("browser")
        self.driver.get_log("performance")
        self.driver.get("file://" + path)
        WebDriverWait(self.driver, 20).until(
            lambda d: d.execute_script("return document.documentElement.dataset.drawn === '1'"))
        return path

    def scan_page(self, *more):
        return run_vorn(["--html-output", "--quantity=apparent-size", "--min-ratio=0", *more, self.tree])

    def rects(self):
        return self.driver.execute_script("""
            const map = document.getElementById('map').getBoundingClientRect();
            return [...document.querySelectorAll('#map .r')].map(e => {
              const b = e.getBoundingClientRect();
              return [Number(e.dataset.i), b.left - map.left, b.top - map.top, b.width, b.height,
                      e.dataset.content || null];
            });""")

    def rect_of(self, index):
        return self.driver.find_element(By.CSS_SELECTOR, f'#map .r[data-i="{index}"]')

    def pointer_at(self, index, x=6, y=6):
        """Moves the pointer onto a rectangle, `x` and `y` from its top left corner (a
        directory's title bar), and returns the chain of actions to go on with."""
        element = self.rect_of(index)
        size = element.size
        chain = ActionChains(self.driver)
        chain.move_to_element_with_offset(element, x - size["width"] // 2, y - size["height"] // 2)
        return chain

    def map_state(self):
        m = self.driver.find_element(By.ID, "map")
        return int(m.get_attribute("data-view")), int(m.get_attribute("data-focus"))

    def assert_clean(self):
        """No dialog, no element but the page's own, no console error, no policy violation."""
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text
        d = self.driver
        self.assertEqual(d.execute_script(
            "return document.querySelectorAll('img,iframe,object,embed,svg,link,base,form').length"), 0)
        self.assertEqual(d.execute_script("return document.scripts.length"), 2)
        self.assertEqual(d.execute_script("return window.__violations"), [])
        severe = [e for e in d.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(severe, [])
        self.assertEqual(d.execute_script("return performance.getEntriesByType('resource').length"), 0)
        page = d.current_url
        requests = [json.loads(e["message"])["message"] for e in d.get_log("performance")]
        fetched = [m["params"]["request"]["url"] for m in requests
                   if m["method"] == "Network.requestWillBeSent"
                   and m["params"]["request"]["url"] != page]
        self.assertEqual(fetched, [])

    def test_rectangles_are_in_proportion_to_the_sizes(self):
        html = self.scan_page()
        parent, size, _ = tree_of(page_data(html))
        self.open(html, "areas.html")
        rects = {r[0]: r for r in self.rects()}
        self.assertGreater(len(rects), 20)
        view = rects[0]
        self.assertEqual((view[1], view[2]), (0, 0))
        content = {i: [float(v) for v in r[5].split(",")] for i, r in rects.items() if r[5]}
        # The view's frame leaves most of the map to its children.
        self.assertGreater(content[0][2] * content[0][3], 0.85 * view[3] * view[4])
        checked = 0
        for i, (_, x, y, w, h, _) in rects.items():
            if i == 0:
                continue
            cx, cy, cw, ch = content[parent[i]]
            expected = cw * ch * size[i] / size[parent[i]]
            # Each edge is rounded to a whole pixel.
            self.assertLessEqual(abs(w * h - expected), w + h + 1, f"node {i}")
            self.assertGreaterEqual(x, cx - 0.5)
            self.assertGreaterEqual(y, cy - 0.5)
            self.assertLessEqual(x + w, cx + cw + 0.5)
            self.assertLessEqual(y + h, cy + ch + 0.5)
            checked += 1
        self.assertGreater(checked, 20)
        siblings = {}
        for i, r in rects.items():
            siblings.setdefault(parent[i], []).append(r)
        for group in siblings.values():
            for a in range(len(group)):
                for b in range(a + 1, len(group)):
                    p, q = group[a], group[b]
                    overlap_w = min(p[1] + p[3], q[1] + q[3]) - max(p[1], q[1])
                    overlap_h = min(p[2] + p[4], q[2] + q[4]) - max(p[2], q[2])
                    self.assertFalse(overlap_w > 0 and overlap_h > 0, f"{p[0]} overlaps {q[0]}")
        self.assert_clean()
        self.driver.save_screenshot(os.path.join(OUTPUT, "page.png"))

    def test_zoom_by_mouse_and_keyboard(self):
        html = self.scan_page()
        _, _, name = tree_of(page_data(html))
        self.open(html, "zoom.html")
        src = name.index("src")
        self.pointer_at(src).click().perform()
        self.assertEqual(self.map_state(), (src, src + 1))
        crumbs = self.driver.find_element(By.ID, "crumbs")
        self.assertEqual(crumbs.find_element(By.CSS_SELECTOR, "[aria-current]").text, "src")
        crumbs.find_element(By.TAG_NAME, "button").click()
        self.assertEqual(self.map_state(), (0, src))  # back on the directory left

        m = self.driver.find_element(By.ID, "map")
        self.driver.execute_script("arguments[0].focus()", m)
        m.send_keys(Keys.HOME)
        view, first = self.map_state()
        self.assertEqual((view, first), (0, 1))  # the largest child of the root
        m.send_keys(Keys.ARROW_DOWN)
        second = self.map_state()[1]
        self.assertNotEqual(second, first)
        m.send_keys(Keys.ARROW_UP)
        self.assertEqual(self.map_state(), (0, first))
        m.send_keys(Keys.ENTER)
        self.assertEqual(self.map_state(), (first, first + 1))
        m.send_keys(Keys.ARROW_LEFT)  # out of the view: zooms out onto it
        self.assertEqual(self.map_state(), (0, first))
        m.send_keys(Keys.ARROW_RIGHT)  # into a child drawn in place: no zoom
        self.assertEqual(self.map_state(), (0, first + 1))
        m.send_keys(Keys.ARROW_LEFT)
        self.assertEqual(self.map_state(), (0, first))
        m.send_keys(Keys.ENTER)
        m.send_keys(Keys.BACKSPACE)
        self.assertEqual(self.map_state(), (0, first))
        m.send_keys(Keys.ENTER)
        m.send_keys(Keys.ESCAPE)
        self.assertEqual(self.map_state(), (0, first))
        m.send_keys(Keys.ESCAPE)  # at the top: nothing to leave
        self.assertEqual(self.map_state(), (0, first))
        self.assert_clean()

    def test_the_table_reaches_what_is_too_small_to_draw(self):
        tiny = [{"name": f"tiny{k:02}", "size": 1, "children": []} for k in range(40)]
        document = {"schema-version": "2026-04-02", "vorn": None, "unit": "bytes",
                    "tree": {"name": "r", "size": 10**9 + 40, "children": [
                        {"name": "big", "size": 10**9, "children": []},
                        {"name": "few", "size": 40, "children": tiny}]}}
        html = run_vorn(["--html-output", "--json-input"], json.dumps(document).encode())
        _, _, name = tree_of(page_data(html))
        self.open(html, "tiny.html")
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, f'#map .r[data-i="{name.index("tiny07")}"]'), [])
        buttons = self.driver.find_elements(By.CSS_SELECTOR, "#largest button")
        next(b for b in buttons if b.text == "r/few/tiny07").click()
        self.assertEqual(self.map_state(), (name.index("few"), name.index("tiny07")))
        self.assertEqual(self.driver.execute_script("return document.activeElement.id"), "map")
        self.assertIn("r/few/tiny07", self.driver.find_element(By.ID, "tip").text)
        self.assertTrue(self.driver.find_element(By.ID, "status").get_attribute("textContent")
                        .startswith("r/few/tiny07. Size: 1 bytes"))
        self.assert_clean()

    def test_tooltip_and_sizes_as_the_chart_writes_them(self):
        html = self.scan_page()
        _, _, name = tree_of(page_data(html))
        self.open(html, "tip.html")
        tip = self.driver.find_element(By.ID, "tip")
        core = name.index("core.c")
        self.pointer_at(core).perform()
        self.assertEqual(tip.get_attribute("data-i"), str(core))
        text = tip.text
        self.assertIn(self.tree + "/src/lib/core.c", text)
        self.assertIn("Size: 1.2M (1250000 bytes)", text)
        self.assertIn("of the whole", text)
        self.assertIn("of its parent", text)
        # Entries are counted: nothing was left out at --min-ratio=0 --max-depth=inf.
        lib = name.index("lib")
        self.pointer_at(lib).perform()
        self.assertIn("Entries: 3", tip.text)
        cafe = name.index("caf\ufffd")
        self.pointer_at(cafe).perform()
        self.assertIn('Bytes: "caf\\xE9"', tip.text)
        # The table's sizes are the chart's, rounding included (1250 is 1.2K, half to even).
        chart = run_vorn(["--quantity=apparent-size", "--min-ratio=0", "--max-depth=inf",
                          "--total-width=200", self.tree]).decode("utf-8", "replace")
        chart_sizes = {line.split()[0] for line in chart.splitlines()}
        cells = self.driver.find_elements(By.CSS_SELECTOR, "#largest td:nth-child(2)")
        table_sizes = {c.text for c in cells}
        self.assertIn("1.2K", table_sizes)
        self.assertIn("1000.0K", table_sizes)
        self.assertLessEqual(table_sizes, chart_sizes)
        self.assertEqual(self.driver.find_element(By.ID, "total").text,
                         chart.splitlines()[-1].split()[0])

    def test_hostile_names_stay_text(self):
        scanned = self.scan_page()
        self.open(scanned, "hostile-scan.html")
        buttons = [b.text for b in self.driver.find_elements(By.CSS_SELECTOR, "#largest button")]
        self.assertIn(self.tree + "/docs/<img src=x onerror=alert(1)>", buttons)
        self.assertIn(self.tree + "/docs/</script><script>alert(1)</script>", buttons)
        self.assertIn(self.tree + "/bidi\\u{202e}exe.txt", buttons)
        self.assert_clean()
        # Names of any text arrive through a document.
        children = [{"name": nm, "size": 1000 * (k + 1), "children": []}
                    for k, nm in enumerate(HOSTILE)]
        document = {"schema-version": "2026-04-02", "vorn": None, "unit": "bytes",
                    "tree": {"name": HOSTILE[0], "size": 100000, "children": children}}
        html = run_vorn(["--html-output", "--json-input"], json.dumps(document).encode())
        self.open(html, "hostile-document.html")
        shown = self.driver.execute_script(
            "return [...document.querySelectorAll('#largest button')].map(b => b.textContent)")
        for nm in HOSTILE:
            shown_name = nm.replace("\u202e", "\\u{202e}")
            self.assertIn(HOSTILE[0] + "/" + shown_name, shown)
        self.assertEqual(self.driver.execute_script(
            "return document.querySelector('h1 bdi').textContent"), HOSTILE[0])
        self.assertTrue(self.driver.title.endswith(HOSTILE[0]))
        self.assert_clean()

    def test_labels_are_readable_in_both_schemes(self):
        html = self.scan_page()
        for scheme in ("light", "dark"):
            self.open(html, f"{scheme}.html", scheme)
            pairs = self.driver.execute_script("""
                return [...document.querySelectorAll('#map .r:not(.top)')]
                  .filter(e => e.querySelector('.l'))
                  .map(e => [getComputedStyle(e).backgroundColor,
                             getComputedStyle(e.querySelector('.l')).color]);""")
            self.assertGreater(len(pairs), 5)
            for background, text in pairs:
                self.assertGreaterEqual(contrast(background, text), 4.5, f"{scheme}: {background} {text}")
            body = self.driver.execute_script("return getComputedStyle(document.body).backgroundColor")
            self.assertEqual(luminance(body) < 0.2, scheme == "dark")

    def test_a_comparison_colours_by_change(self):
        html = self.scan_page()
        data = page_data(html)
        _, size, name = tree_of(data)
        records = data["nodes"]
        changed = []
        for i in range(len(records) // 3):
            grown = 500 if name[i] == "core.c" else -300 if name[i] == "manual.pdf" else 0
            mark = 1 if name[i] == "core.c" else 2 if name[i] == "manual.pdf" else 0
            changed += records[3 * i:3 * i + 3] + [grown, mark]
        data["nodes"], data["change"] = changed, True
        start = html.index(b'id="vorn-data">') + len(b'id="vorn-data">')
        stop = html.index(b"</script>", start)
        text = json.dumps(data).replace("<", "\\u003c").encode()
        self.open(html[:start] + text + html[stop:], "change.html")
        legend = self.driver.find_element(By.ID, "legend").text
        for word in ("grew", "shrank", "new", "gone"):
            self.assertIn(word, legend)
        core = name.index("core.c")
        self.assertIn("new", self.rect_of(core).get_attribute("class").split())
        self.assertIn("gone", self.rect_of(name.index("manual.pdf")).get_attribute("class").split())
        self.pointer_at(core).perform()
        self.assertIn("Change: +500 (new)", self.driver.find_element(By.ID, "tip").text)
        self.assert_clean()


def channels(colour):
    return [int(float(v)) for v in colour[colour.index("(") + 1:colour.index(")")].split(",")[:3]]


def luminance(colour):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in channels(colour))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


if __name__ == "__main__":
    if not VORN or not os.access(VORN, os.X_OK):
        print("usage: page_test.py VORN OUTPUT_DIR")
        sys.exit(2)
    if not os.access(CHROMIUM, os.X_OK) or not os.access(DRIVER, os.X_OK):
        print("skipped: chromium or chromium-driver is not installed")
        sys.exit(77)
    os.makedirs(OUTPUT, exist_ok=True)
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
