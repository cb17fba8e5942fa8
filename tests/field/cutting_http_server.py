#!/usr/bin/env python3
"""Python's own file server (HTTP/1.0, no ranges) that cuts the connection of
the first CUTS requests for a .zip after CUT_BYTES bytes of its body, as a
flaky link or a proxy timing out does.

usage: cutting_http_server.py PORT DIRECTORY CUTS CUT_BYTES
"""
import functools
import http.server
import socket
import sys
import threading


class CuttingHandler(http.server.SimpleHTTPRequestHandler):
    cuts_left = 0
    cut_bytes = 0
    lock = threading.Lock()

    def copyfile(self, source, outputfile):
        with CuttingHandler.lock:
            cut = CuttingHandler.cuts_left > 0 and self.path.endswith(".zip")
            if cut:
                CuttingHandler.cuts_left -= 1
        if not cut:
            return super().copyfile(source, outputfile)
        outputfile.write(source.read(CuttingHandler.cut_bytes))
        outputfile.flush()
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    def log_message(self, *args):
        pass


def main():
    port, directory, cuts, cut_bytes = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    CuttingHandler.cuts_left = cuts
    CuttingHandler.cut_bytes = cut_bytes
    handler = functools.partial(CuttingHandler, directory=directory)
    http.server.ThreadingHTTPServer(("127.0.0.1", port), handler).serve_forever()


if __name__ == "__main__":
    main()
