#!/usr/bin/env python3
"""Golden settings blocks, built from the documented layouts alone (no project code).

Writes defaults.txt: one line per case, "<name> <hex bytes>". Each measurement kind's line is
the default record of that kind as the writer stores it (legacy copies refreshed: the 8-bit
average count from the count, the legacy upper frequency from the upper frequency when the
sampling frequency is automatic, the resolution exponent from the resolution, reserved words
as empty blocks).
"""
import struct
import sys

def u8(v): return struct.pack('<B', v)
def u16(v): return struct.pack('<H', v)
def i32(v): return struct.pack('<i', v)
def u32(v): return struct.pack('<I', v)
def f32(v): return struct.pack('<f', v)
def f64(v): return struct.pack('<d', v)

def block(*fields):
    payload = b''.join(fields)
    return u32(4 + len(payload)) + payload

def unit(uid, prefix):
    return block(i32(uid), i32(prefix), bytes(20), i32(0))

def window():
    return block(i32(0), u32(0), f32(0.0), f32(100.0))

def orders():
    return block(u8(0), u8(10))

def empty():
    return u32(4)

def tolerance():
    return block(i32(0), f64(1.0), f64(2.0), f64(3.0), f64(1.0))

MM_S, UM, G, RPM, MV, PA = (5, 5), (2, 6), (8, 4), (14, 4), (12, 5), (20, 4)

def spectrum(highpass=10.0, rng=1600.0, lines=1600, u=MM_S):
    return block(f32(highpass), f32(rng), u8(0), i32(lines), u8(1), u8(0), window(), unit(*u),
                 i32(0), u8(0), f32(6400.0), u8(0), u8(1), window(), u32(1), f32(0.0))

def wideband():
    return block(i32(0), f32(10.0), f32(1000.0), u8(0), i32(4096), u8(1), unit(*MM_S), u8(0), empty(),
                 i32(0), u32(1), f32(0.0), f32(1000.0))

def speed_like(u):
    return block(u8(0), u8(1), unit(*u), empty(), i32(0), u32(1))

def smax():
    return block(f32(1000.0), u8(0), u8(1), i32(4096), u8(1), unit(*UM), u8(0), empty(), i32(0), f32(0.0),
                 u32(1), f32(0.0), f32(1000.0))

def octave():
    return block(u8(0), i32(0), i32(0), i32(0), i32(0), u8(1), unit(*PA), u32(1))

def tolvek_spec():
    return block(f32(500.0), f32(1024.0), u8(0), unit(*G), i32(1600), u8(0), window(), i32(0), u32(1))

def tolvek_wideband():
    return block(f32(500.0), f32(1024.0), u8(0), i32(4096), unit(*G), i32(0), i32(0), u32(1))

def record_settings():
    return block(i32(65536), u8(1), u32(4), u32(4), u32(1), u8(1), u8(0), u8(0), u8(0), bytes(4), u8(0), u32(0))

def record_trigger():
    return block(f32(0.0), i32(0), f32(1.0), u8(0), f32(0.0), u32(0), u32(0))

KIND_BLOCKS = {
    1: wideband(),
    2: block(f32(10.0), f32(1000.0), u8(0), i32(4096), u8(1), unit(*MM_S), u8(0), u32(1), f32(0.0), f32(1000.0)),
    3: block(f32(1000.0), u8(0), u8(1), i32(4096), u8(1), unit(*UM), u8(0), f32(0.0), u32(1), f32(0.0),
             f32(1000.0)),
    4: spectrum(),
    5: block(f32(10.0), f32(6400.0), u8(0), u8(1), i32(1600), u8(1), u8(0), window(), unit(*G), u32(1)),
    6: speed_like(RPM),
    7: block(f32(500.0), f32(1024.0), u8(0), i32(4096), unit(*G), i32(0)),
    8: block(f32(500.0), f32(1024.0), u8(0), u8(1), i32(4096), unit(*G)),
    9: block(i32(3), u8(0), u8(1), orders(), unit(*G), i32(0), u32(1), u32(4)),
    10: block(i32(3), u8(0), u8(1), unit(*G), u8(0), i32(0), u32(1), f32(1.0), u32(4), f64(0.0), i32(0)),
    11: block(u8(0), u8(1), f32(800.0), i32(800), u8(1), u8(0), i32(0), window(), window(), u32(1)),
    12: block(i32(0), f32(500.0), f32(25600.0), u8(0), i32(4096), unit(*G), u8(1), empty(), i32(0), u32(1),
              i32(0)),
    13: block(f32(500.0), f32(25600.0), f32(0.0), f32(1600.0), u8(0), i32(1600), window(), unit(*G), u8(1),
              u8(0), i32(0), u32(1)),
    14: block(f32(500.0), f32(25600.0), u8(0), i32(4096), unit(*G)),
    15: speed_like(MV),
    16: block(u8(0), u8(1), u8(1), unit(*UM), u32(1)),
    17: smax(),
    18: block(u8(0)),
    19: octave(),
    20: octave(),
    21: block(u8(0), i32(0), i32(0), i32(0), u8(1), i32(1), unit(*PA), u32(1)),
    22: block(f32(10.0), f32(1600.0), u8(0), i32(1600), u8(1), u8(0), window(), unit(*MM_S), u32(1)),
    23: block(u8(0), u32(5), f32(10.0), f32(1.0), f32(500.0), f32(1.0)),
    24: block(u8(0), u8(1), u8(1), u8(0), f64(0.0), u32(1), f32(1.0), u32(4), i32(0)),
    25: block(record_settings(), record_trigger()),
    28: block(u8(0), u8(1), u8(1), orders(), unit(*G), i32(0), u32(1)),
    29: block(u8(0), u8(1), unit(*G), i32(0), i32(400), f32(25.0), f32(3200.0), u8(0), u8(1), u32(1), window()),
    30: block(),
    31: block(),
    32: block(u8(1), u8(0), u8(1), u8(2), u16(1), u16(0), f32(-1.0), f32(-1.0)),
    33: smax(),
    47: block(f32(500.0), f32(1024.0), u8(0), i32(4096), unit(*G)),
    48: tolvek_spec(),
    49: tolvek_spec(),
    50: tolvek_wideband(),
    51: tolvek_wideband(),
    52: block(u32(0), u32(0), u8(0), i32(0), u32(0), u32(0), tolerance(), tolerance(), spectrum(),
              spectrum(500.0, 25600.0, 6400, G), u32(0), f32(0.0), f32(0.0)),
    53: block(f32(500.0), f32(25600.0), u8(0), unit(*G), i32(0), u32(1)),
    54: spectrum(),
}

# The documented block lengths, checked against what the layouts above produce.
LENGTHS = {1: 79, 2: 67, 3: 68, 4: 114, 5: 80, 6: 54, 7: 57, 8: 54, 9: 64, 10: 75, 11: 64, 12: 74, 13: 91,
           14: 53, 15: 54, 16: 47, 17: 76, 18: 5, 19: 62, 20: 62, 21: 62, 22: 79, 23: 25, 24: 32, 25: 67,
           28: 57, 29: 84, 30: 4, 31: 4, 32: 20, 33: 76, 47: 53, 48: 82, 49: 82, 50: 65, 51: 65, 52: 345,
           53: 57, 54: 114}

def record(kind, base=None, extra=b''):
    header = i32(kind) + i32(0) + (i32(base) if base is not None else b'')
    body = KIND_BLOCKS.get(base if base is not None else kind, b'')
    return u32(4 + len(header) + len(body) + len(extra)) + header + body + extra

def graph_settings():
    fields = (u8(1) + i32(3) + i32(0) * 4 + f64(1.0) * 2 + i32(0) * 2 + u8(0) + i32(0) + f64(100.0) + u8(0) * 2 +
              i32(0) * 2 + u8(0) + i32(0) * 2 + u8(0) * 2 + f64(120.0) + u8(0) * 6 + i32(0) * 7 + u8(1) * 11 +
              unit(0, 4) + i32(0) * 2 + f64(1.0) * 2 + i32(0) + i32(2) + i32(0) + u32(0))
    return block(fields)

def main():
    out = []
    for kind, data in KIND_BLOCKS.items():
        assert len(data) == LENGTHS[kind], (kind, len(data))
        out.append(('kind_%02d' % kind, record(kind)))
    out.append(('kind_26', record(26)))
    out.append(('kind_27', record(27)))
    out.append(('density_of_spectrum', record(34, 4, block(u32(3600), u32(2), u32(5)))))
    out.append(('minmax_of_overall', record(35, 1, block(u32(3600)))))
    out.append(('adaptive_tolerance', tolerance()))
    out.append(('record_settings', record_settings()))
    out.append(('record_trigger', record_trigger()))
    out.append(('settings_record', block(i32(-1), u32(0), u8(0), u32(0), u8(0), u8(0), u32(200), bytes(200))))
    out.append(('graph_settings', graph_settings()))
    out.append(('block_header', bytes(127) + i32(1)))
    sizes = {name: len(data) for name, data in out}
    assert sizes['kind_01'] == 91 and sizes['kind_04'] == 126 and sizes['kind_52'] == 357
    assert sizes['density_of_spectrum'] == 146 and sizes['minmax_of_overall'] == 103
    assert sizes['kind_26'] == 12 and sizes['settings_record'] == 223 and sizes['graph_settings'] == 212
    assert sizes['block_header'] == 131
    sys.stdout.write(''.join('%s %s\n' % (name, data.hex()) for name, data in out))

if __name__ == '__main__':
    main()
