#!/usr/bin/env python3
"""Figures of the web page (a benchmark, not a test: it judges nothing).

    scripts/web && python3 bench/web_figures.py [--markdown]

Download size of every file of build/web, raw and gzip-compressed (level 9, what a static host's
compression gives at best); time from navigation to the first picture (the first frame the game drew)
and to the menu, on 127.0.0.1; frames per second and the worst frame over 5 seconds of the menu and of
level 1 playing, in headless Chromium with SwiftShader (software WebGL) as a phone at pixel ratios 1
and 3. Each timing is the median of three loads, each in a fresh browser.
"""
import gzip
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import cdp  # noqa: E402
import page_test  # noqa: E402

PAGE = os.path.join(ROOT, "build", "web")

# Runs in the page before its own scripts: stamps the first frame and the menu, and keeps every
# animation frame's time once asked to.
PROBE = """
window.wobbityProbe = {firstPicture: null, menu: null, frames: null};
(function watch() {
  const probe = window.wobbityProbe;
  const now = performance.now();
  try {
  if (probe.firstPicture === null && window.wobbityFrames && wobbityFrames() >= 1) probe.firstPicture = now;
  if (probe.menu === null && window.wobbityTrace && wobbityTrace().includes('"name":"MenuLayer"')) probe.menu = now;
  if (probe.frames) probe.frames.push(now);
  } finally { requestAnimationFrame(watch); }
})();
"""


def sizes():
    rows = []
    for name in sorted(os.listdir(PAGE)):
        path = os.path.join(PAGE, name)
        with open(path, "rb") as f:
            data = f.read()
        rows.append((name, len(data), len(gzip.compress(data, 9))))
    return rows


def frame_figures(browser, seconds):
    browser.evaluate("window.wobbityProbe.frames = []")
    browser.pump(seconds)
    stamps = browser.evaluate("window.wobbityProbe.frames")
    gaps = [b - a for a, b in zip(stamps, stamps[1:])]
    return len(gaps) / ((stamps[-1] - stamps[0]) / 1000.0), max(gaps)


def one_load(server, scale):
    with cdp.Browser() as browser:
        browser.open_tab(390, 844, scale)
        browser.add_script_on_load(PROBE)
        browser.navigate(server.url + "?trace=1")
        browser.wait_for("window.wobbityProbe && window.wobbityProbe.menu !== null", 120, "the menu")
        probe = browser.evaluate("window.wobbityProbe")
        browser.pump(1.0)
        menu_fps, menu_worst = frame_figures(browser, 5.0)
        # Into level 1 by touch, as a player.
        helper = page_test.PageTest("test_menu_fills_a_phone_and_follows_turns")
        helper.server = server
        helper.tap(browser, page_test.PLAY)
        browser.wait_for("wobbityTrace().includes('\"name\":\"LevelsScene\"')", 30)
        browser.pump(1.0)
        helper.tap(browser, page_test.LEVEL_1)
        browser.wait_for("wobbityTrace().includes('\"state\":\"running\"')", 30)
        level_fps, level_worst = frame_figures(browser, 5.0)
        return probe["firstPicture"], probe["menu"], menu_fps, menu_worst, level_fps, level_worst


def main():
    markdown = "--markdown" in sys.argv
    server = page_test.PageServer()
    try:
        print("| file | bytes | gzip -9 |" if markdown else f"{'file':<16}{'bytes':>12}{'gzip -9':>12}")
        if markdown:
            print("|---|---:|---:|")
        total_raw = total_packed = 0
        for name, raw, packed in sizes():
            total_raw += raw
            total_packed += packed
            print(f"| {name} | {raw:,} | {packed:,} |" if markdown else f"{name:<16}{raw:>12,}{packed:>12,}")
        print(f"| all | {total_raw:,} | {total_packed:,} |" if markdown else
              f"{'all':<16}{total_raw:>12,}{total_packed:>12,}")
        print()
        for scale in (1, 3):
            runs = [one_load(server, scale) for _ in range(3)]
            med = [statistics.median(column) for column in zip(*runs)]
            label = f"pixel ratio {scale}"
            lines = [
                ("first picture", f"{med[0]:.0f} ms"), ("menu", f"{med[1]:.0f} ms"),
                ("menu fps", f"{med[2]:.1f}"), ("menu worst frame", f"{med[3]:.0f} ms"),
                ("level 1 fps", f"{med[4]:.1f}"), ("level 1 worst frame", f"{med[5]:.0f} ms")]
            for what, value in lines:
                print(f"| {label} | {what} | {value} |" if markdown else f"{label:<16}{what:<22}{value:>12}")
    finally:
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
