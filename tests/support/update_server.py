#!/usr/bin/env python3
"""A loopback update server for the tests: serves the files of a folder on 127.0.0.1 at a
port the system picks, prints that port on its first line, and stops by itself after 60 s
(or sooner with --lifetime).

The first component of a request's path says how the file below it is sent:
  /sized/<file>     with Content-Length, in chunks of --chunk bytes
  /chunked/<file>   with Transfer-Encoding: chunked (no size announced)
  /slow/<file>      with Content-Length, one chunk of --chunk bytes every 50 ms
  /cut/<file>       with the full Content-Length, closing after half of the bytes
  /stall/<file>     with Content-Length, half of the bytes, then nothing until the end
  /status/<code>    an empty answer with that status (204, 404, 500, ...)
  /redirect/<url>   a 302 to the rest of the path (scheme included, "file:" too)
A missing file is 404. Every request is appended to <folder>/requests.log.
"""

import argparse
import http.server
import os
import socketserver
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        server = self.server
        with open(os.path.join(server.folder, "requests.log"), "a", encoding="utf-8") as log:
            log.write(self.path + "\n")
        parts = self.path.lstrip("/").split("/", 1)
        mode, rest = parts[0], parts[1] if len(parts) > 1 else ""
        if mode == "status":
            self.send_response(int(rest))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if mode == "redirect":
            self.send_response(302)
            self.send_header("Location", rest)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        path = os.path.normpath(os.path.join(server.folder, rest))
        if not path.startswith(server.folder + os.sep) or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, "rb") as served:
            body = served.read()
        chunk = server.chunk
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if mode == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for start in range(0, len(body), chunk):
                piece = body[start:start + chunk]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if mode in ("cut", "stall"):
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            if mode == "stall":
                time.sleep(server.lifetime)
            self.close_connection = True
            return
        for start in range(0, len(body), chunk):
            self.wfile.write(body[start:start + chunk])
            self.wfile.flush()
            if mode == "slow":
                time.sleep(0.05)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--chunk", type=int, default=100)
    parser.add_argument("--lifetime", type=float, default=60.0)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.folder = os.path.realpath(args.folder)
    server.chunk = args.chunk
    server.lifetime = args.lifetime
    print(server.server_address[1], flush=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
