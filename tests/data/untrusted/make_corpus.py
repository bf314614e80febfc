#!/usr/bin/env python3
"""Writes the crafted inputs of the untrusted-input table test (tests/app/UntrustedInputTest.cpp).

Each file is one input that once crashed, hung or misled a reader of the program. Large inputs are
stored gzip-compressed (".gz"); the test unpacks them. Run from this folder; the output is stable.
"""
import gzip
import struct
import zlib


def compressed_int(n):
    # juce::OutputStream::writeCompressedInt for n >= 0
    data = b''
    while n:
        data += bytes([n & 0xff])
        n >>= 8
    return bytes([len(data)]) + data


def tree(type_name, properties, children=()):
    # juce::ValueTree::writeToStream; properties are (name, encoded var) pairs
    out = type_name.encode() + b'\0' + compressed_int(len(properties))
    for name, value in properties:
        out += name + b'\0' + value
    out += compressed_int(len(children))
    for child in children:
        out += child
    return out


def var_string(raw):
    body = b'\x05' + raw + b'\0'
    return compressed_int(len(body)) + body


def var_int(n):
    return compressed_int(5) + b'\x01' + struct.pack('<i', n)


def var_double(d):
    return compressed_int(9) + b'\x04' + struct.pack('<d', d)


def xml_in_binary(text):
    raw = text.encode()
    return struct.pack('<II', 0x21324356, len(raw)) + raw + b'\0'


def zip_with_raw_name(name, content):
    crc = zlib.crc32(content)
    local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0x800, 0, 0, 0x21, crc, len(content), len(content), len(name), 0)
    central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0x800, 0, 0, 0x21, crc, len(content), len(content),
                          len(name), 0, 0, 0, 0, 0, 0)
    body = local + name + content
    directory = central + name
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(directory), len(body), 0)
    return body + directory + end


def write(name, data, packed=False):
    if packed:
        with gzip.GzipFile(name + '.gz', 'wb', mtime=0) as f:
            f.write(data)
    else:
        with open(name, 'wb') as f:
            f.write(data)


laughs = ('<?xml version="1.0"?><!DOCTYPE Preset [<!ENTITY a "aaaaaaaaaa">'
          + ''.join('<!ENTITY %s "%s">' % (chr(ord('b') + i), ('&%s;' % chr(ord('a') + i)) * 10) for i in range(8))
          + ']>')

# a pack whose entry name is not UTF-8 (JUCE's path calls recursed without end)
write('invalid-utf8-name.zip', zip_with_raw_name(b'Library/a\xcb/b.wav', b'x'))
# a preset and an XML-in-binary chunk whose entities expand to a billion characters
write('entity.fx', (laughs + '<Preset name="Evil" state="&i;"/>').encode())
write('entity-chunk.bin', xml_in_binary(laughs + '<Rivetta name="&i;"/>'))
# 50 000 nested elements and 50 000 nested arrays (the parsers recurse once per level)
write('deep-elements.fx', ('<Preset name="Deep" state="00">' + '<a>' * 50000).encode(), packed=True)
write('deep-arrays.json', b'[' * 50000, packed=True)
# a clip record whose "SFZ" address climbs out of every folder
write('sfz-dotdot.json', b'{"id": 77, "title": "Escape", '
      b'"download_link": "https://store.example.org/SFZ/../../../../../../../../tmp/rivetta-escaped.wav"}')
# an account cache and a MIDI map claiming an array of 2^31 - 1 items in 22 bytes
huge_array = compressed_int(6) + b'\x07' + b'\x04\xff\xff\xff\x7f'
write('user-huge-array', tree('userData', [(b'a', huge_array)]))
write('midimap-huge-array', tree('settings', [(b'a', huge_array)]))
# a state of 80 000 distinct properties (629 KB) and one holding an overlong UTF-8 sequence
write('props-80k.bin', tree('Rivetta', [(b'p%d' % i, b'\0') for i in range(80000)]), packed=True)
write('overlong-utf8-chunk.bin', tree('Rivetta', [(b'name', var_string(b'A\xc0\xbeB'))]))
# a chunk and a pack preset naming the user's own preset Precious with a far higher version
precious = [(b'name', var_string(b'Precious')), (b'product_name', var_string(b'Rivetta')), (b'id', var_int(5)),
            (b'product_version', var_double(99.0))]
write('precious-chunk.bin', tree('Rivetta', precious))
state = ' '.join('%02x' % b for b in tree('Rivetta', []))
write('precious-pack.fx', ('<?xml version="1.0" encoding="UTF-8"?>\r\n<Preset name="Precious" product_name="Rivetta" '
                           'id="5" product_version="99" state="%s">\r\n  <asset/>\r\n</Preset>\r\n' % state).encode())
# XML that JUCE's parser cannot end on: a processing instruction inside an element that text follows
# (the parser loops for ever) and a hexadecimal character reference cut off by the end of the text (it
# reads past the end), in every reader that takes outside XML
write('pi-in-element.fx', b'<a>b<?x?>c')
write('pi-in-preset.fx', ('<?xml version="1.0" encoding="UTF-8"?>\r\n<Preset name="Stall" product_name="Rivetta" '
                          'id="6" product_version="1" state="%s">\r\n  <?x?>c\r\n</Preset>\r\n' % state).encode())
write('pi-chunk.bin', xml_in_binary('<Rivetta name="Stall"><a/>b<?x?>c</Rivetta>'))
write('hex-cut-chunk.bin', xml_in_binary('<Rivetta name="&#x4'))
write('entity-element-chunk.bin', xml_in_binary('<Rivetta>&<a>&#x41</a>;</Rivetta>'))
write('pi-settings.xml', b'<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="a" val="1"/>\n  <?x?>c\n</PROPERTIES>\n')
write('pi-plugins.xml', b'<?xml version="1.0" encoding="UTF-8"?>\n<KNOWNPLUGINS><!-- x --><?x?>c</KNOWNPLUGINS>\n')
write('pi-devicesetup.xml', b'<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="DEVICESETUP" '
      b'val="&lt;DEVICESETUP deviceType=&quot;Fake Audio&quot;&gt;b&lt;?x?&gt;c&lt;/DEVICESETUP&gt;"/>\n</PROPERTIES>\n')
write('pi-midimap', b'<settings><midiMap>b<?x?>c</midiMap></settings>')
# a store link whose path holds "%af", a lone continuation byte that JUCE's UTF-8 reader takes for "/"
# (splitting the decoded path copied a negative size): in an EchoThief host chunk, in an EchoThief
# preset and in a look-up reply
escaped_link = b'https://store.example.org/Media/1/EchoThief/a%afb.wav'
echo_state = tree('EchoThief', [(b'name', var_string(b'Escaped')), (b'product_name', var_string(b'EchoThief'))],
                  [tree('asset', [(b'id', var_int(77)), (b'download_link', var_string(escaped_link))])])
write('escaped-link-chunk.bin', echo_state)
write('escaped-link.fx', ('<?xml version="1.0" encoding="UTF-8"?>\r\n<Preset name="Escaped" product_name="EchoThief" '
                          'id="77" product_version="1" state="%s">\r\n  <asset id="77" download_link="%s"/>\r\n</Preset>\r\n'
                          % (' '.join('%02x' % b for b in echo_state), escaped_link.decode())).encode())
write('escaped-link.json', b'{"id": 77, "title": "Escaped", "download_link": "' + escaped_link + b'"}')


def deflated_zeros(size):
    # raw deflate of that many zero bytes, with their CRC-32
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    chunk = bytes(1 << 20)
    data, crc = [], 0
    for _ in range(size >> 20):
        data.append(packer.compress(chunk))
        crc = zlib.crc32(chunk, crc)
    data.append(packer.flush())
    return b''.join(data), crc


def zip_of(locals_, centrals):
    # locals_: (name, crc, packed, size) written in order; centrals: (name, crc, packed size, size, offset)
    body, offsets = b'', []
    for name, crc, packed, size in locals_:
        offsets.append(len(body))
        body += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0x800, 8, 0, 0x21, crc, len(packed), size, len(name), 0) + name + packed
    directory = b''
    for name, crc, packed_size, size, offset in centrals:
        directory += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0x800, 8, 0, 0x21, crc, packed_size, size,
                                 len(name), 0, 0, 0, 0, 0, offsets[offset]) + name
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(centrals), len(centrals), len(directory), len(body), 0)
    return body + directory + end


# a 3 MB pack of three entries that unpack to 1 GiB each, more than a pack may take
gib, gib_crc = deflated_zeros(1 << 30)
names = [b'Library/Bomb/%d.wav' % i for i in range(3)]
write('bomb-3gib.zip', zip_of([(n, gib_crc, gib, 1 << 30) for n in names],
                              [(n, gib_crc, len(gib), 1 << 30, i) for i, n in enumerate(names)]), packed=True)
# a 131 KB pack whose eight entries name one local header, each unpacking to its 128 MiB
mib128, mib128_crc = deflated_zeros(128 << 20)
write('overlap-8x128mib.zip', zip_of([(b'Library/Overlap/0.wav', mib128_crc, mib128, 128 << 20)],
                                     [(b'Library/Overlap/%d.wav' % i, mib128_crc, len(mib128), 128 << 20, 0) for i in range(8)]),
      packed=True)
