#!/usr/bin/env python3
"""Writes the page's service worker (FOLDER/sw.js) from web/sw.js with the build's files and hashes.

    web/worker.py FOLDER

Every file the page needs is listed with its SHA-256; the build's version is a hash of that list, so
any change to any file is a new version (and a new cache). sw.js is rewritten only when it changes.
"""
import hashlib
import json
import os
import sys

FILES = ["index.html", "page.js", "store.js", "wobbity.js", "wobbity.wasm", "wobbity.data",
         "manifest.webmanifest", "icon-192.png", "icon-512.png", "icon-maskable-192.png",
         "icon-maskable-512.png"]
TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sw.js")


def build_of(folder):
    files = {}
    for name in FILES:
        digest = hashlib.sha256()
        with open(os.path.join(folder, name), "rb") as f:
            for chunk in iter(lambda: f.read(1 << 20), b""):
                digest.update(chunk)
        files[name] = digest.hexdigest()
    listing = "".join(f"{name} {files[name]}\n" for name in FILES)
    return {"version": hashlib.sha256(listing.encode()).hexdigest()[:20], "files": files}


def write_worker(folder):
    with open(TEMPLATE, encoding="utf-8") as f:
        template = f.read()
    build = build_of(folder)
    text = template.replace('"@BUILD@"', json.dumps(build, indent=2), 1)
    path = os.path.join(folder, "sw.js")
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return build
    except FileNotFoundError:
        pass
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".new", path)
    return build


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        build = write_worker(sys.argv[1])
    except OSError as error:
        print(f"worker: {error}", file=sys.stderr)
        return 1
    print(f"worker: build {build['version']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
