#!/usr/bin/env python3
"""A bank-feed server on loopback for the tests: it claims setup tokens and serves an account set.

Started with no arguments, it listens on 127.0.0.1 at a free port and prints that port on its first
line of output. Tests steer it through /control:

  POST /control/accounts?status=N   the body is served as is (so a test can repeat a key) with
                                    status N (200 when not given) to every GET .../accounts
  GET  /control/requests            what was asked: a JSON list of {method, path, query,
                                    authorization}
  POST /control/reset               forget the requests and the claimed tokens

Claims: POST /claim/<name> answers "http://u:p@127.0.0.1:PORT/sf/" and a line break the first
time and 403 after that; /claim/status-N answers status N; /claim/blank a body of white space;
/claim/bare an address without credentials.
"""
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

state_lock = threading.Lock()
state = {"body": b'{"accounts": []}', "status": 200, "requests": [], "claimed": set()}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def record(self, body=b""):
        parts = urlsplit(self.path)
        with state_lock:
            state["requests"].append({
                "method": self.command,
                "path": parts.path,
                "query": parts.query,
                "authorization": self.headers.get("Authorization"),
                "body": body.decode("latin-1"),
            })

    def do_GET(self):
        parts = urlsplit(self.path)
        if parts.path == "/control/requests":
            with state_lock:
                body = json.dumps(state["requests"]).encode()
            return self.answer(200, body)
        self.record()
        if parts.path.endswith("/accounts"):
            with state_lock:
                status, body = state["status"], state["body"]
            return self.answer(status, body)
        return self.answer(404, b"not found", "text/plain")

    def do_POST(self):
        parts = urlsplit(self.path)
        body = self.read_body()
        port = self.server.server_address[1]
        if parts.path == "/control/accounts":
            status = 200
            for pair in parts.query.split("&"):
                if pair.startswith("status="):
                    status = int(pair[len("status="):])
            with state_lock:
                state["body"], state["status"] = body, status
            return self.answer(204)
        if parts.path == "/control/reset":
            with state_lock:
                state["requests"].clear()
                state["claimed"].clear()
            return self.answer(204)
        self.record(body)
        if not parts.path.startswith("/claim/"):
            return self.answer(404, b"not found", "text/plain")
        name = parts.path[len("/claim/"):]
        if name.startswith("status-"):
            return self.answer(int(name[len("status-"):]), b"refused", "text/plain")
        if name == "blank":
            return self.answer(200, b" \r\n\t ", "text/plain")
        with state_lock:
            if name in state["claimed"]:
                return self.answer(403, b"already claimed", "text/plain")
            state["claimed"].add(name)
        if name == "bare":
            address = f"http://127.0.0.1:{port}/sf/\n"
        else:
            address = f"http://u:p@127.0.0.1:{port}/sf/\n"
        return self.answer(200, address.encode(), "text/plain")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
