#!/usr/bin/env python3
"""Reads a saved configuration file the way an independent INI reader does and prints
"section<TAB>key<TAB>value" lines. Fails (exit 1) unless the file is UTF-16LE with the mark
FF FE, every line ends in CR LF, and the keys of every section stand in ascending order."""
import configparser
import sys

data = open(sys.argv[1], 'rb').read()
if data[:2] != b'\xff\xfe':
    sys.exit('no UTF-16LE byte-order mark')
text = data[2:].decode('utf-16-le')
lines = text.split('\r\n')
if lines[-1] != '' or any('\n' in line or '\r' in line for line in lines):
    sys.exit('lines not ended by CR LF')

parser = configparser.ConfigParser(interpolation=None, delimiters=('=',), strict=True,
                                   comment_prefixes=(), empty_lines_in_values=False, default_section='\x00')
parser.optionxform = str
parser.read_string(text)
for section in parser.sections():
    keys = list(parser[section].keys())
    # Ascending by UTF-16 code units.
    if keys != sorted(keys, key=lambda k: k.encode('utf-16-be')):
        sys.exit('keys of [%s] not in ascending order' % section)
    for key in keys:
        sys.stdout.write('%s\t%s\t%s\n' % (section, key, parser[section][key]))
