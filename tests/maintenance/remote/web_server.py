#!/usr/bin/env python3
"""Loopback web server for the suggestion and address-file tests.

Usage: web_server.py ROOT   (prints the port it listens on, then serves until killed)

The first path segment chooses the behaviour:
  /ok/sugestii.php?...   decodes the query with urllib's parser, appends
                         {"query": raw, "fields": {...}, "agent": ...} to ROOT/suggestions.jsonl
                         and answers a text holding SUCCES
  /lower/sugestii.php    the same, answering "succes" only
  /ok/<path>             the file ROOT/<path>, or 404
  /e404/..., /e500/...   that status, with SUCCES in the body
  /cut/...               announces 1000 bytes, sends SUCCES and closes
  /huge/...              announces 3 GiB and sends zeros until the client goes
  /endless/...           announces no length and sends zeros until the client goes
  /silent/...            never answers
"""
import http.server
import json
import os
import sys
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, length=None):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        segments = parts.path.split("/")
        mode = segments[1] if len(segments) > 1 else ""
        rest = "/".join(segments[2:])
        if mode == "e404":
            return self.answer(404, b"SUCCES")
        if mode == "e500":
            return self.answer(500, b"SUCCES")
        if mode in ("huge", "endless"):
            self.send_response(200)
            if mode == "huge":
                self.send_header("Content-Length", str(3 << 30))
            self.end_headers()
            self.close_connection = True
            zeros = b"\0" * 65536
            try:
                while True:
                    self.wfile.write(zeros)
            except OSError:
                return
        if mode == "silent":
            time.sleep(3600)
            return
        if mode == "cut":
            self.answer(200, b"SUCCES", length=1000)
            self.close_connection = True
            return
        if rest == "sugestii.php" and mode in ("ok", "lower"):
            fields = urllib.parse.parse_qs(parts.query, keep_blank_values=True, strict_parsing=True,
                                           encoding="utf-8", errors="strict")
            record = {"query": parts.query, "agent": self.headers.get("User-Agent", ""),
                      "fields": {k: v for k, v in fields.items()}}
            with open(os.path.join(ROOT, "suggestions.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps(record, ensure_ascii=False) + "\n")
            return self.answer(200, b"Mesaj primit: SUCCES\r\n" if mode == "ok" else b"succes\r\n")
        if mode == "ok":
            path = os.path.join(ROOT, *[urllib.parse.unquote(s) for s in rest.split("/") if s not in ("", "..")])
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    return self.answer(200, f.read())
        return self.answer(404, b"not found")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that gives up on a refused answer closes early


if __name__ == "__main__":
    ROOT = sys.argv[1]
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()
