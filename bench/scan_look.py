#!/usr/bin/python3
"""Makes clean page renderings look scanned, the same on every run: a slight
skew, a little blur, paper tone and speckle noise, stored as JPEG at 300 dpi.
Needs Pillow (python3-pil, which ocrmypdf from bench/setup brings along).

usage: scan_look.py OUT_PREFIX IMAGE.png [IMAGE.png ...]   (writes OUT_PREFIX-01.jpg, ...)
"""
import random
import sys

from PIL import Image, ImageChops, ImageFilter


def main():
    prefix, images = sys.argv[1], sys.argv[2:]
    for number, path in enumerate(images, start=1):
        rng = random.Random(number)
        page = Image.open(path).convert("L")
        page = page.rotate(rng.uniform(-0.6, 0.6), resample=Image.BICUBIC, fillcolor=255)
        page = page.filter(ImageFilter.GaussianBlur(0.9))
        page = page.point(lambda v: int(v * 0.88) + 14)  # paper is never white, ink never black
        noise = Image.frombytes("L", page.size, rng.randbytes(page.size[0] * page.size[1]))
        page = ImageChops.subtract(page, noise.point(lambda v: max(0, v - 190)))
        page.save("%s-%02d.jpg" % (prefix, number), quality=65, dpi=(300, 300))


if __name__ == "__main__":
    main()
