#!/usr/bin/env python3
"""Serves the built page on 127.0.0.1 with the types browsers insist on (WebAssembly above all).

    web/serve.py FOLDER [PORT] [--log]     (PORT 0 picks a free one; the chosen one is printed)
"""
import functools
import http.server
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".json": "application/json",
    ".png": "image/png",
    ".ico": "image/x-icon",
    ".webmanifest": "application/manifest+json",
}


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def end_headers(self):
        # A rebuilt page must not be mixed with files of the last build.
        self.send_header("Cache-Control", "no-cache")
        self.send_header("X-Content-Type-Options", "nosniff")
        super().end_headers()

    def log_message(self, format, *args):
        if "--log" in sys.argv:
            super().log_message(format, *args)


def main():
    positional = [a for a in sys.argv[1:] if a != "--log"]
    if not positional:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = positional[0]
    port = int(positional[1]) if len(positional) > 1 else 8080
    handler = functools.partial(PageHandler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"serving {folder} on http://127.0.0.1:{server.server_address[1]}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
