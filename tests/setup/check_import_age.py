#!/usr/bin/env python3
"""The setup programs declare Windows Vista as the oldest Windows they run on.

A program that imports a function its Windows lacks does not start at all: the
loader refuses it before any of its code runs, so no run-time fallback can
help. This check reads the import tables (the ordinary and the delay-load
ones) of each program and fails for every imported function or library that
came with a later Windows.

    check_import_age.py PROGRAM... [-- PROGRAM...]

Programs after "--" are checked when they are built (the release build is
skipped while working).

Why a list of the later functions rather than a list of the allowed ones: the
programs may only import the system's known libraries (check_imports.sh), and
their run-time fallbacks need a static import of none of the newer entries; a
list of every allowed function would break on each harmless new import of an
old function, while the entries newer than Vista that such programs reach for
are a known, closed set per library: the library search order, processor
groups, the Windows 8 file and timing calls, per-monitor DPI and pointer
input. Libraries that Vista does not have at all are refused whole.
"""

import struct
import sys

# Libraries Vista does not have (every API set library came with 7 or later).
LATER_LIBRARY_PREFIXES = ("api-ms-win-", "ext-ms-win-")
LATER_LIBRARIES = {
    "shcore.dll",  # 8.1
    "bcryptprimitives.dll",  # 7
    "d2d1.dll",  # 7 (Vista only with its platform update)
    "dwrite.dll",
    "ucrtbase.dll",  # 10 (older ones only with the separate runtime)
}

# Functions newer than Vista, by library: 7 unless marked.
LATER_FUNCTIONS = {
    "kernel32.dll": """
        SetDefaultDllDirectories AddDllDirectory RemoveDllDirectory
        GetActiveProcessorCount GetActiveProcessorGroupCount GetMaximumProcessorCount
        GetMaximumProcessorGroupCount GetLogicalProcessorInformationEx GetThreadGroupAffinity
        SetThreadGroupAffinity GetNumaNodeProcessorMaskEx GetCurrentProcessorNumberEx
        SetThreadIdealProcessorEx GetThreadIdealProcessorEx CreateRemoteThreadEx
        TryAcquireSRWLockExclusive TryAcquireSRWLockShared
        K32EnumProcesses K32EnumProcessModules K32EnumProcessModulesEx K32GetModuleBaseNameW
        K32GetModuleFileNameExW K32GetProcessImageFileNameW K32GetProcessMemoryInfo
        K32GetModuleInformation K32GetMappedFileNameW K32QueryWorkingSet
        PowerCreateRequest PowerSetRequest PowerClearRequest ResolveLocaleName
        QueryUnbiasedInterruptTime QueryIdleProcessorCycleTimeEx
        CreateUmsCompletionList EnterUmsSchedulingMode
        """ + """
        CreateFile2 CopyFile2 GetSystemTimePreciseAsFileTime GetCurrentThreadStackLimits
        InitializeSynchronizationBarrier EnterSynchronizationBarrier DeleteSynchronizationBarrier
        CreateFileMappingFromApp MapViewOfFileFromApp GetOverlappedResultEx PrefetchVirtualMemory
        SetThreadInformation GetThreadInformation SetProcessInformation GetProcessInformation
        GetFirmwareType GetPackageFullName GetCurrentPackageId GetCurrentPackageFullName
        GetCurrentPackagePath GetApplicationUserModelId GetProcessMitigationPolicy
        SetProcessMitigationPolicy
        """ + """
        CreateDirectoryFromAppW SetThreadDescription GetThreadDescription
        GetSystemCpuSetInformation GetProcessDefaultCpuSets SetProcessDefaultCpuSets
        GetThreadSelectedCpuSets SetThreadSelectedCpuSets GetIntegratedDisplaySize GetOsSafeBootMode
        AppPolicyGetProcessTerminationMethod AppPolicyGetThreadInitializationType
        """,  # 7, then 8, then 10
    "user32.dll": """
        ChangeWindowMessageFilterEx RegisterTouchWindow UnregisterTouchWindow IsTouchWindow
        GetTouchInputInfo CloseTouchInputHandle GetGestureInfo CloseGestureInfoHandle
        SetGestureConfig GetGestureConfig GetDisplayConfigBufferSizes QueryDisplayConfig
        SetDisplayConfig DisplayConfigGetDeviceInfo DisplayConfigSetDeviceInfo
        CalculatePopupWindowPosition GetWindowDisplayAffinity SetWindowDisplayAffinity
        """ + """
        GetPointerInfo GetPointerType GetPointerFrameInfo GetPointerTouchInfo GetPointerPenInfo
        EnableMouseInPointer IsMouseInPointerEnabled InitializeTouchInjection InjectTouchInput
        IsImmersiveProcess GetCurrentInputMessageSource GetCIMSSM RegisterPointerDeviceNotifications
        GetPointerDevices SetDisplayAutoRotationPreferences GetDisplayAutoRotationPreferences
        RegisterSuspendResumeNotification UnregisterSuspendResumeNotification
        LogicalToPhysicalPointForPerMonitorDPI PhysicalToLogicalPointForPerMonitorDPI
        """ + """
        SetProcessDpiAwarenessContext GetDpiForWindow GetDpiForSystem AdjustWindowRectExForDpi
        GetSystemMetricsForDpi SystemParametersInfoForDpi EnableNonClientDpiScaling
        SetThreadDpiAwarenessContext GetThreadDpiAwarenessContext GetWindowDpiAwarenessContext
        AreDpiAwarenessContextsEqual GetAwarenessFromDpiAwarenessContext IsValidDpiAwarenessContext
        GetDpiFromDpiAwarenessContext
        """,  # 7, then 8 and 8.1, then 10
    "advapi32.dll": """
        EventWriteEx RegLoadAppKeyW AuditQueryGlobalSaclW AuditSetGlobalSaclW
        EventSetInformation
        """,  # 7, then 8
    "shell32.dll": """
        SHGetPropertyStoreForWindow SetCurrentProcessExplicitAppUserModelID
        GetCurrentProcessExplicitAppUserModelID SHCreateItemInKnownFolder SHGetKnownFolderItem
        SHGetTemporaryPropertyForItem SHSetTemporaryPropertyForItem SHAddDefaultPropertiesByExt
        Shell_NotifyIconGetRect
        """,
    "ole32.dll": """
        CoIncrementMTAUsage CoDecrementMTAUsage CoWaitForMultipleObjects
        """,  # 8
}


def later_functions():
    table = {}
    for library, names in LATER_FUNCTIONS.items():
        table[library] = set(names.split())
    return table


class PeFile:
    """The parts of a PE file that name its imports."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        if magic == 0x10B:
            self.wide = False
            directories = optional + 96
        elif magic == 0x20B:
            self.wide = True
            directories = optional + 112
        else:
            raise ValueError("unknown optional header")
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(min(count, 16))]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((address, max(virtual_size, raw_size), raw, raw_size))

    def offset(self, rva):
        for address, size, raw, raw_size in self.sections:
            if address <= rva < address + size and rva - address < raw_size:
                return raw + rva - address
        raise ValueError("address 0x%x lies in no section" % rva)

    def text(self, rva):
        start = self.offset(rva)
        end = self.data.index(b"\0", start)
        return self.data[start:end].decode("ascii", "replace")

    def thunk_names(self, rva):
        names = []
        size = 8 if self.wide else 4
        ordinal_bit = 1 << (63 if self.wide else 31)
        at = self.offset(rva)
        while True:
            value = struct.unpack_from("<Q" if self.wide else "<I", self.data, at)[0]
            if value == 0:
                return names
            if value & ordinal_bit:
                names.append("#%d" % (value & 0xFFFF))
            else:
                names.append(self.text((value & 0x7FFFFFFF) + 2))
            at += size

    def imports(self):
        """{library (lower case): [function, ...]} of both import tables."""
        found = {}
        rva, size = self.directories[1] if len(self.directories) > 1 else (0, 0)
        if rva:
            at = self.offset(rva)
            while True:
                lookup, _, _, name, first = struct.unpack_from("<IIIII", self.data, at)
                if name == 0:
                    break
                found.setdefault(self.text(name).lower(), []).extend(self.thunk_names(lookup or first))
                at += 20
        rva, size = self.directories[13] if len(self.directories) > 13 else (0, 0)
        if rva:
            at = self.offset(rva)
            while True:
                attributes, name, _, _, names = struct.unpack_from("<IIIII", self.data, at)
                if name == 0:
                    break
                if not attributes & 1:
                    raise ValueError("delay-load table of the old kind")
                found.setdefault(self.text(name).lower(), []).extend(self.thunk_names(names))
                at += 32
        return found


def check(path, later):
    """The findings for one program; a program that cannot be read is one."""
    try:
        with open(path, "rb") as f:
            imports = PeFile(f.read()).imports()
    except (OSError, ValueError, struct.error) as error:
        return ["%s: import table not read (%s)" % (path, error)]
    # A reader that found nothing would pass anything: every program imports
    # GetProcAddress from kernel32.
    if "GetProcAddress" not in imports.get("kernel32.dll", []):
        return ["%s: no GetProcAddress among the kernel32.dll imports read" % path]
    findings = []
    for library, names in sorted(imports.items()):
        if library in LATER_LIBRARIES or library.startswith(LATER_LIBRARY_PREFIXES):
            findings.append("%s imports %s, which Windows Vista does not have" % (path, library))
        for name in names:
            if name in later.get(library, ()):
                findings.append("%s imports %s from %s, newer than Windows Vista" % (path, name, library))
    return findings


def main(arguments):
    later = later_functions()
    optional = False
    checked = 0
    failed = False
    for path in arguments:
        if path == "--":
            optional = True
            continue
        try:
            open(path, "rb").close()
        except OSError:
            if optional:
                print("not built, not checked: %s" % path)
                continue
        findings = check(path, later)
        for finding in findings:
            print(finding)
        failed = failed or bool(findings)
        checked += 1
        if not findings:
            print("%s: no import newer than Windows Vista" % path)
    return 1 if failed or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
