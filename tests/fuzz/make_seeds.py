#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the seed corpora of the fuzz harnesses into corpus/<name>/: small
# inputs in the forms our fixtures and the sample scans use. Run again after
# changing it; the files are checked in.
import os
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.join(HERE, "..", "samples")


def put(name, seed, data):
    folder = os.path.join(HERE, "corpus", name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, seed), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def raw_stream(sample, obj):
    return subprocess.run(["qpdf", "--show-object=%d" % obj, "--raw-stream-data", os.path.join(SAMPLES, sample)],
                          check=True, capture_output=True).stdout


# ---- page images: <dictionary>stream\n<data>[endstream\n<globals>]
def image(seed, dict_text, data, globals_data=None):
    out = dict_text.encode() + b"stream\n" + data
    if globals_data is not None:
        out += b"endstream\n" + globals_data
    put("page_image", seed, out)


grey = bytes((x * 7 + y * 3) & 0xFF for y in range(16) for x in range(16))
image("grey8_flate", "<< /Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode >>",
      zlib.compress(grey))
image("rgb8", "<< /Width 8 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", bytes(range(96)))
image("cmyk8_decode", "<< /Width 4 /Height 4 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Decode [1 0 1 0 1 0 1 0] >>",
      bytes(range(64)))
image("bitonal", "<< /Width 16 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 1 >>", b"\xF0\x0F" * 8)
image("grey16", "<< /Width 4 /Height 2 /ColorSpace /CalGray /BitsPerComponent 16 >>", bytes(range(16)))
image("indexed4", "<< /Width 8 /Height 2 /ColorSpace [/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFFFF>] "
      "/BitsPerComponent 4 >>", b"\x01\x23\x30\x12" * 2)
image("indexed_short_palette", "<< /Width 4 /Height 4 /ColorSpace [/Indexed /DeviceRGB 255 <FF0000>] "
      "/BitsPerComponent 8 >>", bytes(range(16)))
image("stencil", "<< /Width 8 /Height 8 /ImageMask true /Decode [1 0] >>", b"\xAA\x55" * 4)
image("iccbased_n3", "<< /Width 2 /Height 2 /ColorSpace [/ICCBased << /N 3 >>] /BitsPerComponent 8 >>", bytes(12))
image("runlength", "<< /Width 8 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /RunLengthDecode >>",
      b"\xF1\x80\x01\x10\x20\x80")
image("ascii_hex_flate", "<< /Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/Filter [/ASCIIHexDecode /FlateDecode] >>", zlib.compress(b"\x00\x40\x80\xFF").hex().encode() + b">")
# A grey JPEG: a sample page rendered very small.
jpeg = subprocess.run(["pdftoppm", "-jpeg", "-gray", "-r", "2", "-singlefile", os.path.join(SAMPLES, "ocrmypdf-linn.pdf")],
                      check=True, capture_output=True).stdout
image("jpeg", "<< /Width 17 /Height 22 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode >>", jpeg)
image("jpeg_flate", "<< /Width 17 /Height 22 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/Filter [/FlateDecode /DCTDecode] >>", zlib.compress(jpeg))
image("jpeg_flate_rle", "<< /Width 17 /Height 22 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/Filter [/FlateDecode /RunLengthDecode /DCTDecode] >>",
      zlib.compress(b"".join(bytes([len(jpeg[i:i + 128]) - 1]) + jpeg[i:i + 128] for i in range(0, len(jpeg), 128))
                    + b"\x80"))
# Faults found earlier, kept so that every run tries them again: a /Decode
# range beyond what doubles hold (NaN cast to a byte).
huge = "1" + "0" * 308 + ".0"
image("decode_beyond_doubles", "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/Decode [-%s %s] >>" % (huge, huge), b"\x00\xff")
# The first rows of a real G4 fax page.
image("ccitt_g4", "<< /Width 2550 /Height 120 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
      "/DecodeParms << /K -1 /Columns 2550 /BlackIs1 true >> >>", raw_stream("ocrmypdf-ccitt.pdf", 7)[:3000])
# A small JBIG2 page: page information, one generic region, end of page.
def be32(v):
    return v.to_bytes(4, "big")


def segment(number, kind, data):
    return be32(number) + bytes([kind, 0x00, 0x01]) + be32(len(data)) + data


jbig2 = segment(0, 48, be32(64) + be32(48) + be32(300) + be32(300) + b"\x00\x00\x00")
region = be32(64) + be32(48) + be32(0) + be32(0) + b"\x00"  # region: 64 x 48 at 0, 0
region += b"\x00" + bytes([3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE])  # template 0 with its AT pixels
region += bytes((i * 37) & 0xFF for i in range(96)) + b"\xFF\xAC"
jbig2 += segment(1, 38, region) + segment(2, 49, b"")
image("jbig2", "<< /Width 64 /Height 48 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode >>",
      jbig2)
image("jbig2_globals_cut", "<< /Width 64 /Height 48 /ColorSpace /DeviceGray /BitsPerComponent 1 "
      "/Filter /JBIG2Decode >>", jbig2, zlib.decompress(raw_stream("ocrmypdf-jbig2.pdf", 11))[:2000])

# ---- comment strings
put("pdf_string", "ascii", "Trennblatt $DEZEDUDUDI$")
put("pdf_string", "utf16_bom", b"\xFE\xFF" + "Rechnung März".encode("utf-16-be"))
put("pdf_string", "utf16_surrogates", b"\xFE\xFF\xD8\x3D\xDE\x00\xDC\x00")
put("pdf_string", "utf8_bom", b"\xEF\xBB\xBF" + "Ablage Büro".encode())
put("pdf_string", "winansi", "Gr\xfc\xdfe \x80 \x93zitiert\x94".encode("latin-1"))

# ---- hOCR: bytes for FuzzedDataProvider
put("hocr", "words", bytes(range(256)) * 2)
put("hocr", "nul_in_word", b"\x01\x00\x01\x01\x01\x01\x01" + b"Rech\x00nung\x01" * 4)  # a NUL byte in a word
put("hocr", "text", ("Rechnung <Nr> & 'Kunde' \"Müller\" " * 8).encode())

# ---- settings files
put("settings", "defaults", '{"defaultOutputFolder":"","splitPagesCount":1,"blankPageTolerance":5}')
put("settings", "full", '{"defaultOutputFolder":"/tmp/aus","conflictMode":"rename","splitPagesCount":3,'
    '"blankPageTolerance":100,"removeBlankPages":true,"enableTrayRouting":true,'
    '"trays":[{"name":"Rechnungen","folder":"/tmp/r","enabled":true},null],'
    '"commentSearchWords":"Trenn\\u00e4r","enableSmartRenaming":true,"smartRenamingPattern":"(\\\\d+)"}')
put("settings", "mixed_case", '{"DEFAULTOUTPUTFOLDER":1,"Trays":null,"splitpagescount":-5,"conflictMode":"x"}')

# ---- Wine user.reg
put("wine_registry", "user_reg", 'WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21\n\n'
    '#arch=win64\n\n[Software\\\\PDF-Zerlino] 1700000000\n#time=1d9a\n'
    '"OutputFolder"="C:\\\\Users\\\\anna\\\\Ausgabe"\n"Mode"="auto"\n'
    '"Words"=hex(2):52,00,65,00,63,00,68,00,00,00\n"Quote"="a\\"b\\x00e4\\n"\n'
    '@="default"\n"Count"=dword:00000003\n\n[Software\\\\Other] 1\n"X"="y"\n')

# ---- bridge chunk lists: <operation byte><JSON>
put("bridge_chunks", "split", '\x00[{"startPage":1,"endPage":2,"route":"Text-Marker","reason":"Trennblatt",'
    '"rotatedPages":{"2":90},"blankPages":[1]},{"startPage":3,"endPage":5,"targetFolder":"x"}]')
put("bridge_chunks", "cuts", '\x01[2,2,4,9]')
put("bridge_chunks", "visual", '\x02[{"pages":[{"pageNum":5,"rotation":270},{"pageNum":1,"sourceFile":"a"}]},'
    '{"pages":[]},{"pages":[{"pageNum":2,"rotation":90,"sourceFile":"zz"}]}]')
put("bridge_chunks", "duplex", '\x03[true,false]')
put("bridge_chunks", "cut_beyond_integers", '\x01[1,281111110008000000000000]')  # was cast to an integer
