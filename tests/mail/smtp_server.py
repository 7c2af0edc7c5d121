#!/usr/bin/python3
"""The tests' SMTP server: aiosmtpd on 127.0.0.1, one listener without TLS, one with STARTTLS and one with
implicit TLS (both with AUTH), writing each accepted message to a folder as JSON plus its attachments.

A recipient's local part chooses a fault, so that tests running at once never meet each other's:
  temp<N>-...   the first N attempts get 451 at RCPT, then it is accepted
  perm-...      550 at RCPT, always
  drop-...      the first attempt: the connection is closed when the data has come, without a reply
  hold-...      the message is kept, but the reply to its data waits (a file <folder>/hold-<address> says
                so) until <folder>/release-<address> exists
  lote-...      accepted and dropped, neither read back nor written (the benchmarks' batches: what the
                client costs, not this server's parsing)
Each record names the client's end of its connection ("peer").
Usage: smtp_server.py FOLDER CERT KEY USER PASSWORD_FILE PORT_PLAIN PORT_STARTTLS PORT_TLS
"""
import asyncio
import email
import email.header
import email.policy
import json
import os
import re
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

folder, cert, key, user, password_file = sys.argv[1:6]
ports = [int(p) for p in sys.argv[6:9]]
with open(password_file, encoding="utf-8") as f:
    password = f.read().rstrip("\r\n")
attempts = {}
sequence = [0]


def write_atomic(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user \
        and auth_data.password.decode() == password
    return AuthResult(success=ok, handled=False)


class ImplicitTls(SMTP):
    """aiosmtpd knows TLS only from STARTTLS: a connection that is TLS from its start may AUTH as well."""

    def connection_made(self, transport):
        super().connection_made(transport)
        if transport.get_extra_info("sslcontext") is not None:
            self._tls_protocol = transport
            self.session.ssl = {"implicit": True}


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        local = address.split("@")[0]
        count = attempts.get(address, 0) + 1
        attempts[address] = count
        m = re.match(r"temp(\d+)-", local)
        if m and count <= int(m.group(1)):
            return "451 4.3.0 Caixa temporariamente indisponivel"
        if local.startswith("perm-"):
            return "550 5.1.1 Caixa postal inexistente"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        rcpt = envelope.rcpt_tos[0]
        local = rcpt.split("@")[0]
        if local.startswith("drop-") and attempts.get("data:" + rcpt, 0) == 0:
            attempts["data:" + rcpt] = 1
            server.transport.close()
            return "421 closing"  # never reaches the client: the transport is gone
        if local.startswith("lote-"):
            return "250 2.0.0 Ok: dropped"
        sequence[0] += 1
        name = "%06d-%d" % (sequence[0], os.getpid())
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": session.ssl is not None,
            "peer": "%s:%d" % tuple(session.peer[:2]),  # the client's end: one connection, one peer
            "authenticated": bool(session.authenticated),
            "headers": {k: str(v) for k, v in message.items()},
            "raw_headers": [k + ": " + v for k, v in message.raw_items()],
            # RFC 2047 as written (the space between two encoded words is no part of the text)
            "decoded_headers": {k: str(email.header.make_header(email.header.decode_header(v)))
                                for k, v in message.raw_items()},
            "body": "",
            "attachments": [],
        }
        for part in message.walk():
            if part.is_multipart():
                continue
            if part.get_content_disposition() == "attachment":
                path = os.path.join(folder, "%s-%d.bin" % (name, len(record["attachments"])))
                write_atomic(path, part.get_payload(decode=True))
                record["attachments"].append({"filename": part.get_filename(), "type": part.get_content_type(),
                                              "path": path})
            elif part.get_content_type() == "text/plain":
                record["body"] += part.get_content()
        write_atomic(os.path.join(folder, name + ".json"), json.dumps(record, ensure_ascii=False).encode())
        if local.startswith("hold-"):
            # Accepted and kept, but the reply waits: what the client sees when it dies right then.
            write_atomic(os.path.join(folder, "hold-" + rcpt), b"")
            while not os.path.exists(os.path.join(folder, "release-" + rcpt)):
                await asyncio.sleep(0.05)
        return "250 2.0.0 Ok: queued as %s" % name


async def main():
    loop = asyncio.get_running_loop()
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    handler = Handler()
    common = dict(hostname="smtp.teste.local", authenticator=authenticate)
    await loop.create_server(lambda: SMTP(handler, **common), "127.0.0.1", ports[0])
    await loop.create_server(lambda: SMTP(handler, tls_context=context, require_starttls=True,
                                          auth_required=True, **common), "127.0.0.1", ports[1])
    await loop.create_server(lambda: ImplicitTls(handler, auth_required=True, **common), "127.0.0.1", ports[2],
                             ssl=context)
    print("ready", flush=True)
    await asyncio.Event().wait()


asyncio.run(main())
