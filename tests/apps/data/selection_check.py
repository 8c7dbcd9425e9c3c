"""Checks a record saved from a selection of another record's blocks.

usage: selection_check.py SOURCE_FOLDER SAVED_FOLDER FIRST LAST BLOCK_SIZE FRAME_SIZE
"data" of the saved record must be the source's bytes [FIRST*B, (LAST+1)*B), "preview" the
source's frames FIRST..LAST and "tail" the source's tail."""
import sys

source, saved = sys.argv[1], sys.argv[2]
first, last, block, frame = (int(x) for x in sys.argv[3:7])


def read(folder, name):
    with open(folder + "/" + name, "rb") as f:
        return f.read()


problems = []
if read(saved, "data") != read(source, "data")[first * block:(last + 1) * block]:
    problems.append("data differs")
if read(saved, "preview") != read(source, "preview")[first * frame:(last + 1) * frame]:
    problems.append("preview differs")
try:
    source_tail = read(source, "tail")
except FileNotFoundError:
    source_tail = None  # a converted old record has none: the copy gets an empty tail
if source_tail is not None and read(saved, "tail") != source_tail:
    problems.append("tail differs")
if problems:
    sys.exit(", ".join(problems))
