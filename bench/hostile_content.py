"""Hostile content shapes for `bench/run.py --only hostile-content`.

Each shape is a small file whose content, executed naively, costs far more than its size: chains
of images that name each other as masks and alternates, marked content opened many times, tiling
patterns and Type 3 glyphs that paint the next level several times, long chains of named colour
spaces selected a million times, ICC profiles that inflate to the stream limit, forms painted
thousands of times and pages that share one large stream, as content or as an annotation
appearance, under resources of their own, and one stream of text or fills shared by pages whose
fonts or patterns are each their own. Every shape is validated under the default limits (it
must end, with a report or a documented error, within 2 s of processor time, the 32 MB form
painted 40 times within 10 s, and peak within 8 x input + 256 MiB; the shared-stream shapes at
each of their three sizes) and at three sizes (1x, 4x, 16x) under the unlimited limits, where
processor time must grow at most linearly (exponent <= 1.1) or end in an error that names a true
bound: on a shared machine the wall time is mostly waiting. `qpdf --check` of the default file is
printed beside.
"""

from __future__ import annotations

import shutil
import zlib
from pathlib import Path

from pdf_writing import stream, write_numbered_pdf

MIB = 1024 * 1024
QPDF_SECONDS = 60


TRAILER_ID = b"/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>] "


def write_pdf(path: Path, objects: list[bytes]) -> None:
    """Objects numbered from 1; object 1 is the catalog. The trailer has an /ID, as PDF/A asks."""
    write_numbered_pdf(path, objects, trailer_entries=TRAILER_ID)


def pages(contents: list[int], resources: bytes, first_page: int) -> list[bytes]:
    """The catalog (1), the page tree (2) and the pages (first_page...) naming `contents`."""
    kids = b" ".join(b"%d 0 R" % (first_page + i) for i in range(len(contents)))
    head = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(contents))]
    page_objects = [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources %s /Contents %d 0 R >>"
                    % (resources, content) for content in contents]
    return head, page_objects


def one_page(content: bytes, resources: bytes, extra: list[bytes]) -> list[bytes]:
    """Catalog 1, pages 2, page 3, content 4, then `extra` from object 5."""
    head, page_objects = pages([4], resources, 3)
    return head + page_objects + [stream(b"", content)] + extra


def image_chain(n: int, alternates: bool = False) -> list[bytes]:
    images = []
    for k in range(n):
        number = 5 + k
        entries = b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB"
        if k + 1 < n:
            if alternates:
                entries += b" /Alternates [<< /Image %d 0 R >> << /Image %d 0 R >>]" % (number + 1, number + 1)
            else:
                entries += b" /Mask %d 0 R /SMask %d 0 R" % (number + 1, number + 1)
        images.append(stream(entries, b"\x00\x00\x00", compress=False))
    return one_page(b"q 10 0 0 10 0 0 cm /Im0 Do Q\n", b"<< /XObject << /Im0 5 0 R >> >>", images)


def marked_content(n: int) -> list[bytes]:
    return one_page(b"/P BMC\n" * n + b"0 0 m 1 1 l f\n" * n, b"<< >>", [])


def pattern_chain(n: int) -> list[bytes]:
    patterns = []
    for k in range(n):
        number = 5 + k
        if k + 1 < n:
            content = b"/Pattern cs /P scn 0 0 1 1 re f /P scn 0 0 2 2 re f\n"
            resources = b"<< /Pattern << /P %d 0 R >> >>" % (number + 1)
        else:
            content = b"0 0 1 1 re f\n"
            resources = b"<< >>"
        patterns.append(stream(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1]"
                               b" /XStep 1 /YStep 1 /Resources " + resources, content))
    return one_page(b"/Pattern cs /P scn 0 0 100 100 re f\n", b"<< /Pattern << /P 5 0 R >> >>", patterns)


def type3_fan_out(levels: int, fan_out: int = 10) -> list[bytes]:
    """Level k is a Type 3 font whose `fan_out` glyphs each show every glyph of level k + 1."""
    codes = bytes(range(ord("a"), ord("a") + fan_out))
    names = b" ".join(b"/g%c" % c for c in codes)
    objects = []
    number = 5
    fonts = []
    for level in range(levels):
        font = number
        procs = list(range(font + 1, font + 1 + fan_out))
        number = font + 1 + fan_out
        fonts.append((font, procs))
    for level, (font, procs) in enumerate(fonts):
        last = level + 1 == levels
        resources = b"<< >>" if last else b"<< /Font << /T %d 0 R >> >>" % fonts[level + 1][0]
        charprocs = b" ".join(b"/g%c %d 0 R" % (c, p) for c, p in zip(codes, procs))
        objects.append(b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0]"
                       b" /CharProcs << %s >> /Encoding << /Type /Encoding /Differences [%d %s] >>"
                       b" /FirstChar %d /LastChar %d /Widths [%s] /Resources %s >>"
                       % (charprocs, codes[0], names, codes[0], codes[-1], b" ".join(b"1" for _ in codes), resources))
        glyph = b"1 0 d0\n" if last else b"1 0 d0 BT /T 1 Tf (%s) Tj ET\n" % codes
        objects += [stream(b"", glyph) for _ in procs]
    return one_page(b"BT /T 1 Tf (%s) Tj ET\n" % codes, b"<< /Font << /T 5 0 R >> >>", objects)


def indexed_chain(selections: int, levels: int = 120) -> list[bytes]:
    lookup = b"<" + b"00" * 768 + b">"
    spaces = b" ".join(b"/C%d [/Indexed %s 255 %s]" % (k, b"/C%d" % (k + 1) if k + 1 < levels else b"/DeviceRGB", lookup)
                       for k in range(levels))
    return one_page(b"/C0 cs\n" * selections, b"<< /ColorSpace << %s >> >>" % spaces, [])


def icc_profiles(count: int) -> list[bytes]:
    header = bytearray(128)
    header[8] = 2
    header[12:20] = b"mntrRGB "
    profile = bytes(header) + bytes(32 * MIB - 128)
    compressed = zlib.compress(profile, 9)
    objects = [b"<< /N 3 /Filter /FlateDecode /Length %d >>\nstream\n" % len(compressed) + compressed + b"\nendstream"
               for _ in range(count)]
    spaces = b" ".join(b"/CS%d [/ICCBased %d 0 R]" % (k, 5 + k) for k in range(count))
    content = b"".join(b"/CS%d cs 0 0 1 1 re f\n" % k for k in range(count))
    return one_page(content, b"<< /ColorSpace << %s >> >>" % spaces, objects)


def form_painted(paints: int, form_bytes: int) -> list[bytes]:
    unit = b"0 0 m 1 1 l S\n"
    form = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 1 1]", unit * (form_bytes // len(unit)))
    return one_page(b"/Fm0 Do\n" * paints, b"<< /XObject << /Fm0 5 0 R >> >>", [form])


def shared_page_stream(page_count: int, stream_bytes: int = 16 * MIB) -> list[bytes]:
    unit = b"0 0 m 1 1 l S\n"
    head, page_objects = pages([3] * page_count, b"<< >>", 4)
    return head + [stream(b"", unit * (stream_bytes // len(unit)))] + page_objects


def distinct_pages(page_count: int, page_bytes: int = 28_000) -> list[bytes]:
    """`page_count` pages, each with a content stream of its own of about `page_bytes` bytes of
    path operators, stored (1,024 pages are 29 MB)."""
    first_content = 3 + page_count
    head, page_objects = pages([first_content + i for i in range(page_count)], b"<< >>", 3)
    contents = []
    for i in range(page_count):
        unit = b"%d %d m %d 10 l S\n" % (i % 600, i % 97, i % 600 + 10)
        contents.append(stream(b"", unit * (page_bytes // len(unit)), compress=False))
    return head + page_objects + contents


def operands(unit: bytes, count: int, operator: bytes = b"m") -> list[bytes]:
    """One operation of `count` operands written as `unit` each."""
    return one_page(unit * count + b" " + operator + b"\n", b"<< >>", [])


def nested_arrays(count: int) -> list[bytes]:
    """One TJ whose array holds `count` empty arrays."""
    return one_page(b"[" + b"[]" * count + b"] TJ\n", b"<< >>", [])


def lzw_periodic(unit: bytes, total: int) -> bytes:
    """LZW codes (early change 1, no clear) of `unit` repeated to at least `total` bytes, written
    as a greedy encoder writes them: each code one byte longer than the last of its phase, then
    the longest of each phase again and again once the table is full."""
    out = bytearray()
    bits = held = 0
    width = 9
    table: dict[tuple[int, int], int] = {}  # (phase, length) -> code, for lengths from 2
    longest = [1] * len(unit)
    position = produced = 0

    def put(code: int) -> None:
        nonlocal bits, held
        bits = (bits << width) | code
        held += width
        while held >= 8:
            held -= 8
            out.append((bits >> held) & 0xFF)
        bits &= (1 << held) - 1

    while produced < total:
        phase = position % len(unit)
        length = longest[phase]
        put(unit[phase] if length == 1 else table[(phase, length)])
        if len(table) + 258 < 4096:
            table[(phase, length + 1)] = len(table) + 258
            longest[phase] = length + 1
        position += length
        produced += length
        # The decoder's table holds one code less than this one's until it is full.
        if width < 12 and len(table) + 257 + 1 >= (1 << width):
            width += 1
    put(257)
    if held:
        out.append((bits << (8 - held)) & 0xFF)
    return bytes(out)


def filtered_page(filter_name: bytes, data: bytes) -> list[bytes]:
    head, page_objects = pages([4], b"<< >>", 3)
    return head + page_objects + [stream(b"/Filter /" + filter_name, data, compress=False)]


def run_length_bomb(total: int) -> list[bytes]:
    """RunLength data of `total` spaces, 128 from every two bytes."""
    return filtered_page(b"RunLengthDecode", b"\x81 " * (total // 128) + b"\x80")


def shared_q_stream(page_count: int, page_entries, stream_bytes: int = 32 * MIB,
                    head_entries: bytes = b"", prefix: bytes = b"") -> list[bytes]:
    """Catalog 1 (with `head_entries`), pages 2, the shared Flate stream 3 (`prefix`, then
    `q Q` lines to `stream_bytes`), then per page its page object and an ExtGState of its own.
    `page_entries(k, own)` gives the entries of page k after /Parent, `own` being the number
    of its ExtGState."""
    unit = b"q Q\n"
    kids = b" ".join(b"%d 0 R" % (4 + 2 * k) for k in range(page_count))
    objects = [b"<< /Type /Catalog /Pages 2 0 R %s>>" % head_entries,
               b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, page_count),
               stream(b"", prefix + unit * ((stream_bytes - len(prefix)) // len(unit)))]
    for k in range(page_count):
        own = 5 + 2 * k
        objects.append(b"<< /Type /Page /Parent 2 0 R %s >>" % page_entries(k, own))
        objects.append(b"<< /Type /ExtGState /LW %d >>" % (k + 1))
    return objects


def own_extgstate(own: int, font: bytes = b"") -> bytes:
    return b"/MediaBox [0 0 100 100] /Resources << /ExtGState << /GS0 %d 0 R >> %s>>" % (own, font)


def shared_content_stream(page_count: int, prefix: bytes = b"", font: bytes = b"") -> list[bytes]:
    """Pages sharing one content stream of 32 MiB of `q Q` after `prefix`, each with an ExtGState
    of its own (and `font` among its resources)."""
    return shared_q_stream(page_count, lambda k, own: own_extgstate(own, font) + b" /Contents 3 0 R",
                           prefix=prefix)


def shared_appearance(page_count: int) -> list[bytes]:
    """Pages each with an ExtGState of its own and an annotation whose appearance is one shared
    form of 32 MiB of `q Q`."""
    objects = shared_q_stream(page_count, lambda k, own: own_extgstate(own) + (
        b" /Annots [<< /Type /Annot /Subtype /Square /F 4 /Rect [0 0 10 10] /AP << /N 3 0 R >> >>]"))
    objects[2] = objects[2].replace(b"<< ", b"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] ", 1)
    return objects


def shared_stream_own_resources(page_count: int, body: bytes, resources, own: bytes = b"") -> list[bytes]:
    """Catalog 1, pages 2, the shared Flate stream 3 of `body`, then per page its page object and,
    when `own` is given, that object of its own; `resources(number)` gives the page's resource
    dictionary, `number` being the number of its own object. A stream run again on pages whose
    resources differ is run, not replayed."""
    step = 2 if own else 1
    kids = b" ".join(b"%d 0 R" % (4 + step * k) for k in range(page_count))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, page_count), stream(b"", body)]
    for k in range(page_count):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 3 0 R"
                       b" /Resources %s >>" % resources(5 + step * k))
        if own:
            objects.append(own)
    return objects


def repeated(unit: bytes, size: int) -> bytes:
    return unit * (size // len(unit))


HELVETICA = b"/Font << /F0 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "

XMP_2B = (b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>'
          b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
          b'<rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/">'
          b'<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description>'
          b'</rdf:RDF></x:xmpmeta><?xpacket end="w"?>')


def shared_stream_2b(page_count: int) -> list[bytes]:
    """The pages of `shared_content_stream` in a file that is otherwise PDF/A-2b clean: XMP
    identification (the last object) and a trailer /ID."""
    metadata = 4 + 2 * page_count
    objects = shared_q_stream(page_count, lambda k, own: own_extgstate(own) + b" /Contents 3 0 R",
                              head_entries=b"/Metadata %d 0 R " % metadata)
    objects.append(stream(b"/Type /Metadata /Subtype /XML", XMP_2B, compress=False))
    return objects


def duplicated_text_pages(page_count: int, stream_bytes: int = 200_000) -> list[bytes]:
    """Pages duplicated from one, as `qpdf in.pdf --pages in.pdf 1,1,... -- out.pdf` writes them:
    catalog 1, pages 2, one resource dictionary 3 (a Type 1 and a Type 0 font, an image and a
    form), the shared Flate stream 4 of `stream_bytes` of text lines in marked content with MCIDs
    (with an image painted now and then, and a form at the end), objects 5 to 9 the resources, then each page
    naming 3 and 4."""
    lines = []
    size = 0
    line = 0
    while size < stream_bytes:
        y = 800 - line % 70 * 11
        text = b""
        if line % 10 == 0:
            text += b"/P << /MCID %d >> BDC\n" % (line // 10)
        text += b"BT /F1 10 Tf 72 %d Td (Line %d of the page, in Helvetica.) Tj ET\n" % (y, line)
        if line % 20 == 5:
            text += b"BT /F2 10 Tf 72 %d Td <00%02x0041> Tj ET\n" % (y, line % 256)
        if line % 10 == 9:
            text += b"EMC\n"
        if line % 100 == 50:
            text += b"q 10 0 0 10 400 400 cm /Im0 Do Q\n"
        lines.append(text)
        size += len(text)
        line += 1
    content = b"".join(lines) + (b"EMC\n" if line % 10 else b"") + b"/Fm0 Do\n"
    kids = b" ".join(b"%d 0 R" % (10 + k) for k in range(page_count))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, page_count),
               b"<< /Font << /F1 5 0 R /F2 6 0 R >> /XObject << /Im0 8 0 R /Fm0 9 0 R >> >>",
               stream(b"", content),
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               b"<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-H /DescendantFonts [7 0 R] >>",
               b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /CIDSystemInfo"
               b" << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>",
               stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8"
                      b" /ColorSpace /DeviceGray", b"a", compress=False),
               stream(b"/Type /XObject /Subtype /Form /BBox [0 0 10 10]", b"0 0 m 10 10 l S",
                      compress=False)]
    for _ in range(page_count):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 3 0 R"
                       b" /Contents 4 0 R >>")
    return objects


# (name, description, generator of the objects at a scale factor, default scale (or scales, each
# measured), scales under the unlimited limits, time bound in seconds under the default limits)
# (name, description, generator of the objects at a scale factor, default scale, scales under
# the unlimited limits, time bound in seconds under the default limits)
SHAPES = [
    ("image-mask-chain", "images naming the next as /Mask and /SMask",
     lambda s: image_chain(s), 60, [15, 60, 240], 2.0),
    ("image-alternates-chain", "images naming the next twice in /Alternates",
     lambda s: image_chain(s, alternates=True), 60, [15, 60, 240], 2.0),
    ("marked-content", "n x /P BMC then n x f",
     lambda s: marked_content(s), 100_000, [100_000, 400_000, 1_600_000], 2.0),
    ("pattern-chain", "tiling patterns each painting the next twice",
     lambda s: pattern_chain(s), 60, [15, 60, 240], 2.0),
    ("type3-fan-out", "Type 3 glyphs showing 10 glyphs of the next font, per level",
     lambda s: type3_fan_out(s), 40, [10, 40, 160], 2.0),
    ("indexed-chain", "120 named Indexed spaces, each the base of the last, selected n times",
     lambda s: indexed_chain(s), 1_000_000, [250_000, 1_000_000, 4_000_000], 2.0),
    ("icc-bombs", "ICC profiles of 32 KiB inflating to 32 MiB",
     lambda s: icc_profiles(s), 300, [75, 300, 1200], 2.0),
    ("form-10000", "a 110 KB form painted n times",
     lambda s: form_painted(s, 110_000), 10_000, [10_000, 40_000, 160_000], 2.0),
    ("form-32mb", "a 32 MB form painted n times",
     lambda s: form_painted(s, 32 * 1000 * 1000), 40, [40, 160, 640], 10.0),
    ("distinct-pages", "n pages of 28 KB of content each, all distinct",
     lambda s: distinct_pages(s), 1024, [64, 256, 1024], 2.0),
    ("shared-page-stream", "pages sharing one 16 MiB content stream",
     lambda s: shared_page_stream(s), 70, [2, 8, 32], 2.0),
    ("operands", "one operation of n operands 0",
     lambda s: operands(b"0 ", s), 16_000_000, [1_000_000, 4_000_000, 16_000_000], 2.0),
    ("array-operands", "one operation of n operands [[]]",
     lambda s: operands(b"[[]]", s), 8_000_000, [500_000, 2_000_000, 8_000_000], 2.0),
    ("nested-arrays", "one TJ of an array of n empty arrays",
     lambda s: nested_arrays(s), 10_000_000, [625_000, 2_500_000, 10_000_000], 2.0),
    ("lzw-bomb", "LZW data of n MiB of 0 operands",
     lambda s: filtered_page(b"LZWDecode", lzw_periodic(b"0 ", s * MIB)), 64, [2, 8, 32], 2.0),
    ("lzw-operands", "LZW data of n KiB of 0 operands, within the stream cap",
     lambda s: filtered_page(b"LZWDecode", lzw_periodic(b"0 ", s * 1024 - 4096)), 32 * 1024,
     [2048, 8192, 32768], 2.0),
    ("runlength-bomb", "RunLength data of n MiB of spaces",
     lambda s: run_length_bomb(s * MIB), 64, [4, 16, 64], 2.0),
    ("shared-stream-own-gs", "s pages with ExtGStates of their own sharing 32 MiB of q Q",
     lambda s: shared_content_stream(s), [8, 32, 128], [8, 32, 128], 2.0),
    ("shared-stream-reads-gs", "the same stream applying each page's own /GS0 first",
     lambda s: shared_content_stream(s, prefix=b"/GS0 gs\n"), [8, 32, 128], [8, 32, 128], 2.0),
    # Its runs read the same font on every page: the kept run is replayed, its text under each page.
    ("shared-stream-shows-text", "the same stream showing text first",
     lambda s: shared_content_stream(s, prefix=b"BT /F0 1 Tf (a) Tj ET\n", font=HELVETICA), [8, 32, 128],
     [8, 32, 128], 2.0),
    ("duplicated-text-pages", "s pages duplicated from one, sharing one 200 KB text stream",
     lambda s: duplicated_text_pages(s), [500, 2000], [500, 2000, 8000], 2.0),
    ("shared-appearance", "s pages with ExtGStates of their own, one 32 MiB appearance",
     lambda s: shared_appearance(s), [8, 32, 128], [8, 32, 128], 2.0),
    ("shared-stream-2b", "s such pages, otherwise PDF/A-2b clean (42 KB at 32)",
     lambda s: shared_stream_2b(s), [8, 32, 128], [8, 32, 128], 2.0),
    # Streams run again on pages whose resources differ: each page runs the stream anew.
    ("pages-own-font", "s pages, each with a font object of its own, sharing 64 KiB of text",
     lambda s: shared_stream_own_resources(
         s, b"BT " + repeated(b"/F0 12 Tf (Hi) Tj ", 64 * 1024) + b"ET",
         lambda own: b"<< /Font << /F0 %d 0 R >> >>" % own,
         b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"), 1024, [64, 256, 1024], 2.0),
    ("pages-own-pattern", "s pages, each with a pattern of its own, sharing 64 KiB of fills",
     lambda s: shared_stream_own_resources(
         s, repeated(b"/Pattern cs /P0 scn 0 0 10 10 re f ", 64 * 1024),
         lambda own: b"<< /Pattern << /P0 %d 0 R >> >>" % own,
         stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1"
                b" /Resources << >>", b"0 0 1 1 re f")), 1024, [64, 256, 1024], 2.0),
    ("pages-direct-fonts", "s pages, each with a direct font dictionary, sharing 16,000 Tf Tj",
     lambda s: shared_stream_own_resources(
         s, b"BT " + b"/Fi 12 Tf (Hi) Tj " * 16_000 + b"ET",
         lambda own: b"<< /Font << /Fi << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"),
     1600, [25, 100, 400], 2.0),
]


# Shapes of files that are otherwise PDF/A-2b clean: they must be reported compliant.
COMPLIANT_SHAPES = {"shared-stream-2b"}
# Shapes of legitimate files: they must be reported, not end with an error.
REPORTED_SHAPES = {"shared-stream-shows-text", "duplicated-text-pages"}


def section(context, run_child, growth_exponent) -> None:
    validate = context.tool("vorn_bench_validate")
    if validate is None:
        return
    qpdf = shutil.which("qpdf")
    print("\n## Hostile content: validation (2b) under the default limits, and growth under the unlimited limits")
    print(f"{'shape':<28} {'KB':>8} {'s':>7} {'CPU s':>7} {'RSS MiB':>8} {'bound MiB':>9} {'qpdf s':>7}"
          f" {'qpdf MiB':>8} {'unlimited cpu s 1x/4x/16x':>26} {'exp':>5}  result")
    for name, description, generate, default_scales, scales, seconds_bound in SHAPES:
        if isinstance(default_scales, int):
            default_scales = [default_scales]
        paths = {}
        for scale in sorted({*default_scales, *scales}):
            path = Path("/tmp") / f"vorn-hostile-content-{name}-{scale}.pdf"
            if not path.exists():
                write_pdf(path, generate(scale))
            paths[scale] = path
        times = []
        errors = []
        for scale in scales:
            grown = run_child([str(validate), str(paths[scale]), "--profile", "2b", "--unlimited"])
            times.append(grown.cpu_seconds)
            if "error=" in grown.stdout:
                errors.append(grown.stdout.split("error=", 1)[1])
        exponent = growth_exponent(times[0], times[-1], scales[-1] / scales[0], floor=0.05)
        if exponent > 1.1 and not errors:
            context.failures.append(f"{name}: time grows with exponent {exponent:.2f} under the unlimited limits")
        # Shapes measured at several scales under the default limits print a line for each.
        for index, default_scale in enumerate(default_scales):
            label = name if len(default_scales) == 1 else f"{name}@{default_scale}"
            path = paths[default_scale]
            size = path.stat().st_size
            run = run_child([str(validate), str(path), "--profile", "2b"])
            bound = 8 * size + 256 * MIB
            compliant = "compliant=yes" in run.stdout
            result = (run.stdout.split("error=", 1)[1] if "error=" in run.stdout
                      else "report, compliant" if compliant else "report")
            line = (f"{label:<28} {size / 1e3:>8.1f} {run.seconds:>7.2f} {run.cpu_seconds:>7.2f}"
                    f" {run.max_rss_bytes / MIB:>8.1f} {bound / MIB:>9.0f}")
            if qpdf and index == 0:
                # qpdf parses every page's content too; on some shapes it runs for many minutes.
                check = run_child(["timeout", str(QPDF_SECONDS), qpdf, "--check", str(path)])
                seconds = f"{check.wall_seconds:.2f}" if check.returncode != 124 else f">{QPDF_SECONDS}"
                line += f" {seconds:>7} {check.max_rss_bytes / MIB:>8.1f}"
            else:
                line += f" {'-':>7} {'-':>8}"
            if index == 0:
                line += f" {'/'.join(f'{t:.2f}' for t in times):>26} {exponent:>5.2f}"
            else:
                line += f" {'':>26} {'':>5}"
            unlimited = "; unlimited: " + errors[0][:60] if errors and index == 0 else ""
            print(f"{line}  {result[:60]}{unlimited}", flush=True)
            if run.cpu_seconds > seconds_bound:
                context.failures.append(f"{label}: {run.cpu_seconds:.2f} s of processor time under the"
                                        f" default limits, beyond {seconds_bound} s")
            if run.max_rss_bytes > bound:
                context.failures.append(f"{label}: peak {run.max_rss_bytes / MIB:.0f} MiB beyond 8 x input + 256 MiB")
            if name in REPORTED_SHAPES and "error=" in run.stdout:
                context.failures.append(f"{label}: ended with an error ({result[:60]})")
            if name in COMPLIANT_SHAPES and not compliant:
                context.failures.append(f"{label}: not compliant ({result[:60]})")
