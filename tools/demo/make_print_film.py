#!/usr/bin/python3
"""The print demo's film, made with pydicom: four images and a Stored Print
object of a 2 x 2 film that shows them, with two annotations.

  make_print_film.py film DIR
      writes DIR/images/*.dcm and DIR/film.dcm and prints one line per
      object for the image index: file, study, series and instance UID,
      modality
  make_print_film.py graymaps SAVED OUT
      writes OUT/film-box-<K>.pgm for every SAVED/imagebox-<K>.dcm (the
      image boxes as the print SCP received them), one binary portable
      graymap each, 16-bit for 12-bit boxes
"""

import glob
import os
import re
import sys

import numpy as np
from pydicom.dataset import Dataset
from pydicom.sequence import Sequence
import pydicom

# The files are written as the end-to-end tests write theirs.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e", "fixtures"))
from print_film import item, write as save  # noqa: E402

ROOT = "1.2.826.0.1.3680043.2.1143.1919."
SECONDARY_CAPTURE = "1.2.840.10008.5.1.4.1.1.7"
STORED_PRINT = "1.2.840.10008.5.1.1.27"


def grid(size):
    y, x = np.mgrid[0:size, 0:size].astype(np.float64)
    return (x - size / 2) / (size / 2), (y - size / 2) / (size / 2)


def phantom(size=256):
    """A CT-like phantom in Hounsfield units: water, bone and air inserts."""
    x, y = grid(size)
    hu = np.full((size, size), -1000.0)
    hu[x * x + y * y < 0.9 ** 2] = 0.0
    for cx, cy, r, v in ((-0.4, -0.3, 0.15, 1000.0), (0.4, -0.3, 0.15, -800.0), (0.0, 0.45, 0.2, 300.0)):
        hu[(x - cx) ** 2 + (y - cy) ** 2 < r * r] = v
    hu += 40.0 * np.sin(8 * x) * (x * x + y * y < 0.9 ** 2)
    return np.clip(hu + 1024, 0, 4095).astype(np.uint16)  # stored = HU + 1024


def blobs(size=256):
    x, y = grid(size)
    v = np.zeros((size, size))
    for cx, cy, s, a in ((-0.3, -0.2, 0.25, 20000), (0.35, 0.1, 0.2, 14000), (0.0, 0.5, 0.15, 9000)):
        v += a * np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * s * s))
    return np.clip(v * 2.5 - 30000, -32768, 32767).astype(np.int16)  # signed 16 bits


def wedge(size=256):
    steps = np.floor(np.arange(size) / (size / 16)) * 17
    return np.tile(steps, (size, 1)).astype(np.uint8)


def spinning_bar(size=128, frames=4):
    x, y = grid(size)
    out = np.zeros((frames, size, size), dtype=np.uint16)
    for f in range(frames):
        a = np.pi * f / frames
        d = np.abs(-np.sin(a) * x + np.cos(a) * y)
        out[f] = np.where((d < 0.08) & (x * x + y * y < 0.8), 3600, 400)
    return out


def image(name, n, pixels, bits, signed=False, rescale=None, spacing=None):
    ds = Dataset()
    ds.SOPClassUID = SECONDARY_CAPTURE
    ds.SOPInstanceUID = ROOT + "3.%d" % n
    ds.StudyInstanceUID = ROOT + "1"
    ds.SeriesInstanceUID = ROOT + "2.%d" % n
    ds.Modality = "OT"
    ds.PatientName = "Demo^Film"
    ds.PatientID = "DEMO-PRINT"
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    frames = pixels.shape[0] if pixels.ndim == 3 else 1
    if frames > 1:
        ds.NumberOfFrames = frames
    ds.Rows, ds.Columns = pixels.shape[-2], pixels.shape[-1]
    ds.BitsAllocated = pixels.dtype.itemsize * 8
    ds.BitsStored = bits
    ds.HighBit = bits - 1
    ds.PixelRepresentation = 1 if signed else 0
    if rescale:
        ds.RescaleIntercept, ds.RescaleSlope = rescale
        ds.RescaleType = "HU"
    if spacing:
        ds.PixelSpacing = spacing
    ds.PixelData = pixels.tobytes()
    ds["PixelData"].VR = "OB" if ds.BitsAllocated == 8 else "OW"
    return name, ds


def film(directory):
    os.makedirs(os.path.join(directory, "images"), exist_ok=True)
    images = [
        image("phantom", 1, phantom(), 12, rescale=(-1024, 1), spacing=[0.5, 0.5]),
        image("blobs", 2, blobs(), 16, signed=True),
        image("wedge", 3, wedge(), 8),
        image("bar", 4, spinning_bar(), 12),
    ]
    boxes = []
    lines = []
    for n, (name, ds) in enumerate(images, start=1):
        path = os.path.join(directory, "images", name + ".dcm")
        save(ds, SECONDARY_CAPTURE, path)
        lines.append("%s %s %s %s %s" % (path, ds.StudyInstanceUID, ds.SeriesInstanceUID, ds.SOPInstanceUID,
                                         ds.Modality))
        reference = item(RetrieveAETitle="DEMO", ReferencedSOPClassUID=SECONDARY_CAPTURE,
                         ReferencedSOPInstanceUID=ds.SOPInstanceUID, StudyInstanceUID=ds.StudyInstanceUID,
                         SeriesInstanceUID=ds.SeriesInstanceUID)
        if name == "bar":
            reference.ReferencedFrameNumber = "3"
        box = item(SOPInstanceUID=ROOT + "7.%d" % n, ImageBoxPosition=n, Polarity="NORMAL")
        box.ReferencedImageSequence = Sequence([reference])
        boxes.append(box)

    sp = Dataset()
    sp.SOPClassUID = STORED_PRINT
    sp.SOPInstanceUID = ROOT + "6"
    sp.StudyInstanceUID = ROOT + "4"
    sp.SeriesInstanceUID = ROOT + "5"
    sp.Modality = "HC"
    sp.PatientName = "Demo^Film"
    sp.PatientID = "DEMO-PRINT"
    sp.FilmBoxContentSequence = Sequence([item(
        ImageDisplayFormat="STANDARD\\2,2", AnnotationDisplayFormatID="TITLE", FilmOrientation="PORTRAIT",
        FilmSizeID="14INX17IN", MagnificationType="CUBIC", BorderDensity="BLACK", EmptyImageDensity="BLACK",
        Illumination=2000, ReflectedAmbientLight=10)])
    sp.ImageBoxContentSequence = Sequence(boxes)
    sp.AnnotationContentSequence = Sequence([
        item(SOPInstanceUID=ROOT + "8.1", AnnotationPosition=1, TextString="spoolrun print demo"),
        item(SOPInstanceUID=ROOT + "8.2", AnnotationPosition=2, TextString="2 x 2 film")])
    sp.PrintManagementCapabilitiesSequence = Sequence([item(ReferencedSOPClassUID=u) for u in (
        "1.2.840.10008.5.1.1.1", "1.2.840.10008.5.1.1.2", "1.2.840.10008.5.1.1.4", "1.2.840.10008.5.1.1.15",
        SECONDARY_CAPTURE)])
    path = os.path.join(directory, "film.dcm")
    save(sp, STORED_PRINT, path)
    lines.append("%s %s %s %s STORED_PRINT" % (path, sp.StudyInstanceUID, sp.SeriesInstanceUID,
                                               sp.SOPInstanceUID))
    print("\n".join(lines))


def graymaps(saved, out):
    names = sorted(glob.glob(os.path.join(saved, "imagebox-*.dcm")),
                   key=lambda p: int(re.search(r"(\d+)\.dcm$", p).group(1)))
    for path in names:
        k = re.search(r"(\d+)\.dcm$", path).group(1)
        ds = pydicom.dcmread(path)
        pixels = ds.pixel_array
        top = (1 << int(ds.BitsStored)) - 1
        target = os.path.join(out, "film-box-%s.pgm" % k)
        with open(target, "wb") as f:
            f.write(b"P5\n%d %d\n%d\n" % (ds.Columns, ds.Rows, top))
            f.write(pixels.astype(">u2" if top > 255 else "u1").tobytes())
        print("%s: %d x %d, %d bits" % (target, ds.Columns, ds.Rows, ds.BitsStored))
    return 0 if names else 1


def main(argv):
    if len(argv) == 3 and argv[1] == "film":
        film(argv[2])
        return 0
    if len(argv) == 4 and argv[1] == "graymaps":
        return graymaps(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
