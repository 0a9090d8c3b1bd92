"""Hostile font shapes for `bench/run.py --only hostile-fonts`: small files whose fonts, CMaps and
ToUnicode maps would make a validator that repeats or multiplies its work run for minutes or
exhaust memory. Each shape is a generator of the whole PDF at a scale (1, 4, 16, ...): the hostile
dimension grows with the scale, so that time and memory can be fitted against the input size.
"""

from __future__ import annotations

import struct
import zlib
from typing import Callable

from pdf_writing import stream


class Pdf:
    """A one-page PDF built object by object: object 1 is the catalog, 2 the page tree, 3 the
    page, 4 its content stream; fonts and their streams follow."""

    def __init__(self) -> None:
        self.objects: list[bytes | None] = [None, None, None, None]
        self.fonts: list[tuple[str, int]] = []

    def add(self, body: bytes) -> int:
        self.objects.append(body)
        return len(self.objects)

    def reserve(self) -> int:
        self.objects.append(None)
        return len(self.objects)

    def set(self, number: int, body: bytes) -> None:
        self.objects[number - 1] = body

    def font(self, number: int) -> str:
        name = f"F{len(self.fonts)}"
        self.fonts.append((name, number))
        return name

    def bodies(self, content: bytes) -> list[bytes]:
        """The bodies of the objects in order, the page showing `content`, for `write_numbered_pdf`."""
        resources = b" ".join(b"/%s %d 0 R" % (name.encode(), number) for name, number in self.fonts)
        self.set(1, b"<< /Type /Catalog /Pages 2 0 R >>")
        self.set(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        self.set(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << "
                 + resources + b" >> >> /Contents 4 0 R >>")
        self.set(4, stream(b"", content))
        return [body or b"null" for body in self.objects]


def show(font: str, codes: bytes) -> bytes:
    return b"BT /%s 12 Tf 10 700 Td <%s> Tj ET\n" % (font.encode(), codes.hex().encode())


# ---------------------------------------------------------------------------------------------
# TrueType programs

def sfnt(tables: dict[bytes, bytes]) -> bytes:
    """An sfnt program of the given tables (no checksums: the readers do not judge them)."""
    tags = sorted(tables)
    header = struct.pack(">IHHHH", 0x00010000, len(tags), 16, 0, 0)
    offset = 12 + 16 * len(tags)
    directory, body = b"", b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, 0, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return header + directory + body


def base_tables(glyphs: int) -> dict[bytes, bytes]:
    """The tables of a TrueType program with `glyphs` empty glyphs of advance 500 (per 1000)."""
    head = struct.pack(">IIIIHHQQhhhhHHhhh", 0x00010000, 0, 0, 0x5F0F3CF5, 0, 1000, 0, 0,
                       0, 0, 1000, 1000, 0, 3, 2, 0, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 500, 0, 0, 500,
                       1, 0, 0, 0, 0, 0, 0, 0, glyphs)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, glyphs, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = struct.pack(">HH", 500, 0) * glyphs
    loca = struct.pack(">H", 0) * (glyphs + 1)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, 0, 0, 0, 0, 0, 0, 0)
    return {b"head": head, b"hhea": hhea, b"maxp": maxp, b"hmtx": hmtx, b"loca": loca,
            b"glyf": b"", b"post": post}


def format4(segments: int) -> bytes:
    """A format-4 subtable of `segments` segments (the last the 0xFFFF one): segment i maps the
    single code 2i to glyph 1 + i % 90."""
    ends, starts, deltas = [], [], []
    for i in range(segments - 1):
        ends.append(2 * i)
        starts.append(2 * i)
        deltas.append((1 + i % 90 - 2 * i) & 0xFFFF)
    ends.append(0xFFFF)
    starts.append(0xFFFF)
    deltas.append(1)
    length = 16 + 8 * segments
    data = struct.pack(">HHHHHHH", 4, length & 0xFFFF, 0, 2 * segments, 0, 0, 0)
    data += struct.pack(">%dH" % segments, *ends) + b"\0\0"
    data += struct.pack(">%dH" % segments, *starts) + struct.pack(">%dH" % segments, *deltas)
    data += b"\0\0" * segments
    return data


def cmap_records(records: int, subtable: bytes) -> bytes:
    """A cmap table whose `records` (3,1) encoding records all point at one subtable."""
    offset = 4 + 8 * records
    return struct.pack(">HH", 0, records) + struct.pack(">HHI", 3, 1, offset) * records + subtable


def truetype_font(pdf: Pdf, program_number: int, first: int = 32, last: int = 126,
                  encoding: bytes = b"/WinAnsiEncoding") -> int:
    descriptor = pdf.add(b"<< /Type /FontDescriptor /FontName /Hostile /Flags 32 /FontBBox [0 0 1000 1000]"
                         b" /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80"
                         b" /FontFile2 %d 0 R >>" % program_number)
    widths = b" ".join(b"500" for _ in range(first, last + 1))
    return pdf.add(b"<< /Type /Font /Subtype /TrueType /BaseFont /Hostile /FirstChar %d /LastChar %d"
                   b" /Widths [%s] /Encoding %s /FontDescriptor %d 0 R >>"
                   % (first, last, widths, encoding, descriptor))


def truetype_cmap_records(scale: int) -> list[bytes]:
    """A TrueType cmap with up to 65,535 (3,1) records all pointing at one format-4 subtable of up
    to 32,767 segments; 92 codes shown."""
    records = min(65535, 4096 * scale)
    segments = min(32767, 2048 * scale)
    program = sfnt({**base_tables(100), b"cmap": cmap_records(records, format4(segments))})
    pdf = Pdf()
    file = pdf.add(stream(b"/Length1 %d" % len(program), program))
    name = pdf.font(truetype_font(pdf, file))
    return pdf.bodies(show(name, bytes(range(33, 125))))


def shared_font_file(scale: int) -> list[bytes]:
    """One FontFile2 of 33 MB (2 MB per scale step) shared by 50 fonts."""
    size = min(33_000_000, 2_000_000 * scale) if scale < 16 else 33_000_000
    pdf = Pdf()
    file = pdf.add(stream(b"", b"\0" * size))
    content = b"".join(show(pdf.font(truetype_font(pdf, file)), b"ABC") for _ in range(50))
    return pdf.bodies(content)


def differences(scale: int) -> list[bytes]:
    """/Differences of 56,250 names per scale step (900,000 at 16) shared by 10 TrueType fonts."""
    names = 56_250 * scale
    program = sfnt({**base_tables(100), b"cmap": cmap_records(1, format4(64))})
    pdf = Pdf()
    file = pdf.add(stream(b"", program))
    encoding = pdf.add(b"<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [32 "
                       + b"/space " * names + b"] >>")
    content = b"".join(show(pdf.font(truetype_font(pdf, file, encoding=b"%d 0 R" % encoding)), b"ABC")
                       for _ in range(10))
    return pdf.bodies(content)


# ---------------------------------------------------------------------------------------------
# Composite fonts, CMaps and ToUnicode maps

def type0_font(pdf: Pdf, encoding: bytes, to_unicode: int | None = None) -> int:
    descendant = pdf.add(b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Hostile"
                         b" /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                         b" /CIDToGIDMap /Identity /DW 1000 >>")
    extra = b" /ToUnicode %d 0 R" % to_unicode if to_unicode else b""
    return pdf.add(b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding %s"
                   b" /DescendantFonts [%d 0 R]%s >>" % (encoding, descendant, extra))


def cmap_program(blocks: bytes, codespace: bytes = b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n") -> bytes:
    return (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
            b"/CMapName /Hostile def /CMapType 1 def\n" + codespace + blocks + b"endcmap CMapName currentdict"
            b" /CMap defineresource pop end end\n")


def cidranges(count: int) -> bytes:
    """`count` one-code cidranges over 4-byte codes, in blocks of 100."""
    out = []
    for block in range(0, count, 100):
        size = min(100, count - block)
        out.append(b"%d begincidrange\n" % size)
        out.extend(b"<%08x> <%08x> %d\n" % (code, code, code % 60000 + 1) for code in range(block, block + size))
        out.append(b"endcidrange\n")
    return b"".join(out)


def embedded_cmap_ranges(scale: int) -> list[bytes]:
    """An embedded CMap with 12,500 cidranges per scale step (200,000 at 16); 1,250 codes shown per
    step."""
    ranges = 12_500 * scale
    shown = 1_250 * scale
    program = cmap_program(cidranges(ranges), b"1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n")
    pdf = Pdf()
    cmap = pdf.add(stream(b"/Type /CMap /CMapName /Hostile /CIDSystemInfo << /Registry (Adobe)"
                          b" /Ordering (Identity) /Supplement 0 >>", program))
    name = pdf.font(type0_font(pdf, b"%d 0 R" % cmap))
    codes = b"".join(struct.pack(">I", (i * 7919) % ranges) for i in range(shown))
    return pdf.bodies(show(name, codes))


def cmap_text_runs(scale: int) -> list[bytes]:
    """An embedded /Encoding CMap of 20,000 ranges and a ToUnicode map outside the Private Use
    Area, shown in 50 text runs per scale step (the Private Use Area pass reads every run)."""
    program = cmap_program(cidranges(20_000), b"1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n")
    to_unicode = cmap_program(b"1 beginbfrange <00000000> <0000FFFF> <4E00> endbfrange\n",
                              b"1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n")
    pdf = Pdf()
    cmap = pdf.add(stream(b"/Type /CMap /CMapName /Hostile", program))
    unicode_map = pdf.add(stream(b"", to_unicode))
    name = pdf.font(type0_font(pdf, b"%d 0 R" % cmap, unicode_map))
    run = show(name, b"".join(struct.pack(">I", i) for i in range(40)))
    return pdf.bodies(run * (50 * scale))


def tounicode_long_destination(scale: int) -> list[bytes]:
    """A ToUnicode bfrange of 65,536 codes whose destination is 1,024 bytes long per scale step
    (16 KB at 16)."""
    destination = (b"0041" * (512 * scale))
    to_unicode = cmap_program(b"1 beginbfrange <0000> <FFFF> <" + destination + b"> endbfrange\n")
    pdf = Pdf()
    unicode_map = pdf.add(stream(b"", to_unicode))
    name = pdf.font(type0_font(pdf, b"/Identity-H", unicode_map))
    return pdf.bodies(show(name, bytes(range(0, 200))))


def tounicode_many_maps(scale: int) -> list[bytes]:
    """ToUnicode maps of 983,040 mappings each (15 bfranges of 65,536 codes), 40 per scale step
    at 16 (scale x 2.5 maps)."""
    maps = max(1, (40 * scale) // 16)
    blocks = b"15 beginbfrange\n" + b"".join(
        b"<%02x0000> <%02xffff> <4E00>\n" % (i, i) for i in range(15)) + b"endbfrange\n"
    program = cmap_program(blocks, b"1 begincodespacerange <000000> <ffffff> endcodespacerange\n")
    pdf = Pdf()
    content = b""
    for i in range(maps):
        unicode_map = pdf.add(stream(b"", program + b"%% %d\n" % i))
        content += show(pdf.font(type0_font(pdf, b"/Identity-H", unicode_map)), b"\x00\x01\x00\x02")
    return pdf.bodies(content)


def ordinary_cjk_maps(scale: int) -> list[bytes]:
    """An ordinary document: 40 Type 0 fonts each with a ToUnicode map of 30,000 bfchar mappings
    (scale x 1,875 at 16 = 30,000), each map its own stream."""
    mappings = (30_000 * scale) // 16
    pdf = Pdf()
    content = b""
    for font in range(40):
        entries = [b"<%04x> <%04x>\n" % (code, 0x4E00 + (code + font) % 20000) for code in range(mappings)]
        blocks = b"".join(b"%d beginbfchar\n" % len(entries[i:i + 100]) + b"".join(entries[i:i + 100])
                          + b"endbfchar\n" for i in range(0, len(entries), 100))
        unicode_map = pdf.add(stream(b"", cmap_program(blocks)))
        content += show(pdf.font(type0_font(pdf, b"/Identity-H", unicode_map)), b"\x00\x01\x00\x02")
    return pdf.bodies(content)


def unused_cmap_streams(scale: int) -> list[bytes]:
    """Unused streams with /CMapName, each inflating to 33 MB: one per scale step."""
    pdf = Pdf()
    data = zlib.compress(b" " * 33_000_000, 9)
    for _ in range(scale):
        pdf.add(b"<< /Type /CMap /CMapName /Unused /Length %d /Filter /FlateDecode >>\nstream\n" % len(data)
                + data + b"\nendstream")
    return pdf.bodies(b"")


def codespace_ranges(scale: int) -> list[bytes]:
    """An embedded CMap of 12,500 codespace ranges per scale step, 1,250 codes shown per step."""
    spaces = 12_500 * scale
    blocks = []
    for block in range(0, spaces, 100):
        size = min(100, spaces - block)
        blocks.append(b"%d begincodespacerange\n" % size + b"".join(
            b"<%08x> <%08x>\n" % (2 * code, 2 * code) for code in range(block, block + size)) + b"endcodespacerange\n")
    program = cmap_program(b"1 begincidrange <00000000> <0000ffff> 0 endcidrange\n", b"".join(blocks))
    pdf = Pdf()
    cmap = pdf.add(stream(b"/Type /CMap /CMapName /Hostile", program))
    name = pdf.font(type0_font(pdf, b"%d 0 R" % cmap))
    codes = b"".join(struct.pack(">I", 2 * ((i * 7919) % spaces)) for i in range(1_250 * scale))
    return pdf.bodies(show(name, codes))


def predefined_cmap_fonts(scale: int) -> list[bytes]:
    """Type 0 fonts on the predefined UniJIS-UCS2-H CMap: 4 per scale step (64 at 16)."""
    pdf = Pdf()
    content = b"".join(show(pdf.font(type0_font(pdf, b"/UniJIS-UCS2-H")), b"\x30\x42\x4e\x00")
                       for _ in range(4 * scale))
    return pdf.bodies(content)


def cmap_tokens_stream(scale: int) -> list[bytes]:
    """An embedded CMap of one-byte tokens, 2 MB per scale step (32 MB at 16): a reader that held
    the tokens of a program as a list would hold 16 bytes per two bytes of it."""
    program = cmap_program(b"1 begincidrange <0000> <ffff> 0 endcidrange\n" + b"1 " * (1_000_000 * scale))
    pdf = Pdf()
    cmap = pdf.add(stream(b"/Type /CMap /CMapName /Hostile", program))
    name = pdf.font(type0_font(pdf, b"%d 0 R" % cmap))
    return pdf.bodies(show(name, b"\x00\x41"))



# ---------------------------------------------------------------------------------------------
# CID-keyed CFF programs and Type 3 glyph procedures

def cff_index(items: list[bytes]) -> bytes:
    """A CFF INDEX of `items` with 4-byte offsets."""
    if not items:
        return b"\0\0"
    offsets = [1]
    for item in items:
        offsets.append(offsets[-1] + len(item))
    return struct.pack(">HB", len(items), 4) + b"".join(struct.pack(">I", o) for o in offsets) + b"".join(items)


def cff_int(value: int) -> bytes:
    """A DICT integer in its 5-byte form, so that offsets can be computed before they are known."""
    return b"\x1d" + struct.pack(">i", value)


def cid_keyed_cff(glyphs: int, top_operands: int = 0, private_operands: int = 0, font_dicts: int = 1) -> bytes:
    """A CID-keyed CFF program of `glyphs` glyphs (CID i is glyph i, each an `endchar` of the
    default width 500) in one Font DICT: charset format 2, FDSelect format 3. The Top DICT may
    start with `top_operands` operands of Notice, the Private DICT with `private_operands`
    operands of StdHW; further Font DICTs name the Private DICT less its first i bytes."""
    header = b"\x01\x00\x04\x04" + cff_index([b"F"])

    def top(charset: int, fd_select: int, charstrings: int, fd_array: int) -> bytes:
        # ROS Adobe-Identity-0, charset, CharStrings, FDArray, FDSelect.
        return (b"\x8b" * top_operands + (b"\x01" if top_operands else b"")
                + cff_int(391) + cff_int(392) + cff_int(0) + b"\x0c\x1e" + cff_int(charset) + b"\x0f"
                + cff_int(charstrings) + b"\x11" + cff_int(fd_array) + b"\x0c\x24" + cff_int(fd_select) + b"\x0c\x25")

    strings = cff_index([b"Adobe", b"Identity"]) + cff_index([])  # String INDEX, Global Subrs
    charset_at = len(header) + len(cff_index([top(0, 0, 0, 0)])) + len(strings)
    charset = b"\x02" + struct.pack(">HH", 1, glyphs - 2)
    fd_select_at = charset_at + len(charset)
    fd_select = b"\x03" + struct.pack(">HHBH", 1, 0, 0, glyphs)
    charstrings_at = fd_select_at + len(fd_select)
    charstrings = cff_index([b"\x0e"] * glyphs)
    private_at = charstrings_at + len(charstrings)
    private = (b"\x8b" * private_operands + (b"\x0a" if private_operands else b"")
               + cff_int(500) + b"\x14" + cff_int(0) + b"\x15")  # defaultWidthX, nominalWidthX
    fd_array_at = private_at + len(private)
    fd_array = cff_index([cff_int(len(private) - i) + cff_int(private_at + i) + b"\x12" for i in range(font_dicts)])
    return (header + cff_index([top(charset_at, fd_select_at, charstrings_at, fd_array_at)]) + strings
            + charset + fd_select + charstrings + private + fd_array)


def cid_keyed_type0(program: bytes, glyphs: int, fonts: int = 1) -> list[bytes]:
    """`fonts` Type 0 fonts over one descendant of the CID-keyed CFF `program`, each showing its
    CIDs 1 to `glyphs` - 1."""
    pdf = Pdf()
    number = pdf.add(stream(b"/Subtype /CIDFontType0C", program))
    descriptor = pdf.add(b"<< /Type /FontDescriptor /FontName /Hostile /Flags 4 /FontBBox [0 0 1000 1000]"
                         b" /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80"
                         b" /FontFile3 %d 0 R >>" % number)
    descendant = pdf.add(b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Hostile"
                         b" /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                         b" /FontDescriptor %d 0 R /DW 500 >>" % descriptor)
    codes = b"".join(struct.pack(">H", cid) for cid in range(1, glyphs))
    content = b"".join(show(pdf.font(pdf.add(b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding"
                                             b" /Identity-H /DescendantFonts [%d 0 R] >>" % descendant)), codes)
                       for _ in range(fonts))
    return pdf.bodies(content)


def cff_top_dict_operands(scale: int) -> list[bytes]:
    """A CID-keyed CFF program whose Top DICT starts with 2,000,000 operands per scale step
    (32,000,000 at 16) of one operator."""
    return cid_keyed_type0(cid_keyed_cff(16, top_operands=2_000_000 * scale), 16)


def cff_overlapping_privates(scale: int) -> list[bytes]:
    """A CID-keyed CFF program of 256 Font DICTs naming overlapping ranges of one Private DICT
    of 2,000,000 operands per scale step (32,000,000 at 16): each range one byte shorter."""
    return cid_keyed_type0(cid_keyed_cff(16, private_operands=2_000_000 * scale, font_dicts=256), 16)


def cid_keyed_cff_shared(scale: int) -> list[bytes]:
    """A CID-keyed CFF descendant of 4,096 glyphs per scale step (65,535 at 16), every CID but 0
    shown, shared by 10 Type 0 fonts; every width is the /DW, so no finding grows with it."""
    glyphs = min(65535, 4096 * scale)
    return cid_keyed_type0(cid_keyed_cff(glyphs), glyphs, fonts=10)


def type3_font(pdf: Pdf, procedure: int) -> int:
    """A Type 3 font whose 256 codes all select the glyph procedure `procedure`, declared 1000 wide."""
    return pdf.add(b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
                   b" /CharProcs << /g %d 0 R >> /Encoding << /Type /Encoding /Differences [0 %s] >>"
                   b" /FirstChar 0 /LastChar 255 /Widths [%s] /Resources << >> >>"
                   % (procedure, b"/g " * 256, b"1000 " * 256))


def type3_procedure(size: int) -> bytes:
    """A glyph procedure of `size` bytes: its width, then blanks."""
    head = b"1000 0 d0\n"
    return stream(b"", head + b" " * (size - len(head)))


def type3_glyph_procedure(scale: int) -> list[bytes]:
    """One Type 3 font whose glyph procedure of 2 MB per scale step (32 MB at 16) is selected by
    all 256 codes, every code shown."""
    pdf = Pdf()
    name = pdf.font(type3_font(pdf, pdf.add(type3_procedure(2_000_000 * scale))))
    return pdf.bodies(show(name, bytes(range(256))))


def type3_shared_procedure(scale: int) -> list[bytes]:
    """30 Type 3 fonts sharing one glyph procedure of 2 MB per scale step (32 MB at 16), each
    selecting it by all 256 codes, every code of every font shown."""
    pdf = Pdf()
    procedure = pdf.add(type3_procedure(2_000_000 * scale))
    content = b"".join(show(pdf.font(type3_font(pdf, procedure)), bytes(range(256))) for _ in range(30))
    return pdf.bodies(content)


# (name, description, generator, scale of the full shape)
SHAPES: list[tuple[str, str, Callable[[int], list[bytes]], int]] = [
    ("truetype-cmap-records", "65,535 cmap records on one 32,767-segment subtable", truetype_cmap_records, 16),
    ("shared-fontfile2", "one 33 MB FontFile2 shared by 50 fonts", shared_font_file, 16),
    ("differences", "/Differences of 900,000 names shared by 10 fonts", differences, 16),
    ("cmap-cidranges", "embedded CMap of 200,000 cidranges, 20,000 codes shown", embedded_cmap_ranges, 16),
    ("cmap-text-runs", "embedded CMap of 20,000 ranges read by 800 text runs", cmap_text_runs, 16),
    ("tounicode-long-destination", "bfrange of 65,536 codes to a 16 KB destination", tounicode_long_destination, 16),
    ("tounicode-40-maps", "40 ToUnicode maps of 983,040 mappings", tounicode_many_maps, 16),
    ("tounicode-ordinary-cjk", "40 fonts x 30,000 bfchar mappings (must pass)", ordinary_cjk_maps, 16),
    ("unused-cmapname-streams", "100 unused /CMapName streams of 33 MB each", unused_cmap_streams, 100),
    ("cmap-codespaces", "embedded CMap of 200,000 codespace ranges", codespace_ranges, 16),
    ("predefined-cmap-fonts", "64 Type 0 fonts on UniJIS-UCS2-H", predefined_cmap_fonts, 16),
    ("cmap-one-byte-tokens", "embedded CMap of 32 MB of one-byte tokens", cmap_tokens_stream, 16),
    ("cid-cff-shared", "CID-keyed CFF of 65,535 glyphs, all shown, shared by 10 Type 0 fonts", cid_keyed_cff_shared, 16),
    ("cff-top-dict-operands", "CFF Top DICT of 32,000,000 operands", cff_top_dict_operands, 16),
    ("cff-overlapping-privates", "256 Font DICTs naming overlapping ranges of a 32 MB Private DICT",
     cff_overlapping_privates, 16),
    ("type3-procedure", "one 32 MB Type 3 glyph procedure selected by 256 codes", type3_glyph_procedure, 16),
    ("type3-procedure-30-fonts", "30 Type 3 fonts sharing one 32 MB glyph procedure, 256 codes each",
     type3_shared_procedure, 16),
]
