"""Edits the boxes of a HEIF file that heif-enc made (ftyp, meta, mdat), so
that the fixtures can hold what heif-enc does not write: transformations of
the primary picture (clap, irot, imir) and a grid of its pictures. Used by
make_fixtures.sh:

  heif_boxes.py show FILE
  heif_boxes.py transform FILE OUT PROPERTY...   PROPERTY: irot:A (A x 90
      degrees anticlockwise), imir:AXIS, clap:W,H,X,Y (a W x H window whose
      centre is X, Y pixels off the picture's centre)
  heif_boxes.py grid FILE OUT COLUMNS ROWS WIDTH HEIGHT   the file's pictures,
      in order, as the tiles of a grid of WIDTH x HEIGHT, the new primary
  heif_boxes.py declare FILE OUT WIDTH HEIGHT   every picture's size property
      (ispe) says WIDTH x HEIGHT, whatever its coded picture holds
  heif_boxes.py identity FILE OUT TYPE   a new primary: an identity item (iden)
      derived from the file's one coded picture, whose item type becomes TYPE
  heif_boxes.py second-entry FILE OUT TYPE   a second item info entry for the
      file's one coded picture, behind its first, that says its type is TYPE
  heif_boxes.py second-meta FILE DONOR OUT   DONOR's meta box placed ahead of
      FILE's own, which stays the last (a file may have one)
  heif_boxes.py inband FILE DONOR OUT   the parameter sets of FILE's one coded
      picture moved from its hvcC property into its data, ahead of the slices,
      and DONOR's first hvcC in their place
  heif_boxes.py keep-slices FILE OUT COUNT   FILE's one coded picture with
      its first COUNT slices, the others dropped from its data
"""
import struct
import sys


def read_boxes(data, start, end):
    boxes = []
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack_from(">I4s", data, at)
        header = 8
        if size == 1:
            (size,) = struct.unpack_from(">Q", data, at + 8)
            header = 16
        elif size == 0:
            size = end - at
        boxes.append([kind.decode("latin-1"), data[at + header:at + size]])
        at += size
    return boxes


def box(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind.encode("latin-1")) + payload


def full(version, flags=0):
    return struct.pack(">I", (version << 24) | flags)


class Meta:
    """The meta box, taken apart into what the edits change."""

    def __init__(self, payload):
        self.version_flags = payload[:4]
        self.children = read_boxes(payload, 4, len(payload))

    def child(self, kind):
        for entry in self.children:
            if entry[0] == kind:
                return entry
        return None

    # --- iloc ---------------------------------------------------------------
    def items(self):
        payload = self.child("iloc")[1]
        version = payload[0]
        sizes = struct.unpack_from(">H", payload, 4)[0]
        offset_size, length_size = sizes >> 12, (sizes >> 8) & 15
        base_size, index_size = (sizes >> 4) & 15, sizes & 15 if version in (1, 2) else 0
        at = 6
        if version < 2:
            count = struct.unpack_from(">H", payload, at)[0]; at += 2
        else:
            count = struct.unpack_from(">I", payload, at)[0]; at += 4

        def number(size):
            nonlocal at
            value = int.from_bytes(payload[at:at + size], "big") if size else 0
            at += size
            return value

        items = []
        for _ in range(count):
            item_id = number(2 if version < 2 else 4)
            method = number(2) & 15 if version in (1, 2) else 0
            reference = number(2)
            base = number(base_size)
            extents = []
            for _ in range(number(2)):
                number(index_size)
                extents.append([number(offset_size), number(length_size)])
            items.append({"id": item_id, "method": method, "reference": reference, "base": base,
                          "extents": extents})
        return items

    def set_items(self, items):
        payload = full(1) + struct.pack(">HH", 0x4440, len(items))
        for item in items:
            payload += struct.pack(">HHHIH", item["id"], item["method"], item["reference"], item["base"],
                                   len(item["extents"]))
            for offset, length in item["extents"]:
                payload += struct.pack(">II", offset, length)
        self.child("iloc")[1] = payload

    # --- ipco / ipma ----------------------------------------------------------
    def add_property(self, property_box):
        iprp = read_boxes(self.child("iprp")[1], 0, len(self.child("iprp")[1]))
        ipco = [entry for entry in iprp if entry[0] == "ipco"][0]
        properties = read_boxes(ipco[1], 0, len(ipco[1]))
        ipco[1] += property_box
        self.child("iprp")[1] = b"".join(box(kind, payload) for kind, payload in iprp)
        return len(properties) + 1  # 1-based index

    def associations(self):
        iprp = read_boxes(self.child("iprp")[1], 0, len(self.child("iprp")[1]))
        payload = [entry for entry in iprp if entry[0] == "ipma"][0][1]
        version, flags = payload[0], int.from_bytes(payload[1:4], "big")
        at = 4
        (count,) = struct.unpack_from(">I", payload, at); at += 4
        table = {}
        for _ in range(count):
            if version < 1:
                (item_id,) = struct.unpack_from(">H", payload, at); at += 2
            else:
                (item_id,) = struct.unpack_from(">I", payload, at); at += 4
            entries = []
            n = payload[at]; at += 1
            for _ in range(n):
                if flags & 1:
                    (value,) = struct.unpack_from(">H", payload, at); at += 2
                    entries.append((bool(value & 0x8000), value & 0x7FFF))
                else:
                    value = payload[at]; at += 1
                    entries.append((bool(value & 0x80), value & 0x7F))
            table[item_id] = entries
        return table

    def set_associations(self, table):
        payload = full(0, 1) + struct.pack(">I", len(table))
        for item_id in sorted(table):
            payload += struct.pack(">HB", item_id, len(table[item_id]))
            for essential, index in table[item_id]:
                payload += struct.pack(">H", (0x8000 if essential else 0) | index)
        iprp = read_boxes(self.child("iprp")[1], 0, len(self.child("iprp")[1]))
        for entry in iprp:
            if entry[0] == "ipma":
                entry[1] = payload
        self.child("iprp")[1] = b"".join(box(kind, payload) for kind, payload in iprp)

    def primary(self):
        return struct.unpack_from(">H", self.child("pitm")[1], 4)[0]

    def bytes(self):
        return box("meta", self.version_flags + b"".join(box(kind, payload) for kind, payload in self.children))


def load(path):
    data = open(path, "rb").read()
    top = read_boxes(data, 0, len(data))
    assert [kind for kind, _ in top][:2] == ["ftyp", "meta"], [kind for kind, _ in top]
    return top, Meta(top[1][1])


def save(path, top, meta, old_meta_bytes):
    """Writes the file with the new meta box, the file offsets of the items
    moved by the change of its size (mdat comes after it)."""
    items = meta.items()
    meta.set_items(items)
    delta = len(meta.bytes()) - old_meta_bytes
    for item in items:
        if item["method"] == 0:
            item["base"] += delta if item["base"] else 0
            if not item["base"]:
                for extent in item["extents"]:
                    extent[0] += delta
    meta.set_items(items)
    with open(path, "wb") as out:
        out.write(box(*top[0]) + meta.bytes() + b"".join(box(kind, payload) for kind, payload in top[2:]))


def transform(path, out, properties):
    top, meta = load(path)
    old = len(box(*top[1]))
    primary = meta.primary()
    table = meta.associations()
    for text in properties:
        kind, _, values = text.partition(":")
        numbers = [int(v) for v in values.split(",")]
        if kind == "irot":
            payload = bytes([numbers[0] & 3])
        elif kind == "imir":
            payload = bytes([numbers[0] & 1])
        else:
            w, h, x, y = numbers
            payload = struct.pack(">IIIIiIiI", w, 1, h, 1, x, 1, y, 1)
        table[primary].append((True, meta.add_property(box(kind, payload))))
    meta.set_associations(table)
    save(out, top, meta, old)


def grid(path, out, columns, rows, width, height):
    top, meta = load(path)
    old = len(box(*top[1]))
    # The coded pictures (heif-enc makes each the one tile of a grid of its
    # own, which stays in the file, not primary).
    tiles = [item["id"] for item in meta.items() if item["method"] == 0]
    assert len(tiles) == columns * rows, tiles
    grid_id = max(tiles) + 100
    # The grid: its descriptor in idat, its item, its tiles, its size.
    descriptor = struct.pack(">BBBBHH", 0, 0, rows - 1, columns - 1, width, height)
    if meta.child("idat") is None:
        meta.children.append(["idat", b""])
    descriptor_at = len(meta.child("idat")[1])
    meta.child("idat")[1] += descriptor
    iinf = meta.child("iinf")
    entries = read_boxes(iinf[1], 6, len(iinf[1]))
    for entry in entries:
        # Tiles are hidden, as a camera's are: no top-level pictures of their own.
        if struct.unpack_from(">H", entry[1], 4)[0] in tiles:
            entry[1] = bytes([entry[1][0]]) + (int.from_bytes(entry[1][1:4], "big") | 1).to_bytes(3, "big") + entry[1][4:]
    entries.append(["infe", full(2) + struct.pack(">HH4s", grid_id, 0, b"grid") + b"\0"])
    iinf[1] = full(0) + struct.pack(">H", len(entries)) + b"".join(box(k, p) for k, p in entries)
    items = meta.items()
    items.append({"id": grid_id, "method": 1, "reference": 0, "base": 0,
                  "extents": [[descriptor_at, len(descriptor)]]})
    meta.set_items(items)
    reference = box("dimg", struct.pack(">HH", grid_id, len(tiles)) + b"".join(struct.pack(">H", t) for t in tiles))
    if meta.child("iref") is None:
        meta.children.append(["iref", full(0)])
    meta.child("iref")[1] += reference
    table = meta.associations()
    table[grid_id] = [(False, meta.add_property(box("ispe", full(0) + struct.pack(">II", width, height))))]
    meta.set_associations(table)
    meta.child("pitm")[1] = full(0) + struct.pack(">H", grid_id)
    save(out, top, meta, old)


def declare(path, out, width, height):
    top, meta = load(path)
    old = len(box(*top[1]))
    iprp = read_boxes(meta.child("iprp")[1], 0, len(meta.child("iprp")[1]))
    for entry in iprp:
        if entry[0] == "ipco":
            properties = read_boxes(entry[1], 0, len(entry[1]))
            for prop in properties:
                if prop[0] == "ispe":
                    prop[1] = full(0) + struct.pack(">II", width, height)
            entry[1] = b"".join(box(kind, payload) for kind, payload in properties)
    meta.child("iprp")[1] = b"".join(box(kind, payload) for kind, payload in iprp)
    save(out, top, meta, old)


def identity(path, out, source_type):
    top, meta = load(path)
    old = len(box(*top[1]))
    coded = [item["id"] for item in meta.items() if item["method"] == 0]
    assert len(coded) == 1
    derived_id = coded[0] + 100
    iinf = meta.child("iinf")
    entries = read_boxes(iinf[1], 6, len(iinf[1]))
    for entry in entries:
        if struct.unpack_from(">H", entry[1], 4)[0] == coded[0]:
            entry[1] = entry[1][:8] + source_type.encode("latin-1") + entry[1][12:]
    entries.append(["infe", full(2) + struct.pack(">HH4s", derived_id, 0, b"iden") + b"\0"])
    iinf[1] = full(0) + struct.pack(">H", len(entries)) + b"".join(box(k, p) for k, p in entries)
    reference = box("dimg", struct.pack(">HHH", derived_id, 1, coded[0]))
    if meta.child("iref") is None:
        meta.children.append(["iref", full(0)])
    meta.child("iref")[1] += reference
    table = meta.associations()
    table[derived_id] = [entry for entry in table[coded[0]] if not entry[0]]  # its ispe, not its coding
    meta.set_associations(table)
    meta.child("pitm")[1] = full(0) + struct.pack(">H", derived_id)
    # libheif wants data for every item: one byte of idat, which it does not read.
    if meta.child("idat") is None:
        meta.children.append(["idat", b""])
    items = meta.items()
    items.append({"id": derived_id, "method": 1, "reference": 0, "base": 0,
                  "extents": [[len(meta.child("idat")[1]), 1]]})
    meta.child("idat")[1] += b"\0"
    meta.set_items(items)
    save(out, top, meta, old)


def second_entry(path, out, item_type):
    top, meta = load(path)
    old = len(box(*top[1]))
    coded = [item["id"] for item in meta.items() if item["method"] == 0]
    assert len(coded) == 1
    iinf = meta.child("iinf")
    entries = read_boxes(iinf[1], 6, len(iinf[1]))
    first = [i for i, entry in enumerate(entries) if struct.unpack_from(">H", entry[1], 4)[0] == coded[0]][0]
    entries.insert(first + 1, ["infe", entries[first][1][:8] + item_type.encode("latin-1") + entries[first][1][12:]])
    iinf[1] = full(0) + struct.pack(">H", len(entries)) + b"".join(box(k, p) for k, p in entries)
    save(out, top, meta, old)


def second_meta(path, donor, out):
    top, meta = load(path)
    old = len(box(*top[1]))
    donor_meta = box(*load(donor)[0][1])
    meta.set_items(meta.items())
    delta = len(donor_meta) + len(meta.bytes()) - old
    items = meta.items()
    for item in items:
        if item["method"] == 0:
            item["base"] += delta if item["base"] else 0
            if not item["base"]:
                for extent in item["extents"]:
                    extent[0] += delta
    meta.set_items(items)
    with open(out, "wb") as written:
        written.write(box(*top[0]) + donor_meta + meta.bytes() + b"".join(box(kind, payload) for kind, payload in top[2:]))


def ipco_properties(meta):
    iprp = read_boxes(meta.child("iprp")[1], 0, len(meta.child("iprp")[1]))
    ipco = [entry for entry in iprp if entry[0] == "ipco"][0]
    return iprp, ipco, read_boxes(ipco[1], 0, len(ipco[1]))


def with_coded_data(path, top, meta, old, out, change):
    """Writes OUT with the data of the file's one coded picture made anew by
    change(data), appended to mdat, the last box: at the end of the file as
    it stands."""
    data = open(path, "rb").read()
    items = meta.items()
    coded = [item for item in items if item["method"] == 0]
    assert len(coded) == 1
    item = coded[0]
    new_data = change(b"".join(data[item["base"] + offset:item["base"] + offset + length]
                               for offset, length in item["extents"]))
    assert top[-1][0] == "mdat"
    item["base"], item["extents"] = 0, [[len(data), len(new_data)]]
    top[-1][1] += new_data
    meta.set_items(items)
    save(out, top, meta, old)


def inband(path, donor, out):
    top, meta = load(path)
    old = len(box(*top[1]))
    _, donor_meta = load(donor)
    donor_hvcc = [p for k, p in ipco_properties(donor_meta)[2] if k == "hvcC"][0]
    iprp, ipco, properties = ipco_properties(meta)
    hvcc = [prop for prop in properties if prop[0] == "hvcC"]
    assert len(hvcc) == 1
    payload = hvcc[0][1]
    # After 22 bytes of profile and format fields, arrays of NAL units.
    units, at = [], 23
    for _ in range(payload[22]):
        (count,) = struct.unpack_from(">H", payload, at + 1)
        at += 3
        for _ in range(count):
            (length,) = struct.unpack_from(">H", payload, at)
            units.append(payload[at + 2:at + 2 + length])
            at += 2 + length
    hvcc[0][1] = donor_hvcc
    ipco[1] = b"".join(box(kind, p) for kind, p in properties)
    meta.child("iprp")[1] = b"".join(box(kind, p) for kind, p in iprp)
    with_coded_data(path, top, meta, old, out,
                    lambda data: b"".join(struct.pack(">I", len(unit)) + unit for unit in units) + data)


def keep_slices(path, out, count):
    top, meta = load(path)
    old = len(box(*top[1]))

    def first_slices(data):
        units, at = [], 0
        while at < len(data):
            (length,) = struct.unpack_from(">I", data, at)
            units.append(data[at:at + 4 + length])
            at += 4 + length
        # NAL unit types below 32 are those of slices (ISO/IEC 23008-2, 7.4.2.2).
        slices = [i for i, unit in enumerate(units) if (unit[4] >> 1) & 63 < 32]
        assert len(slices) > count, slices
        return b"".join(unit for i, unit in enumerate(units) if i not in slices[count:])
    with_coded_data(path, top, meta, old, out, first_slices)


def show(path):
    top, meta = load(path)
    print("boxes:", [kind for kind, _ in top], "meta:", [kind for kind, _ in meta.children])
    print("primary:", meta.primary())
    print("items:", meta.items())
    print("associations:", meta.associations())
    iprp = meta.child("iprp")[1]
    ipco = [p for k, p in read_boxes(iprp, 0, len(iprp)) if k == "ipco"][0]
    print("properties:", [(k, p.hex()[:40]) for k, p in read_boxes(ipco, 0, len(ipco))])


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "show":
        show(sys.argv[2])
    elif command == "transform":
        transform(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif command == "grid":
        grid(sys.argv[2], sys.argv[3], *[int(v) for v in sys.argv[4:8]])
    elif command == "identity":
        identity(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "second-entry":
        second_entry(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "second-meta":
        second_meta(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "inband":
        inband(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "keep-slices":
        keep_slices(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif command == "declare":
        declare(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
