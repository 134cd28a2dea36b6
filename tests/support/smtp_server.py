#!/usr/bin/python3
"""A real SMTP server for the mail tests (aiosmtpd).

    smtp_server.py DIR [--auth USER:PASSWORD] [--tls CERT KEY] [--require-starttls]

Listens on 127.0.0.1 on a free port and prints "PORT n" once it accepts connections. Each
message received is stored in DIR as N.eml, its decoded subject and text as N.subject and
N.body, its envelope as N.envelope, and its attachments beside it as N-FILENAME.
With --auth the server offers AUTH PLAIN/LOGIN and refuses mail from a session that has not
authenticated with that user and password; without it, the server offers no authentication.
Every authentication the client tries is written to DIR/auth.log as "tls" or "plain" (whether
the session had switched to TLS first). With --tls the server offers STARTTLS with that
certificate; with --require-starttls it takes no mail before it.
It stops when its standard input closes.
"""
import email
import email.policy
import logging
import os
import socket
import ssl
import sys
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml", "wb") as out:
            out.write(envelope.original_content)
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        with open(base + ".subject", "w", encoding="utf-8") as out:
            out.write(str(message["subject"] or ""))
        text = message.get_body(preferencelist=("plain",))
        with open(base + ".body", "w", encoding="utf-8") as out:
            out.write(text.get_content() if text is not None else "")
        for part in message.iter_attachments():
            with open(base + "-" + part.get_filename(), "wb") as out:
                out.write(part.get_payload(decode=True))
        with open(base + ".envelope", "w", encoding="utf-8") as out:
            out.write(envelope.mail_from + "\n" + "\n".join(envelope.rcpt_tos) + "\n")
        return "250 OK"


def main():
    # plain authentication without TLS is what the tests want: no notices about it
    warnings.filterwarnings("ignore")
    logging.disable(logging.WARNING)
    folder = sys.argv[1]
    args = sys.argv[2:]
    credentials = None
    tls = None
    require_starttls = False
    while args:
        option = args.pop(0)
        if option == "--auth":
            user, _, password = args.pop(0).partition(":")
            credentials = (user.encode(), password.encode())
        elif option == "--tls":
            tls = (args.pop(0), args.pop(0))
        elif option == "--require-starttls":
            require_starttls = True

    def authenticate(server, session, envelope, mechanism, data):
        with open(os.path.join(folder, "auth.log"), "a", encoding="utf-8") as log:
            log.write(("tls" if session.ssl is not None else "plain") + "\n")
        ok = credentials is not None and (data.login, data.password) == credentials
        return AuthResult(success=ok, handled=False)  # a refusal answers 535

    options = {}
    if credentials:
        options = dict(authenticator=authenticate, auth_required=True,
                       auth_require_tls=False)
    if tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(*tls)
        options.update(tls_context=context, require_starttls=require_starttls)
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    controller = Controller(Store(folder), hostname="127.0.0.1", port=port, **options)
    controller.start()
    print("PORT", port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
