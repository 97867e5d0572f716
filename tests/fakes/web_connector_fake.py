#!/usr/bin/env python3
"""An outside program's Web Connector service on loopback for the tests, scripted per call.

Started with no arguments, it listens on 127.0.0.1 at a free port and prints that port on its first
line of output. It ends by itself after ten minutes, and keeps at most 20,000 requests.

Any POST outside /control is a SOAP call; the method is the SOAPAction's last path segment. Each
method answers from its script, a list used in order whose last answer then repeats:
  {"result": "text"}             <{method}Result>text</{method}Result>, the text escaped
  {"strings": ["a", "b"]}        <{method}Result><string>a</string><string>b</string>...
  {"fault": "why"}               status 500 and a SOAP Fault whose faultstring is "why" ("" for none)
  {"status": N, "raw": "body"}   status N (200 when not given) and the body as it stands
  {"raw_bytes": N}               a body of N bytes of "x" (an answer too large to take)
Any answer may add "delay": seconds (at most 5) before it is sent.
Unscripted methods answer: authenticate ["ticket-1", ""], sendRequestXML "", receiveResponseXML
"100", the others "".

Control:
  POST /control/script     a JSON object {method: [answer, ...]}, replacing those methods' scripts
  POST /control/reset      forget the scripts and the requests
  GET  /control/requests   every SOAP call as a JSON list of {path, soap_action, content_type,
                           user_agent, body}
"""
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit
from xml.sax.saxutils import escape

LIFETIME_SECONDS = 600
MOST_REQUESTS = 20000
MOST_BODY = 64 << 20
NAMESPACE = "http://developer.intuit.com/"

lock = threading.Lock()
state = {"scripts": {}, "used": {}, "requests": []}
DEFAULTS = {
    "authenticate": {"strings": ["ticket-1", ""]},
    "receiveResponseXML": {"result": "100"},
}


def next_answer(method):
    with lock:
        script = state["scripts"].get(method)
        if not script:
            return DEFAULTS.get(method, {"result": ""})
        used = state["used"].get(method, 0)
        state["used"][method] = used + 1
        return script[min(used, len(script) - 1)]


def envelope(inner):
    return ('<?xml version="1.0" encoding="utf-8"?>'
            '<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">'
            f"<soap:Body>{inner}</soap:Body></soap:Envelope>")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="text/xml; charset=utf-8"):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > MOST_BODY:
            self.close_connection = True
            return None
        return self.rfile.read(length) if length else b""

    def do_GET(self):
        if urlsplit(self.path).path == "/control/requests":
            with lock:
                body = json.dumps(state["requests"])
            return self.answer(200, body, "application/json")
        return self.answer(404, "not found", "text/plain")

    def do_POST(self):
        path = urlsplit(self.path).path
        body = self.read_body()
        if body is None:
            return self.answer(413, "too large", "text/plain")
        if path == "/control/script":
            with lock:
                for method, answers in json.loads(body).items():
                    state["scripts"][method] = answers
                    state["used"][method] = 0
            return self.answer(204, b"")
        if path == "/control/reset":
            with lock:
                state["scripts"].clear()
                state["used"].clear()
                state["requests"].clear()
            return self.answer(204, b"")
        action = self.headers.get("SOAPAction") or ""
        with lock:
            if len(state["requests"]) < MOST_REQUESTS:
                state["requests"].append({
                    "path": path,
                    "soap_action": action,
                    "content_type": self.headers.get("Content-Type"),
                    "user_agent": self.headers.get("User-Agent"),
                    "body": body.decode("utf-8", "replace"),
                })
        method = action.strip('"').rsplit("/", 1)[-1]
        reply = next_answer(method)
        if reply.get("delay"):
            time.sleep(min(float(reply["delay"]), 5.0))
        if "raw_bytes" in reply:
            return self.answer(200, b"x" * min(int(reply["raw_bytes"]), MOST_BODY))
        if "raw" in reply:
            return self.answer(reply.get("status", 200), reply["raw"])
        if "status" in reply:
            return self.answer(reply["status"], "")
        if "fault" in reply:
            why = reply["fault"]
            reason = f"<faultstring>{escape(why)}</faultstring>" if why else ""
            return self.answer(500, envelope(
                f"<soap:Fault><faultcode>soap:Server</faultcode>{reason}</soap:Fault>"))
        if "strings" in reply:
            inner = "".join(f"<string>{escape(s)}</string>" for s in reply["strings"])
        else:
            inner = escape(reply.get("result", ""))
        return self.answer(200, envelope(
            f'<{method}Response xmlns="{NAMESPACE}"><{method}Result>{inner}</{method}Result>'
            f"</{method}Response>"))


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Timer(LIFETIME_SECONDS, lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
