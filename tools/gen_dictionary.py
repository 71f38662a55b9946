#!/usr/bin/python3
"""Writes the built-in data dictionary table and the DCM_ tag constants.

Reads the attributes of the DICOM data dictionary as Debian's python3-pydicom
carries them (pydicom._dicom_dict: DicomDictionary and RepeatersDictionary)
and writes

    datamodel/DcmDictionaryBuiltin.cpp   the rows of the built-in dictionary
    datamodel/DcmTagConstants.h          one DCM_<Name> tag number per row

Both are committed, so building needs no Python.  Run with the system
Python 3, for which pydicom is installed:

    /usr/bin/python3 tools/gen_dictionary.py [output-directory]

Rules:
- Names: every word of the attribute name capitalised, blanks, apostrophes,
  hyphens and other punctuation removed ("Patient's Name" -> "PatientsName").
  A retired attribute whose name a current attribute now bears (the standard
  marks some of them "(Retired)") gets the prefix "RETIRED_".  Names that this system's programs use
  under their earlier form are kept in that form (NAME_OVERRIDES).
- VRs: "OB or OW" is "ox", a choice of US and SS (or OW) is "xs", "NONE" is
  "na"; the offsets of directory records are "up".  VRs that this data model
  does not have (OF, OD, OL, OV, SV, UV, UC, UR) are held as UN, the VR of a
  value whose encoding the reader need not know.
- Rows: the generic group lengths and the group lengths and private creators
  of the illegal groups 0001-0007 and of the private groups come first among
  the repeating rows; repeating attributes whose element ranges are no
  contiguous range (steps of 16) cannot be expressed and are left out.
- Version: the edition cannot be told from today's dictionary, so every
  attribute carries "DICOM" except where a row of this system names it.
"""

import os
import re
import sys

import pydicom
from pydicom._dicom_dict import DicomDictionary, RepeatersDictionary

# Attribute names that the programs use in their earlier form.
NAME_OVERRIDES = {
    0x00000800: "DataSetType",
    0x00001020: "NumberOfRemainingSuboperations",
    0x00001021: "NumberOfCompletedSuboperations",
    0x00001022: "NumberOfFailedSuboperations",
    0x00001023: "NumberOfWarningSuboperations",
    0x00102110: "ContrastAllergies",
    0x00700080: "PresentationLabel",
    0x00700081: "PresentationDescription",
    0x00700084: "PresentationCreatorsName",
}
REPEATER_NAME_OVERRIDES = {
    "002031xx": "SourceImageID",
}
# Element ranges of repeating attributes that admit only even elements.
REPEATER_ELEMENT_EVEN = {"002031xx"}

# Offsets of directory records, which also designate the record they point at.
UP_TAGS = {0x00041200, 0x00041202, 0x00041400, 0x00041420, 0x00041504}

VERSION_OVERRIDES = {
    0x00000000: "dicom98",
}
REPEATER_VERSION_OVERRIDES = {
    "60xx1001": "Supp33_ft",
}

VR_MAP = {
    "OB or OW": "ox",
    "US or SS": "xs",
    "US or SS or OW": "xs",
    "US or OW": "xs",
    "NONE": "na",
}
KNOWN_VRS = {
    "AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO", "LT", "OB", "OW",
    "PN", "SH", "SL", "SQ", "SS", "ST", "TM", "UI", "UL", "US", "UN", "UT",
    "ox", "xs", "na", "up",
}
# Enumerators of DcmStreamMode share the DCM_ prefix.
RESERVED_NAMES = {"ReadMode", "WriteMode"}


def attribute_name(text):
    retired = False
    m = re.match(r"^(.*?)\s*\(Retired\)\s*$", text)
    if m:
        text, retired = m.group(1), True
    out = ""
    for word in re.split(r"[\s\-/]+", text):
        word = re.sub(r"[^A-Za-z0-9]", "", word)
        if word:
            out += word[0].upper() + word[1:]
    return ("RETIRED_" if retired else "") + out


def map_vr(vr, tag=None):
    if tag in UP_TAGS:
        return "up"
    vr = VR_MAP.get(vr, vr)
    return vr if vr in KNOWN_VRS else "UN"


def parse_vm(vm):
    for pattern, result in (
        (r"^(\d+)$", lambda m: (int(m.group(1)), int(m.group(1)))),
        (r"^(\d+)-(\d+)$", lambda m: (int(m.group(1)), int(m.group(2)))),
        (r"^(\d+)-n$", lambda m: (int(m.group(1)), -1)),
        (r"^(\d+)-(\d+)n$", lambda m: (int(m.group(1)), -1)),
        (r"^(\d+)n$", lambda m: (int(m.group(1)), -1)),
        (r"^n$", lambda m: (1, -1)),
    ):
        m = re.match(pattern, vm)
        if m:
            return result(m)
    raise ValueError("unknown VM " + vm)


def parse_mask(mask):
    """A mask of four hex digits with trailing 'x' as (low, high), or None."""
    m = re.match(r"^([0-9A-Fa-f]*)(x*)$", mask)
    if not m:
        return None
    fixed, free = m.group(1), m.group(2)
    low = int(fixed + "0" * len(free), 16)
    high = int(fixed + "f" * len(free), 16)
    return low, high


class Row:
    def __init__(self, g, e, ug, ue, vr, name, vm, version, grest="DR_Unspecified",
                 erest="DR_Unspecified", retired=False):
        self.g, self.e, self.ug, self.ue = g, e, ug, ue
        self.retired = retired
        self.vr, self.name, self.vm, self.version = vr, name, vm, version
        self.grest, self.erest = grest, erest

    def cpp(self):
        vm_min, vm_max = self.vm
        return ('    {0x%04x, 0x%04x, 0x%04x, 0x%04x, EVR_%s, "%s", %d, %d, "%s", %s, %s},'
                % (self.g, self.e, self.ug, self.ue, self.vr, self.name, vm_min, vm_max,
                   self.version, self.grest, self.erest))


def single_rows():
    rows = []
    for tag in sorted(DicomDictionary):
        vr, vm, text, retired, keyword = DicomDictionary[tag]
        if not keyword:
            continue  # placeholders of retired numbers without a name
        g, e = tag >> 16, tag & 0xFFFF
        name = NAME_OVERRIDES.get(tag, attribute_name(text))
        version = VERSION_OVERRIDES.get(tag, "DICOM")
        rows.append(Row(g, e, g, e, map_vr(vr, tag), name, parse_vm(vm), version,
                        retired=bool(retired) and tag not in NAME_OVERRIDES))
    return rows


def repeating_rows(skipped):
    rows = [
        Row(0x0000, 0x0000, 0xFFFF, 0x0000, "UL", "GenericGroupLength", (1, 1), "GENERIC"),
        Row(0x0000, 0x0001, 0xFFFF, 0x0001, "UL", "GenericGroupLengthToEnd", (1, 1), "GENERIC"),
        Row(0x0001, 0x0000, 0x0007, 0x0000, "UL", "IllegalGroupLength", (1, 1), "ILLEGAL", "DR_Odd"),
        Row(0x0001, 0x0001, 0x0007, 0x0001, "UL", "IllegalGroupLengthToEnd", (1, 1), "ILLEGAL", "DR_Odd"),
        Row(0x0001, 0x0010, 0x0007, 0x00FF, "LO", "IllegalPrivateCreator", (1, 1), "ILLEGAL", "DR_Odd"),
        Row(0x0009, 0x0000, 0xFFFF, 0x0000, "UL", "PrivateGroupLength", (1, 1), "PRIVATE", "DR_Odd"),
        Row(0x0009, 0x0001, 0xFFFF, 0x0001, "UL", "PrivateGroupLengthToEnd", (1, 1), "PRIVATE", "DR_Odd"),
        Row(0x0009, 0x0010, 0xFFFF, 0x00FF, "LO", "PrivateCreator", (1, 1), "PRIVATE", "DR_Odd"),
    ]
    found = []
    for mask in RepeatersDictionary:
        vr, vm, text, retired, _keyword = RepeatersDictionary[mask]
        group = parse_mask(mask[:4])
        element = parse_mask(mask[4:])
        if group is None or element is None:
            skipped.append(mask)
            continue
        grest = "DR_Even" if group[0] != group[1] else "DR_Unspecified"
        erest = "DR_Even" if mask in REPEATER_ELEMENT_EVEN else "DR_Unspecified"
        name = REPEATER_NAME_OVERRIDES.get(mask, attribute_name(text))
        version = REPEATER_VERSION_OVERRIDES.get(mask, "DICOM")
        found.append(Row(group[0], element[0], group[1], element[1], map_vr(vr), name,
                         parse_vm(vm), version, grest, erest, bool(retired)))
    found.sort(key=lambda r: (r.g, r.e, r.ug, r.ue))
    return rows + found


def retire_clashing_names(rows):
    """Gives the retired holder of a name that a current attribute bears the prefix."""
    holders = {}
    for r in rows:
        holders.setdefault(r.name, []).append(r)
    for name, same in holders.items():
        if len(same) > 1:
            for r in same:
                if r.retired and not r.name.startswith("RETIRED_"):
                    r.name = "RETIRED_" + r.name


def check_names(rows):
    seen = {}
    for r in rows:
        if not re.match(r"^[A-Za-z0-9_]+$", r.name):
            raise ValueError("name is no identifier: %r" % r.name)
        if r.name in RESERVED_NAMES:
            raise ValueError("name collides with a stream mode: " + r.name)
        if r.name in seen:
            raise ValueError("name %s for (%04x,%04x) and (%04x,%04x)"
                             % (r.name, seen[r.name].g, seen[r.name].e, r.g, r.e))
        seen[r.name] = r


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "datamodel")
    skipped = []
    rows = single_rows() + repeating_rows(skipped)
    retire_clashing_names(rows)
    check_names(rows)
    origin = "pydicom %s" % pydicom.__version__
    banner = ("// Generated by tools/gen_dictionary.py from the data dictionary of %s.\n"
              "// Do not edit; change the script and run it again.\n" % origin)

    with open(os.path.join(outdir, "DcmDictionaryBuiltin.cpp"), "w") as f:
        f.write(banner)
        f.write('\n#include "datamodel/DcmDictionaryBuiltin.h"\n\n')
        f.write("const DcmDictionaryBuiltinRow dcmBuiltinDictionary[] = {\n")
        for r in rows:
            f.write(r.cpp() + "\n")
        f.write("};\n\n")
        f.write("const Uint32 dcmBuiltinDictionaryCount =\n"
                "    sizeof(dcmBuiltinDictionary) / sizeof(dcmBuiltinDictionary[0]);\n")

    with open(os.path.join(outdir, "DcmTagConstants.h"), "w") as f:
        f.write(banner)
        f.write("\n#ifndef DATAMODEL_DCMTAGCONSTANTS_H\n#define DATAMODEL_DCMTAGCONSTANTS_H\n\n")
        f.write('#include "datamodel/DcmTag.h"\n\n')
        f.write("// Plain tag numbers, fixed at compile time; a range's constant is its\n"
                "// lowest tag.  Building a DcmTag from one looks the dictionary up.\n")
        for r in rows:
            f.write("inline constexpr DcmTagId DCM_%s(0x%04x, 0x%04x);\n" % (r.name, r.g, r.e))
        f.write("\n#endif\n")

    if skipped:
        sys.stderr.write("left out (no contiguous range): %s\n" % " ".join(sorted(skipped)))
    sys.stderr.write("%d rows written\n" % len(rows))


if __name__ == "__main__":
    main()
