#!/usr/bin/env python3
"""Builds a level file (Resources/LevelDataN.xml) from a compact description.

A description is a text file of one command a line; `#` starts a comment. A cursor
climbs the track in level units (the car's height) and knows which wall the car
rides; each pattern places what forces its taps above the cursor, moves the cursor
past it and turns the side round when its taps do. See docs/levels.md.

  title TEXT           the level's name (first comment of the file)
  note TEXT            a comment line under the title
  side L|R             the wall the car rides now (it starts on L)
  at Y                 put the cursor at height Y
  adv DY               move the cursor up by DY
  gaps N SPACE WIN [T1,...]  N wall gaps, SPACE apart, each tap's window about WIN
                       frames; with types, a hazard on the landing wall opens each window
  gates N SPACE WIN T1,T2,...   N hazard gates: a hazard on the far wall WIN frames
                       of climb before one on the car's wall; types taken in turn, A/B for
                       a gate of A on the far wall and B on the car's
  zig N SPACE T1,...   N hazards on alternate walls, SPACE apart (one tap each)
  eyegate SPACE WIN T  a gate whose hazard on the car's wall is sleeping thorns, woken
                       by a monster eye just above the cursor; T stands on the far wall
  sleepers M           five sleeping bars on the car's wall, woken by matrix M below them
  pick T N STEP [DY]   a trail of N pickups of type T on the car's wall, STEP apart
  cp [DY]              a checkpoint on both walls
  both T [DY]          obstacle T on both walls (power-ups, multipliers)
  put T SIDE [DY] [X]  obstacle T on wall SIDE (L, R, S the car's, O the other, M the
                       middle) DY above the cursor, at X when given
  flip                 the car now rides the other wall (after a ride of unknown end)
  end [DY]             the finish line DY above the cursor; walls go on past it
"""

import sys

PIECE = 128
X = {"L": 53, "R": 267, "M": 160}
# Touch-area half heights of hazards in level units, so a pattern's heights name their lower edges.
LINES = {1, 5, 6, 7, 16}
WIDE_X = {1: (65, 255), 5: (65, 255), 6: (65, 255), 7: (71, 249)}
# Frames of climb (7 units a frame) from a tap to the crossing's landing, and the calibration of
# windows: a gap's wall must come back OFFSET units below where the window should open.
CLIMB = 7.0
GAP_OFFSET = 130.0
GATE_OFFSET = -18.0
# Half the height of each hazard's touch area in level units (lines get room for their reach).
HALF = {1: 20, 2: 45, 3: 18.75, 4: 26.25, 5: 20, 6: 20, 7: 28, 8: 45, 9: 37.5, 10: 9.4, 11: 84.4,
        12: 18.75, 13: 45, 14: 37.5, 15: 30}


class Level:
    def __init__(self):
        self.title = ""
        self.notes = []
        self.side = "L"
        self.y = 300.0
        self.items = []  # (comment or None, type, x, y, flip)
        self.solid_from = {"L": 0.0, "R": 0.0}
        self.walls = {"L": [], "R": []}  # finished segments (from, pieces)
        self.open_gap = {"L": None, "R": None}  # height where a wall stopped
        self.end = None

    def other(self, side=None):
        return "R" if (side or self.side) == "L" else "L"

    def comment(self, text):
        self.items.append((text, None, 0, 0, 0))

    def put(self, t, side, y, x=None):
        if side == "S":
            side = self.side
        elif side == "O":
            side = self.other()
        if x is None:
            x = X[side]
            if t in WIDE_X and side in "LR":
                x = WIDE_X[t][0 if side == "L" else 1]
        flip = 1 if side == "R" else 0
        self.items.append((None, t, x, round(y, 1), flip))

    def stop_wall(self, side, at):
        """Ends the wall at about `at` (a whole number of pieces); returns where it ends."""
        start = self.solid_from[side]
        pieces = max(1, round((at - start) / PIECE))
        self.walls[side].append((start, pieces))
        end = start + pieces * PIECE
        self.open_gap[side] = end
        return end

    def resume_wall(self, side, at):
        gap = self.open_gap[side]
        if gap is None:
            return
        self.solid_from[side] = max(at, gap + 200)
        self.open_gap[side] = None

    def close_gaps(self):
        for side in "LR":
            if self.open_gap[side] is not None:
                self.resume_wall(side, self.y + 40)

    # Patterns.
    def gaps(self, n, space, win, types=()):
        for i in range(n):
            s, o = self.side, self.other()
            end = self.stop_wall(s, self.y + space)
            # The wall the car lands on is there from the window's start; with a hazard, the
            # wall comes back earlier and the hazard stands where the window opens.
            start = end - win * CLIMB + GAP_OFFSET
            if types:
                gap = self.open_gap[o]
                self.resume_wall(o, start - 120)
                if gap is None or start - 40 > gap + 200:
                    self.put(types[i % len(types)], o, start - 40)
            else:
                self.resume_wall(o, start)
            self.y = end
            self.side = o

    def gates(self, n, space, win, types):
        self.close_gaps()
        for i in range(n):
            ta, tb = types[i % len(types)]
            b = self.y + space
            a = b - win * CLIMB - GATE_OFFSET + 37.5 - HALF.get(ta, 18.75) - HALF.get(tb, 18.75)
            # The far hazard stands on wall, not in a gap the car just left.
            low = self.solid_from[self.other()] + 40 + HALF.get(ta, 18.75)
            if a < low:
                b += low - a
                a = low
            self.put(ta, "O", a)
            self.put(tb, "S", b)
            self.y = b
            self.side = self.other()

    def eyegate(self, space, win, t):
        """A gate whose hazard on the car's wall is thorns, woken by an eye the car rides over."""
        self.close_gaps()
        b = self.y + space
        self.put(15, "S", b)
        self.put(49, "S", self.y + 80)
        self.put(t, "O", b - win * CLIMB - GATE_OFFSET + 37.5 - HALF[15] - HALF.get(t, 18.75))
        self.y = b
        self.side = self.other()

    def sleepers(self, matrix, first):
        """Five sleeping bars along the car's wall, woken by the matrix below them."""
        for i in range(5):
            self.put(first + i % 3 if first in (24,) else first, "S", self.y + 260 + 50 * i)
        self.put(matrix, "S", self.y + 150)

    def zig(self, n, space, types):
        self.close_gaps()
        for i in range(n):
            self.y += space
            self.put(types[i % len(types)], "S", self.y)
            self.side = self.other()

    def pick(self, t, n, step, dy=0.0):
        for i in range(n):
            self.put(t, "S", self.y + dy + i * step)

    def finish(self, dy):
        self.close_gaps()
        self.end = self.y + dy

    def xml(self, top):
        out = ['<?xml version="1.0" encoding="UTF-8"?>', f"<!-- {self.title} -->"]
        out += [f"<!-- {n} -->" for n in self.notes]
        out.append("<!-- Made by tools/level_gen from tools/level_gen/levels; edit the description, not this file. -->")
        out.append("<Level>")
        for side, x, kind in (("L", 20, 0), ("R", 300, 1)):
            segs = list(self.walls[side])
            if self.open_gap[side] is None:
                start = self.solid_from[side]
                segs.append((start, max(1, int((top - start) // PIECE) + 1)))
            for start, pieces in segs:
                out.append(f'  <Asset AssetType="Wall" PosX1="{x}" PosY1="{fmt(start + 64)}" '
                           f'Type="{pieces}" Flip_Type="{kind}"/>')
        for text, t, x, y, flip in self.items:
            if t is None:
                out.append(f"  <!-- {text} -->")
            else:
                out.append(f'  <Asset AssetType="Obstacle" PosX1="{fmt(x)}" PosY1="{fmt(y)}" '
                           f'Type="{t}" Flip_Type="{flip}"/>')
        out.append(f'  <Asset AssetType="EndLine" PosX1="160" PosY1="{fmt(self.end)}"/>')
        out.append("</Level>")
        return "\n".join(out) + "\n"


def fmt(v):
    v = round(v, 1)
    return str(int(v)) if v == int(v) else str(v)


def build(text):
    lv = Level()
    for lineno, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        word, *args = line.split()
        try:
            if word == "title":
                lv.title = line[len("title"):].strip()
            elif word == "note":
                lv.notes.append(line[len("note"):].strip())
            elif word == "say":
                lv.comment(line[len("say"):].strip())
            elif word == "side":
                lv.side = args[0]
            elif word == "flip":
                lv.side = lv.other()
            elif word == "at":
                lv.y = float(args[0])
            elif word == "adv":
                lv.close_gaps()
                lv.y += float(args[0])
            elif word == "gaps":
                lv.gaps(int(args[0]), float(args[1]), float(args[2]),
                        [int(t) for t in args[3].split(",")] if len(args) > 3 else ())
            elif word == "gates":
                pairs = [t.split("/") for t in args[3].split(",")]
                lv.gates(int(args[0]), float(args[1]), float(args[2]),
                         [(int(p[0]), int(p[-1])) for p in pairs])
            elif word == "zig":
                lv.zig(int(args[0]), float(args[1]), [int(t) for t in args[2].split(",")])
            elif word == "eyegate":
                lv.eyegate(float(args[0]), float(args[1]), int(args[2]))
            elif word == "sleepers":
                lv.sleepers(int(args[0]), 24)
            elif word == "pick":
                lv.pick(int(args[0]), int(args[1]), float(args[2]), float(args[3]) if len(args) > 3 else 0.0)
            elif word == "cp":
                lv.close_gaps()
                lv.close_gaps()
                dy = float(args[0]) if args else 100.0
                lv.put(27, "L", lv.y + dy)
                lv.put(27, "R", lv.y + dy)
            elif word == "both":
                lv.close_gaps()
                dy = float(args[1]) if len(args) > 1 else 100.0
                lv.put(int(args[0]), "L", lv.y + dy)
                lv.put(int(args[0]), "R", lv.y + dy)
            elif word == "put":
                lv.close_gaps()
                dy = float(args[2]) if len(args) > 2 else 0.0
                x = float(args[3]) if len(args) > 3 else None
                lv.put(int(args[0]), args[1], lv.y + dy, x)
            elif word == "end":
                lv.finish(float(args[0]) if args else 300.0)
            else:
                raise ValueError(f"unknown command {word}")
        except (IndexError, ValueError) as e:
            sys.exit(f"line {lineno}: {e}")
    if lv.end is None:
        lv.finish(300.0)
    return lv.xml(lv.end + 1000)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: level_gen.py DESCRIPTION OUT.xml")
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(build(text))


if __name__ == "__main__":
    main()
