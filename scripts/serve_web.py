#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Serves the browser page on 127.0.0.1, each file compressed where the build left a .gz
beside it (no older than the file) and the browser takes gzip, and the WebAssembly as
application/wasm, so the page streams it.
   serve_web.py FOLDER PORT"""
import http.server
import os
import sys


class PageHandler(http.server.SimpleHTTPRequestHandler):
    # Connections kept open: on a slow line each new one costs a round trip or two.
    protocol_version = "HTTP/1.1"
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
                             ".js": "text/javascript", ".data": "application/octet-stream"})

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        packed = path + ".gz"
        takes_gzip = "gzip" in self.headers.get("Accept-Encoding", "")
        # A .gz older than its file is stale: the file goes as it is.
        if not takes_gzip or not os.path.isfile(path) or not os.path.isfile(packed) or \
                os.path.getmtime(packed) < os.path.getmtime(path):
            return super().send_head()
        try:
            f = open(packed, "rb")
        except OSError:
            return super().send_head()
        stat = os.fstat(f.fileno())
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(stat.st_size))
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Last-Modified", self.date_time_string(stat.st_mtime))
        self.end_headers()
        return f


def main():
    folder, port = sys.argv[1], int(sys.argv[2])
    handler = lambda *args, **kwargs: PageHandler(*args, directory=folder, **kwargs)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        server.serve_forever()


if __name__ == "__main__":
    main()
