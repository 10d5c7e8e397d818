"""The web page in a real browser: Debian's Chromium, headless, as a phone (390 x 844, pixel ratio 3).

Each test starts its own browser (a fresh profile unless it says otherwise) and its own server of the
built page. What the page did is read from its trace (?trace=1) and from its own small hooks
(window.wobbityFrames, wobbityAudioState); what it shows is read from screenshots.

Environment: WOBBITY_PAGE_DIR (the built page), WOBBITY_EXE (the desktop program, for the native
references), WOBBITY_SOURCE_DIR.
"""
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "web"))
import cdp  # noqa: E402
import serve  # noqa: E402
import worker  # noqa: E402

PAGE_DIR = os.environ.get("WOBBITY_PAGE_DIR", os.path.join(HERE, "..", "..", "build", "web"))
EXE = os.environ.get("WOBBITY_EXE", os.path.join(HERE, "..", "..", "build", "test", "desktop", "wobbity"))
SOURCE_DIR = os.environ.get("WOBBITY_SOURCE_DIR", os.path.join(HERE, "..", ".."))
DESIGN = (768.0, 1024.0)
# Buttons in design points (origin bottom left), as the native screenshots show them.
PLAY = (570, 239)
LEVEL_1 = (204, 546)
LEVEL_2 = (396, 546)
PAUSE = (44, 984)
TROPHY = (683, 919)
SETTINGS = (96, 239)
OPT_OUT_BOX = (504, 547)
PRIVACY = (384, 327)


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser closed in the middle of a download is no fault of the page.
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)


class PageServer:
    def __init__(self, folder=PAGE_DIR):
        handler = functools.partial(serve.PageHandler, directory=folder)
        self.server = QuietServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.url = self.origin + "index.html"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def run_native(arguments, work):
    """The desktop program, headless, with fresh settings; its trace lines."""
    trace = os.path.join(work, "native.jsonl")
    env = {**os.environ, "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}
    subprocess.run([EXE, "--headless", "--settings-dir", os.path.join(work, "settings"), "--trace", trace,
                    *arguments], check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=300)
    with open(trace, encoding="utf-8") as f:
        return f.read()


def records(text):
    return [json.loads(line) for line in text.splitlines() if line.strip()]


class PageTest(unittest.TestCase):
    def setUp(self):
        self.server = PageServer()
        self.work = tempfile.mkdtemp(prefix="wobbity-page-test-")
        self.browsers = []

    def tearDown(self):
        for browser in self.browsers:
            browser.close()
        self.server.close()
        subprocess.run(["rm", "-rf", self.work], check=False)

    def browser(self, profile=None, scale=1):
        """A phone of 390 x 844 CSS pixels; tests that look at pictures ask for its real pixel ratio, 3
        (the others keep SwiftShader's work small: input and flow are the same at any ratio)."""
        browser = cdp.Browser(profile=profile)
        self.browsers.append(browser)
        return browser.open_tab(390, 844, scale)

    def close(self, browser):
        browser.close()
        self.browsers.remove(browser)

    def load(self, browser, query="trace=1"):
        browser.navigate(self.server.url + "?" + query)
        try:
            browser.wait_for("window.wobbityStarted === true || !!window.wobbityProblem", 90, "the page to start")
        except cdp.BrowserError:
            self.fail("the page did not start:\n" + "\n".join(browser.console_lines()[-20:]))
        problem = browser.evaluate("window.wobbityProblem || ''")
        self.assertEqual(problem, "", problem)

    def trace(self, browser):
        return records(browser.evaluate("wobbityTrace()"))

    def wait_for_record(self, browser, match, what, timeout=60):
        expression = ("wobbityTrace().split('\\n').filter(Boolean).map(JSON.parse).some(r => " + match + ")")
        try:
            browser.wait_for(expression, timeout, what)
        except cdp.BrowserError:
            shown = [r for r in self.trace(browser) if r["ev"] in ("scene", "flow")]
            self.fail(f"no {what} in the page's trace; scenes and flow: {shown[-8:]}")

    def wait_for_scene(self, browser, name, after=0):
        self.wait_for_record(browser, f"r.ev === 'scene' && r.name === '{name}' && r.frame >= {after}",
                             f"scene {name}")
        return max(r["frame"] for r in self.trace(browser) if r["ev"] == "scene" and r["name"] == name)

    def css_point(self, browser, design_point):
        rect = browser.evaluate("(() => { const r = canvas.getBoundingClientRect();"
                                " return [r.left, r.top, r.width, r.height]; })()")
        x, y = design_point
        return rect[0] + x / DESIGN[0] * rect[2], rect[1] + (DESIGN[1] - y) / DESIGN[1] * rect[3]

    def tap(self, browser, design_point):
        browser.tap(*self.css_point(browser, design_point))


    # ---- the page as an installed app --------------------------------------------------------
    def serve_copy(self):
        """Serves a copy of the built page, which the test may change as a host's update would."""
        self.server.close()
        folder = os.path.join(self.work, "site")
        shutil.copytree(PAGE_DIR, folder)
        self.server = PageServer(folder)
        return folder

    def make_update(self, folder, whole=True):
        """The next build in place of the served one: its page and code marked as new, its worker
        listing them. A host caught halfway through the copy (not whole) still serves the old code."""
        old_code = os.path.join(self.work, "old-wobbity.js")
        shutil.copyfile(os.path.join(folder, "wobbity.js"), old_code)
        for name, marker in (("page.js", "wobbityPageBuild"), ("wobbity.js", "wobbityCodeBuild")):
            with open(os.path.join(folder, name), "a", encoding="utf-8") as f:
                f.write(f'\nwindow.{marker} = "next";\n')
        build = worker.write_worker(folder)
        if not whole:
            shutil.copyfile(old_code, os.path.join(folder, "wobbity.js"))
        return build

    def wait_for_worker(self, browser):
        browser.wait_for("navigator.serviceWorker.controller !== null", 60, "the page to be kept for offline starts")

    def kept_builds(self, browser):
        """{cache name: {file: SHA-256}} of the page's caches."""
        return browser.evaluate("""(async () => {
            const hex = (b) => Array.from(new Uint8Array(b), (x) => x.toString(16).padStart(2, "0")).join("");
            const kept = {};
            for (const name of await caches.keys()) {
                const cache = await caches.open(name);
                kept[name] = {};
                for (const request of await cache.keys()) {
                    const body = await (await cache.match(request)).arrayBuffer();
                    kept[name][new URL(request.url).pathname.split("/").pop()] =
                        hex(await crypto.subtle.digest("SHA-256", body));
                }
            }
            return kept; })()""")

    def next_install(self, browser):
        """Asks the browser to look for a new worker; the state its install ends in."""
        return browser.evaluate("""new Promise((resolve) => navigator.serviceWorker.getRegistration().then((r) => {
            r.addEventListener("updatefound", () => {
                const w = r.installing;
                w.addEventListener("statechange", () => {
                    if (w.state === "installed" || w.state === "redundant") resolve(w.state); });
            });
            r.update().catch((e) => resolve("failed: " + e));
        }))""", timeout=120)

    def open_level(self, browser, button, number):
        menu = self.wait_for_scene(browser, "MenuLayer")
        browser.wait_for(f"wobbityFrames() > {menu + 30}", 30, "the menu's buttons")
        self.tap(browser, PLAY)
        levels = self.wait_for_scene(browser, "LevelsScene")
        browser.wait_for(f"wobbityFrames() > {levels + 30}", 30, "the level buttons")
        self.tap(browser, button)
        self.wait_for_record(browser, f"r.ev === 'flow' && r.state === 'countdown' && r.level === {number}",
                             f"level {number} starting")

    # ---- the tests ---------------------------------------------------------------------------
    def test_menu_fills_a_phone_and_follows_turns(self):
        native = os.path.join(self.work, "menu.png")
        script = os.path.join(self.work, "menu.txt")
        with open(script, "w") as f:
            f.write(f"frames 420\nscreenshot {native}\n")
        run_native(["--script", script], self.work)

        browser = self.browser(scale=3)
        self.load(browser)
        menu_frame = self.wait_for_scene(browser, "MenuLayer")
        # The menu's entry animation has ended (the native picture is 110 frames into the menu).
        browser.wait_for(f"wobbityFrames() > {menu_frame + 110}", 60, "the menu to settle")
        shown = cdp.read_png(browser.screenshot())
        self.assertEqual(shown[:2], (1170, 2532), "the screenshot is the phone's screen in device pixels")
        layout = browser.evaluate("""(() => {
            const r = canvas.getBoundingClientRect();
            return {rect: [r.left, r.top, r.width, r.height], backing: [canvas.width, canvas.height],
                    scroll: [document.scrollingElement.scrollWidth, document.scrollingElement.scrollHeight],
                    view: [innerWidth, innerHeight]}; })()""")
        self.assertEqual(layout["rect"], [0, 0, 390, 844], "the canvas fills the viewport")
        self.assertEqual(layout["backing"], [1170, 2532], "it renders at the device's pixel ratio")
        self.assertEqual(layout["scroll"], layout["view"], "nothing scrolls")
        difference = cdp.picture_difference(shown, cdp.read_png(open(native, "rb").read()))
        self.assertLess(difference, 10.0, "the page shows the menu as the desktop program draws it")

        # Turned to landscape: a 3:4 column in the middle, still sharp; and back.
        browser.emulate(844, 390, 3)
        browser.wait_for("canvas.height === 1170", 10, "the canvas to follow the turn")
        turned = browser.evaluate("(() => { const r = canvas.getBoundingClientRect();"
                                  " return [r.left, r.width, r.height, canvas.width]; })()")
        self.assertEqual(turned, [275.75, 292.5, 390, 877])
        browser.emulate(390, 844, 3)
        browser.wait_for("canvas.width === 1170 && canvas.height === 2532", 10, "the canvas to turn back")

    def test_touch_mouse_and_keys_go_through_the_menus_into_a_level_and_pause_it(self):
        browser = self.browser()
        self.load(browser)
        menu = self.wait_for_scene(browser, "MenuLayer")
        browser.wait_for(f"wobbityFrames() > {menu + 30}", 30, "the menu's buttons")
        # The back key (Escape) in the menu is the exit question, which a page never asks: it stays.
        for kind in ("keyDown", "keyUp"):
            browser.send("Input.dispatchKeyEvent", {"type": kind, "key": "Escape", "code": "Escape",
                                                    "windowsVirtualKeyCode": 27})
        self.wait_for_record(browser, "r.ev === 'host' && r.call === 'showExitPopUp'", "the exit request")
        # The trophy shows the best scores on the game's own panel; the back key closes it (or the
        # click below would not reach PLAY).
        self.tap(browser, TROPHY)
        self.wait_for_record(browser, "r.ev === 'host' && r.call === 'ShowLeaderboard'", "the best scores")
        frames = browser.evaluate("wobbityFrames()")
        browser.wait_for(f"wobbityFrames() > {frames + 20}", 30, "the panel")
        for kind in ("keyDown", "keyUp"):
            browser.send("Input.dispatchKeyEvent", {"type": kind, "key": "Escape", "code": "Escape",
                                                    "windowsVirtualKeyCode": 27})
        frames = browser.evaluate("wobbityFrames()")
        browser.wait_for(f"wobbityFrames() > {frames + 20}", 30, "the panel to close")
        # A mouse click works as a tap.
        x, y = self.css_point(browser, PLAY)
        for kind in ("mousePressed", "mouseReleased"):
            browser.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                      "clickCount": 1})
        levels = self.wait_for_scene(browser, "LevelsScene", after=menu)
        browser.wait_for(f"wobbityFrames() > {levels + 30}", 30, "the level buttons")
        self.tap(browser, LEVEL_1)
        self.wait_for_record(browser, "r.ev === 'flow' && r.state === 'running' && r.level === 1", "level 1 running")
        self.tap(browser, PAUSE)
        self.wait_for_record(browser, "r.ev === 'flow' && r.state === 'paused' && r.level === 1", "level 1 paused")
        self.assertFalse(browser.evaluate("!!window.wobbityRun"), "the page is still running")

    def test_a_script_in_the_address_gives_the_native_programs_trace(self):
        solution = os.path.join(SOURCE_DIR, "tests", "levels", "LevelData1.solution")
        native = run_native(["--level", "1", "--script", solution], self.work)
        with open(solution, encoding="utf-8") as f:
            script = f.read()
        browser = self.browser()
        browser.navigate(self.server.url + "?level=1&script=" + urllib.parse.quote(script))
        browser.wait_for("!!window.wobbityRun || !!window.wobbityProblem", 120, "the scripted run to end")
        run = browser.evaluate("window.wobbityRun")
        self.assertEqual(run["status"], 0)
        self.assertIn({"state": "complete", "level": 1},
                      [{k: r[k] for k in ("state", "level")} for r in records(native) if r["ev"] == "flow"])
        web_lines, native_lines = run["trace"].splitlines(), native.splitlines()
        self.assertGreater(len(native_lines), 100)
        for number, (web_line, native_line) in enumerate(zip(web_lines, native_lines), 1):
            self.assertEqual(web_line, native_line, f"the traces part at line {number}")
        self.assertEqual(len(web_lines), len(native_lines))

    def test_an_unlocked_level_is_still_unlocked_after_the_browser_is_closed(self):
        profile = os.path.join(self.work, "profile")
        first = self.browser(profile=profile)
        # A player who has been here before and has finished level 1.
        self.load(first, "trace=1&setting=isnotFirstLaunch=true&setting=Level=2")
        first.wait_for("(window.wobbityStoredCount || 0) >= 1", 30, "the settings to be stored")
        self.close(first)

        again = self.browser(profile=profile)
        self.load(again, "trace=1")
        menu = self.wait_for_scene(again, "MenuLayer")
        again.wait_for(f"wobbityFrames() > {menu + 30}", 30, "the menu's buttons")
        self.tap(again, PLAY)
        levels = self.wait_for_scene(again, "LevelsScene")
        again.wait_for(f"wobbityFrames() > {levels + 30}", 30, "the level buttons")
        self.tap(again, LEVEL_2)
        self.wait_for_record(again, "r.ev === 'flow' && r.state === 'countdown' && r.level === 2",
                             "level 2 starting")

    def test_sound_is_locked_until_the_first_touch_and_the_menu_music_then_plays(self):
        browser = self.browser()
        self.load(browser)
        self.wait_for_scene(browser, "MenuLayer")
        self.wait_for_record(browser, "r.ev === 'music' && r.op === 'play'", "the menu's music")
        self.assertEqual(browser.evaluate("wobbityAudioState()"), "suspended")
        browser.tap(195, 150)  # the title: no button there
        browser.wait_for("wobbityAudioState() === 'running'", 10, "the sound to start")

    def test_a_hidden_tab_stops_the_frame_loop_and_the_music(self):
        browser = self.browser()
        self.load(browser)
        self.wait_for_record(browser, "r.ev === 'music' && r.op === 'play'", "the menu's music")
        other = browser.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        browser.send("Target.activateTarget", {"targetId": other}, session=False)
        browser.wait_for("document.hidden", 10, "the tab to be hidden")
        frames = browser.evaluate("wobbityFrames()")
        browser.pump(1.0)
        self.assertEqual(browser.evaluate("wobbityFrames()"), frames, "no frame runs in a hidden tab")
        self.wait_for_record(browser, "r.ev === 'music' && r.op === 'pause'", "the music paused")
        browser.send("Target.activateTarget", {"targetId": browser.target}, session=False)
        browser.wait_for(f"!document.hidden && wobbityFrames() > {frames + 10}", 10, "the frames to run again")
        self.wait_for_record(browser, "r.ev === 'music' && r.op === 'resume'", "the music resumed")

    def test_the_consent_panel_takes_the_capture_off_path_and_the_privacy_page_opens_in_a_tab(self):
        browser = self.browser()
        self.load(browser)
        menu = self.wait_for_scene(browser, "MenuLayer")
        browser.wait_for(f"wobbityFrames() > {menu + 30}", 30, "the menu's buttons")
        self.tap(browser, SETTINGS)
        frames = browser.evaluate("wobbityFrames()")
        browser.wait_for(f"wobbityFrames() > {frames + 30}", 30, "the consent panel")
        self.tap(browser, OPT_OUT_BOX)
        self.wait_for_record(browser, "r.ev === 'host' && r.call === 'OnPauseAndResumeSonivex'", "the capture request")
        self.wait_for_record(browser, "r.ev === 'host' && r.call === 'OnSonivexStatusFailed'", "capture off")
        self.tap(browser, PRIVACY)
        self.wait_for_record(browser, "r.ev === 'open_url' && r.ok === true", "the address opened")
        address = next(r["url"] for r in self.trace(browser) if r["ev"] == "open_url")
        # A tab of its own, opened by the game's (with no network here its page may never load, so the
        # address it was given is read from the browser's own list, when it shows one).
        deadline = time.monotonic() + 10
        opened = []
        while not opened and time.monotonic() < deadline:
            opened = [t for t in browser.send("Target.getTargets", session=False)["targetInfos"]
                      if t["type"] == "page" and t.get("openerId") == browser.target]
            browser.pump(0.1)
        self.assertEqual(len(opened), 1, "the privacy page opens in a tab of its own")
        self.assertIn(opened[0]["url"], ("", address))
        self.assertTrue(browser.evaluate("location.href").startswith(self.server.url), "the game's tab stays")

    def test_a_browser_without_webassembly_or_webgl_is_told_so(self):
        cases = [("delete window.WebAssembly;", "WebAssembly"),
                 ("HTMLCanvasElement.prototype.getContext = function () { return null; };", "WebGL")]
        for source, needed in cases:
            with self.subTest(needed=needed):
                browser = self.browser()
                browser.add_script_on_load(source)
                browser.navigate(self.server.url)
                browser.wait_for("!!window.wobbityProblem", 30, "the message")
                message = browser.evaluate("document.getElementById('message').textContent")
                self.assertIn(needed, message)
                self.assertEqual(browser.evaluate("window.wobbityStarted || false"), False)
                self.close(browser)

    def test_the_page_installs_as_an_app(self):
        browser = self.browser()
        self.load(browser)
        self.wait_for_worker(browser)
        manifest = browser.send("Page.getAppManifest")
        self.assertEqual(manifest.get("errors"), [])
        self.assertTrue(manifest["url"].endswith("/manifest.webmanifest"))
        fields = json.loads(manifest["data"])
        self.assertEqual((fields["orientation"], fields["display"]), ("portrait", "fullscreen"))
        self.assertEqual(sorted(i["purpose"] for i in fields["icons"]), ["any", "any", "maskable", "maskable"])
        self.assertEqual(browser.send("Page.getInstallabilityErrors")["installabilityErrors"], [])
        # The icons are the sizes they claim to be.
        for icon in fields["icons"]:
            with open(os.path.join(PAGE_DIR, icon["src"]), "rb") as f:
                width, height = cdp.png_size(f.read())
            self.assertEqual(f"{width}x{height}", icon["sizes"], icon["src"])

    def test_after_a_first_visit_the_page_starts_and_plays_level_1_with_the_network_gone(self):
        browser = self.browser()
        self.load(browser)
        self.wait_for_worker(browser)
        self.server.close()
        browser.send("Network.enable")
        browser.send("Network.emulateNetworkConditions", {"offline": True, "latency": 0, "downloadThroughput": -1,
                                                          "uploadThroughput": -1})
        self.load(browser)
        self.wait_for_scene(browser, "MenuLayer")
        with open(os.path.join(SOURCE_DIR, "tests", "levels", "LevelData1.solution"), encoding="utf-8") as f:
            script = f.read()
        browser.navigate(self.server.url + "?level=1&script=" + urllib.parse.quote(script))
        browser.wait_for("!!window.wobbityRun || !!window.wobbityProblem", 120, "the scripted run to end")
        run = browser.evaluate("window.wobbityRun")
        self.assertEqual(run["status"], 0)
        self.assertIn({"ev": "flow", "state": "complete", "level": 1},
                      [{k: r.get(k) for k in ("ev", "state", "level")} for r in records(run["trace"])])

    def test_an_update_is_taken_whole_at_the_next_start_and_keeps_the_players_progress(self):
        folder = self.serve_copy()
        first = worker.build_of(folder)
        browser = self.browser(profile=os.path.join(self.work, "profile"))
        self.load(browser, "trace=1&setting=isnotFirstLaunch=true&setting=Level=2")
        self.wait_for_worker(browser)
        browser.wait_for("(window.wobbityStoredCount || 0) >= 1", 30, "the settings to be stored")
        self.assertEqual(self.kept_builds(browser), {"wobbity-" + first["version"]: first["files"]})

        update = self.make_update(folder)
        # A start while the host has the update: the build kept is played, the new one is fetched
        # beside it and the player is told, once, at the foot of the screen.
        self.load(browser)
        browser.wait_for("window.wobbityUpdateReady === true", 60, "the player to be told of the update")
        self.assertEqual(browser.evaluate("getComputedStyle(document.getElementById('update')).display"), "block")
        self.assertIsNone(browser.evaluate("window.wobbityPageBuild || window.wobbityCodeBuild || null"))
        self.open_level(browser, LEVEL_2, 2)
        self.close(browser)

        # The next start takes the new build, every file of it, and the progress is still there.
        browser = self.browser(profile=os.path.join(self.work, "profile"))
        self.load(browser)
        self.assertEqual(browser.evaluate("[window.wobbityPageBuild, window.wobbityCodeBuild]"), ["next", "next"])
        self.assertEqual(self.kept_builds(browser), {"wobbity-" + update["version"]: update["files"]})
        self.assertFalse(browser.evaluate("!!window.wobbityUpdateReady"))
        self.open_level(browser, LEVEL_2, 2)

    def test_an_update_caught_halfway_through_its_copy_is_refused_and_the_build_kept_stays_whole(self):
        folder = self.serve_copy()
        first = worker.build_of(folder)
        browser = self.browser()
        self.load(browser)
        self.wait_for_worker(browser)
        self.make_update(folder, whole=False)
        browser.navigate(self.server.origin + "icon-192.png")  # no page running: only the test's probe
        self.assertEqual(self.next_install(browser), "redundant")
        self.assertEqual(self.kept_builds(browser), {"wobbity-" + first["version"]: first["files"]})
        self.load(browser)
        self.assertIsNone(browser.evaluate("window.wobbityPageBuild || window.wobbityCodeBuild || null"))

    def put_store(self, browser, database, version, stores, records):
        """Writes records [(store, key, value)] into a database of the page's origin (values may hold
        {"bytes": base64} for a Uint8Array, {"date": 0} for a Date)."""
        browser.evaluate("""((database, version, stores, records) => new Promise((resolve, reject) => {
            const open = indexedDB.open(database, version);
            open.onupgradeneeded = () => stores.forEach((s) => open.result.createObjectStore(s));
            open.onerror = () => reject(open.error);
            open.onsuccess = () => {
                const db = open.result;
                const t = db.transaction(stores, "readwrite");
                const revive = (v) => {
                    if (v && typeof v === "object" && "bytes" in v) return Uint8Array.from(atob(v.bytes), (c) => c.charCodeAt(0));
                    if (v && typeof v === "object" && "date" in v) return new Date(v.date);
                    if (v && typeof v === "object") return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, revive(x)]));
                    return v;
                };
                records.forEach(([s, key, value]) => t.objectStore(s).put(revive(value), key));
                t.oncomplete = () => { db.close(); resolve(true); };
                t.onerror = () => reject(t.error);
            };
        }))(%s)""" % ", ".join(json.dumps(x) for x in (database, version, stores, records)))

    def stored_format(self, browser):
        return browser.evaluate("""new Promise((resolve) => {
            const open = indexedDB.open("wobbity", 1);
            open.onsuccess = () => {
                const t = open.result.transaction(["files", "meta"], "readonly");
                const format = t.objectStore("meta").get("format");
                const names = t.objectStore("files").getAllKeys();
                t.oncomplete = () => { open.result.close(); resolve([format.result, names.result]); };
            };
        })""")

    def test_progress_kept_in_each_format_of_the_store_is_read_and_a_newer_one_is_left_alone(self):
        with open(os.path.join(HERE, "fixtures", "level-2-unlocked.settings.txt"), "rb") as f:
            settings = base64.b64encode(f.read()).decode()
        own = ("wobbity", 1, ["files", "meta"])
        cases = [
            # What the first pages kept: emscripten's folder store.
            ("format 0", "/wobbity", 21, ["FILE_DATA"],
             [["FILE_DATA", "/wobbity", {"timestamp": {"date": 0}, "mode": 16877}],
              ["FILE_DATA", "/wobbity/settings.txt",
               {"timestamp": {"date": 0}, "mode": 33152, "contents": {"bytes": settings}}]], 1),
            ("format 1", *own, [["files", "settings.txt", {"contents": {"bytes": settings}, "mode": 33152}],
                                ["meta", "format", 1]], 1),
            ("a newer format", *own, [["files", "settings.txt", {"contents": {"bytes": settings}, "mode": 33152}],
                                      ["meta", "format", 2]], 2),
        ]
        for name, database, version, stores, fixture, format_after in cases:
            with self.subTest(name):
                browser = self.browser()
                browser.navigate(self.server.origin + "icon-192.png")
                browser.wait_for("document.readyState === 'complete'", 30, "the probe page")
                self.put_store(browser, database, version, stores, fixture)
                # A setting from the address is saved at once: a save the newer store must not take.
                self.load(browser, "trace=1" if format_after == 1 else "trace=1&setting=music=false")
                if format_after == 1:
                    self.open_level(browser, LEVEL_2, 2)
                    browser.wait_for("(window.wobbityStoredCount || 0) >= 1", 30, "a save")
                    self.assertEqual(browser.evaluate("window.wobbityStoreFormat"), int(name[-1]))
                else:
                    self.wait_for_scene(browser, "MenuLayer")
                    self.assertIn("newer version", "\n".join(browser.console_lines()))
                self.assertEqual(self.stored_format(browser), [format_after, ["settings.txt"]]
                                 if format_after == 2 else [1, ["settings.txt", "settings.txt.bak",
                                                                "settings.txt.lock"]])
                self.close(browser)

    def test_a_touch_asks_for_full_screen_and_portrait_and_a_refusal_changes_nothing(self):
        cases = [("allowed", "Promise.resolve()"), ("refused", "Promise.reject(new Error('no'))"),
                 ("missing", None)]
        for name, answer in cases:
            with self.subTest(name):
                browser = self.browser()
                if answer is None:
                    stub = "Element.prototype.requestFullscreen = undefined; screen.orientation.lock = undefined;"
                else:
                    stub = ("window.asked = [];"
                            "Object.defineProperty(document, 'fullscreenEnabled', {get: () => true});"
                            f"Element.prototype.requestFullscreen = function () {{ asked.push('full'); return {answer}; }};"
                            f"screen.orientation.lock = function (o) {{ asked.push(o); return {answer}; }};")
                browser.add_script_on_load(stub)
                self.load(browser)
                self.open_level(browser, LEVEL_1, 1)
                if answer is not None:
                    expected = ["full", "portrait"] if name == "allowed" else ["full"]
                    self.assertEqual(browser.evaluate("asked"), expected, "asked once, on the first touch")
                self.assertEqual(browser.evaluate("(() => { const r = canvas.getBoundingClientRect();"
                                                  " return [r.width, r.height]; })()"), [390, 844])
                self.close(browser)


if __name__ == "__main__":
    unittest.main()
