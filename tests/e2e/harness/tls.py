"""A throwaway certificate authority and one server certificate for every test host name."""

import datetime
import ipaddress
import os

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

# Every name a test page may live on. Tests that need more pass extra_hosts to Servers.
TEST_HOSTS = ("panel.orvel.example", "orvel.example", "a.b.orvel.example", "x.orvel.example",
              "evilorvel.example", "other.example", "localhost", "127.0.0.1", "harness.test")


def _name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


def _san(host):
    try:
        return x509.IPAddress(ipaddress.ip_address(host))
    except ValueError:
        return x509.DNSName(host)


class Certificates:
    """Writes ca.pem, server.pem (the leaf), chain.pem (leaf then CA) and server.key into
    directory. Keys are P-256: quick to make, so every run has its own."""

    def __init__(self, directory, hosts=TEST_HOSTS):
        self.hosts = tuple(dict.fromkeys(hosts))
        now = datetime.datetime.now(datetime.timezone.utc)
        start, end = now - datetime.timedelta(days=1), now + datetime.timedelta(days=30)

        ca_key = ec.generate_private_key(ec.SECP256R1())
        ca_cert = (x509.CertificateBuilder()
                   .subject_name(_name("e2e test CA")).issuer_name(_name("e2e test CA"))
                   .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
                   .not_valid_before(start).not_valid_after(end)
                   .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
                   .add_extension(x509.KeyUsage(False, False, False, False, False, True, True,
                                                False, False), critical=True)
                   .sign(ca_key, hashes.SHA256()))

        key = ec.generate_private_key(ec.SECP256R1())
        cert = (x509.CertificateBuilder()
                .subject_name(_name(self.hosts[0])).issuer_name(ca_cert.subject)
                .public_key(key.public_key()).serial_number(x509.random_serial_number())
                .not_valid_before(start).not_valid_after(end)
                .add_extension(x509.SubjectAlternativeName([_san(h) for h in self.hosts]),
                               critical=False)
                .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
                .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]),
                               critical=False)
                .sign(ca_key, hashes.SHA256()))

        pem = lambda c: c.public_bytes(serialization.Encoding.PEM)
        self.ca_path = os.path.join(directory, "ca.pem")
        self.cert_path = os.path.join(directory, "server.pem")
        self.chain_path = os.path.join(directory, "chain.pem")
        self.key_path = os.path.join(directory, "server.key")
        for path, data in ((self.ca_path, pem(ca_cert)), (self.cert_path, pem(cert)),
                           (self.chain_path, pem(cert) + pem(ca_cert)),
                           (self.key_path, key.private_bytes(
                               serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                               serialization.NoEncryption()))):
            with open(path, "wb") as f:
                f.write(data)
