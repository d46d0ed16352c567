#!/usr/bin/env python3
"""Reads a standard MIDI file with nothing but the standard library and prints
what a sequencer would see, one event per line:

    header <format> <tracks> <ticks per quarter note>
    tempo <tick> <microseconds per quarter note>
    on <tick> <channel> <note> <velocity>
    off <tick> <channel> <note> <velocity>
    end <tick>

Exits with status 1 and a message on anything a MIDI file must not hold."""

import struct
import sys


def fail(message):
    print("error " + message)
    sys.exit(1)


def read_variable_length(data, pos):
    value = 0
    for _ in range(4):
        if pos >= len(data):
            fail("variable-length number runs past the track")
        byte = data[pos]
        pos += 1
        value = (value << 7) | (byte & 0x7F)
        if byte & 0x80 == 0:
            return value, pos
    fail("variable-length number longer than 4 bytes")


def read_track(data):
    pos, tick, status, lines = 0, 0, None, []
    while pos < len(data):
        delta, pos = read_variable_length(data, pos)
        tick += delta
        if pos >= len(data):
            fail("event without data")
        if data[pos] & 0x80:
            status = data[pos]
            pos += 1
        elif status is None:
            fail("running status before any status byte")
        if status == 0xFF:
            kind = data[pos]
            length, pos = read_variable_length(data, pos + 1)
            body = data[pos:pos + length]
            pos += length
            if kind == 0x51:
                if length != 3:
                    fail("tempo event of %d bytes" % length)
                lines.append("tempo %d %d" % (tick, struct.unpack(">I", b"\0" + body)[0]))
            elif kind == 0x2F:
                lines.append("end %d" % tick)
                if pos != len(data):
                    fail("bytes after the end of the track")
            status = None
        elif status in (0xF0, 0xF7):
            length, pos = read_variable_length(data, pos)
            pos += length
            status = None
        else:
            kind, channel = status & 0xF0, (status & 0x0F) + 1
            size = 1 if kind in (0xC0, 0xD0) else 2
            body = data[pos:pos + size]
            pos += size
            if len(body) != size:
                fail("event cut short")
            if kind == 0x90 and body[1] > 0:
                lines.append("on %d %d %d %d" % (tick, channel, body[0], body[1]))
            elif kind in (0x80, 0x90):
                lines.append("off %d %d %d %d" % (tick, channel, body[0], body[1]))
    if not lines or not lines[-1].startswith("end "):
        fail("track without an end event")
    return lines


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 14:
        fail("file too short")
    chunk, length = struct.unpack(">4sI", data[:8])
    if chunk != b"MThd" or length != 6:
        fail("no MIDI header")
    file_format, tracks, division = struct.unpack(">HHH", data[8:14])
    if division & 0x8000:
        fail("time code division")
    print("header %d %d %d" % (file_format, tracks, division))
    pos = 14
    for _ in range(tracks):
        chunk, length = struct.unpack(">4sI", data[pos:pos + 8])
        if chunk != b"MTrk":
            fail("track chunk missing")
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length:
            fail("track cut short")
        for line in read_track(body):
            print(line)
        pos += 8 + length
    if pos != len(data):
        fail("bytes after the last track")


if __name__ == "__main__":
    main(sys.argv[1])
