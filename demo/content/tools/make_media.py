#!/usr/bin/env python3
"""Writes the demo's small binary media: flat-coloured PNG images and a short silent MP3.

The files are committed; run this again only to change them. Standard library only.
"""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def png(path, width, height, rgba):
    """An RGBA PNG of one colour, with a one-pixel darker border so that it is not flat."""
    r, g, b, a = rgba
    dark = (r * 3 // 4, g * 3 // 4, b * 3 // 4, a)
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            edge = x in (0, width - 1) or y in (0, height - 1)
            rows.extend(dark if edge else rgba)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    write(path, data)


def silent_mp3(path, frames):
    """MPEG-1 Layer III, 32 kbit/s, 32 kHz, mono: 144-byte frames whose side information and
    main data are all zero, which decoders play as silence (36 ms per frame)."""
    header = bytes([0xFF, 0xFB, 0x18, 0xC0])
    write(path, (header + bytes(140)) * frames)


def write(rel, data):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


UI = "Assets/Tovik/Res/UI/Textures/"
png(UI + "progress_frame.png", 16, 4, (250, 240, 220, 255))
png(UI + "progress_back.png", 16, 4, (120, 90, 60, 255))
png(UI + "progress_fill.png", 16, 4, (90, 200, 90, 255))
png(UI + "dialog_back.png", 8, 8, (255, 250, 235, 255))
png(UI + "button.png", 8, 4, (255, 180, 60, 255))
png("Assets/Tovik/Res/Open/open_back.png", 8, 8, (140, 200, 255, 255))
png("Assets/Tovik/Res/Open/regeng/regeng_tex.png", 8, 8, (255, 220, 120, 255))
png("Assets/Lessons/Letters/Owl/owl_tex.png", 8, 8, (160, 120, 90, 255))
png("Assets/Addons/Stories/cover.png", 8, 8, (200, 140, 220, 255))
silent_mp3("Assets/Tovik/Res/Audio/Common/m-count-0001.mp3", 14)

# Stroke counts of the lesson's characters, as the lesson reads them: a "QBST" tag, the
# count, then (code point, strokes) pairs, little-endian.
letters = [("人", 2), ("口", 3), ("日", 4), ("月", 4), ("山", 3)]
strokes = b"QBST" + struct.pack("<I", len(letters))
for ch, n in letters:
    strokes += struct.pack("<IB", ord(ch), n)
write("Assets/Lessons/Letters/strokes.bytes", strokes)
