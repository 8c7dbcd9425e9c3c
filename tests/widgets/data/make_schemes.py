# Writes the colour scheme fixtures the way another program's INI writer would (configparser:
# "key = value", its own section order). Run from this folder: python3 make_schemes.py
import configparser


def write(name, graph, zdm):
    cp = configparser.ConfigParser()
    cp["Graph"] = graph
    cp["ZDM"] = zdm
    with open(name, "w", newline="\r\n") as f:
        cp.write(f)


write("scheme_background.col",
      {"background": "10;20;30", "signal general": "1;2;3", "signal2": "4;5;6", "cursor": "7;8"},
      {"edges": "11;12;13"})
write("scheme_out_of_range.col",
      {"background": "300;20;30", "axes": "-1;0;0", "grid": "9;9;9"},
      {})
