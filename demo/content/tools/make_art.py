#!/usr/bin/env python3
"""Draws the demo's pictures: the UI pieces (dialog panel, the confirming and the cancelling
button, the loading bar's track, fill and frame), the loading screen's background, the splash
character, the owl and the story cover.

Standard library only. Every shape is a signed distance in pixels (negative inside), turned into
coverage with a one-pixel anti-aliased edge, so the outputs are smooth without supersampling and
the same bytes come out on every run. The files are committed; run this again only to change
them:

    python3 demo/content/tools/make_art.py

The UI pieces are drawn at two texture pixels per canvas unit (the templates give them
"pixelsPerUnit": 200) and are sliced: their corners keep their size and shape on a rectangle of
any size, only the edges and the middle stretch, and those are plain along the stretched axis.
The loading screen's background is a sliced image too, with its pictures in the four corners.
"""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


class Picture:
    """An RGBA picture in straight (not premultiplied) 0..1 floats, painted shape by shape."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.px = [list(fill) for _ in range(width * height)]

    def blend(self, x, y, color, coverage):
        """Paints color (r, g, b, a in 0..255) over pixel (x, y) with the given coverage."""
        a = color[3] / 255.0 * coverage
        if a <= 0:
            return
        p = self.px[y * self.width + x]
        out_a = a + p[3] * (1 - a)
        if out_a <= 0:
            return
        for i in range(3):
            p[i] = (color[i] / 255.0 * a + p[i] * p[3] * (1 - a)) / out_a
        p[3] = out_a

    def paint(self, sdf, color, box=None):
        """Paints the shape whose signed distance at a pixel centre is sdf(x, y). color is an
        RGBA tuple or a function of (x, y) giving one. box = (x0, y0, x1, y1) limits the pixels
        looked at (the whole picture when absent)."""
        x0, y0, x1, y1 = box if box else (0, 0, self.width, self.height)
        x0, y0 = max(0, int(math.floor(x0)) - 1), max(0, int(math.floor(y0)) - 1)
        x1, y1 = min(self.width, int(math.ceil(x1)) + 1), min(self.height, int(math.ceil(y1)) + 1)
        plain = not callable(color)
        for y in range(y0, y1):
            cy = y + 0.5
            for x in range(x0, x1):
                d = sdf(x + 0.5, cy)
                if d >= 0.5:
                    continue
                cov = 1.0 if d <= -0.5 else 0.5 - d
                self.blend(x, y, color if plain else color(x + 0.5, cy), cov)

    def png(self, rel):
        """Writes the picture as an 8-bit RGBA PNG below the content folder. Rows use the Sub
        filter, which turns the flat and gently graded areas into runs of zeros."""
        raw = bytearray()
        for y in range(self.height):
            raw.append(1)  # filter: Sub
            prev = (0, 0, 0, 0)
            for x in range(self.width):
                p = self.px[y * self.width + x]
                cur = tuple(max(0, min(255, int(round(v * 255)))) for v in p)
                if cur[3] == 0:
                    cur = (0, 0, 0, 0)
                raw.extend((cur[i] - prev[i]) & 0xFF for i in range(4))
                prev = cur

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        data = b"\x89PNG\r\n\x1a\n"
        data += chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0))
        data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        data += chunk(b"IEND", b"")
        path = os.path.join(ROOT, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


# Signed distances, in pixels, negative inside.

def rounded_box(cx, cy, hw, hh, r):
    def d(x, y):
        qx, qy = abs(x - cx) - hw + r, abs(y - cy) - hh + r
        return min(max(qx, qy), 0) + math.hypot(max(qx, 0), max(qy, 0)) - r
    return d


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    """An approximate distance, exact on the axes: good for edges a few pixels wide."""
    def d(x, y):
        nx, ny = (x - cx) / rx, (y - cy) / ry
        k = math.hypot(nx, ny)
        if k == 0:
            return -min(rx, ry)
        g = math.hypot(nx / rx, ny / ry)
        return (k - 1) * k / g
    return d


def segment(ax, ay, bx, by, r):
    """A stroke of width 2r with round ends from (ax, ay) to (bx, by)."""
    vx, vy = bx - ax, by - ay
    ll = vx * vx + vy * vy

    def d(x, y):
        t = 0 if ll == 0 else max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / ll))
        return math.hypot(x - ax - vx * t, y - ay - vy * t) - r
    return d


def polygon(points):
    """A convex polygon given counter-clockwise or clockwise."""
    n = len(points)
    area = sum(points[i][0] * points[(i + 1) % n][1] - points[(i + 1) % n][0] * points[i][1] for i in range(n))
    sign = 1 if area > 0 else -1
    edges = []
    for i in range(n):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        ln = math.hypot(ex, ey)
        # Outward normal for the polygon's winding.
        edges.append((ax, ay, sign * ey / ln, -sign * ex / ln))

    def d(x, y):
        return max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in edges)
    return d


def ring(sdf, width):
    """The outline of a shape, width pixels wide, centred inside its edge."""
    return lambda x, y: abs(sdf(x, y) + width / 2) - width / 2


def minus(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def vertical(top, bottom, y0, y1):
    """A colour graded from top at y0 to bottom at y1."""
    def c(x, y):
        t = max(0.0, min(1.0, (y - y0) / (y1 - y0)))
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(4))
    return c


def bbox(cx, cy, hw, hh):
    return (cx - hw, cy - hh, cx + hw, cy + hh)


UI = "Assets/Tovik/Res/UI/Textures/"
OPEN = "Assets/Tovik/Res/Open/"
S = 2  # texture pixels per canvas unit of the UI pieces


def dialog_back():
    """The dialog panel: cream with a warm outline and a deeper lip along the bottom. 80 x 80
    units; slice 32 units on every side."""
    w = h = 80 * S
    pic = Picture(w, h)
    outer = rounded_box(w / 2, h / 2, w / 2 - 1, h / 2 - 1, 28 * S)
    pic.paint(outer, (214, 138, 62, 255))
    inner = rounded_box(w / 2, h / 2 - 3 * S, w / 2 - 1 - 4 * S, h / 2 - 1 - 7 * S, 24 * S)
    pic.paint(inner, vertical((255, 252, 240, 255), (255, 244, 222, 255), 0, h))
    pic.png(UI + "dialog_back.png")


ORANGE = {"outline": (178, 86, 18, 255), "lip": (222, 114, 24, 255), "top": (255, 196, 84, 255),
          "bottom": (250, 150, 40, 255), "shine": (255, 236, 180, 150)}
BLUE = {"outline": (36, 96, 164, 255), "lip": (58, 128, 206, 255), "top": (140, 206, 255, 255),
        "bottom": (88, 164, 236, 255), "shine": (226, 244, 255, 150)}


def button(name, colors):
    """A button: a rounded key with a darker lip, an outline and a light top edge. 80 x 80
    units; slice 28 units on every side, so that a button down to 56 units keeps its
    corners."""
    w = h = 80 * S
    pic = Picture(w, h)
    outer = rounded_box(w / 2, h / 2, w / 2 - 1, h / 2 - 1, 26 * S)
    pic.paint(outer, colors["outline"])
    lip = rounded_box(w / 2, h / 2, w / 2 - 1 - 3 * S, h / 2 - 1 - 3 * S, 23 * S)
    pic.paint(lip, colors["lip"])
    face = rounded_box(w / 2, h / 2 - 4 * S, w / 2 - 1 - 3 * S, h / 2 - 1 - 7 * S, 21 * S)
    pic.paint(face, vertical(colors["top"], colors["bottom"], 3 * S, h - 11 * S))
    shine = rounded_box(w / 2, 12 * S, w / 2 - 16 * S, 3 * S, 3 * S)
    pic.paint(shine, colors["shine"])
    pic.png(UI + name)


def progress_back():
    """The loading bar's track: a brown pill, darker at the top like a groove. 48 x 36 units;
    slice 18 units left and right, 16 at the top and bottom."""
    w, h = 48 * S, 36 * S
    pic = Picture(w, h)
    pill = rounded_box(w / 2, h / 2, w / 2, h / 2, h / 2)
    pic.paint(pill, vertical((92, 62, 40, 255), (140, 104, 72, 255), 0, h))
    pic.png(UI + "progress_back.png")


def progress_fill():
    """The loading bar's fill: a green pill with a light band and soft slanted stripes, at the
    size the templates give it (600 x 24 units). It is a filled image, which shows the part of
    the whole picture that the fraction reaches, so it is drawn at full length."""
    w, h = 600 * S, 24 * S
    pic = Picture(w, h)
    pill = rounded_box(w / 2, h / 2, w / 2, h / 2, h / 2)

    def green(x, y):
        t = y / h
        base = (118, 214, 86) if t < 0.5 else (84, 184, 66)
        stripe = ((x + y) // (12 * S)) % 2 == 0
        k = 1.0 if stripe else 0.9
        light = 1.18 if 0.18 < t < 0.38 else 1.0
        return tuple(min(255, c * k * light) for c in base) + (255,)

    pic.paint(pill, green)
    pic.png(UI + "progress_fill.png")


def progress_frame():
    """The loading bar's frame, drawn over the track and the fill: a thick cream ring with a warm
    outer line, empty inside. 64 x 48 units; slice 24 units left and right, 22 at the top and
    bottom."""
    w, h = 64 * S, 48 * S
    pic = Picture(w, h)
    pill = rounded_box(w / 2, h / 2, w / 2 - 0.5, h / 2 - 0.5, h / 2 - 0.5)
    pic.paint(ring(pill, 10 * S), (255, 248, 226, 255))
    pic.paint(ring(pill, 1.5 * S), (206, 132, 58, 255))
    hole = rounded_box(w / 2, h / 2, w / 2 - 10 * S, h / 2 - 10 * S, h / 2 - 10 * S)
    pic.paint(ring(lambda x, y: -hole(x, y), 1.2 * S), (206, 132, 58, 200))
    pic.png(UI + "progress_frame.png")


def stroke_letter(pic, strokes, cx, cy, scale, width, color):
    """A Chinese character drawn as round-ended strokes; strokes are lists of points in a box
    from -1 to 1."""
    for pts in strokes:
        for (ax, ay), (bx, by) in zip(pts, pts[1:]):
            seg = segment(cx + ax * scale, cy + ay * scale, cx + bx * scale, cy + by * scale, width)
            pic.paint(seg, color, (min(cx + ax * scale, cx + bx * scale) - width, min(cy + ay * scale, cy + by * scale) - width,
                                   max(cx + ax * scale, cx + bx * scale) + width, max(cy + ay * scale, cy + by * scale) + width))


# The lesson's characters as strokes.
REN = [[(0.05, -0.85), (0.0, -0.3), (-0.3, 0.35), (-0.75, 0.8)], [(0.05, -0.25), (0.4, 0.35), (0.8, 0.75)]]
KOU = [[(-0.6, -0.6), (-0.6, 0.65)], [(-0.6, -0.6), (0.6, -0.6), (0.6, 0.65)], [(-0.6, 0.5), (0.6, 0.5)]]
SHAN = [[(0.0, -0.8), (0.0, 0.6)], [(-0.65, -0.35), (-0.65, 0.6), (0.65, 0.6), (0.65, -0.35)]]
RI = [[(-0.5, -0.75), (-0.5, 0.8)], [(-0.5, -0.75), (0.5, -0.75), (0.5, 0.8)], [(-0.5, 0.0), (0.5, 0.0)],
      [(-0.5, 0.68), (0.5, 0.68)]]


def letter_block(pic, cx, cy, size, face, strokes):
    """A wooden letter block with a character on its face."""
    half = size / 2
    pic.paint(rounded_box(cx + 4, cy + 6, half, half, 12), (60, 90, 40, 70), bbox(cx + 4, cy + 6, half, half))
    pic.paint(rounded_box(cx, cy, half, half, 12), (255, 255, 255, 255), bbox(cx, cy, half, half))
    pic.paint(rounded_box(cx, cy, half - 6, half - 6, 8), face, bbox(cx, cy, half, half))
    stroke_letter(pic, strokes, cx, cy, half * 0.62, size * 0.055, (255, 255, 255, 255))


def open_back():
    """The loading screen's background, 1280 x 720 at one pixel a unit: sky over a meadow, with
    a sun, clouds, an open book and letter blocks in the corners. It is sliced 360 units left
    and right and 250 at the top and bottom; what lies between the corners is plain along the
    axis it stretches on (the sky is graded from top to bottom only, the meadow's edge is flat
    in the middle), so wider and taller screens get more sky and meadow, never a stretched
    picture."""
    w, h = 1280, 720
    horizon = 600
    pic = Picture(w, h)
    sky = vertical((104, 178, 246, 255), (206, 236, 255, 255), 0, horizon)
    for y in range(h):
        c = sky(0, y + 0.5)
        row = [v / 255.0 for v in c]
        for x in range(w):
            pic.px[y * w + x] = list(row)
    # The meadow: flat in the middle column, rolling hills in the two bottom corners.
    grass = vertical((150, 214, 98, 255), (104, 178, 72, 255), horizon - 80, h)
    far = vertical((176, 224, 140, 255), (150, 206, 116, 255), 470, horizon)
    pic.paint(union(circle(100, 820, 330), circle(1180, 800, 330)), far, (0, 460, w, h))
    ground = lambda x, y: horizon - y
    pic.paint(union(ground, circle(-40, 900, 420), circle(1300, 910, 400)), grass, (0, 470, w, h))
    # Tufts of grass along the near hills, all inside the corners.
    for gx, gy in ((40, 560), (250, 612), (1010, 604), (1250, 590)):
        for k in (-1, 0, 1):
            pic.paint(segment(gx + k * 8, gy, gx + k * 14, gy - 22 + abs(k) * 6, 3), (84, 160, 60, 255),
                      (gx - 40, gy - 40, gx + 40, gy + 10))
    # The sun, top right, with short rays (the scripts' version board sits top left).
    sx, sy = 1130, 130
    for i in range(12):
        a = i * math.pi / 6
        pic.paint(segment(sx + math.cos(a) * 72, sy + math.sin(a) * 72, sx + math.cos(a) * 96, sy + math.sin(a) * 96, 6),
                  (255, 214, 90, 255), bbox(sx, sy, 110, 110))
    pic.paint(circle(sx, sy, 62), vertical((255, 232, 110, 255), (255, 196, 64, 255), sy - 62, sy + 62), bbox(sx, sy, 64, 64))
    pic.paint(circle(sx - 20, sy - 8, 6), (120, 80, 40, 255), bbox(sx - 20, sy - 8, 8, 8))
    pic.paint(circle(sx + 20, sy - 8, 6), (120, 80, 40, 255), bbox(sx + 20, sy - 8, 8, 8))
    smile = lambda x, y: max(abs(math.hypot(x - sx, y - sy + 2) - 26) - 3.5, sy + 6 - y)
    pic.paint(smile, (120, 80, 40, 255), bbox(sx, sy + 20, 34, 20))
    # Clouds, top left below the version board, and one beside the sun.
    for cx, cy, k in ((180, 220, 0.9), (1030, 262, 0.55)):
        puffs = union(circle(cx - 60 * k, cy + 10 * k, 38 * k), circle(cx, cy - 12 * k, 54 * k),
                      circle(cx + 62 * k, cy + 8 * k, 40 * k), rounded_box(cx, cy + 24 * k, 100 * k, 24 * k, 24 * k))
        pic.paint(lambda x, y, p=puffs, k=k: p(x, y - 6 * k), (150, 190, 230, 110), bbox(cx, cy + 6 * k, 150 * k, 80 * k))
        pic.paint(puffs, (255, 255, 255, 255), bbox(cx, cy, 150 * k, 80 * k))
    # A bird or two between the clouds.
    for bx, by in ((250, 140), (300, 168)):
        for side in (-1, 1):
            pic.paint(segment(bx, by, bx + side * 16, by - 8, 2.5), (70, 90, 120, 255), bbox(bx, by, 20, 14))
    # An open book on the meadow, bottom left, above the version labels.
    bx, by = 200, 520
    pic.paint(ellipse(bx, by + 24, 150, 16), (60, 110, 40, 80), bbox(bx, by + 24, 154, 20))
    pic.paint(polygon([(bx - 152, by - 74), (bx, by - 56), (bx, by + 28), (bx - 156, by + 12)]), (200, 80, 70, 255),
              (bx - 170, by - 90, bx + 10, by + 40))
    pic.paint(polygon([(bx + 152, by - 74), (bx, by - 56), (bx, by + 28), (bx + 156, by + 12)]), (200, 80, 70, 255),
              (bx - 10, by - 90, bx + 170, by + 40))
    pic.paint(polygon([(bx - 142, by - 82), (bx - 2, by - 62), (bx - 2, by + 16), (bx - 146, by)]), (255, 252, 240, 255),
              (bx - 160, by - 90, bx + 10, by + 30))
    pic.paint(polygon([(bx + 142, by - 82), (bx + 2, by - 62), (bx + 2, by + 16), (bx + 146, by)]), (255, 252, 240, 255),
              (bx - 10, by - 90, bx + 160, by + 30))
    for i in range(4):
        t = 0.2 + i * 0.18
        for side in (-1, 1):
            x0, x1 = bx + side * 20, bx + side * 124
            y0, y1 = by - 60 + t * 70 + 0, by - 76 + t * 70 + 2
            pic.paint(segment(x0, y0, x1, y1, 2.5), (170, 170, 190, 255), (min(x0, x1) - 4, min(y0, y1) - 4, max(x0, x1) + 4, max(y0, y1) + 4))
    stroke_letter(pic, REN, bx - 72, by - 44, 14, 2.6, (200, 80, 70, 255))
    stroke_letter(pic, KOU, bx + 72, by - 44, 14, 2.6, (60, 120, 200, 255))
    # Letter blocks, bottom right.
    letter_block(pic, 1092, 566, 88, (239, 96, 96, 255), REN)
    letter_block(pic, 1194, 560, 88, (72, 152, 232, 255), KOU)
    letter_block(pic, 1142, 472, 88, (250, 176, 50, 255), SHAN)
    pic.png(OPEN + "open_back.png")


def regeng():
    """The splash character, at two texture pixels a unit: a round sunny body with a face
    (region "body", 320 x 240, above) and two feet (region "feet", 320 x 80, below)."""
    w, h = 320, 320
    pic = Picture(w, h)
    cx, cy = 160, 130
    body = ellipse(cx, cy, 128, 106)
    pic.paint(body, (214, 140, 40, 255), bbox(cx, cy, 132, 110))
    pic.paint(ellipse(cx, cy - 4, 120, 98), vertical((255, 224, 110, 255), (252, 186, 62, 255), 30, 230), bbox(cx, cy, 124, 104))
    pic.paint(ellipse(cx - 44, cy - 60, 34, 16), (255, 246, 200, 170), bbox(cx - 44, cy - 60, 36, 18))
    for ex in (cx - 44, cx + 44):
        pic.paint(ellipse(ex, cy - 12, 24, 30), (255, 255, 255, 255), bbox(ex, cy - 12, 26, 32))
        pic.paint(circle(ex + 4, cy - 6, 15), (50, 40, 60, 255), bbox(ex + 4, cy - 6, 17, 17))
        pic.paint(circle(ex + 9, cy - 12, 5), (255, 255, 255, 255), bbox(ex + 9, cy - 12, 7, 7))
    for kx in (cx - 80, cx + 80):
        pic.paint(ellipse(kx, cy + 30, 18, 11), (255, 130, 120, 160), bbox(kx, cy + 30, 20, 13))
    mouth = lambda x, y: max(math.hypot(x - cx, y - cy - 22) - 30, cy + 28 - y)
    pic.paint(mouth, (150, 60, 50, 255), bbox(cx, cy + 40, 34, 26))
    pic.paint(lambda x, y: max(circle(cx, cy + 62, 14)(x, y), mouth(x, y)), (240, 110, 110, 255), bbox(cx, cy + 50, 20, 16))
    # The feet fill the region below, touching the body's bottom edge.
    for fx in (cx - 50, cx + 50):
        pic.paint(ellipse(fx, 272, 46, 26), (214, 110, 30, 255), (fx - 50, 240, fx + 50, 320))
        pic.paint(ellipse(fx, 268, 40, 20), (246, 146, 52, 255), (fx - 50, 240, fx + 50, 320))
    pic.png(OPEN + "regeng/regeng_tex.png")


def owl():
    """The lesson's owl, 256 x 256: the head (region "head", the top half) and the body (region
    "body", the bottom half)."""
    w, h = 256, 256
    pic = Picture(w, h)
    brown, dark, cream = (150, 104, 70, 255), (104, 70, 48, 255), (246, 226, 190, 255)
    # Head: ear tufts, a round face with big eyes and a beak.
    for side in (-1, 1):
        pic.paint(polygon([(128 + side * 58, 40), (128 + side * 104, 4), (128 + side * 96, 64)]), dark, (0, 0, 256, 70))
    pic.paint(ellipse(128, 74, 104, 56), brown, (20, 14, 236, 132))
    for side in (-1, 1):
        ex = 128 + side * 44
        pic.paint(circle(ex, 72, 36), cream, bbox(ex, 72, 38, 38))
        pic.paint(circle(ex, 74, 22), (255, 255, 255, 255), bbox(ex, 74, 24, 24))
        pic.paint(circle(ex + side * 2, 76, 14), (40, 30, 40, 255), bbox(ex, 76, 16, 16))
        pic.paint(circle(ex + side * 2 + 5, 70, 4), (255, 255, 255, 255), bbox(ex + 5, 70, 6, 6))
    pic.paint(polygon([(116, 96), (140, 96), (128, 122)]), (246, 170, 50, 255), (110, 90, 146, 126))
    # Body: the belly with feathers, the wings and the feet.
    pic.paint(ellipse(128, 180, 96, 68), brown, (28, 128, 228, 250))
    pic.paint(ellipse(128, 188, 60, 54), cream, (64, 132, 192, 244))
    for row, y in enumerate((164, 188, 212)):
        for i in range(3 - row % 2):
            fx = 128 + (i - (2 - row % 2) / 2) * 30
            arc = lambda x, y, fx=fx, fy=y: max(abs(math.hypot(x - fx, y - fy) - 9) - 2, fy - y)
            pic.paint(arc, (200, 160, 120, 255), bbox(fx, y + 6, 14, 10))
    for side in (-1, 1):
        pic.paint(ellipse(128 + side * 84, 184, 22, 52), dark, bbox(128 + side * 84, 184, 24, 54))
        for k in (-1, 0, 1):
            tx = 128 + side * 30 + k * 9
            pic.paint(segment(tx, 236, tx + k * 2, 250, 4), (246, 170, 50, 255), (tx - 8, 230, tx + 8, 256))
    pic.png("Assets/Lessons/Letters/Owl/owl_tex.png")


def cover():
    """The story add-on's cover, 360 x 200 ("月亮船", the moon boat): a night sky with stars and
    a crescent moon sailing on the waves."""
    w, h = 360, 200
    pic = Picture(w, h, fill=(0, 0, 0, 0))
    pic.paint(rounded_box(w / 2, h / 2, w / 2, h / 2, 16), vertical((40, 50, 120, 255), (90, 80, 170, 255), 0, h))
    for sx, sy, r in ((40, 30, 3), (90, 60, 2), (150, 24, 2.5), (300, 40, 3), (330, 90, 2), (250, 70, 2), (60, 100, 2)):
        pic.paint(polygon([(sx, sy - r * 3), (sx + r, sy), (sx, sy + r * 3), (sx - r, sy)]), (255, 240, 170, 255), bbox(sx, sy, r * 3, r * 3))
        pic.paint(polygon([(sx - r * 3, sy), (sx, sy - r), (sx + r * 3, sy), (sx, sy + r)]), (255, 240, 170, 255), bbox(sx, sy, r * 3, r * 3))
    moon = minus(circle(180, 60, 76), circle(180, 20, 80))
    pic.paint(moon, vertical((255, 236, 140, 255), (250, 200, 80, 255), 60, 140), (100, 60, 260, 140))
    pic.paint(segment(180, 30, 180, 110, 3), (240, 240, 255, 255), (170, 26, 190, 114))
    pic.paint(polygon([(184, 34), (230, 96), (184, 100)]), (255, 255, 255, 240), (180, 30, 234, 104))
    waves = lambda x, y: (150 + 6 * math.sin(x / 14)) - y
    pic.paint(lambda x, y: max(waves(x, y), rounded_box(w / 2, h / 2, w / 2, h / 2, 16)(x, y)),
              vertical((70, 140, 220, 255), (40, 90, 170, 255), 140, h), (0, 136, w, h))
    pic.png("Assets/Addons/Stories/cover.png")


# The letters lesson's pictures, 240 x 240, one per character: a card is dragged onto the
# picture of its word. The second resource update (demo/updates/1.0.2) ships a new sun.
PICTURES = "Assets/Lessons/Letters/Pictures/"


def picture_frame(pic, back):
    """The rounded, softly shaded square every picture sits on."""
    pic.paint(rounded_box(122, 124, 114, 114, 28), (40, 60, 90, 60), (0, 0, 240, 240))
    pic.paint(rounded_box(120, 120, 114, 114, 28), back, (0, 0, 240, 240))


def person():
    pic = Picture(240, 240)
    picture_frame(pic, vertical((255, 236, 214, 255), (250, 212, 180, 255), 6, 234))
    skin, shirt, hair = (250, 200, 160, 255), (80, 150, 220, 255), (90, 60, 40, 255)
    pic.paint(rounded_box(120, 178, 54, 46, 22), shirt, (60, 124, 180, 230))
    pic.paint(circle(120, 92, 44), skin, bbox(120, 92, 46, 46))
    pic.paint(minus(circle(120, 84, 46), rounded_box(120, 110, 50, 30, 4)), hair, bbox(120, 80, 48, 48))
    for side in (-1, 1):
        pic.paint(circle(120 + side * 16, 96, 5), (50, 40, 40, 255), bbox(120 + side * 16, 96, 6, 6))
    smile = lambda x, y: max(abs(math.hypot(x - 120, y - 104) - 14) - 2.5, 108 - y)
    pic.paint(smile, (200, 80, 70, 255), bbox(120, 112, 18, 10))
    pic.png(PICTURES + "person.png")


def mouth():
    pic = Picture(240, 240)
    picture_frame(pic, vertical((255, 228, 236, 255), (248, 200, 214, 255), 6, 234))
    lips = ellipse(120, 124, 84, 50)
    pic.paint(lips, (220, 70, 90, 255), bbox(120, 124, 86, 52))
    pic.paint(ellipse(120, 126, 62, 28), (120, 30, 50, 255), bbox(120, 126, 64, 30))
    pic.paint(rounded_box(120, 106, 46, 9, 4), (255, 255, 255, 255), bbox(120, 106, 48, 11))
    pic.paint(ellipse(120, 142, 30, 12), (240, 120, 130, 255), bbox(120, 142, 32, 14))
    pic.png(PICTURES + "mouth.png")


def sun(face, rel):
    """The sun; with face, the new one of the second update: orange rays and a smiling face."""
    pic = Picture(240, 240)
    picture_frame(pic, vertical((150, 206, 255, 255), (214, 238, 255, 255), 6, 234))
    ray = (250, 150, 40, 255) if face else (255, 204, 60, 255)
    for i in range(12):
        a = i * math.pi / 6
        x0, y0 = 120 + math.cos(a) * 62, 120 + math.sin(a) * 62
        x1, y1 = 120 + math.cos(a) * (92 if face else 86), 120 + math.sin(a) * (92 if face else 86)
        pic.paint(segment(x0, y0, x1, y1, 7), ray, (min(x0, x1) - 8, min(y0, y1) - 8, max(x0, x1) + 8, max(y0, y1) + 8))
    pic.paint(circle(120, 120, 52), vertical((255, 236, 110, 255), (255, 190, 40, 255), 68, 172), bbox(120, 120, 54, 54))
    if face:
        for side in (-1, 1):
            pic.paint(circle(120 + side * 18, 110, 6), (120, 60, 20, 255), bbox(120 + side * 18, 110, 8, 8))
            pic.paint(circle(120 + side * 30, 130, 8), (255, 140, 110, 200), bbox(120 + side * 30, 130, 10, 10))
        smile = lambda x, y: max(abs(math.hypot(x - 120, y - 122) - 18) - 3, 128 - y)
        pic.paint(smile, (120, 60, 20, 255), bbox(120, 134, 24, 14))
    pic.png(rel)


def moon():
    pic = Picture(240, 240)
    picture_frame(pic, vertical((30, 40, 100, 255), (70, 70, 150, 255), 6, 234))
    for sx, sy in ((50, 50), (190, 60), (60, 180), (180, 190), (150, 40)):
        pic.paint(circle(sx, sy, 4), (255, 240, 170, 255), bbox(sx, sy, 5, 5))
    crescent = minus(circle(120, 120, 66), circle(150, 100, 58))
    pic.paint(crescent, vertical((255, 240, 150, 255), (250, 204, 80, 255), 54, 186), bbox(120, 120, 68, 68))
    pic.png(PICTURES + "moon.png")


def mountain():
    pic = Picture(240, 240)
    picture_frame(pic, vertical((160, 214, 255, 255), (220, 244, 255, 255), 6, 180))
    inside = rounded_box(120, 120, 114, 114, 28)
    back = polygon([(20, 200), (80, 90), (140, 200)])
    front = polygon([(70, 214), (150, 60), (230, 214)])
    pic.paint(lambda x, y: max(back(x, y), inside(x, y)), (110, 160, 110, 255), (0, 80, 240, 240))
    pic.paint(lambda x, y: max(front(x, y), inside(x, y)), (80, 130, 90, 255), (0, 50, 240, 240))
    pic.paint(polygon([(150, 60), (128, 102), (140, 96), (150, 108), (162, 96), (172, 102)]), (255, 255, 255, 255), (120, 54, 180, 112))
    pic.paint(lambda x, y: max(y - 214 if y < 214 else -1, inside(x, y), 196 - y), (120, 190, 90, 255), (0, 190, 240, 240))
    pic.png(PICTURES + "mountain.png")


def star():
    """The star of the welcome line's inline sprite (and of the stars a child earns), 64 x 64."""
    pic = Picture(64, 64)
    points = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        r = 30 if i % 2 == 0 else 13
        points.append((32 + math.cos(a) * r, 34 + math.sin(a) * r))
    # The polygon shape is convex: the star is its inner pentagon and five point triangles.
    inner = polygon(points[1::2])
    tips = [polygon([points[(i - 1) % 10], points[i], points[(i + 1) % 10]]) for i in range(0, 10, 2)]
    pic.paint(union(inner, *tips), vertical((255, 214, 70, 255), (246, 150, 30, 255), 4, 62), (0, 0, 64, 64))
    pic.png(PICTURES + "star.png")


def lesson_pictures():
    person()
    mouth()
    sun(False, PICTURES + "sun.png")
    sun(True, "../updates/1.0.2/content/" + PICTURES + "sun.png")
    moon()
    mountain()
    star()


if __name__ == "__main__":
    dialog_back()
    button("button.png", ORANGE)
    button("button_cancel.png", BLUE)
    progress_back()
    progress_fill()
    progress_frame()
    open_back()
    regeng()
    owl()
    cover()
    lesson_pictures()
