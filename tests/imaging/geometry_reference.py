#!/usr/bin/python3
"""Reference results for the image library's scaling, flipping and rotating,
computed with numpy on small random images.

    geometry_reference.py <pixel type> scale|turn

The pixel type is one of uint8 int8 uint16 int16 uint32 int32.  Every case is
printed as three lines:

    case <label>|<operation> <parameters...>
    in <source values, frame after frame, row after row>
    out <expected values>

scale: case <label>|scale <method> <frames> <columns> <rows> <left> <top>
       <area columns> <area rows> <dest columns> <dest rows> <interpolate>
       <fill>
turn:  case <label>|flip <frames> <columns> <rows> <horizontal> <vertical>
       case <label>|rotate <frames> <columns> <rows> <degrees> <dest columns>
       <dest rows>

Only integer factors are used, so the references are numpy's repeat,
slicing, block sums and flips: pixel replication is repeat, suppression is
slicing, the interpolating reductions are block means with the scaler's
rounding (add half, truncate toward zero), and the fixed-point smooth
resampling rounds once per pass (vertical, then horizontal).
"""

import sys

import numpy as np

TYPES = {
    "uint8": np.uint8,
    "int8": np.int8,
    "uint16": np.uint16,
    "int16": np.int16,
    "uint32": np.uint32,
    "int32": np.int32,
}


def random_frames(rng, dtype, frames, rows, columns):
    info = np.iinfo(dtype)
    return rng.integers(info.min, info.max, size=(frames, rows, columns), endpoint=True, dtype=np.int64)


def area_of(a, left, top, sx, sy, fill):
    """The clipping area of every frame, fill outside the image."""
    frames, rows, columns = a.shape
    out = np.full((frames, sy, sx), fill, dtype=np.int64)
    x0, x1 = max(left, 0), min(left + sx, columns)
    y0, y1 = max(top, 0), min(top + sy, rows)
    if x0 < x1 and y0 < y1:
        out[:, y0 - top:y1 - top, x0 - left:x1 - left] = a[:, y0:y1, x0:x1]
    return out


def trunc_div(numerator, denominator):
    return np.fix(numerator / float(denominator)).astype(np.int64)


def smooth_axis(a, axis, source, dest):
    """One pass of the fixed-point resampling by a factor of 2^n."""
    if source == dest:
        return a
    if dest > source:
        k = dest // source
        # 4096 x value + 2048, divided by 4096 toward zero.
        return np.repeat(trunc_div(4096 * a + 2048, 4096), k, axis=axis)
    k = source // dest
    shape = list(a.shape)
    shape[axis:axis + 1] = [dest, k]
    sums = a.reshape(shape).sum(axis=axis + 1)
    return trunc_div(sums * (4096 // k) + 2048, 4096)


def block_mean(a, kx, ky):
    frames, rows, columns = a.shape
    sums = a.reshape(frames, rows // ky, ky, columns // kx, kx).sum(axis=(2, 4))
    return np.trunc(sums / float(kx * ky) + 0.5).astype(np.int64)


def nearest(area, sx, sy, dx, dy):
    """Replication and suppression by whole factors, per axis."""
    out = area
    out = np.repeat(out, dy // sy, axis=1) if dy >= sy else out[:, ::sy // dy, :]
    out = np.repeat(out, dx // sx, axis=2) if dx >= sx else out[:, :, ::sx // dx]
    return out


def nearest_method(sx, sy, dx, dy):
    if dx % sx == 0 and dy % sy == 0:
        return "enlarge"
    if sx % dx == 0 and sy % dy == 0:
        return "shrink"
    return "step"


def scale_cases(dtype, rng):
    bits = np.iinfo(dtype).bits
    info = np.iinfo(dtype)
    fill = int(info.max) // 3
    cases = []
    # label, frames, columns, rows, left, top, sx, sy, dx, dy, interpolate
    requests = [
        ("copy", 2, 5, 3, 0, 0, 5, 3, 5, 3, 0),
        ("crop inside", 2, 6, 5, 1, 2, 4, 2, 4, 2, 0),
        ("crop with fill", 2, 4, 4, -2, 1, 5, 4, 5, 4, 0),
        ("crop with fill above", 1, 3, 3, 1, -2, 3, 3, 3, 3, 1),
        ("fully outside", 2, 4, 3, 4, 0, 2, 2, 3, 5, 0),
        ("enlarge", 2, 6, 4, 1, 1, 3, 2, 6, 6, 0),
        ("shrink", 2, 8, 6, 1, 0, 6, 6, 2, 3, 0),
        ("step: repeat across, slice down", 2, 4, 7, 1, 0, 3, 6, 6, 2, 0),
        ("step: slice across, repeat down", 1, 8, 3, 0, 1, 8, 2, 2, 6, 5),
        ("smooth reduce", 2, 8, 4, 0, 0, 8, 4, 4, 2, 1),
        ("smooth enlarge", 1, 3, 2, 0, 0, 3, 2, 12, 4, 1),
        ("smooth mixed", 2, 4, 4, 0, 0, 4, 4, 8, 1, 1),
        ("expand", 2, 5, 4, 1, 1, 3, 2, 12, 4, 2),
        ("reduce", 2, 9, 5, 1, 1, 8, 4, 4, 1, 2),
        ("interpolate across, step down", 1, 4, 4, 0, 0, 4, 2, 2, 4, 2),
    ]
    for label, frames, columns, rows, left, top, sx, sy, dx, dy, interpolate in requests:
        a = random_frames(rng, dtype, frames, rows, columns)
        area = area_of(a, left, top, sx, sy, fill)
        if left + sx <= 0 or top + sy <= 0 or left >= columns or top >= rows:
            method, out = "fill", np.full((frames, dy, dx), fill, dtype=np.int64)
        elif sx == dx and sy == dy:
            inside = left >= 0 and top >= 0 and left + sx <= columns and top + sy <= rows
            if left == 0 and top == 0 and columns == sx and rows == sy:
                method = "copy"
            else:
                method = "cropInside" if inside else "cropWithFill"
            out = area
        elif interpolate == 1 and bits <= 16:
            method = "smooth"
            out = smooth_axis(smooth_axis(area, 1, sy, dy), 2, sx, dx)
        elif interpolate == 2 and dx >= sx and dy >= sy:
            method = "expand"
            out = np.trunc(nearest(area, sx, sy, dx, dy) + 0.5).astype(np.int64)
        elif interpolate == 2 and sx >= dx and sy >= dy:
            method, out = "reduce", block_mean(area, sx // dx, sy // dy)
        else:
            method, out = nearest_method(sx, sy, dx, dy), nearest(area, sx, sy, dx, dy)
        params = [method, frames, columns, rows, left, top, sx, sy, dx, dy, interpolate, fill]
        cases.append((label, "scale", params, a, out))
    return cases


def turn_cases(dtype, rng):
    cases = []
    for frames, columns, rows in [(2, 5, 3), (1, 4, 4), (3, 1, 4)]:
        for horizontal, vertical in [(1, 0), (0, 1), (1, 1), (0, 0)]:
            a = random_frames(rng, dtype, frames, rows, columns)
            axes = tuple(axis for axis, on in ((2, horizontal), (1, vertical)) if on)
            out = np.flip(a, axis=axes) if axes else a
            label = "flip %dx%d h%d v%d" % (columns, rows, horizontal, vertical)
            cases.append((label, "flip", [frames, columns, rows, horizontal, vertical], a, out))
        for degrees in [90, 180, 270, 45]:
            a = random_frames(rng, dtype, frames, rows, columns)
            # numpy turns counter-clockwise for positive k.
            k = {90: -1, 180: 2, 270: 1}.get(degrees, 0)
            out = np.rot90(a, k=k, axes=(1, 2))
            label = "rotate %dx%d by %d" % (columns, rows, degrees)
            cases.append((label, "rotate", [frames, columns, rows, degrees, out.shape[2], out.shape[1]], a, out))
    return cases


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in TYPES or sys.argv[2] not in ("scale", "turn"):
        sys.stderr.write("usage: geometry_reference.py uint8|int8|uint16|int16|uint32|int32 scale|turn\n")
        return 2
    dtype = TYPES[sys.argv[1]]
    rng = np.random.default_rng(20240 + list(TYPES).index(sys.argv[1]))
    cases = scale_cases(dtype, rng) if sys.argv[2] == "scale" else turn_cases(dtype, rng)
    info = np.iinfo(dtype)
    lines = []
    for label, operation, params, a, out in cases:
        out = np.asarray(out)
        if out.min() < info.min or out.max() > info.max:
            sys.stderr.write("reference out of range in case %s\n" % label)
            return 1
        lines.append("case %s|%s %s" % (label, operation, " ".join(str(p) for p in params)))
        lines.append("in " + " ".join(str(int(v)) for v in a.ravel()))
        lines.append("out " + " ".join(str(int(v)) for v in out.ravel()))
    sys.stdout.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
