"""Packed item containers ("BINRES" resources holding several items).

Each item is packed with a two-way-split (Shannon-Fano) prefix code whose
tree is stored in pre-order in front of the codes; the container ends with
an item table of {id, offset, unpacked size, packed size} and the count, all
32-bit little-endian. The program only unpacks; this is the packer.
"""

import struct


class _Bits:
    def __init__(self):
        self.out = bytearray()
        self.count = 0

    def put(self, bit):
        if self.count % 8 == 0:
            self.out.append(0)
        if bit:
            self.out[-1] |= 0x80 >> (self.count % 8)
        self.count += 1

    def put_byte(self, value):
        for i in range(7, -1, -1):
            self.put((value >> i) & 1)


def _split(symbols):
    """A tree over (symbol, count) pairs sorted by count, largest first: a
    leaf is an int, an inner node a pair of subtrees."""
    if len(symbols) == 1:
        return symbols[0][0]
    total = sum(c for _, c in symbols)
    half = (total + 1) // 2
    running = 0
    cut = 1
    for i, (_, c) in enumerate(symbols[:-1]):
        running += c
        cut = i + 1
        if running >= half:
            break
    return (_split(symbols[:cut]), _split(symbols[cut:]))


def _write_tree(bits, node, codes, prefix):
    if isinstance(node, int):
        bits.put(1)
        bits.put_byte(node)
        codes[node] = prefix
        return
    bits.put(0)
    for side, child in enumerate(node):
        bits.put(1)
        _write_tree(bits, child, codes, prefix + [side])


def pack_item(data):
    """The packed bytes of one item (empty data packs to nothing)."""
    if not data:
        return b""
    counts = {}
    for b in data:
        counts[b] = counts.get(b, 0) + 1
    symbols = sorted(counts.items(), key=lambda sc: (-sc[1], sc[0]))
    if len(symbols) == 1:
        # At least two symbols, so every byte gets a code of one bit or more.
        symbols.append(((symbols[0][0] + 1) % 256, 0))
    bits = _Bits()
    codes = {}
    _write_tree(bits, _split(symbols), codes, [])
    for b in data:
        for bit in codes[b]:
            bits.put(bit)
    return bytes(bits.out)


def container(items):
    """items: list of (id, bytes); the container's bytes."""
    data = bytearray()
    table = bytearray()
    for item_id, raw in items:
        packed = pack_item(raw)
        table += struct.pack("<IIII", item_id, len(data), len(raw), len(packed))
        data += packed
    return bytes(data + table + struct.pack("<I", len(items)))
