#!/usr/bin/env python3
"""Writes a tiny SoundFont 2 file for the sound tests: one looped tone
sample, played by preset 0 of bank 0 ("Tone") and preset 0 of bank 128
("Kit") over the whole key range.

usage: make_tiny_sf2.py OUTPUT.sf2
"""
import math
import struct
import sys

RATE = 44100
PERIOD = 100          # samples per cycle: 441 Hz at the root key
CYCLES = 4
ROOT_KEY = 69


def chunk(cid, data):
    pad = b"\0" if len(data) % 2 else b""
    return cid + struct.pack("<I", len(data)) + data + pad


def list_chunk(kind, parts):
    return chunk(b"LIST", kind + b"".join(parts))


def name20(text):
    return text.encode("ascii")[:19].ljust(20, b"\0")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    frames = PERIOD * CYCLES
    samples = [int(12000 * math.sin(2 * math.pi * i / PERIOD)) for i in range(frames)]
    samples += [0] * 46  # the zero points every sample is followed by
    smpl = struct.pack("<%dh" % len(samples), *samples)

    info = list_chunk(b"INFO", [
        chunk(b"ifil", struct.pack("<HH", 2, 1)),
        chunk(b"isng", b"EMU8000\0"),
        chunk(b"INAM", b"Brevisto test tones\0"),
    ])
    sdta = list_chunk(b"sdta", [chunk(b"smpl", smpl)])

    # Presets "Tone" (0:0) and "Kit" (128:0), each one zone naming its instrument.
    phdr = b"".join([
        name20("Tone") + struct.pack("<HHHIII", 0, 0, 0, 0, 0, 0),
        name20("Kit") + struct.pack("<HHHIII", 0, 128, 1, 0, 0, 0),
        name20("EOP") + struct.pack("<HHHIII", 0, 0, 2, 0, 0, 0),
    ])
    pbag = struct.pack("<HHHHHH", 0, 0, 1, 0, 2, 0)
    pmod = b"\0" * 10
    pgen = struct.pack("<HHHHHH", 41, 0, 41, 1, 0, 0)  # instrument 0, 1
    inst = b"".join([
        name20("Tone") + struct.pack("<H", 0),
        name20("Kit") + struct.pack("<H", 1),
        name20("EOI") + struct.pack("<H", 2),
    ])
    ibag = struct.pack("<HHHHHH", 0, 0, 3, 0, 6, 0)
    imod = b"\0" * 10
    zone = struct.pack("<HBBHHHH", 43, 0, 127, 54, 1, 53, 0)  # keys 0-127, looped, sample 0
    igen = zone + zone + struct.pack("<HH", 0, 0)
    shdr = (name20("Sine") + struct.pack("<IIIIIBbHH", 0, frames, 0, frames, RATE, ROOT_KEY, 0, 0, 1)
            + name20("EOS") + struct.pack("<IIIIIBbHH", 0, 0, 0, 0, 0, 0, 0, 0, 0))
    pdta = list_chunk(b"pdta", [
        chunk(b"phdr", phdr), chunk(b"pbag", pbag), chunk(b"pmod", pmod), chunk(b"pgen", pgen),
        chunk(b"inst", inst), chunk(b"ibag", ibag), chunk(b"imod", imod), chunk(b"igen", igen),
        chunk(b"shdr", shdr),
    ])
    body = b"sfbk" + info + sdta + pdta
    with open(sys.argv[1], "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


if __name__ == "__main__":
    main()
