#!/usr/bin/python3
"""Independent reference for the password-based AES stream layout, built only from
hashlib, hmac and python3-cryptography's raw AES block:

    salt (4*mode+4) | verifier (2) | AES-CTR data (little-endian 8-byte counter from 1)
    | first 10 bytes of HMAC-SHA1 over the encrypted data

usage: aes_reference.py encrypt|decrypt PASSWORD_HEX MODE INFILE OUTFILE
decrypt exits with 2 for a wrong password and 3 for a failed authentication code.
"""
import hashlib
import hmac
import os
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def derive(password, salt, mode):
    k = 8 * mode + 8
    material = hashlib.pbkdf2_hmac("sha1", password, salt, 1000, 2 * k + 2)
    return material[:k], material[k:2 * k], material[2 * k:]


def keystream_xor(aes_key, data):
    encryptor = Cipher(algorithms.AES(aes_key), modes.ECB()).encryptor()
    out = bytearray(data)
    for block in range(0, (len(data) + 15) // 16):
        counter = (block + 1).to_bytes(8, "little") + bytes(8)
        stream = encryptor.update(counter)
        for i in range(16):
            pos = block * 16 + i
            if pos >= len(out):
                break
            out[pos] ^= stream[i]
    return bytes(out)


def main():
    action, password_hex, mode, infile, outfile = sys.argv[1:6]
    password, mode = bytes.fromhex(password_hex), int(mode)
    salt_length = 4 * mode + 4
    data = open(infile, "rb").read()
    if action == "encrypt":
        salt = os.urandom(salt_length)
        aes_key, mac_key, verifier = derive(password, salt, mode)
        cipher = keystream_xor(aes_key, data)
        mac = hmac.new(mac_key, cipher, hashlib.sha1).digest()[:10]
        open(outfile, "wb").write(salt + verifier + cipher + mac)
        return 0
    salt, verifier = data[:salt_length], data[salt_length:salt_length + 2]
    cipher, mac = data[salt_length + 2:-10], data[-10:]
    aes_key, mac_key, expected = derive(password, salt, mode)
    if verifier != expected:
        return 2
    if not hmac.compare_digest(hmac.new(mac_key, cipher, hashlib.sha1).digest()[:10], mac):
        return 3
    open(outfile, "wb").write(keystream_xor(aes_key, cipher))
    return 0


if __name__ == "__main__":
    sys.exit(main())
