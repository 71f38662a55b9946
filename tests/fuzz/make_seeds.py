#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/<target>/.

Every seed is built here byte by byte, from what this system and its peers
send, so that the fuzzer starts from well-formed input and the mutations
around it.  Run it again after changing it; it rewrites only its own files
("seed-*"), and leaves the inputs that once made a target fail ("regress-*")
alone.  Standard library only.

    /usr/bin/python3 tests/fuzz/make_seeds.py
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

APP_CONTEXT = b"1.2.840.10008.3.1.1.1"
VERIFICATION = b"1.2.840.10008.1.1"
WORKLIST_FIND = b"1.2.840.10008.5.1.4.31"
PRINT_META = b"1.2.840.10008.5.1.1.9"
PRESENTATION_LUT = b"1.2.840.10008.5.1.1.23"
IMPLICIT_LE = b"1.2.840.10008.1.2"
EXPLICIT_LE = b"1.2.840.10008.1.2.1"
EXPLICIT_BE = b"1.2.840.10008.1.2.2"
OUR_UID = b"1.2.999.0.4401882.3.0.3.4.1"
OUR_VERSION = b"TALEN_ORVIK_341"


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


# ---- upper layer PDUs -------------------------------------------------------

def item(kind, body):
    return struct.pack(">BBH", kind, 0, len(body)) + body


def pdu(kind, body):
    return struct.pack(">BBI", kind, 0, len(body)) + body


def title(text):
    return text.ljust(16, b" ")[:16]


def associate(kind, items, called=b"ORDERS", calling=b"MODALITY", version=1):
    body = struct.pack(">HH", version, 0) + title(called) + title(calling) + bytes(32) + items
    return pdu(kind, body)


def rq_context(ident, abstract, syntaxes):
    body = bytes([ident, 0, 0, 0]) + item(0x30, abstract)
    for ts in syntaxes:
        body += item(0x40, ts)
    return item(0x20, body)


def ac_context(ident, result, syntax):
    body = bytes([ident, 0, result, 0])
    if syntax is not None:
        body += item(0x40, syntax)
    return item(0x21, body)


def role(uid, scu, scp):
    return item(0x54, struct.pack(">H", len(uid)) + uid + bytes([scu, scp]))


def ext_neg(uid, info):
    return item(0x56, struct.pack(">H", len(uid)) + uid + info)


def user_info(max_length=16384, uid=OUR_UID, version=OUR_VERSION, extra=b""):
    body = item(0x51, struct.pack(">I", max_length)) + item(0x52, uid)
    if version is not None:
        body += item(0x55, version)
    return item(0x50, body + extra)


def worklist_request(extra_user=b"", max_length=16384):
    items = (item(0x10, APP_CONTEXT) +
             rq_context(1, VERIFICATION, [IMPLICIT_LE]) +
             rq_context(3, WORKLIST_FIND, [EXPLICIT_LE, EXPLICIT_BE, IMPLICIT_LE]) +
             user_info(max_length, extra=extra_user))
    return associate(0x01, items)


def print_request():
    items = (item(0x10, APP_CONTEXT) +
             rq_context(1, PRINT_META, [IMPLICIT_LE]) +
             rq_context(3, PRESENTATION_LUT, [IMPLICIT_LE, EXPLICIT_LE]) +
             user_info(32768, extra=role(PRINT_META, 1, 0) +
                       ext_neg(PRINT_META, b"\x01\x00") +
                       item(0x53, struct.pack(">HH", 1, 1))))
    return associate(0x01, items, called=b"PRINTER", calling=b"SPOOL")


def accept(contexts, max_length=16384, extra_user=b""):
    items = item(0x10, APP_CONTEXT)
    for ident, result, syntax in contexts:
        items += ac_context(ident, result, syntax)
    items += user_info(max_length, uid=b"1.2.3.4.5", version=b"PEER_1", extra=extra_user)
    return associate(0x02, items, called=b"PRINTER", calling=b"SPOOL")


def short(kind, b1=0, b2=0, b3=0):
    return pdu(kind, bytes([0, b1, b2, b3]))


def pdata(pdvs):
    body = b""
    for ident, header, data in pdvs:
        body += struct.pack(">I", len(data) + 2) + bytes([ident, header]) + data
    return pdu(0x04, body)


# ---- command sets and data sets ---------------------------------------------

def element_implicit(group, elem, value):
    if len(value) % 2:
        value += b"\x00" if group == 0 else b" "
    return struct.pack("<HHI", group, elem, len(value)) + value


def us(v):
    return struct.pack("<H", v)


def command(elements):
    body = b"".join(element_implicit(g, e, v) for g, e, v in elements)
    return element_implicit(0, 0, struct.pack("<I", len(body))) + body


def echo_rq():
    return command([(0, 0x0002, VERIFICATION), (0, 0x0100, us(0x0030)), (0, 0x0110, us(1)),
                    (0, 0x0800, us(0x0101))])


def find_rq():
    return command([(0, 0x0002, WORKLIST_FIND), (0, 0x0100, us(0x0020)), (0, 0x0110, us(7)),
                    (0, 0x0700, us(0)), (0, 0x0800, us(0x0001))])


def n_get_rsp():
    return command([(0, 0x0002, PRINT_META), (0, 0x0100, us(0x8110)), (0, 0x0120, us(1)),
                    (0, 0x0800, us(0x0101)), (0, 0x0900, us(0))])


def at_list(tags):
    return b"".join(struct.pack("<HH", g, e) for g, e in tags)


def dimse_command_seeds():
    t = "fuzz_dimse_command"
    commands = {
        "echo-rq": echo_rq(),
        "echo-rsp": command([(0, 0x0002, VERIFICATION), (0, 0x0100, us(0x8030)), (0, 0x0120, us(1)),
                             (0, 0x0800, us(0x0101)), (0, 0x0900, us(0))]),
        "find-rq": find_rq(),
        "find-rsp-pending": command([(0, 0x0002, WORKLIST_FIND), (0, 0x0100, us(0x8020)), (0, 0x0120, us(7)),
                                     (0, 0x0800, us(0x0001)), (0, 0x0900, us(0xFF00))]),
        "find-rsp-failed-with-detail": command([(0, 0x0002, WORKLIST_FIND), (0, 0x0100, us(0x8020)),
                                                (0, 0x0120, us(7)), (0, 0x0800, us(0x0101)),
                                                (0, 0x0900, us(0xA900)), (0, 0x0901, at_list([(0x0010, 0x0010)])),
                                                (0, 0x0902, b"Invalid query")]),
        "cancel-rq": command([(0, 0x0100, us(0x0FFF)), (0, 0x0120, us(7)), (0, 0x0800, us(0x0101))]),
        "store-rq": command([(0, 0x0002, b"1.2.840.10008.5.1.4.1.1.7"), (0, 0x0100, us(0x0001)),
                             (0, 0x0110, us(9)), (0, 0x0700, us(2)), (0, 0x0800, us(0x0001)),
                             (0, 0x1000, b"1.2.999.5.6.7"), (0, 0x1030, b"MOVER"), (0, 0x1031, us(3))]),
        "move-rsp": command([(0, 0x0002, b"1.2.840.10008.5.1.4.1.2.2.2"), (0, 0x0100, us(0x8021)),
                             (0, 0x0120, us(4)), (0, 0x0800, us(0x0101)), (0, 0x0900, us(0xFF00)),
                             (0, 0x1020, us(3)), (0, 0x1021, us(1)), (0, 0x1022, us(0)), (0, 0x1023, us(0))]),
        "n-get-rq": command([(0, 0x0003, PRINT_META), (0, 0x0100, us(0x0110)), (0, 0x0110, us(2)),
                             (0, 0x0800, us(0x0101)), (0, 0x1001, b"1.2.840.10008.5.1.1.17"),
                             (0, 0x1005, at_list([(0x2110, 0x0010), (0x2110, 0x0020), (0x2110, 0x0030)]))]),
        "n-get-rsp": n_get_rsp(),
        "n-create-rq": command([(0, 0x0002, b"1.2.840.10008.5.1.1.1"), (0, 0x0100, us(0x0140)),
                                (0, 0x0110, us(3)), (0, 0x0800, us(0x0001))]),
        "n-create-rsp": command([(0, 0x0002, b"1.2.840.10008.5.1.1.1"), (0, 0x0100, us(0x8140)),
                                 (0, 0x0120, us(3)), (0, 0x0800, us(0x0101)), (0, 0x0900, us(0)),
                                 (0, 0x1000, b"1.2.999.8.8")]),
        "n-set-rq": command([(0, 0x0003, b"1.2.840.10008.5.1.1.4"), (0, 0x0100, us(0x0120)),
                             (0, 0x0110, us(5)), (0, 0x0800, us(0x0001)), (0, 0x1001, b"1.2.999.8.8.1")]),
        "n-action-rsp": command([(0, 0x0002, b"1.2.840.10008.5.1.1.2"), (0, 0x0100, us(0x8130)),
                                 (0, 0x0120, us(6)), (0, 0x0800, us(0x0101)), (0, 0x0900, us(0)),
                                 (0, 0x1000, b"1.2.999.8.9"), (0, 0x1008, us(1))]),
        "n-event-report-rq": command([(0, 0x0002, b"1.2.840.10008.5.1.1.16"), (0, 0x0100, us(0x0100)),
                                      (0, 0x0110, us(8)), (0, 0x0800, us(0x0001)),
                                      (0, 0x1000, b"1.2.840.10008.5.1.1.17"), (0, 0x1002, us(1))]),
        "n-delete-rsp": command([(0, 0x0002, b"1.2.840.10008.5.1.1.1"), (0, 0x0100, us(0x8150)),
                                 (0, 0x0120, us(10)), (0, 0x0800, us(0x0101)), (0, 0x0900, us(0)),
                                 (0, 0x1000, b"1.2.999.8.8")]),
        "unknown-command": command([(0, 0x0100, us(0x0777)), (0, 0x0800, us(0x0101))]),
        "no-group-length": echo_rq()[12:],
    }
    for name, body in commands.items():
        write(t, name, bytes([0]) + body)
    write(t, "find-rq-in-pieces", bytes([3, 4, 0, 9]) + find_rq())
    write(t, "n-get-rq-in-pieces", bytes([1, 1]) + commands["n-get-rq"])


def worklist_query():
    """A modality worklist identifier in implicit little endian, with a
    Scheduled Procedure Step Sequence of one item of undefined length."""
    step = (element_implicit(0x0008, 0x0060, b"MR") +
            element_implicit(0x0040, 0x0001, b"") +
            element_implicit(0x0040, 0x0002, b"20240101-20241231") +
            element_implicit(0x0040, 0x0009, b""))
    sequence = (struct.pack("<HHI", 0x0040, 0x0100, 0xFFFFFFFF) +
                struct.pack("<HHI", 0xFFFE, 0xE000, 0xFFFFFFFF) + step +
                struct.pack("<HHI", 0xFFFE, 0xE00D, 0) +
                struct.pack("<HHI", 0xFFFE, 0xE0DD, 0))
    return (element_implicit(0x0008, 0x0050, b"") +
            element_implicit(0x0010, 0x0010, b"DOE^J*") +
            element_implicit(0x0010, 0x0020, b"") + sequence)


# ---- data sets in the three uncompressed syntaxes ---------------------------

LONG_VRS = {"OB", "OW", "OF", "SQ", "UT", "UN"}
NUMBER_FORMATS = {"US": "H", "SS": "h", "UL": "I", "SL": "i", "FL": "f", "FD": "d"}
UNDEFINED = 0xFFFFFFFF


class Syntax:
    def __init__(self, explicit, big):
        self.explicit = explicit
        self.big = big
        self.order = ">" if big else "<"

    def tag(self, group, elem):
        return struct.pack(self.order + "HH", group, elem)

    def header(self, group, elem, vr, length):
        if group == 0xFFFE or not self.explicit:
            return self.tag(group, elem) + struct.pack(self.order + "I", length)
        if vr in LONG_VRS:
            return self.tag(group, elem) + vr.encode() + b"\0\0" + struct.pack(self.order + "I", length)
        return self.tag(group, elem) + vr.encode() + struct.pack(self.order + "H", length)

    def value(self, vr, value):
        if vr in NUMBER_FORMATS:
            return b"".join(struct.pack(self.order + NUMBER_FORMATS[vr], v) for v in value)
        if vr == "AT":
            return b"".join(struct.pack(self.order + "HH", g, e) for g, e in value)
        if vr == "OW":
            return b"".join(struct.pack(self.order + "H", v) for v in value)
        data = value if isinstance(value, bytes) else value.encode()
        if len(data) % 2:
            data += b"\0" if vr in ("UI", "OB") else b" "
        return data

    def element(self, group, elem, vr, value):
        data = self.value(vr, value)
        return self.header(group, elem, vr, len(data)) + data

    def item(self, body, defined=True):
        if defined:
            return self.header(0xFFFE, 0xE000, None, len(body)) + body
        return self.header(0xFFFE, 0xE000, None, UNDEFINED) + body + self.header(0xFFFE, 0xE00D, None, 0)

    def sequence(self, group, elem, items, defined=True):
        body = b"".join(items)
        if defined:
            return self.header(group, elem, "SQ", len(body)) + body
        return self.header(group, elem, "SQ", UNDEFINED) + body + self.header(0xFFFE, 0xE0DD, None, 0)


IMPLICIT = Syntax(False, False)
EXPLICIT = Syntax(True, False)
BIG = Syntax(True, True)
SYNTAXES = [("implicit", IMPLICIT), ("explicit", EXPLICIT), ("big", BIG)]


def worklist_item(sx, defined):
    step = (sx.element(0x0008, 0x0060, "CS", "MR") +
            sx.element(0x0040, 0x0001, "AE", "SCANNER1") +
            sx.element(0x0040, 0x0002, "DA", "20240101") +
            sx.element(0x0040, 0x0003, "TM", "0800-1200") +
            sx.element(0x0040, 0x0009, "SH", "SPS1"))
    return (sx.element(0x0008, 0x0005, "CS", "ISO_IR 100") +
            sx.element(0x0008, 0x0050, "SH", "A123") +
            sx.element(0x0010, 0x0010, "PN", "Doe^Jane") +
            sx.element(0x0010, 0x0020, "LO", "P42") +
            sx.element(0x0010, 0x0030, "DA", "19700101") +
            sx.element(0x0020, 0x000D, "UI", "1.2.999.1.2.3") +
            sx.sequence(0x0040, 0x0100, [sx.item(step, defined)], defined))


def numbers_and_binary(sx):
    return (sx.element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.1.27") +
            sx.element(0x0018, 0x1310, "US", [0, 256, 256, 0]) +
            sx.element(0x0020, 0x0013, "IS", "7") +
            sx.element(0x0020, 0x0032, "DS", "-1.5\\2.25\\3e2") +
            sx.element(0x0028, 0x0010, "US", [4]) +
            sx.element(0x0028, 0x0011, "US", [4]) +
            sx.element(0x0028, 0x0100, "US", [16]) +
            sx.element(0x0028, 0x0106, "SS", [-5]) +
            sx.element(0x0028, 0x1052, "DS", "0") +
            sx.element(0x0028, 0x9001, "UL", [1]) +
            sx.element(0x0018, 0x9089, "FD", [0.5, -1.0, 2.0]) +
            sx.element(0x0018, 0x9087, "FD", [1000.0]) +
            sx.element(0x0018, 0x9098, "FD", [1.25]) +
            sx.element(0x0020, 0x5000, "AT", [(0x0010, 0x0010), (0x0040, 0x0100)]) +
            sx.element(0x0029, 0x0010, "LO", "PRIVATE CREATOR") +
            sx.element(0x0029, 0x1001, "OB" if sx.explicit else "UN", bytes(range(9))) +
            sx.element(0x7FE0, 0x0010, "OW", list(range(0, 16000, 1000))))


def print_attributes(sx):
    box = (sx.element(0x2020, 0x0010, "US", [1]) +
           sx.sequence(0x2020, 0x0110, [sx.item(
               sx.element(0x0028, 0x0002, "US", [1]) +
               sx.element(0x0028, 0x0004, "CS", "MONOCHROME2") +
               sx.element(0x0028, 0x0010, "US", [2]) +
               sx.element(0x0028, 0x0011, "US", [2]) +
               sx.element(0x0028, 0x0100, "US", [8]) +
               sx.element(0x7FE0, 0x0010, "OB" if sx.explicit else "OW", bytes([0, 64, 128, 255])))]))
    return (sx.element(0x2000, 0x0010, "IS", "1") +
            sx.element(0x2000, 0x0030, "CS", "PAPER") +
            sx.element(0x2010, 0x0010, "ST", "STANDARD\\1,1") +
            sx.sequence(0x2010, 0x0500, [sx.item(box, False), sx.item(b"", True)], False))


def group_lengths(sx):
    g8 = sx.element(0x0008, 0x0020, "DA", "20240102") + sx.element(0x0008, 0x0030, "TM", "101010.5")
    g10 = sx.element(0x0010, 0x0010, "PN", "") + sx.element(0x0010, 0x0040, "CS", "F")
    return (sx.element(0x0008, 0x0000, "UL", [len(g8)]) + g8 +
            sx.element(0x0010, 0x0000, "UL", [len(g10)]) + g10 +
            sx.element(0xFFFC, 0xFFFC, "OB", bytes(8)))


def nested(sx):
    inner = sx.sequence(0x0008, 0x1199, [sx.item(sx.element(0x0008, 0x1150, "UI", "1.2.3") +
                                                 sx.element(0x0008, 0x1155, "UI", "1.2.3.4.5"))], False)
    return sx.sequence(0x0008, 0x1115, [sx.item(inner, False), sx.item(inner, True)], True) + \
        sx.element(0x0040, 0xA160, "UT", "free text " * 20)


def dataset_seeds():
    t = "fuzz_dataset"
    for index, (name, sx) in enumerate(SYNTAXES):
        write(t, name + "-worklist", bytes([index, 0]) + worklist_item(sx, False))
        write(t, name + "-worklist-defined-pieces", bytes([index | 8, 3, 0, 6, 11]) + worklist_item(sx, True))
        write(t, name + "-numbers", bytes([index | 4, 1, 127]) + numbers_and_binary(sx))
        write(t, name + "-print", bytes([index, 2, 3, 200]) + print_attributes(sx))
        write(t, name + "-group-lengths", bytes([index | 12, 0]) + group_lengths(sx))
        write(t, name + "-nested", bytes([index, 1, 1]) + nested(sx))
    # Converted to another syntax after the round trip (bits 4-5).
    write(t, "implicit-worklist-to-explicit", bytes([0x20, 0]) + worklist_item(IMPLICIT, False))
    write(t, "explicit-numbers-to-big", bytes([0x31, 1, 9]) + numbers_and_binary(EXPLICIT))
    write(t, "big-print-to-implicit", bytes([0x12, 0]) + print_attributes(BIG))
    write(t, "implicit-nested-to-big", bytes([0x34, 0]) + nested(IMPLICIT))
    write(t, "detect-explicit", bytes([3, 0]) + worklist_item(EXPLICIT, False))
    write(t, "detect-big", bytes([3, 0]) + numbers_and_binary(BIG))
    write(t, "detect-implicit", bytes([3, 4, 0, 1, 2, 3]) + nested(IMPLICIT))
    write(t, "empty", bytes([0, 0]))


def meta_header(syntax_uid, sop_class=b"1.2.840.10008.5.1.4.31", with_length=True, version=b"\x00\x01"):
    body = (EXPLICIT.element(0x0002, 0x0001, "OB", version) +
            EXPLICIT.element(0x0002, 0x0002, "UI", sop_class) +
            EXPLICIT.element(0x0002, 0x0003, "UI", b"1.2.999.7.7.7") +
            EXPLICIT.element(0x0002, 0x0010, "UI", syntax_uid) +
            EXPLICIT.element(0x0002, 0x0012, "UI", OUR_UID) +
            EXPLICIT.element(0x0002, 0x0013, "SH", OUR_VERSION))
    if with_length:
        body = EXPLICIT.element(0x0002, 0x0000, "UL", [len(body)]) + body
    return body


def fileformat_seeds():
    t = "fuzz_fileformat"
    preamble = bytes(128) + b"DICM"
    for name, sx, uid in (("implicit", IMPLICIT, IMPLICIT_LE), ("explicit", EXPLICIT, EXPLICIT_LE),
                          ("big", BIG, EXPLICIT_BE)):
        write(t, name + "-worklist", preamble + meta_header(uid) + worklist_item(sx, False))
        write(t, name + "-stored-print", preamble + meta_header(uid, b"1.2.840.10008.5.1.1.27") +
              print_attributes(sx) + numbers_and_binary(sx))
    write(t, "no-group-length", preamble + meta_header(EXPLICIT_LE, with_length=False) + nested(EXPLICIT))
    write(t, "no-preamble", meta_header(IMPLICIT_LE) + worklist_item(IMPLICIT, True))
    write(t, "bare-dataset-implicit", worklist_item(IMPLICIT, False))
    write(t, "bare-dataset-big", numbers_and_binary(BIG))
    write(t, "no-syntax-in-meta", preamble + EXPLICIT.element(0x0002, 0x0001, "OB", b"\x00\x01") +
          group_lengths(EXPLICIT))
    write(t, "unknown-version", preamble + meta_header(EXPLICIT_LE, version=b"\x00\x02") + nested(EXPLICIT))
    write(t, "compressed-syntax", preamble + meta_header(b"1.2.840.10008.1.2.4.50") +
          EXPLICIT.element(0x7FE0, 0x0010, "OB", bytes(10)))
    write(t, "preamble-only", preamble)
    write(t, "long-values", preamble + meta_header(EXPLICIT_LE) +
          EXPLICIT.element(0x0010, 0x4000, "LT", "x" * 4200) +
          EXPLICIT.element(0x7FE0, 0x0010, "OW", list(range(500))))


def query(sx, top, steps, defined=False):
    """A worklist query: top-level (group, element, VR, value) keys and one
    Scheduled Procedure Step item per entry of steps (a list of key lists)."""
    items = [sx.item(b"".join(sx.element(g, e, vr, v) for g, e, vr, v in st), defined) for st in steps]
    keys = sorted(top + [(0x0040, 0x0100, "SQ", None)], key=lambda k: (k[0], k[1]))
    out = b""
    for g, e, vr, v in keys:
        out += sx.sequence(g, e, items, defined) if vr == "SQ" else sx.element(g, e, vr, v)
    return out


RETURN_KEYS = [(0x0008, 0x0050, "SH", ""), (0x0010, 0x0010, "PN", ""), (0x0010, 0x0020, "LO", ""),
               (0x0020, 0x000D, "UI", ""), (0x0040, 0x1001, "SH", "")]
STEP_RETURN_KEYS = [(0x0008, 0x0060, "CS", ""), (0x0040, 0x0001, "AE", ""), (0x0040, 0x0002, "DA", ""),
                    (0x0040, 0x0003, "TM", ""), (0x0040, 0x0009, "SH", "")]


def with_value(keys, tag, value):
    return [(g, e, vr, value if (g, e) == tag else v) for g, e, vr, v in keys]


def worklist_query_seeds():
    t = "fuzz_worklist_query"
    for index, (name, sx) in enumerate(SYNTAXES):
        write(t, name + "-everything", bytes([index, 0]) + query(sx, RETURN_KEYS, [STEP_RETURN_KEYS]))
        write(t, name + "-mr-on-scanner1", bytes([index, 1, 5]) + query(
            sx, RETURN_KEYS, [with_value(with_value(STEP_RETURN_KEYS, (0x0008, 0x0060), "MR"),
                                         (0x0040, 0x0001), "SCANNER1")]))
        write(t, name + "-date-time-range", bytes([index, 0]) + query(
            sx, RETURN_KEYS, [with_value(with_value(STEP_RETURN_KEYS, (0x0040, 0x0002), "20240101-20240201"),
                                         (0x0040, 0x0003), "0700-1500")], defined=True))
    write(t, "wildcard-name", bytes([1, 0]) + query(EXPLICIT, with_value(RETURN_KEYS, (0x0010, 0x0010), "D*e^J?ne"),
                                                    [STEP_RETURN_KEYS]))
    write(t, "patient-id-and-accession", bytes([1, 0]) + query(
        EXPLICIT, with_value(with_value(RETURN_KEYS, (0x0010, 0x0020), "P2"), (0x0008, 0x0050), "A200"),
        [STEP_RETURN_KEYS]))
    write(t, "open-ranges", bytes([0, 0]) + query(
        IMPLICIT, RETURN_KEYS, [with_value(with_value(STEP_RETURN_KEYS, (0x0040, 0x0002), "-20240102"),
                                           (0x0040, 0x0003), "1200-")]))
    write(t, "unsupported-key", bytes([1, 0]) + query(EXPLICIT, RETURN_KEYS + [(0x0010, 0x1010, "AS", "")],
                                                      [STEP_RETURN_KEYS]))
    write(t, "two-step-items", bytes([1, 0]) + query(EXPLICIT, RETURN_KEYS, [STEP_RETURN_KEYS, STEP_RETURN_KEYS]))
    write(t, "two-step-items-go-on", bytes([9, 0]) + query(EXPLICIT, RETURN_KEYS,
                                                           [STEP_RETURN_KEYS, STEP_RETURN_KEYS]))
    write(t, "character-set", bytes([1, 0]) + query(EXPLICIT, RETURN_KEYS + [(0x0008, 0x0005, "CS", "ISO_IR 100")],
                                                    [with_value(STEP_RETURN_KEYS, (0x0008, 0x0060), "M\xe4")]))
    write(t, "cancel-after-first", bytes([5, 0]) + query(EXPLICIT, RETURN_KEYS, [STEP_RETURN_KEYS]))
    write(t, "no-step-sequence", bytes([1, 0]) + b"".join(EXPLICIT.element(g, e, vr, v) for g, e, vr, v in RETURN_KEYS))
    write(t, "detect", bytes([3, 0]) + query(BIG, RETURN_KEYS, [STEP_RETURN_KEYS]))


# ---- the targets ------------------------------------------------------------

def fuzz_input(options, script, stream):
    return bytes([options, len(script)]) + bytes(script) + stream


READ, RELEASE, RELEASE_RESPONSE, ABORT, WRITE = 0, 1, 2, 3, 4


def acceptor_seeds():
    t = "fuzz_acceptor"
    rq = worklist_request()
    write(t, "echo-release", fuzz_input(1, [READ, READ, RELEASE_RESPONSE], rq +
          pdata([(1, 3, echo_rq())]) + short(0x05)))
    write(t, "find-in-pieces", fuzz_input(1, [READ, WRITE, READ, READ, RELEASE_RESPONSE], rq +
          pdata([(3, 1, find_rq()[:10])]) + pdata([(3, 3, find_rq()[10:])]) +
          pdata([(3, 0, worklist_query()[:20]), (3, 2, worklist_query()[20:])]) + short(0x05)))
    write(t, "peer-abort", fuzz_input(0, [], rq + short(0x07, 0, 0, 0)))
    write(t, "rejected", fuzz_input(4, [], rq + short(0x05)))
    write(t, "print-request", fuzz_input(2, [READ, RELEASE], print_request() + short(0x06)))
    write(t, "old-protocol", fuzz_input(0, [], associate(0x01, item(0x10, APP_CONTEXT), version=2)))
    write(t, "release-collision", fuzz_input(1, [RELEASE, READ, RELEASE_RESPONSE], rq + short(0x05) +
          short(0x06)))
    write(t, "data-after-abort", fuzz_input(1, [ABORT], rq + pdata([(1, 3, echo_rq())]) + short(0x06)))
    write(t, "unknown-pdu", fuzz_input(0, [], rq + pdu(0x09, b"\x00\x00")))
    write(t, "pdata-too-long", fuzz_input(0, [], rq + struct.pack(">BBI", 4, 0, 0x7FFFFFFF)))
    write(t, "items-not-adding-up", fuzz_input(0, [], rq + pdu(0x04, struct.pack(">I", 40) + b"\x01\x03")))
    write(t, "no-transfer-syntax", fuzz_input(0, [], associate(0x01, item(0x10, APP_CONTEXT) +
          item(0x20, bytes([1, 0, 0, 0]) + item(0x30, VERIFICATION)) + user_info())))
    write(t, "data-first", fuzz_input(0, [], pdata([(1, 3, echo_rq())])))
    # The command loop (the default once the script is used up).
    query = worklist_item(EXPLICIT, False)
    write(t, "serve-echo", fuzz_input(1, [], rq + pdata([(1, 3, echo_rq())]) + short(0x05)))
    write(t, "serve-find", fuzz_input(1, [], rq + pdata([(3, 1, find_rq()[:24])]) +
          pdata([(3, 3, find_rq()[24:])]) + pdata([(3, 0, query[:40]), (3, 2, query[40:])]) +
          pdata([(1, 3, echo_rq())]) + short(0x05)))
    cancel = command([(0, 0x0100, us(0x0FFF)), (0, 0x0120, us(7)), (0, 0x0800, us(0x0101))])
    write(t, "serve-find-cancel", fuzz_input(0, [], rq + pdata([(3, 3, find_rq())]) +
          pdata([(3, 2, query)]) + pdata([(3, 3, cancel)]) + short(0x07)))
    write(t, "serve-data-for-command", fuzz_input(0, [], rq + pdata([(3, 2, query)]) + short(0x05)))
    write(t, "serve-odd-fragment", fuzz_input(0, [], rq + pdata([(1, 1, echo_rq()[:9])]) +
          pdata([(1, 3, echo_rq()[9:])])))


def requestor_seeds():
    t = "fuzz_requestor"
    ac = accept([(1, 0, IMPLICIT_LE), (3, 0, EXPLICIT_LE), (5, 3, IMPLICIT_LE)])
    write(t, "accept-release", fuzz_input(1, [WRITE, READ, RELEASE], ac + pdata([(5, 3, n_get_rsp())]) +
          short(0x06)))
    write(t, "accept-negotiated", fuzz_input(5, [RELEASE], accept(
        [(1, 0, IMPLICIT_LE), (3, 0, EXPLICIT_LE), (5, 0, IMPLICIT_LE)],
        extra_user=role(WORKLIST_FIND, 1, 0) + role(PRINT_META, 1, 1) + ext_neg(WORKLIST_FIND, b"\x01\x00\x01")) +
        short(0x06)))
    write(t, "rejected", fuzz_input(0, [], short(0x03, 1, 1, 3)))
    write(t, "abort-instead", fuzz_input(0, [], short(0x07, 0, 2, 0)))
    write(t, "pieces-and-collision", fuzz_input(1, [READ, RELEASE, RELEASE_RESPONSE], ac +
          pdata([(5, 1, n_get_rsp()[:8])]) + pdata([(5, 3, n_get_rsp()[8:])]) + short(0x05) + short(0x06)))
    write(t, "refused-contexts", fuzz_input(0, [], accept([(1, 3, None), (3, 4, IMPLICIT_LE), (5, 2, b"")])))
    write(t, "two-syntaxes", fuzz_input(0, [], associate(0x02, item(0x10, APP_CONTEXT) +
          item(0x21, bytes([1, 0, 0, 0]) + item(0x40, IMPLICIT_LE) + item(0x40, EXPLICIT_LE)) + user_info())))
    write(t, "max-length-zero", fuzz_input(3, [WRITE, READ], accept([(1, 0, IMPLICIT_LE)], max_length=0) +
          pdata([(1, 3, echo_rq())]) + short(0x07)))
    write(t, "tiny-peer-max", fuzz_input(0, [WRITE], accept([(1, 0, IMPLICIT_LE)], max_length=13)))
    write(t, "request-instead", fuzz_input(0, [], worklist_request()))


def n_response(field, responded_to, status=0, sop_class=None, instance=None, with_data=False, extra=()):
    elements = []
    if sop_class is not None:
        elements.append((0, 0x0002, sop_class))
    elements += [(0, 0x0100, us(field)), (0, 0x0120, us(responded_to)),
                 (0, 0x0800, us(0x0001 if with_data else 0x0101)), (0, 0x0900, us(status))]
    if instance is not None:
        elements.append((0, 0x1000, instance))
    elements += list(extra)
    return command(elements)


def event_report(message_id, event_type=1, with_data=False):
    return command([(0, 0x0002, b"1.2.840.10008.5.1.1.16"), (0, 0x0100, us(0x0100)), (0, 0x0110, us(message_id)),
                    (0, 0x0800, us(0x0001 if with_data else 0x0101)), (0, 0x1000, b"1.2.840.10008.5.1.1.17"),
                    (0, 0x1002, us(event_type))])


def print_handler_seeds():
    """The printer's side of a film: the handler's message IDs count from 1
    in the order GET, CREATE session, CREATE box, SET image, SET annotation,
    ACTION, DELETE; the answer to the association comes from the target
    unless option bit 7 is set."""
    t = "fuzz_print_handler"
    printer = IMPLICIT.element(0x2110, 0x0010, "CS", "NORMAL") + IMPLICIT.element(0x2110, 0x0030, "LO", "FUZZ")
    box = IMPLICIT.element(0x2010, 0x0010, "ST", "STANDARD\\1,1") + IMPLICIT.sequence(
        0x2010, 0x0510, [IMPLICIT.item(IMPLICIT.element(0x0008, 0x1150, "UI", "1.2.840.10008.5.1.1.4") +
                                       IMPLICIT.element(0x0008, 0x1155, "UI", "1.2.999.9.1"))])
    film = (pdata([(1, 3, n_response(0x8110, 1, sop_class=b"1.2.840.10008.5.1.1.16", with_data=True))]) +
            pdata([(1, 2, printer)]) +
            pdata([(1, 3, n_response(0x8140, 2, instance=b"1.2.999.9.7"))]) +
            pdata([(1, 3, event_report(1000, 2, with_data=True))]) +
            pdata([(1, 2, IMPLICIT.element(0x2110, 0x0020, "CS", "SUPPLY LOW"))]) +
            pdata([(1, 3, n_response(0x8140, 3, instance=b"1.2.999.0.4401882.3.4.1", with_data=True))]) +
            pdata([(1, 2, box)]) +
            pdata([(1, 3, n_response(0x8120, 4))]) +
            pdata([(5, 3, n_response(0x8120, 5, status=0xC605))]) +
            pdata([(1, 3, n_response(0x8130, 6, extra=[(0, 0x1008, us(1))]))]) +
            pdata([(1, 3, n_response(0x8150, 7))]) + short(0x06))
    write(t, "film-release", fuzz_input(2, [], film))
    write(t, "film-dumped-explicit", fuzz_input(0x26, [], film))
    write(t, "film-abort", fuzz_input(0x12, [], film))
    write(t, "get-in-pieces", fuzz_input(0x20, [1], pdata([(1, 1, n_get_rsp()[:10])]) +
          pdata([(1, 3, n_get_rsp()[10:])]) + short(0x06)))
    write(t, "wrong-message-id", fuzz_input(0, [0, 0], pdata([(1, 3, n_response(0x8110, 9))])))
    write(t, "wrong-response", fuzz_input(0, [4], pdata([(1, 3, n_response(0x8110, 1))])))
    write(t, "release-instead", fuzz_input(0, [2], short(0x05)))
    write(t, "abort-instead", fuzz_input(0, [2], short(0x07, 0, 2, 0)))
    write(t, "silence", fuzz_input(0, [0], b""))
    write(t, "long-instance-uid", fuzz_input(0, [2, 6], pdata([(1, 3, n_response(0x8140, 1, instance=b"1" * 65))]) +
          pdata([(1, 3, n_response(0x8150, 2))]) + short(0x06)))
    write(t, "event-burst", fuzz_input(0x20, [5], b"".join(pdata([(1, 3, event_report(500 + i, 1 + i % 3))])
                                                           for i in range(8)) +
          pdata([(1, 3, n_response(0x8130, 1))]) + short(0x06)))
    write(t, "printer-request", fuzz_input(0, [0], pdata([(1, 3, command([
        (0, 0x0003, b"1.2.840.10008.5.1.1.16"), (0, 0x0100, us(0x0110)), (0, 0x0110, us(3)), (0, 0x0800, us(0x0101)),
        (0, 0x1001, b"1.2.840.10008.5.1.1.17"), (0, 0x1005, at_list([(0x2110, 0x0010)]))]))])))
    write(t, "meta-refused", fuzz_input(3, [], b""))
    write(t, "rejected", fuzz_input(0xA0, [], short(0x03, 1, 1, 7)))
    write(t, "own-answer", fuzz_input(0x80, [0], accept([(1, 0, IMPLICIT_LE), (3, 3, None), (5, 0, EXPLICIT_LE)]) +
          pdata([(1, 3, n_response(0x8110, 1))]) + short(0x06)))


def associate_seeds():
    t = "fuzz_pdu_associate"
    write(t, "worklist-request", worklist_request())
    write(t, "print-request", print_request())
    write(t, "accept", accept([(1, 0, IMPLICIT_LE), (3, 0, EXPLICIT_LE), (5, 3, IMPLICIT_LE)]))
    write(t, "accept-negotiated", accept([(1, 0, IMPLICIT_LE)], extra_user=role(VERIFICATION, 0, 1) +
                                         ext_neg(VERIFICATION, b"\x01")))
    write(t, "long-uids", associate(0x01, item(0x10, APP_CONTEXT) +
                                    rq_context(1, b"1." * 31 + b"99", [b"1.2" + b".9" * 30 + b"9"]) +
                                    user_info(uid=b"9" * 64, version=b"V" * 16)))
    write(t, "no-version-name", associate(0x01, item(0x10, APP_CONTEXT) +
                                          rq_context(1, VERIFICATION, [IMPLICIT_LE]) +
                                          user_info(max_length=0, version=None)))
    # The PDU ends inside the user information item.
    write(t, "cut-short", worklist_request()[:-20])
    write(t, "unknown-items", associate(0x01, item(0x10, APP_CONTEXT) + item(0x60, b"xyz") +
                                        rq_context(7, VERIFICATION, [IMPLICIT_LE]) +
                                        user_info(extra=item(0x57, b"\x00\x01") + item(0x58, b""))))


def dictionary_seeds():
    t = "fuzz_dictionary"
    write(t, "typical", b"\n".join([
        b"# tag\tVR\tname\tVM\tversion",
        b"(0008,0005)\tCS\tSpecificCharacterSet\t1-n\tDICOM",
        b"(0010,0010)\tPN\tPatientsName\t1",
        b"(0040,0100)\tSQ\tScheduledProcedureStepSequence\t1\tDICOM3",
        b"(0028,0010)\tUS\tRows",
        b"(7fe0,0010)\tOW\tPixelData\t1",
        b"",
        b"   # indented comment",
    ]) + b"\n")
    write(t, "ranges", b"\n".join([
        b"(60xx,3000)\tOW\tOverlayData\t1",
        b"(6000-60ff,0010)\tUS\tOverlayRows\t1\tDICOM3",
        b"(5000-u-50ff,0005)\tUS\tCurveDimensions\t1",
        b"(0009-o-fff,0010-00ff)\tLO\tPrivateCreator\t1\tPRIVATE",
        b"(0000-e-ffff,0000)\tUL\tGroupLength\t1",
        b"(0020,3100-31ff)\tCS\tSourceImageIDs\t1-n",
    ]) + b"\n")
    write(t, "vm-forms", b"\n".join([
        b"(0018,1310)\tUS\tAcquisitionMatrix\t4",
        b"(0018,1149)\tIS\tFieldOfViewDimensions\t1-2",
        b"(0020,0032)\tDS\tImagePositionPatient\t3",
        b"(0028,0034)\tIS\tPixelAspectRatio\t2n",
        b"(0018,9219)\tSS\tTagThickness\t2-2n",
        b"(0040,a730)\tSQ\tContentSequence\tn",
        b"(0008,1155)\tUI\tReferencedSOPInstanceUID\t99999",
    ]) + b"\n")
    write(t, "bad-lines", b"\n".join([
        b"(0008,0005)\tXX\tBadVR\t1",
        b"(0008,0005\tCS\tNoBracket",
        b"(0008,0005)\tCS",
        b"(0008,0005)\tCS\tName\t1\tDICOM\textra",
        b"(10000,0005)\tCS\tTooBig\t1",
        b"(0010-0008,0005)\tCS\tBackwards\t1",
        b"(0008,0005)\tCS\tBadVM\t1-",
        b"(00x8,0005)\tCS\tBadRestrictor\t1",
        b"(0008-q-0010,0005)\tCS\tUnknownRestrictor\t1",
    ]) + b"\n")
    write(t, "blanks-and-crlf", b"( 0008 , 0020 )\t DA \t Study Date \t 1 \r\n\t\t\t\r\n"
          b"(0008,0030)\tTM\tStudyTime\t1\r\n")
    write(t, "long-line", b"(0008,0005)\tCS\t" + b"N" * 3000 + b"\t1\n(0008,0006)\tSQ\tX\t1\n")


# ---- Stored Print objects ----------------------------------------------------

STORED_PRINT = "1.2.840.10008.5.1.1.27"
SP_ROOT = "1.2.999.17."


def stored_print(sx, defined=True, sop_instance_vr="UI", position_vr="US", film_boxes=1, lut_entries=256):
    """A Stored Print data set: film box, two image boxes (one referencing a
    table LUT), an annotation, an IDENTITY and a table LUT, capabilities."""
    def seq(group, elem, items):
        return sx.sequence(group, elem, [sx.item(i, defined) for i in items], defined)

    def image_box(n, lut):
        image = (sx.element(0x0008, 0x0054, "AE", "STORE_SCP") +
                 sx.element(0x0008, 0x1150, "UI", "1.2.840.10008.5.1.4.1.1.7") +
                 sx.element(0x0008, 0x1155, "UI", SP_ROOT + "30.%d" % n) +
                 sx.element(0x0008, 0x1160, "IS", "1") +
                 sx.element(0x0010, 0x0020, "LO", "PAT-17") +
                 sx.element(0x0020, 0x000D, "UI", SP_ROOT + "31") +
                 sx.element(0x0020, 0x000E, "UI", SP_ROOT + "32"))
        box = (sx.element(0x0008, 0x0018, "UI", SP_ROOT + "20.%d" % n) +
               seq(0x0008, 0x1140, [image]) +
               sx.element(0x2010, 0x0060, "CS", "CUBIC") +
               sx.element(0x2020, 0x0010, position_vr, [n]) +
               sx.element(0x2020, 0x0020, "CS", "NORMAL") +
               sx.element(0x2020, 0x0030, "DS", "120.5"))
        if lut is not None:
            box += seq(0x2050, 0x0500, [sx.element(0x0008, 0x1155, "UI", lut)])
        return box

    film_box = (sx.element(0x2010, 0x0010, "ST", "STANDARD\\1,2") +
                sx.element(0x2010, 0x0030, "CS", "TITLE") +
                sx.element(0x2010, 0x0040, "CS", "PORTRAIT") +
                sx.element(0x2010, 0x0050, "CS", "8INX10IN") +
                sx.element(0x2010, 0x0060, "CS", "BILINEAR") +
                sx.element(0x2010, 0x0080, "CS", "MEDIUM") +
                sx.element(0x2010, 0x0100, "CS", "BLACK") +
                sx.element(0x2010, 0x0110, "CS", "WHITE") +
                sx.element(0x2010, 0x0120, "US", [20]) +
                sx.element(0x2010, 0x0130, "US", [320]) +
                sx.element(0x2010, 0x0140, "CS", "NO") +
                sx.element(0x2010, 0x0150, "ST", "film A") +
                sx.element(0x2010, 0x015E, "US", [2150]) +
                sx.element(0x2010, 0x0160, "US", [12]) +
                sx.element(0x2020, 0x0050, "CS", "HIGH"))
    table = (sx.element(0x0028, 0x3002, "US", [lut_entries, 0, 12 if lut_entries == 4096 else 8]) +
             sx.element(0x0028, 0x3003, "LO", "ramp") +
             sx.element(0x0028, 0x3006, "US", [i % 4096 for i in range(lut_entries)]))
    luts = [sx.element(0x0008, 0x0018, "UI", SP_ROOT + "10") + sx.element(0x2050, 0x0020, "CS", "IDENTITY"),
            sx.element(0x0008, 0x0018, "UI", SP_ROOT + "11") + seq(0x2050, 0x0010, [table])]
    capabilities = [sx.element(0x0008, 0x1150, "UI", uid) for uid in (
        "1.2.840.10008.5.1.1.1", "1.2.840.10008.5.1.1.2", "1.2.840.10008.5.1.1.4", "1.2.840.10008.5.1.1.16",
        "1.2.840.10008.5.1.1.23", "1.2.840.10008.5.1.1.15", "1.2.840.10008.5.1.4.1.1.7")]
    annotation = (sx.element(0x0008, 0x0018, "UI", SP_ROOT + "40") +
                  sx.element(0x2030, 0x0010, "US", [1]) +
                  sx.element(0x2030, 0x0020, "LO", "Left knee"))
    return (sx.element(0x0008, 0x0005, "CS", "ISO_IR 100") +
            sx.element(0x0008, 0x0012, "DA", "20240305") +
            sx.element(0x0008, 0x0013, "TM", "101500") +
            sx.element(0x0008, 0x0016, "UI", STORED_PRINT) +
            sx.element(0x0008, 0x0018, sop_instance_vr, SP_ROOT + "1") +
            sx.element(0x0008, 0x0020, "DA", "20240304") +
            sx.element(0x0008, 0x0030, "TM", "093000") +
            sx.element(0x0008, 0x0050, "SH", "ACC-9") +
            sx.element(0x0008, 0x0060, "CS", "HC") +
            sx.element(0x0008, 0x0070, "LO", "Spool Test") +
            sx.element(0x0008, 0x0090, "PN", "Smith^Anna") +
            sx.element(0x0010, 0x0010, "PN", "Doe^Jane") +
            sx.element(0x0010, 0x0020, "LO", "PAT-17") +
            sx.element(0x0010, 0x0030, "DA", "19700101") +
            sx.element(0x0010, 0x0040, "CS", "F") +
            sx.element(0x0020, 0x000D, "UI", SP_ROOT + "2") +
            sx.element(0x0020, 0x000E, "UI", SP_ROOT + "3") +
            sx.element(0x0020, 0x0010, "SH", "S1") +
            sx.element(0x0020, 0x0011, "IS", "4") +
            sx.element(0x0020, 0x0013, "IS", "1") +
            seq(0x2050, 0x0500, [sx.element(0x0008, 0x1155, "UI", SP_ROOT + "10")]) +
            seq(0x2130, 0x0010, capabilities) +
            seq(0x2130, 0x0030, [film_box] * film_boxes) +
            seq(0x2130, 0x0040, [image_box(1, SP_ROOT + "11"), image_box(2, None)]) +
            seq(0x2130, 0x0050, [annotation]) +
            seq(0x2130, 0x0080, luts))


def stored_print_seeds():
    t = "fuzz_stored_print"
    for index, (name, sx) in enumerate(SYNTAXES):
        write(t, name + "-valid", bytes([index]) + stored_print(sx))
        write(t, name + "-undefined-lengths", bytes([index]) + stored_print(sx, defined=False))
    write(t, "detect-explicit", bytes([3]) + stored_print(EXPLICIT))
    write(t, "explicit-12-bit-table", bytes([1]) + stored_print(EXPLICIT, lut_entries=4096))
    # Attributes of another VR than their member's count as missing.
    write(t, "explicit-uid-as-un", bytes([1]) + stored_print(EXPLICIT, sop_instance_vr="UN"))
    write(t, "explicit-position-as-ss", bytes([1]) + stored_print(EXPLICIT, position_vr="SS"))
    write(t, "implicit-two-film-boxes", bytes([0]) + stored_print(IMPLICIT, film_boxes=2))
# ---- film box N-CREATE responses ---------------------------------------------

def film_box_response(sx, image_boxes, annotation_boxes, defined=True, image_class="1.2.840.10008.5.1.1.4",
                      uid_length=None):
    """A printer's film box N-CREATE response: the referenced image boxes
    and annotation boxes (and what it echoes of the request)."""
    def reference(sop_class, n):
        uid = "1.2.999.19.50.%d" % n
        if uid_length is not None:
            uid = (uid + "." + "9" * uid_length)[:uid_length]
        return sx.item(sx.element(0x0008, 0x1150, "UI", sop_class) + sx.element(0x0008, 0x1155, "UI", uid),
                       defined)

    body = (sx.element(0x2010, 0x0010, "ST", "STANDARD\\2,2") +
            sx.element(0x2010, 0x0040, "CS", "PORTRAIT") +
            sx.sequence(0x2010, 0x0500, [sx.item(sx.element(0x0008, 0x1150, "UI", "1.2.840.10008.5.1.1.1") +
                                                 sx.element(0x0008, 0x1155, "UI", "1.2.999.19.60"), defined)],
                        defined) +
            sx.sequence(0x2010, 0x0510, [reference(image_class, n) for n in range(image_boxes)], defined))
    if annotation_boxes:
        body += sx.sequence(0x2010, 0x0520, [reference("1.2.840.10008.5.1.1.15", 100 + n)
                                             for n in range(annotation_boxes)], defined)
    return body


def film_box_response_seeds():
    t = "fuzz_film_box_response"

    def options(syntax, boxes, annotations):
        return bytes([syntax | ((boxes - 1) << 2) | (annotations << 5)])

    for index, (name, sx) in enumerate(SYNTAXES):
        write(t, name + "-four-boxes", options(index, 4, 2) + film_box_response(sx, 4, 2))
    write(t, "implicit-undefined-lengths", options(0, 4, 2) + film_box_response(IMPLICIT, 4, 2, defined=False))
    write(t, "explicit-too-few-boxes", options(1, 4, 1) + film_box_response(EXPLICIT, 2, 1))
    write(t, "explicit-more-boxes", options(1, 2, 1) + film_box_response(EXPLICIT, 6, 3))
    write(t, "explicit-annotation-class", options(1, 1, 0) + film_box_response(
        EXPLICIT, 1, 0, image_class="1.2.840.10008.5.1.1.15"))
    write(t, "explicit-uid-64", options(1, 2, 2) + film_box_response(EXPLICIT, 2, 2, uid_length=64))
    write(t, "explicit-uid-65", options(1, 2, 2) + film_box_response(EXPLICIT, 2, 2, uid_length=65))


# ---- spooler configuration files --------------------------------------------

def config_seeds():
    t = "fuzz_config"
    write(t, "full", b"\n".join([
        b"# spooler configuration",
        b"[[GENERAL]]",
        b"[NETWORK]",
        b"AETITLE = GRAYVIEW",
        b"[DATABASE]",
        b"DIRECTORY = /var/db",
        b"[PRINT]",
        b"DIRECTORY = /var/spool",
        b"LOGDIRECTORY = /var/log/spool",
        b"DELETEPRINTJOBS = yes",
        b"ALWAYSDELETETERMINATEJOBS = on",
        b"MINPRINTRESOLUTION = 1024\\768",
        b"MAXPRINTRESOLUTION = 8192\\8192",
        b"DEFAULTILLUMINATION = 2000",
        b"DEFAULTREFLECTION = 10",
        b"[MONITOR]",
        b"CHARACTERISTICS = /etc/monitor.lut",
        b"PREVIEWSIZE = 256\\256",
        b"[GUI]",
        b"HIGHRESOLUTIONGRAPHICS = false",
        b"[[COMMUNICATION]]",
        b"[STORE]",
        b"TYPE = STORAGE",
        b"HOSTNAME = archive",
        b"PORT = 104",
        b"[LP1]",
        b"TYPE = PRINTER",
        b"DESCRIPTION = film printer",
        b"  in room 2",
        b"HOSTNAME = printhost",
        b"PORT = 104abc",
        b"AETITLE = PRINT_SCP",
        b"MAXPDU = 32768",
        b"IMPLICITONLY = false",
        b"DISABLENEWVRS = 1",
        b"SUPPORTSPRESENTATIONLUT = YES",
        b"PRESENTATIONLUTMATCHREQUIRED = no",
        b"PRESENTATIONLUTPREFERSCPRENDERING = on",
        b"PRESENTATIONLUTINFILMSESSION = TRUE",
        b"SUPPORTS12BIT = off",
        b"ANNOTATION = 2",
        b"SESSIONLABELANNOTATION = yes",
        b"[LP2]",
        b"type = print-er",
        b"host name = other",
        b"port = 65536",
        b"maxpdu = 4294967296",
    ]) + b"\n")
    write(t, "syntax", b"[[ gen eral ]]\r\n[\n[\nTOP\n]\n]\n[[[X]]]\n[sec]\r"
          b"key = a\r\n\tb\n\n#c\n  [d]\nk2\n= v\x00w\r\r\n#[[no]]\n max pdu=1\n[ ]\n=\n[[G]\n[S")
    write(t, "numbers", b"[[GENERAL]]\n[PRINT]\nDEFAULTILLUMINATION = -1\nDEFAULTREFLECTION = 99999\n"
          b"MINPRINTRESOLUTION = 1024\nMAXPRINTRESOLUTION = 1 \\2\n[MONITOR]\nPREVIEWSIZE = 1\\ +2x\n"
          b"[[COMMUNICATION]]\n[A]\nPORT = 0\nMAXPDU = 0\n[B]\nPORT = 00104\nMAXPDU = 131073\n")
    write(t, "dropped", b"K = 1\n[S0]\nL = 2\n[[G]]\nM = 3\n[S]\nN = 4\n[[COMMUNICATION]]\n[P]\nTYPE=PRINTER\n"
          b"[[COMMUNICATION]]\n[Q]\nTYPE=PRINTER\n")
def display_file_seeds():
    t = "fuzz_display_file"
    gamma = b"".join(b"%d\t%.4f\n" % (d, 0.5 + 250.0 * (d / 255.0) ** 2.2) for d in range(256))
    write(t, "every-level", b"# an 8-bit monitor\nmax 255\namb 1.5\n" + gamma)
    write(t, "sparse-spline", b"max 1023\r\namb 0.2\r\n0 0.3\r\n# mid grey\r\n300 40.5\r\n"
          b"700 180\r\n1023 410.25\r\n")
    write(t, "sixteen-bit", b"max 65535\n0\t0.05\n32768\t900\n65535\t3993.4\n")
    write(t, "dark-start", b"max 255\n0 0\n128 60\n255 300\n")
    write(t, "not-ascending", b"max 15\n" + b"".join(b"%d %d\n" % (d, (d * 7) % 16) for d in range(16)))
    write(t, "ambient-twice", b"max 255\namb -5\n0 1e0\namb 3\n255 +2.5E2\n")
    write(t, "too-many", b"max 3\n" + b"".join(b"%d %d\n" % (d % 4, d) for d in range(8)))
    write(t, "above-max", b"max 255\n0 1\n300 7\n70000 9\n255 100\n")
    write(t, "max-too-large", b"max 70000\n0 1\n65535 100\n")
    write(t, "single-pair", b"max 255\n10 5\n10 6\n")
    write(t, "missing-luminance", b"max 255\n0 1\n255 100\n128\n")
    write(t, "no-max", b"0 1\n255 100\n")
    write(t, "bad-keyword", b"max 255\namx 3\n0 1\n")


# ---- spool job files ---------------------------------------------------------

def job_file_seeds():
    t = "fuzz_job_file"
    uids = b"study 1.2.276.0.1\nseries 1.2.276.0.1.1\ninstance 1.2.276.0.1.1.1\n"
    write(t, "full", uids + b"mediumtype BLUE FILM\ndestination MAGAZINE\nlabel Ward 3\npriority HIGH\n"
          b"owner_id dr who\ncopies 2\n")
    write(t, "crlf", b"# a job\r\n\r\n  study\t1.2 \r\nseries 1.3\r\ninstance 1.4\r\ncopies +250 x\r\n")
    write(t, "terminate", b"terminate\n")
    write(t, "errors", b"Study 1\ncopies -1\ncopies 4294967296\n\x1b[2J x\ncopies\n" + b"k" * 100 +
          b" v\nterminate now")
    write(t, "nul", uids + b"label a\x00b\r")
    write(t, "empty", b"")


# ---- image database index records --------------------------------------------

# Where the program that keeps the index puts what the cache reads, in each
# 4288-byte record: the file name, the record integer, the descriptors, the
# values of Study, Series and SOP Instance UID and Modality, the status.
INDEX_RECORD = 4288


def index_record(file_name, study, series, instance, modality=b"CT", status=1, integer=0):
    r = bytearray(INDEX_RECORD)
    r[0:len(file_name)] = file_name
    r[336:340] = struct.pack("<i", integer)
    for offset, value in ((2544, study), (3370, series), (3435, modality), (3661, instance)):
        r[offset:offset + len(value)] = value
    r[3728:3732] = struct.pack("<i", status)
    return bytes(r)


def image_index_seeds():
    t = "fuzz_image_index"
    write(t, "one", index_record(b"db/sp1.dcm", b"1.2.10", b"1.2.10.1", b"1.2.10.1.1", b"STORED_PRINT"))
    write(t, "levels",
          index_record(b"db/ct1.dcm", b"1.2.10", b"1.2.10.1", b"1.2.10.1.1", b"CT", 1, 11) +
          bytes(INDEX_RECORD) +  # a free slot
          index_record(b"db/pr1.dcm", b"1.2.10", b"1.2.10.1", b"1.2.10.1.2", b"PR", 0, 12) +
          index_record(b"db/ct2.dcm", b"1.2.10", b"1.2.10.2", b"1.2.10.1.1", b"CT", 2, 13) +
          index_record(b"db/repeat.dcm", b"1.2.10", b"1.2.10.1", b"1.2.10.1.1", b"MR", 1, 14) +
          index_record(b"db/hc.dcm", b"1.2.20", b"1.2.20.1", b"1.2.20.1.1", b"HC", 7, 15))
    full = bytearray(index_record(b"x", b"", b"", b""))
    full[0:328] = b"F" * 328
    full[844:3726] = b"V" * (3726 - 844)
    write(t, "unterminated", bytes(full) + b"\x55" * 100)
    write(t, "empty", b"")
# ---- image files ---------------------------------------------------------------

SECONDARY_CAPTURE = b"1.2.840.10008.5.1.4.1.1.7"
STANDALONE_OVERLAY = b"1.2.840.10008.5.1.4.1.1.8"


def encode_elements(sx, elements):
    """(group, element, VR, value) attributes in tag order; a sequence's
    value is a list of items, each a list of attributes."""
    out = b""
    for g, e, vr, v in sorted(elements, key=lambda k: (k[0], k[1])):
        if vr == "SQ":
            out += sx.sequence(g, e, [sx.item(encode_elements(sx, i)) for i in v])
        else:
            out += sx.element(g, e, vr, v)
    return out


def image_file(sx, syntax_uid, elements, sop_class=SECONDARY_CAPTURE):
    """A DICOM file of the given (group, element, VR, value) attributes, in
    tag order, after the preamble and a meta header."""
    body = sx.element(0x0008, 0x0016, "UI", sop_class) + sx.element(0x0008, 0x0018, "UI", b"1.2.999.15.1")
    body += encode_elements(sx, elements)
    return bytes(128) + b"DICM" + meta_header(syntax_uid, sop_class) + body


def pixel_module(rows, columns, allocated, stored, high, signed=0, photometric="MONOCHROME2", frames=None):
    out = [(0x0028, 0x0002, "US", [1]), (0x0028, 0x0004, "CS", photometric), (0x0028, 0x0010, "US", [rows]),
           (0x0028, 0x0011, "US", [columns]), (0x0028, 0x0100, "US", [allocated]),
           (0x0028, 0x0101, "US", [stored]), (0x0028, 0x0102, "US", [high]), (0x0028, 0x0103, "US", [signed])]
    if photometric is None:
        out.pop(1)
    if frames is not None:
        out.append((0x0028, 0x0008, "IS", str(frames)))
    return out


def overlay_group(group, rows, columns, origin, data=None, bits_allocated=1, bit_position=0, frames=None):
    out = [(group, 0x0010, "US", [rows]), (group, 0x0011, "US", [columns]), (group, 0x0040, "CS", "G"),
           (group, 0x0050, "SS", origin), (group, 0x0100, "US", [bits_allocated]),
           (group, 0x0102, "US", [bit_position])]
    if frames is not None:
        out.append((group, 0x0015, "IS", str(frames)))
    if data is not None:
        out.append((group, 0x3000, "OW", data))
    return out


def image_seeds():
    t = "fuzz_image"
    ramp = [(i * 37) % 4096 for i in range(8 * 6 * 2)]
    # 12 bits in 16 with an overlay in bit 12 and one of its own, rescaled,
    # with windows, two frames.
    embedded = [v | (0x1000 if i % 3 == 0 else 0) for i, v in enumerate(ramp)]
    write(t, "mono2-overlays", image_file(EXPLICIT, EXPLICIT_LE, pixel_module(6, 8, 16, 12, 11, frames=2) + [
        (0x0028, 0x1050, "DS", "2048\\100"), (0x0028, 0x1051, "DS", "4096\\50"),
        (0x0028, 0x1052, "DS", "-1024"), (0x0028, 0x1053, "DS", "1")] +
        overlay_group(0x6000, 6, 8, [1, 1], bits_allocated=16, bit_position=12) +
        overlay_group(0x6002, 3, 4, [2, 3], data=[0xA5A5, 0x0F0F, 0x1234, 0x00FF], frames=2) +
        [(0x7FE0, 0x0010, "OW", embedded)]))
    write(t, "mono1-bytes-implicit", image_file(IMPLICIT, IMPLICIT_LE,
          pixel_module(5, 7, 8, 8, 7, photometric="MONOCHROME1") +
          [(0x7FE0, 0x0010, "OB", bytes((i * 11) % 256 for i in range(35)))]))
    lut = [(i * 300) % 65536 for i in range(16)]
    write(t, "signed-big-luts", image_file(BIG, EXPLICIT_BE, pixel_module(4, 4, 16, 16, 15, 1) + [
        (0x0028, 0x3000, "SQ", [[(0x0028, 0x3002, "US", [16, 0xFFF8, 16]), (0x0028, 0x3006, "US", lut)]]),
        (0x0028, 0x3010, "SQ", [[(0x0028, 0x3002, "US", [4, 0, 8]), (0x0028, 0x3006, "US", [0, 80, 160, 255])]]),
        (0x7FE0, 0x0010, "OW", [(i * 4099) % 65536 for i in range(16)])]))
    packed = bytes((i * 29) % 256 for i in range(3 * 4 * 12 // 8))
    write(t, "packed-12-bits", image_file(EXPLICIT, EXPLICIT_LE, pixel_module(3, 4, 12, 12, 11) +
          [(0x7FE0, 0x0010, "OW", list(struct.unpack("<9H", packed)))]))
    write(t, "one-bit", image_file(EXPLICIT, EXPLICIT_LE, pixel_module(8, 8, 1, 1, 0) +
          [(0x7FE0, 0x0010, "OB", bytes([0x5A, 0xC3, 0xFF, 0, 1, 2, 0x80, 0x7F]))]))
    write(t, "thirty-two-bits", image_file(EXPLICIT, EXPLICIT_LE, pixel_module(2, 3, 32, 32, 31) +
          [(0x7FE0, 0x0010, "OW", [0, 0, 0xFFFF, 0xFFFF, 1, 0x8000, 7, 0, 0, 1, 0x1234, 0x5678])]))
    write(t, "short-frames", image_file(EXPLICIT, EXPLICIT_LE, pixel_module(4, 4, 16, 12, 11, frames=5) +
          [(0x7FE0, 0x0010, "OW", list(range(24)))]))
    write(t, "no-photometric", image_file(EXPLICIT, EXPLICIT_LE, pixel_module(2, 2, 16, 12, 11, photometric=None) +
          [(0x7FE0, 0x0010, "OW", [1, 2, 3, 4])]))
    write(t, "rgb", image_file(EXPLICIT, EXPLICIT_LE, pixel_module(2, 2, 8, 8, 7, photometric="RGB") +
          [(0x7FE0, 0x0010, "OB", bytes(12))]))
    write(t, "standalone-overlay", image_file(EXPLICIT, EXPLICIT_LE,
          overlay_group(0x6000, 10, 12, [3, 2], data=[(i * 7919) % 65536 for i in range(8)]) +
          overlay_group(0x6004, 2, 3, [20, 1], data=[0xFFFF], frames=3), STANDALONE_OVERLAY))
def render_input(allocated=16, signed=False, modality=0, voi=None, plut=None, buffer=False, stored=12, rows=16,
                 columns=16, frames=1, display=0, slope=1.0, intercept=0.0, centre=0.0, width=-1.0, mlut=None,
                 planes=(), offsets=(0, 0), pixels=b""):
    """An input of fuzz_render (its layout is described at the top of the
    target): the image's attributes, LUTs given as (descriptor, entries),
    planes as dicts, then the pixel data."""
    layout = {8: 0, 16: 1, 32: 2}[allocated] | (4 if signed else 0) | (modality << 3) | \
        (32 if voi else 0) | (64 if plut else 0) | (128 if buffer else 0)
    data = bytes([layout, (stored - 1) % allocated, (rows - 1) % 40, (columns - 1) % 40, (frames - 1) % 3, display])
    data += struct.pack("<ffdd", slope, intercept, centre, width)
    for lut in (mlut if modality == 2 else None, voi, plut):
        if lut is None:
            continue
        descriptor, entries = lut
        data += struct.pack("<3HH", *[d & 0xFFFF for d in descriptor], len(entries))
        data += struct.pack("<%dH" % len(entries), *entries)
    data += bytes([len(planes)])
    for p in planes:
        body = p.get("data", b"")
        data += struct.pack("<BBbbBBBBBBBHH", p["rows"], p["columns"], p["top"], p["left"], p.get("allocated", 1),
                            p.get("position", 0), p.get("frames", 1), p.get("origin", 1), p.get("mode", 1),
                            p.get("foreground", 128), p.get("threshold", 64), p.get("fill", 0),
                            p.get("bytes", len(body)))
        data += body
    data += struct.pack("<bb", *offsets)
    return data + pixels


def render_seeds():
    t = "fuzz_render"
    ramp12 = struct.pack("<256H", *[(i * 16) % 4096 for i in range(256)])
    plane = {"rows": 6, "columns": 7, "top": 3, "left": 2, "data": bytes([0x5A, 0xC3, 0x0F, 0xF0, 0x99, 0x66])}
    write(t, "ct-window", render_input(modality=1, intercept=-1024.0, centre=40.0, width=400.0, planes=[plane],
                                       pixels=ramp12))
    write(t, "linear-plut-display", render_input(display=2, plut=([4096, 0, 12], [(i * 7) % 4096 for i in range(4096)]),
                                                 pixels=ramp12))
    lut8 = ([256, 0, 8], list(range(255, -1, -1)))
    modes = [dict(plane, mode=m, top=-2 + m, left=10 - 3 * m, fill=257 * m) for m in range(1, 6)][:4]
    write(t, "bytes-luts-overlays", render_input(allocated=8, stored=8, modality=2, mlut=([256, 0, 12],
                                                 [(i * 16) for i in range(256)]), voi=([4096, 0, 12], list(range(4096))),
                                                 plut=lut8, display=1, planes=modes, offsets=(3, -2),
                                                 pixels=bytes(range(256))))
    write(t, "signed32-fraction", render_input(allocated=32, signed=True, stored=32, modality=1, slope=0.25,
                                               intercept=-100.5, rows=8, columns=8, frames=2, centre=float("nan"),
                                               width=3.0, pixels=struct.pack("<128i", *[(i * 33554431) - 2 ** 31
                                                                                        for i in range(128)])))
    write(t, "embedded-short-plane", render_input(stored=12, frames=3, buffer=True, planes=[
        {"rows": 16, "columns": 16, "top": 1, "left": 1, "allocated": 16, "position": 12, "bytes": 0x8000},
        {"rows": 16, "columns": 16, "top": -5, "left": 9, "frames": 3, "origin": 2, "mode": 3, "data": b"\xff" * 7}],
        pixels=ramp12 * 2))
    write(t, "no-modality-voi-signed", render_input(signed=True, stored=16, modality=3, voi=([2048, -1024, 16],
                                                    [(i * 31) % 65536 for i in range(2048)]), display=3,
                                                    centre=0.0, width=1.0, pixels=ramp12))


def main():
    job_file_seeds()
    image_index_seeds()
    config_seeds()
    acceptor_seeds()
    requestor_seeds()
    associate_seeds()
    dictionary_seeds()
    dataset_seeds()
    fileformat_seeds()
    dimse_command_seeds()
    worklist_query_seeds()
    stored_print_seeds()
    film_box_response_seeds()
    display_file_seeds()
    print_handler_seeds()
    image_seeds()
    render_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
