"""A stand-in for the update server on 127.0.0.1, for the update check's tests.

Started with Debian's /usr/bin/python3. Prints "http=<port>" once it listens, then serves
until stdin closes (the test process ended). Every request path is appended to --log.
Answers come from --answers, a JSON file read anew for each request:
  {"check": {...}, "<product id>": {...}}
"check" answers paths beginning with /check; a price-list request (a "productid=" in the
query) takes the entry of its product, "noupdate" when there is none. An entry holds
  "status" (default 200), "body" (text, sent as Latin-1) or "body_hex" (bytes), and
  "cut": true to announce 1000 bytes more than are sent, then close the connection.
"""

import argparse
import http.server
import json
import os
import socketserver
import sys
import threading
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--answers", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with lock:
                with open(args.log, "a", encoding="utf-8") as f:
                    f.write(self.path + "\n")
                with open(args.answers, encoding="utf-8") as f:
                    answers = json.load(f)
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            if self.path.startswith("/check"):
                entry = answers.get("check", {"body": "error"})
            else:
                product = query.get("productid", [""])[0]
                entry = answers.get(product, {"body": "noupdate"})
            if "body_hex" in entry:
                body = bytes.fromhex(entry["body_hex"])
            else:
                body = entry.get("body", "").encode("latin-1")
            self.send_response(entry.get("status", 200))
            self.send_header("Content-Type", "text/plain")
            if entry.get("cut"):
                self.send_header("Content-Length", str(len(body) + 1000))
                self.end_headers()
                self.wfile.write(body)
                self.wfile.flush()
                self.close_connection = True
                return
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *a):
            pass

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(1):
                pass
        finally:
            os._exit(0)

    print("http=%d" % server.server_address[1], flush=True)
    watch_stdin()


if __name__ == "__main__":
    main()
