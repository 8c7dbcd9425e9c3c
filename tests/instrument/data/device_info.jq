# The members of the device information document "info" and their forms; true when all hold.
def only($names): (keys | sort) == ($names | sort);
def strings($names): . as $o | all($names[]; ($o[.] | type) == "string");
def integers($names): . as $o | all($names[]; ($o[.] | type) == "number" and ($o[.] | floor) == $o[.]);

type == "object"
and only(["About", "Hardware", "Modules"])
and (.About | type == "object" and only(["Type", "SN", "FW"]) and strings(["Type", "SN", "FW"]))
and (.Hardware | type == "object"
     and only(["AcChannelsOnBoard", "DcChannelsOnBoard", "Boards", "Mpx", "Cpu", "HwVersion", "Charger"])
     and integers(["AcChannelsOnBoard", "DcChannelsOnBoard", "Boards", "Mpx"])
     and strings(["Cpu", "HwVersion", "Charger"]))
and (.Modules | type == "array" and all(.[]; type == "string"))
