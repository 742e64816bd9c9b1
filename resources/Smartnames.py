"""SMART attribute names of the disk information page, by vendor section.

One table per language identifier (only English, 2057, so far); keys are
attribute ids as two upper-case hexadecimal digits. Section "Smart" also
holds VENDOR_SPECIFIC, the name of an attribute no section names.
"""

ENGLISH_LCID = 2057

SMART = {
    0x01: "Read Error Rate", 0x02: "Throughput Performance", 0x03: "Spin-Up Time",
    0x04: "Start/Stop Count", 0x05: "Reallocated Sectors Count", 0x07: "Seek Error Rate",
    0x08: "Seek Time Performance", 0x09: "Power-On Hours", 0x0A: "Spin Retry Count",
    0x0B: "Recalibration Retries", 0x0C: "Power Cycle Count", 0xB7: "SATA Downshift Error Count",
    0xB8: "End-to-End Error", 0xBB: "Reported Uncorrectable Errors", 0xBC: "Command Timeout",
    0xBD: "High Fly Writes", 0xBE: "Airflow Temperature", 0xBF: "G-Sense Error Rate",
    0xC0: "Power-off Retract Count", 0xC1: "Load/Unload Cycle Count", 0xC2: "Temperature",
    0xC3: "Hardware ECC Recovered", 0xC4: "Reallocation Event Count", 0xC5: "Current Pending Sector Count",
    0xC6: "Uncorrectable Sector Count", 0xC7: "UltraDMA CRC Error Count", 0xC8: "Write Error Rate",
    0xC9: "Soft Read Error Rate", 0xDC: "Disk Shift", 0xDF: "Load Retry Count", 0xE0: "Load Friction",
    0xE2: "Load-in Time", 0xE7: "Drive Temperature", 0xF0: "Head Flying Hours",
    0xF1: "Total LBAs Written", 0xF2: "Total LBAs Read",
}

SSD = {
    0x01: "Read Error Rate", 0x05: "Reallocated Sectors Count", 0x09: "Power-On Hours",
    0x0C: "Power Cycle Count", 0xAB: "Program Fail Count", 0xAC: "Erase Fail Count",
    0xAD: "Wear Leveling Count", 0xAE: "Unexpected Power Loss Count", 0xB1: "Wear Range Delta",
    0xB5: "Program Fail Count", 0xB6: "Erase Fail Count", 0xBB: "Reported Uncorrectable Errors",
    0xC2: "Temperature", 0xC3: "ECC Error Rate", 0xC4: "Reallocation Event Count",
    0xC7: "CRC Error Count", 0xE7: "SSD Life Left", 0xE8: "Available Reserved Space",
    0xE9: "Media Wearout Indicator", 0xF1: "Total Host Writes", 0xF2: "Total Host Reads",
}

NVME = {
    0x01: "Critical Warning", 0x02: "Composite Temperature", 0x03: "Available Spare",
    0x04: "Available Spare Threshold", 0x05: "Percentage Used", 0x06: "Data Units Read",
    0x07: "Data Units Written", 0x08: "Host Read Commands", 0x09: "Host Write Commands",
    0x0A: "Controller Busy Time", 0x0B: "Power Cycles", 0x0C: "Power On Hours",
    0x0D: "Unsafe Shutdowns", 0x0E: "Media and Data Integrity Errors",
    0x0F: "Number of Error Information Log Entries",
}

VENDORS = {
    "SmartKingston": {0xE7: "SSD Life Left", 0xE9: "NAND Writes (GiB)", 0xEA: "Host Writes (GiB)"},
    "SmartMtron": {0xBB: "Total Erase Count"},
    "SmartIntel": {0xBE: "Temperature", 0xE1: "Host Writes", 0xE8: "Available Reserved Space",
                   0xE9: "Media Wearout Indicator"},
    "SmartIndlinx": {0xD0: "Average Erase Count", 0xD1: "Remaining Life", 0xD2: "Prog Fail Count"},
    "SmartJMicron60x": {0xE5: "Halt System ID", 0xE8: "Firmware Version Information",
                        0xE9: "ECC Fail Record"},
    "SmartJMicron61x": {0xA8: "SATA PHY Error Count", 0xAA: "Bad Block Count", 0xAF: "Bad Cluster Table Count",
                        0xC0: "Unexpected Power Loss Count"},
    "SmartSamsung": {0xB1: "Wear Leveling Count", 0xB3: "Used Reserved Block Count (Total)",
                     0xB4: "Unused Reserved Block Count (Total)", 0xB5: "Program Fail Count (Total)",
                     0xB6: "Erase Fail Count (Total)", 0xF1: "Total LBAs Written"},
    "SmartMicron": {0xAA: "Reserved Block Count", 0xCA: "Percentage Lifetime Remaining",
                    0xF2: "Lifetime Remaining"},
    "SmartMicronMU02": {0xA9: "Remaining Life Percentage", 0xCA: "Percentage Lifetime Used"},
    "SmartSandForce": {0xAB: "Program Fail Count", 0xAC: "Erase Fail Count", 0xE7: "SSD Life Left",
                       0xE9: "NAND Writes (GiB)", 0xF1: "Lifetime Writes from Host (GiB)"},
    "SmartOczVector": {0xE9: "Remaining Life"},
    "SmartOcz": {0xE9: "Media Wearout Indicator"},
    "SmartPlextor": {0xE8: "Available Reserved Space", 0xE9: "Media Wearout Indicator"},
    "SmartSanDisk": {0xE8: "Remaining Life", 0xE9: "NAND Writes"},
    "SmartSanDiskGb": {0xE9: "Total NAND Writes (GiB)"},
    "SmartToshiba": {0xAD: "Erase Count"},
    "SmartCorsair": {0xE7: "SSD Life Left", 0xE9: "NAND Writes"},
}


def _section(name, names):
    return ["[%s]" % name] + ["%02X=%s" % (k, v) for k, v in sorted(names.items())]


def english_lines():
    lines = _section("Smart", SMART) + ["VENDOR_SPECIFIC=Vendor Specific"]
    lines += _section("SmartSsd", SSD) + _section("SmartNVMe", NVME)
    for name, names in sorted(VENDORS.items()):
        lines += _section(name, names)
    return lines


def tables():
    """[(lcid, lines)] of every language that has a table."""
    return [(ENGLISH_LCID, english_lines())]
