#!/usr/bin/env python3
"""Regenerates the plug-in's embedded artwork.

Each picture is written as an SVG source into Resources/artwork/ and rendered
with rsvg-convert (Debian's librsvg2-bin) into the PNG beside this script.
The PNGs are committed, so a build never needs this script; run it after
changing a drawing:  python3 Resources/generate_artwork.py
"""

import math
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = os.path.join(HERE, "artwork")

LIME = "#d8e915"
BACKDROP = "#cccccc"


def polar(cx, cy, radius, degrees):
    """Point at an angle measured clockwise from 12 o'clock."""
    a = math.radians(degrees)
    return cx + radius * math.sin(a), cy - radius * math.cos(a)


def fmt(v):
    return f"{v:.2f}".rstrip("0").rstrip(".")


def points(pts):
    return " ".join(f"{fmt(x)},{fmt(y)}" for x, y in pts)


def svg(width, height, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n<defs>{defs}</defs>\n{body}\n</svg>\n')


# --------------------------------------------------------------------------
# Knob strip: 101 frames of 100 x 100, pointer at -150 + 3k degrees.

KNOB_C = 49.5


def knob_frame(k):
    angle = -150.0 + 3.0 * k
    parts = []
    # Ticks every 15 degrees, none in the bottom 60 degrees.
    for i in range(21):
        a = -150 + 15 * i
        major = i % 2 == 0
        outer = 49.0 if major else 45.0
        x1, y1 = polar(KNOB_C, KNOB_C, 38.5, a)
        x2, y2 = polar(KNOB_C, KNOB_C, outer, a)
        parts.append(f'<line x1="{fmt(x1)}" y1="{fmt(y1)}" x2="{fmt(x2)}" y2="{fmt(y2)}" '
                     f'stroke="#ffffff" stroke-opacity="{0.85 if major else 0.55}" '
                     f'stroke-width="{2.2 if major else 1.4}" stroke-linecap="round"/>')
    # Body: matte black, darker towards the lower rim, with a soft rim light.
    parts.append(f'<circle cx="{KNOB_C}" cy="{KNOB_C}" r="37" fill="url(#body)"/>')
    parts.append(f'<circle cx="{KNOB_C}" cy="{KNOB_C}" r="36.3" fill="none" stroke="url(#rim)" stroke-width="1.4"/>')
    # Heptagonal cap, turned with the pointer so the whole knob rotates.
    cap = [polar(KNOB_C, KNOB_C, 27.5, angle + i * 360.0 / 7.0) for i in range(7)]
    parts.append(f'<polygon points="{points(cap)}" fill="url(#cap)" stroke="#8a8a8a" '
                 f'stroke-opacity="0.55" stroke-width="1.2" stroke-linejoin="round"/>')
    inner = [polar(KNOB_C, KNOB_C, 22.0, angle + i * 360.0 / 7.0) for i in range(7)]
    parts.append(f'<polygon points="{points(inner)}" fill="#1d1d1f" stroke="#ffffff" '
                 f'stroke-opacity="0.08" stroke-width="1"/>')
    # Pointer bar from near the centre to near the rim.
    x1, y1 = polar(KNOB_C, KNOB_C, 6.0, angle)
    x2, y2 = polar(KNOB_C, KNOB_C, 33.0, angle)
    parts.append(f'<line x1="{fmt(x1)}" y1="{fmt(y1)}" x2="{fmt(x2)}" y2="{fmt(y2)}" '
                 f'stroke="#000000" stroke-opacity="0.5" stroke-width="5.5" stroke-linecap="round"/>')
    parts.append(f'<line x1="{fmt(x1)}" y1="{fmt(y1)}" x2="{fmt(x2)}" y2="{fmt(y2)}" '
                 f'stroke="#ececec" stroke-width="3.6" stroke-linecap="round"/>')
    return "\n".join(parts)


def knob_strip():
    defs = (
        '<radialGradient id="body" cx="0.5" cy="0.38" r="0.62">'
        '<stop offset="0" stop-color="#2b2b2e"/><stop offset="0.7" stop-color="#141415"/>'
        '<stop offset="1" stop-color="#050505"/></radialGradient>'
        '<linearGradient id="rim" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#7a7a7a" stop-opacity="0.7"/>'
        '<stop offset="0.5" stop-color="#3a3a3a" stop-opacity="0.2"/>'
        '<stop offset="1" stop-color="#000000" stop-opacity="0.8"/></linearGradient>'
        '<linearGradient id="cap" x1="0" y1="0" x2="0" y2="1" gradientUnits="objectBoundingBox">'
        '<stop offset="0" stop-color="#3a3a3d"/><stop offset="1" stop-color="#101011"/></linearGradient>'
    )
    frames = "\n".join(f'<g transform="translate(0,{100 * k})">{knob_frame(k)}</g>' for k in range(101))
    return svg(100, 10100, frames, defs)


# --------------------------------------------------------------------------
# Toggle switch: hexagonal nut, bushing and a chrome bat-handle lever.

NUT_C = (158.0, 158.0)


def toggle(lever_up):
    cx, cy = NUT_C
    # The thrown lever reaches lower, so its shadow stays tighter to fit the picture.
    shadow_dx, shadow_dy, blur = (7, 8, 4) if lever_up else (3, 3, 1.6)
    defs = (
        '<filter id="shadow" x="-20%" y="-20%" width="140%" height="140%">'
        f'<feGaussianBlur stdDeviation="{blur}"/></filter>'
        '<linearGradient id="nut" x1="0" y1="0" x2="1" y2="1">'
        '<stop offset="0" stop-color="#5a5d62"/><stop offset="0.5" stop-color="#2c2e31"/>'
        '<stop offset="1" stop-color="#141516"/></linearGradient>'
        '<radialGradient id="bushing" cx="0.4" cy="0.35" r="0.7">'
        '<stop offset="0" stop-color="#f4f4f4"/><stop offset="0.45" stop-color="#9a9ca0"/>'
        '<stop offset="1" stop-color="#3c3d40"/></radialGradient>'
        '<linearGradient id="chrome" x1="0" y1="0" x2="1" y2="0">'
        '<stop offset="0" stop-color="#6d7075"/><stop offset="0.28" stop-color="#ffffff"/>'
        '<stop offset="0.5" stop-color="#b9bcc1"/><stop offset="0.75" stop-color="#eef0f2"/>'
        '<stop offset="1" stop-color="#55585d"/></linearGradient>'
        '<radialGradient id="tip" cx="0.38" cy="0.35" r="0.7">'
        '<stop offset="0" stop-color="#ffffff"/><stop offset="0.5" stop-color="#c4c7cb"/>'
        '<stop offset="1" stop-color="#5f6267"/></radialGradient>'
    )
    hexagon = [(cx + 76 * math.cos(math.radians(60 * i)), cy + 76 * math.sin(math.radians(60 * i)))
               for i in range(6)]
    inner_hex = [(cx + 64 * math.cos(math.radians(60 * i)), cy + 64 * math.sin(math.radians(60 * i)))
                 for i in range(6)]
    if lever_up:
        tip_y, tip_r, base_w, tip_w = 56.0, 15.0, 17.0, 11.0
    else:
        tip_y, tip_r, base_w, tip_w = 232.0, 15.0, 17.0, 12.0
    direction = -1 if lever_up else 1
    lever = (f'M {fmt(cx - base_w)} {fmt(cy)} L {fmt(cx - tip_w)} {fmt(tip_y)} '
             f'L {fmt(cx + tip_w)} {fmt(tip_y)} L {fmt(cx + base_w)} {fmt(cy)} Z')
    body = [
        # Soft shadow to the lower right, of the nut and of the lever.
        f'<g filter="url(#shadow)" opacity="0.45" transform="translate({shadow_dx},{shadow_dy})">'
        f'<polygon points="{points(hexagon)}" fill="#000"/>'
        f'<path d="{lever}" fill="#000"/><circle cx="{fmt(cx)}" cy="{fmt(tip_y)}" r="{tip_r}" fill="#000"/></g>',
        f'<polygon points="{points(hexagon)}" fill="url(#nut)" stroke="#0b0b0c" stroke-width="2"/>',
        f'<polygon points="{points(inner_hex)}" fill="none" stroke="#ffffff" stroke-opacity="0.12" stroke-width="2"/>',
        f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="40" fill="url(#bushing)" stroke="#222" stroke-width="2"/>',
        f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="31" fill="none" stroke="#ffffff" stroke-opacity="0.35" stroke-width="1.5"/>',
        f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="21" fill="#1a1b1d"/>',
        f'<path d="{lever}" fill="url(#chrome)" stroke="#45474b" stroke-width="1.5"/>',
        f'<circle cx="{fmt(cx)}" cy="{fmt(tip_y)}" r="{tip_r}" fill="url(#tip)" stroke="#45474b" stroke-width="1.5"/>',
        f'<ellipse cx="{fmt(cx - 4)}" cy="{fmt(tip_y - 4 * (-direction))}" rx="4" ry="6" fill="#ffffff" opacity="0.8"/>',
        f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(base_w + 2)}" fill="url(#bushing)" stroke="#333" stroke-width="1.5"/>',
    ]
    return svg(300, 300, "\n".join(body), defs)


# --------------------------------------------------------------------------
# Slide switch: small black vertical switch with a ribbed slider.

def slide(slider_at_top):
    y = 22 if slider_at_top else 52
    ribs = "\n".join(f'<rect x="40" y="{y + 4 + 4 * i}" width="20" height="1.6" fill="#6a6a6a"/>' for i in range(6))
    body = (f'<rect x="36" y="12" width="27" height="76" rx="4" fill="#0e0e0e" stroke="#3a3a3a" stroke-width="1.5"/>'
            f'<rect x="41" y="18" width="17" height="64" rx="2" fill="#050505"/>'
            f'<rect x="38" y="{y}" width="23" height="28" rx="3" fill="#2a2a2a" stroke="#555" stroke-width="1"/>'
            f'{ribs}')
    return svg(100, 100, body)


# --------------------------------------------------------------------------
# Background: black band, grey backdrop, the pedal with its comic face.

PEDAL = (138, 300, 650, 1258)


def starburst(cx, cy, r_out, r_in, spikes, rotation=0.0):
    pts = []
    for i in range(spikes * 2):
        r = r_out if i % 2 == 0 else r_in
        # A little irregularity keeps the splashes hand-drawn looking.
        wobble = 1.0 + 0.12 * math.sin(i * 2.7 + cx)
        pts.append(polar(cx, cy, r * wobble, rotation + i * 180.0 / spikes))
    return points(pts)


def city(x0, x1, base, seed):
    """Dripping skyline silhouette between x0 and x1 standing on base."""
    d = [f"M {x0} {base}"]
    x = x0
    i = 0
    while x < x1:
        w = 18 + (seed * (i + 3) * 7) % 26
        h = 40 + (seed * (i + 5) * 13) % 90
        top = base - h
        d.append(f"L {x} {top} L {min(x + w, x1)} {top}")
        if i % 3 == 1:
            # A spire or antenna on some roofs.
            mid = x + w / 2
            d.append(f"L {fmt(mid + 2)} {top} L {fmt(mid)} {top - 22} L {fmt(mid - 2)} {top}")
        x = min(x + w, x1)
        i += 1
    d.append(f"L {x1} {base}")
    # Drips hanging off the bottom edge.
    xs = range(int(x0) + 8, int(x1) - 8, 23)
    for j, xd in enumerate(xs):
        length = 10 + (j * 17 + seed) % 34
        d.append(f"L {xd + 6} {base} L {xd + 5} {base + length} "
                 f"A 3 3 0 0 1 {xd - 1} {base + length} L {xd - 2} {base}")
    d.append("Z")
    return " ".join(d)


# Ink extents of DejaVu Sans Bold capitals at 110 px: (left bearing, width).
TITLE_GLYPHS = {"S": (7, 58), "N": (9, 65), "A": (0, 77), "R": (9, 66), "L": (9, 52), "I": (9, 19), "X": (1, 74)}


def stencil_title():
    letters = "SNARLIX"
    size = 108.0
    scale = size / 110.0
    left, right = 178.0, 610.0
    inks = sum(TITLE_GLYPHS[ch][1] * scale for ch in letters)
    gap = (right - left - inks) / (len(letters) - 1)
    out = []
    cuts = []
    x = left
    for ch in letters:
        bearing, width = (v * scale for v in TITLE_GLYPHS[ch])
        out.append(f'<text x="{fmt(x - bearing)}" y="440">{ch}</text>')
        cx = x + width / 2
        # The bridges that keep a stencil's islands attached.
        if ch in "SNARX":
            cuts.append(f'<rect x="{fmt(cx - 2.5)}" y="350" width="5" height="100"/>')
        if ch in "LI":
            cuts.append(f'<rect x="{fmt(x - 2)}" y="{397 if ch == "I" else 419}" width="{fmt(width + 4)}" height="5"/>')
        x += width + gap
    mask = ('<mask id="stencil"><rect x="0" y="0" width="800" height="1430" fill="#fff"/>'
            f'<g fill="#000">{"".join(cuts)}</g></mask>')
    text = (f'<g mask="url(#stencil)" fill="{LIME}" font-family="DejaVu Sans" font-weight="bold" '
            f'font-size="{fmt(size)}" font-stretch="condensed">{"".join(out)}</g>')
    return mask, text


def tv_head():
    """The mascot's head: a tilted TV set with antennas and a grinning face."""
    g = []
    ink = 'stroke="#000" stroke-width="4" stroke-linejoin="round" stroke-linecap="round"'
    def inked(width=4):
        return f'stroke="#000" stroke-width="{width}" stroke-linejoin="round" stroke-linecap="round"'
    g.append('<g transform="rotate(-8 402 560)">')
    g.append(f'<path d="M 388 498 L 366 452 M 414 498 L 446 456" fill="none" {ink}/>')
    g.append(f'<circle cx="366" cy="452" r="6" fill="#000"/><circle cx="446" cy="456" r="6" fill="#000"/>')
    g.append(f'<rect x="338" y="498" width="132" height="108" rx="16" fill="#fff" {inked(6)}/>')
    g.append(f'<rect x="352" y="512" width="88" height="78" rx="18" fill="#1a1a1a" {ink}/>')
    g.append('<path d="M 358 520 Q 372 514 388 516" stroke="#fff" stroke-width="3" fill="none" opacity="0.6"/>')
    g.append('<circle cx="454" cy="528" r="7" fill="#000"/><circle cx="454" cy="552" r="7" fill="#000"/>')
    g.append('<path d="M 448 574 L 462 574 M 448 582 L 462 582" stroke="#000" stroke-width="3"/>')
    # Eyes and a wide grin in white on the dark screen.
    g.append('<ellipse cx="380" cy="540" rx="8" ry="11" fill="#fff"/><ellipse cx="410" cy="540" rx="8" ry="11" fill="#fff"/>')
    g.append('<circle cx="382" cy="543" r="4" fill="#000"/><circle cx="412" cy="543" r="4" fill="#000"/>')
    g.append('<path d="M 366 558 Q 396 592 428 556 Q 398 570 366 558 Z" fill="#fff"/>')
    g.append('<path d="M 380 566 L 382 575 M 396 569 L 396 579 M 412 566 L 410 575" stroke="#1a1a1a" stroke-width="2.5"/>')
    g.append(f'<path d="M 356 606 L 350 618 M 452 606 L 458 618" {ink}/>')
    g.append('</g>')
    return "\n".join(g)


def tv_runner():
    """The mascot: a running figure with an old TV set for a head."""
    g = []
    def inked(width=4):
        return f'stroke="#000" stroke-width="{width}" stroke-linejoin="round" stroke-linecap="round"'
    ink = inked()
    # Legs: one stretched back, one kicking towards the viewer.
    g.append(f'<path d="M 392 705 Q 360 740 338 772 L 318 770" fill="none" {inked(20)}/>')
    g.append(f'<path d="M 408 705 Q 440 735 446 785" fill="none" {inked(22)}/>')
    g.append('<path d="M 392 705 Q 360 740 338 772" fill="none" stroke="#fff" stroke-width="12" stroke-linecap="round"/>')
    g.append('<path d="M 408 705 Q 440 735 446 785" fill="none" stroke="#fff" stroke-width="14" stroke-linecap="round"/>')
    # Sneakers.
    g.append(f'<path d="M 296 760 Q 300 748 322 752 L 338 768 Q 330 786 300 782 Z" fill="#000" {ink}/>')
    g.append(f'<path d="M 428 782 Q 436 772 458 776 Q 482 784 478 800 L 430 800 Z" fill="#000" {ink}/>')
    g.append('<path d="M 302 776 L 330 778 M 436 794 L 474 794" stroke="#fff" stroke-width="3"/>')
    # Torso with a striped shirt.
    g.append(f'<path d="M 372 620 Q 400 608 430 622 L 424 712 Q 400 722 376 712 Z" fill="#fff" {ink}/>')
    g.append('<path d="M 376 650 L 428 650 M 376 672 L 426 672 M 377 694 L 425 694" stroke="#000" stroke-width="6"/>')
    # Arms pumping.
    g.append(f'<path d="M 376 630 Q 340 650 330 610 L 322 588" fill="none" {inked(16)}/>')
    g.append('<path d="M 376 630 Q 340 650 330 610 L 322 588" fill="none" stroke="#fff" stroke-width="9" stroke-linecap="round"/>')
    g.append(f'<path d="M 428 632 Q 468 650 476 690" fill="none" {inked(16)}/>')
    g.append('<path d="M 428 632 Q 468 650 476 690" fill="none" stroke="#fff" stroke-width="9" stroke-linecap="round"/>')
    g.append(f'<circle cx="320" cy="582" r="11" fill="#fff" {ink}/>')
    g.append(f'<circle cx="478" cy="698" r="11" fill="#fff" {ink}/>')
    g.append(tv_head())
    # Speed lines behind the runner.
    g.append('<path d="M 250 640 L 300 640 M 238 662 L 296 662 M 256 684 L 300 684 '
             'M 520 600 L 560 592 M 516 620 L 570 614" stroke="#000" stroke-width="5" stroke-linecap="round"/>')
    return "\n".join(g)


def background():
    x0, y0, x1, y1 = PEDAL
    face = (160, 468, 628, 818)  # the illustration panel on the upper face
    mask, title = stencil_title()
    defs = (
        '<filter id="shadow" x="-20%" y="-10%" width="150%" height="130%">'
        '<feGaussianBlur stdDeviation="22"/></filter>'
        '<linearGradient id="pedal" x1="0" y1="0" x2="1" y2="1">'
        '<stop offset="0" stop-color="#2e2f33"/><stop offset="0.55" stop-color="#1b1c1f"/>'
        '<stop offset="1" stop-color="#0d0d0f"/></linearGradient>'
        '<linearGradient id="edge" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#5b5d63"/><stop offset="1" stop-color="#0a0a0b"/></linearGradient>'
        '<linearGradient id="jack" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#eeeeee"/><stop offset="0.45" stop-color="#9b9da2"/>'
        '<stop offset="0.55" stop-color="#c9cbcf"/><stop offset="1" stop-color="#5d5f64"/></linearGradient>'
        # Grunge: blotchy noise that eats into the ink and the paper.
        '<filter id="grunge" x="0" y="0" width="100%" height="100%">'
        '<feTurbulence type="fractalNoise" baseFrequency="0.045" numOctaves="4" seed="7" result="noise"/>'
        '<feColorMatrix in="noise" type="matrix" values="0 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 14 -8.6" result="spots"/>'
        '<feComposite in="SourceGraphic" in2="spots" operator="out"/></filter>'
        '<filter id="speckle" x="0" y="0" width="100%" height="100%">'
        '<feTurbulence type="fractalNoise" baseFrequency="0.9" numOctaves="2" seed="3" result="n"/>'
        '<feColorMatrix in="n" type="matrix" values="0 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 16 -10.4"/></filter>'
        # A white halo keeps the mascot readable in front of the black skyline.
        '<filter id="halo" x="-10%" y="-10%" width="120%" height="120%">'
        '<feMorphology in="SourceAlpha" operator="dilate" radius="5" result="grown"/>'
        '<feFlood flood-color="#f3f1e8"/><feComposite in2="grown" operator="in" result="ring"/>'
        '<feMerge><feMergeNode in="ring"/><feMergeNode in="SourceGraphic"/></feMerge></filter>'
        f'<clipPath id="facepanel"><rect x="{face[0]}" y="{face[1]}" width="{face[2] - face[0]}" '
        f'height="{face[3] - face[1]}" rx="14"/></clipPath>'
        + mask
    )
    body = []
    body.append(f'<rect x="0" y="0" width="800" height="1430" fill="{BACKDROP}"/>')
    body.append('<rect x="0" y="0" width="800" height="130" fill="#000000"/>')
    # Shadow: offset to the right so it fades out by about x 780.
    body.append(f'<rect x="{x0 + 50}" y="{y0 + 26}" width="{x1 - x0 + 20}" height="{y1 - y0 + 4}" rx="48" '
                f'fill="#000" opacity="0.42" filter="url(#shadow)"/>')
    # Jack sockets on both sides, drawn before the enclosure so they protrude.
    for side in (-1, 1):
        xe = x0 if side < 0 else x1
        xs = xe - 26 if side < 0 else xe
        body.append(f'<rect x="{xs}" y="740" width="26" height="90" rx="4" fill="url(#jack)" stroke="#4a4b4f" stroke-width="2"/>')
        xn = xe - 16 if side < 0 else xe
        body.append(f'<rect x="{xn}" y="752" width="16" height="66" fill="#7d7f84" stroke="#3d3e42" stroke-width="1.5"/>')
        for yy in (760, 772, 784, 796, 808):
            body.append(f'<line x1="{xn}" y1="{yy}" x2="{xn + 16}" y2="{yy}" stroke="#55575b" stroke-width="2"/>')
    # The enclosure.
    body.append(f'<rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" rx="40" fill="url(#pedal)"/>')
    body.append(f'<rect x="{x0 + 2}" y="{y0 + 2}" width="{x1 - x0 - 4}" height="{y1 - y0 - 4}" rx="38" '
                f'fill="none" stroke="url(#edge)" stroke-width="3"/>')
    body.append(f'<rect x="{x0 + 14}" y="{y0 + 14}" width="{x1 - x0 - 28}" height="{y1 - y0 - 28}" rx="28" '
                f'fill="none" stroke="#000" stroke-opacity="0.6" stroke-width="2"/>')
    # Four screws in the corners.
    for sx, sy in ((x0 + 34, y0 + 34), (x1 - 34, y0 + 34), (x0 + 34, y1 - 34), (x1 - 34, y1 - 34)):
        body.append(f'<circle cx="{sx}" cy="{sy}" r="9" fill="#8c8e93" stroke="#2a2a2c" stroke-width="2"/>'
                    f'<path d="M {sx - 6} {sy + 2} L {sx + 6} {sy - 2}" stroke="#333" stroke-width="2.5"/>')
    body.append(title)
    # Comic illustration, black on off-white, roughed up by the grunge filter.
    art = []
    # Halftone-ish rays from behind the runner.
    for i in range(18):
        a1, a2 = i * 20, i * 20 + 9
        p1 = polar(400, 600, 420, a1)
        p2 = polar(400, 600, 420, a2)
        art.append(f'<polygon points="400,600 {fmt(p1[0])},{fmt(p1[1])} {fmt(p2[0])},{fmt(p2[1])}" fill="#000" opacity="0.13"/>')
    art.append(f'<path d="{city(face[0], face[2], 742, 5)}" fill="#000"/>')
    art.append(f'<polygon points="{starburst(402, 590, 150, 92, 14, 5)}" fill="#fff" stroke="#000" stroke-width="6"/>')
    art.append(f'<polygon points="{starburst(230, 540, 62, 30, 9, 12)}" fill="#000"/>')
    art.append(f'<polygon points="{starburst(575, 520, 55, 26, 8, 30)}" fill="#000"/>')
    art.append(f'<polygon points="{starburst(560, 700, 40, 20, 7, 3)}" fill="#fff" stroke="#000" stroke-width="5"/>')
    for cx, cy, r in ((210, 620, 7), (262, 600, 5), (540, 580, 6), (600, 612, 8), (250, 500, 4), (612, 470, 5)):
        art.append(f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="#000"/>')
    art.append(f'<rect x="{face[0]}" y="{face[3] - 60}" width="{face[2] - face[0]}" height="60" fill="#000"/>')
    paper = (f'<rect x="{face[0]}" y="{face[1]}" width="{face[2] - face[0]}" height="{face[3] - face[1]}" '
             f'fill="#f3f1e8"/>')
    # The grunge and the speckle rough up the scenery; the mascot goes on
    # top of both, inked clean, so its face and body read.
    body.append(f'<g clip-path="url(#facepanel)">{paper}<g filter="url(#grunge)">{"".join(art)}</g>'
                f'<rect x="{face[0]}" y="{face[1]}" width="{face[2] - face[0]}" height="{face[3] - face[1]}" '
                f'fill="#000" opacity="0.35" filter="url(#speckle)"/>'
                f'<g filter="url(#halo)">{tv_runner()}</g></g>')
    body.append(f'<rect x="{face[0]}" y="{face[1]}" width="{face[2] - face[0]}" height="{face[3] - face[1]}" '
                f'rx="14" fill="none" stroke="{LIME}" stroke-width="4"/>')
    # Legends for the controls (the controls themselves are live widgets).
    legend = f'font-family="DejaVu Sans" font-weight="bold" font-size="26" fill="{LIME}" text-anchor="middle"'
    body.append(f'<text x="249" y="842" {legend}>TONE</text>')
    body.append(f'<text x="551" y="842" {legend}>POWER</text>')
    body.append(f'<text x="400" y="1200" font-family="DejaVu Sans" font-weight="bold" font-size="20" '
                f'fill="#8c8e93" text-anchor="middle" letter-spacing="6">BYPASS</text>')
    # The faders' legends, under each fader on the grey margins, in the
    # knobs' lettering but dark, to read on the grey.
    body.append(f'<text x="70" y="1318" {legend.replace(LIME, "#2a2a2a")}>IN</text>')
    body.append(f'<text x="730" y="1318" {legend.replace(LIME, "#2a2a2a")}>OUT</text>')
    # Maker's logo word in the bottom-right corner.
    body.append('<text x="607.4" y="1405.8" font-family="DejaVu Serif" font-style="italic" font-weight="bold" '
                'font-size="32" fill="#000">Quorvella</text>')
    return svg(800, 1430, "\n".join(body), defs)


# --------------------------------------------------------------------------
# Desktop icon: the mascot's head on the pedal's comic panel, lime-framed.

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def icon():
    defs = ('<linearGradient id="pedal" x1="0" y1="0" x2="1" y2="1">'
            '<stop offset="0" stop-color="#2e2f33"/><stop offset="0.55" stop-color="#1b1c1f"/>'
            '<stop offset="1" stop-color="#0d0d0f"/></linearGradient>'
            '<clipPath id="panel"><rect x="28" y="28" width="200" height="200" rx="14"/></clipPath>')
    body = ['<rect x="4" y="4" width="248" height="248" rx="40" fill="url(#pedal)"/>',
            f'<rect x="24" y="24" width="208" height="208" rx="18" fill="#f3f1e8" stroke="{LIME}" stroke-width="8"/>',
            # The head is drawn about (402, 540) in the background picture.
            f'<g clip-path="url(#panel)"><g transform="translate(128 130) scale(1.08) translate(-404 -528)">'
            f'{tv_head()}</g></g>']
    return svg(256, 256, "\n".join(body), defs)


# --------------------------------------------------------------------------

PICTURES = {
    "SnarlixBG": background,
    "MiniBrute": knob_strip,
    "Toggle": lambda: toggle(lever_up=True),
    "Toggle1": lambda: toggle(lever_up=False),
    "swSlide0000": lambda: slide(slider_at_top=True),
    "swSlide0001": lambda: slide(slider_at_top=False),
}


def force_rgba(path):
    """rsvg-convert writes opaque pictures as RGB; the resources are all RGBA."""
    convert = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else shutil.which("convert")
    if convert is None:
        sys.exit("generate_artwork: ImageMagick's convert is missing (apt-get install imagemagick)")
    subprocess.run([convert, path, "-define", "png:color-type=6", "-interlace", "none", path], check=True)


def main():
    renderer = shutil.which("rsvg-convert")
    if renderer is None:
        sys.exit("generate_artwork: rsvg-convert is missing (apt-get install librsvg2-bin)")
    os.makedirs(SOURCES, exist_ok=True)
    for name, draw in PICTURES.items():
        source = os.path.join(SOURCES, name + ".svg")
        target = os.path.join(HERE, name + ".png")
        with open(source, "w", encoding="utf-8") as f:
            f.write(draw())
        subprocess.run([renderer, "--format=png", "--output", target, source], check=True)
        force_rgba(target)
        print(f"generate_artwork: wrote {os.path.relpath(target)}")
    # The desktop icon in the sizes of the freedesktop icon theme; it is not
    # embedded, only installed beside the Standalone application.
    icons = os.path.join(HERE, "icons")
    os.makedirs(icons, exist_ok=True)
    source = os.path.join(SOURCES, "snarlix-icon.svg")
    with open(source, "w", encoding="utf-8") as f:
        f.write(icon())
    for size in ICON_SIZES:
        target = os.path.join(icons, f"snarlix-{size}.png")
        subprocess.run([renderer, "--format=png", f"--width={size}", f"--height={size}",
                        "--output", target, source], check=True)
        force_rgba(target)
        print(f"generate_artwork: wrote {os.path.relpath(target)}")


if __name__ == "__main__":
    main()
