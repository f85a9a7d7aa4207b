#!/usr/bin/env python3
"""Writes the demo's small binary media: a spoken prompt, a spoken word, a background tune and
the lesson's stroke table. The pictures come from make_art.py.

The files are committed; run this again only to change them. The sounds need espeak-ng
(speech), sox (the tune, resampling) and lame (MP3).
"""
import os
import shutil
import struct
import subprocess
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def tool(name):
    found = shutil.which(name)
    if not found:
        raise SystemExit(f"make_media: {name} is needed for the sounds (apt-get install {name})")
    return found


def run(*args):
    subprocess.run([tool(args[0]), *args[1:]], check=True, stdout=subprocess.DEVNULL)


def spoken(voice, text, rate=22050):
    """espeak-ng's speech of text, resampled to rate Hz mono 16-bit WAV; returns the WAV path
    in a temporary folder."""
    raw = os.path.join(TMP, "speech-raw.wav")
    out = os.path.join(TMP, f"speech-{len(os.listdir(TMP))}.wav")
    run("espeak-ng", "-v", voice, "-s", "140", "-w", raw, text)
    run("sox", raw, "-r", str(rate), "-c", "1", "-b", "16", out, "norm", "-1")
    return out


def mp3(wav, rel, bitrate):
    """wav encoded with lame (constant bit rate, no tags) into the content folder."""
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    run("lame", "--quiet", "-b", str(bitrate), "--cbr", wav, path)


def tune(seconds):
    """A gentle looping tune: a C major arpeggio of plucked notes over a soft fifth, 44.1 kHz
    stereo. Returns the WAV path in the temporary folder."""
    notes = ["C4", "E4", "G4", "C5", "G4", "E4"]
    step = seconds / (len(notes) * 2)
    parts = []
    for i in range(len(notes) * 2):
        part = os.path.join(TMP, f"note-{i}.wav")
        run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", part, "synth", f"{step:.3f}",
            "pluck", notes[i % len(notes)], "fade", "0", f"{step:.3f}", f"{step * 0.6:.3f}", "vol", "0.5")
        parts.append(part)
    melody = os.path.join(TMP, "melody.wav")
    run("sox", *parts, melody)
    pad = os.path.join(TMP, "pad.wav")
    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", pad, "synth", f"{seconds:.3f}",
        "sine", "C3", "sine", "G3", "vol", "0.12")
    out = os.path.join(TMP, "tune.wav")
    run("sox", "-m", melody, pad, out, "norm", "-3")
    return out


def write(rel, data):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def lesson_sounds():
    """The letters lesson's spoken words (a card speaks its word when tapped) and the voices that
    praise a right match and ask for another try after a wrong one."""
    words = {"kou": "口", "ri": "日", "yue": "月", "shan": "山"}
    for name, text in words.items():
        shutil.copyfile(spoken("cmn", text, rate=16000), os.path.join(ROOT, f"Assets/Lessons/Letters/Audio/{name}.wav"))
    mp3(spoken("cmn", "对了！真棒！"), "Assets/Lessons/Letters/Audio/right.mp3", 48)
    mp3(spoken("cmn", "再试一次。"), "Assets/Lessons/Letters/Audio/wrong.mp3", 48)


# Sounds. The splash prompt and the tune are MP3 (what the app ships); the lesson's spoken word
# is WAV, so that the demo plays both formats.
AUDIO = "Assets/Tovik/Res/Audio/Common/"
TMP = tempfile.mkdtemp(prefix="make-media-")
try:
    mp3(spoken("cmn", "一，二，三！"), AUDIO + "m-count-0001.mp3", 48)
    mp3(tune(8.0), AUDIO + "bgm-letters.mp3", 64)
    shutil.copyfile(spoken("cmn", "人", rate=16000), os.path.join(ROOT, "Assets/Lessons/Letters/Audio/ren.wav"))
    lesson_sounds()
finally:
    shutil.rmtree(TMP)

# Stroke counts of the lesson's characters, as the lesson reads them: a "QBST" tag, the
# count, then (code point, strokes) pairs, little-endian.
letters = [("人", 2), ("口", 3), ("日", 4), ("月", 4), ("山", 3)]
strokes = b"QBST" + struct.pack("<I", len(letters))
for ch, n in letters:
    strokes += struct.pack("<IB", ord(ch), n)
write("Assets/Lessons/Letters/strokes.bytes", strokes)
