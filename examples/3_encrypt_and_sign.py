"""Encrypts a file for the holder of a certificate and signs it. OpenSSL then checks the signature and decrypts."""
from pathlib import Path

import vantrel2
from stage import make_certificates, openssl, scratch_folder


def check(obj, succeeded):
    if not succeeded:
        raise SystemExit(obj.LastErrorText)


with scratch_folder():
    make_certificates("ann")
    Path("report.txt").write_text("The figures are good.")

    cert, key = vantrel2.Cert(), vantrel2.PrivateKey()
    check(cert, cert.LoadFromFile("ann.pem"))
    check(key, key.LoadPemFile("ann.key"))

    crypt = vantrel2.Ravar2()
    crypt.CryptAlgorithm = "pki"
    crypt.Pkcs7CryptAlg = "aes"
    crypt.KeyLength = 256
    check(crypt, crypt.SetEncryptCert(cert))
    check(crypt, crypt.VnEncryptFile("report.txt", "report.p7m"))
    print(f"Encrypted report.txt for {cert.SubjectCN}: {Path('report.p7m').stat().st_size} bytes.")

    crypt.HashAlgorithm = "sha256"
    check(crypt, crypt.SetSigningCert2(cert, key))
    check(crypt, crypt.CreateP7S("report.p7m", "report.p7s"))
    print("Signed the encrypted file.")

    openssl("cms -verify -binary -inform DER -in report.p7s -content report.p7m -CAfile ca.pem")
    openssl("cms -decrypt -inform DER -in report.p7m -inkey ann.key -out decrypted.txt")
    print("OpenSSL accepts the signature and reads:", Path("decrypted.txt").read_text())
