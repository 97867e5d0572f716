"""A loopback stand-in for the card-payment server's API, for the payment tests.

Serves, under /v1: POST /prices, POST /payment_links and GET /checkout/sessions?payment_link=ID.
Every API request is recorded (method, path with query, Authorization and Content-Type headers,
body) and can be read back with GET /__requests. A test steers it with POST /__control and a JSON
object:
  {"reply": {"path": "/v1/prices", "status": 400, "body": "...", "content_type": "..."}}
      answer that path (without query) so from now on; {"reply": {"path": ..., "clear": true}}
      goes back to the normal answer
  {"pay": {"link": "plink_1", "amount_total": 5000, "payment_intent": "pi_1"}}
      a customer pays through the link: its session list gains a paid session
  {"delay": 0.5}      each session list is answered that many seconds late
Links are numbered plink_1, plink_2, ...; each link's address points at this server. The chosen
port is printed on the first line of standard output, or written to --port-file.
"""
import argparse
import json
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, default=0)
parser.add_argument("--port-file")
args = parser.parse_args()

lock = threading.Lock()
state = {"requests": [], "replies": {}, "sessions": {}, "delay": 0.0, "prices": 0, "links": 0}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *a):  # quiet
        pass

    def _body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def _send(self, status, body, content_type="application/json"):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _json(self, status, value):
        self._send(status, json.dumps(value))

    def _handle(self, method):
        body = self._body()
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/__requests":
            with lock:
                return self._json(200, state["requests"])
        if url.path == "/__control":
            return self._control(json.loads(body or b"{}"))
        with lock:
            state["requests"].append({
                "method": method,
                "path": self.path,
                "authorization": self.headers.get("Authorization"),
                "content_type": self.headers.get("Content-Type"),
                "body": body.decode("latin-1"),
            })
            reply = state["replies"].get(url.path)
        if reply is not None:
            return self._send(reply.get("status", 200), reply.get("body", ""),
                              reply.get("content_type", "application/json"))
        if method == "POST" and url.path == "/v1/prices":
            with lock:
                state["prices"] += 1
                n = state["prices"]
            return self._json(200, {"id": f"price_{n}", "object": "price"})
        if method == "POST" and url.path == "/v1/payment_links":
            with lock:
                state["links"] += 1
                n = state["links"]
                state["sessions"].setdefault(f"plink_{n}", [])
            host = self.headers.get("Host")
            return self._json(200, {"id": f"plink_{n}", "object": "payment_link",
                                    "url": f"http://{host}/pay/plink_{n}"})
        if method == "GET" and url.path == "/v1/checkout/sessions":
            query = urllib.parse.parse_qs(url.query)
            link = (query.get("payment_link") or [""])[0]
            with lock:
                delay = state["delay"]
                data = list(state["sessions"].get(link, []))
            if delay:
                time.sleep(delay)
            return self._json(200, {"object": "list", "data": data, "has_more": False})
        if method == "GET" and url.path.startswith("/pay/"):
            return self._send(200, "<!doctype html><title>Pay</title><p>Pay here</p>", "text/html")
        return self._json(404, {"error": {"message": f"Unrecognized request URL ({method}: {url.path})"}})

    def _control(self, order):
        with lock:
            if "reply" in order:
                r = order["reply"]
                if r.get("clear"):
                    state["replies"].pop(r["path"], None)
                else:
                    state["replies"][r["path"]] = r
            if "pay" in order:
                p = order["pay"]
                state["sessions"].setdefault(p["link"], []).insert(0, {
                    "object": "checkout.session",
                    "payment_status": "paid",
                    "payment_intent": p.get("payment_intent"),
                    "amount_total": p.get("amount_total"),
                })
            if "delay" in order:
                state["delay"] = float(order["delay"])
        return self._json(200, {"ok": True})

    def do_GET(self):
        self._handle("GET")

    def do_POST(self):
        self._handle("POST")


server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
server.daemon_threads = True
port = server.server_address[1]
if args.port_file:
    with open(args.port_file + ".part", "w") as f:
        f.write(str(port))
    import os
    os.replace(args.port_file + ".part", args.port_file)
print(port, flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
sys.exit(0)
