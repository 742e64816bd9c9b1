/*
 * Builds the short texts shown for an attached disk from its view record: bus, USB version, ATA or
 * NVMe standard, trimmed serial, letter list and temperature. The standard text reads identify
 * data through the view's command object and then closes it.
 */
#include "device/Driveviewutil.h"

#include <cstdarg>
#include <cstdio>

#include "device/Ataidentifyutil.h"
#include "device/Clntdisk.h"
#include "device/Lebytesutil.h"
#include "foundation/Platformutil.h"

std::string GetDriveBusText(clFunDisk* view) {
  if (!view) return std::string();
  switch (view->BusType) {
    case BUS_TYPE_SCSI:
      return "SCSI";
    case BUS_TYPE_ATA:
      return "ATA";
    case BUS_TYPE_USB:
      return GetUsbVersionText(view);
    case BUS_TYPE_SATA:
      return "SATA";
    case BUS_TYPE_NVME:
      return "NVMe";
    default:
      return "N/A";
  }
}

std::string GetUsbVersionText(clFunDisk* view) {
  if (!view || !view->Disk) return "USB";
  uint16_t code = 0;
  UseDiskUsbConnection(view->Disk,
                       [&](HANDLE, DWORD, const USB_CONNECTION_INFO& info) { code = GetUsbVersionCode(info); });
  // The code's high byte is the major and its low four bits the minor: 0x0300 gives "USB 3.0",
  // while anything below 0x200 shows as plain "USB".
  if (code < 0x200) return "USB";
  return FormatAnsiString("USB %i.%i", code >> 8, code & 0x0F);
}

std::string GetAtaSpecText(clAta* ata) {
  if (!ata) return "N/A";
  uint8_t identify[ATA_IDENTIFY_SIZE] = {};
  if (!ata->Identify(identify) || !IsIdentifyValid(identify)) return "N/A";
  // Bytes 160 and 161 are identify word 80, the major-version field.
  const char* name = GetAtaMajorVersionName(GetAtaMajorVersion(GetLe16(identify + 160)));
  return name ? name : "";
}

std::string GetNvmeSpecText(clNvme* nvme) {
  const uint8_t* data = GetNvmeIdentifyData(nvme);
  if (!data) return "N/A";
  const uint32_t ver = GetLe32(data + 80);
  // A zero version field is shown as the two early releases; otherwise the bytes split as major,
  // minor and tertiary, so 0x00010400 gives "NVM Express 1.4.0".
  if (ver == 0) return "NVM Express 1.0/1.1";
  return FormatAnsiString("NVM Express %i.%i.%i", static_cast<int>(ver >> 16), static_cast<int>((ver >> 8) & 0xFF),
                          static_cast<int>(ver & 0xFF));
}

std::string GetDriveStorageSpecText(clFunDisk* view) {
  if (!view) return "N/A";
  // ATA wins when the view holds both; the object used is closed after its one query.
  if (view->Ata) {
    std::string text = GetAtaSpecText(view->Ata.get());
    view->Ata->Close();
    return text;
  }
  if (view->Nvme) {
    std::string text = GetNvmeSpecText(view->Nvme.get());
    view->Nvme->Close();
    return text;
  }
  return "N/A";
}

std::string GetDriveSerialText(clFunDisk* view) {
  // A disk without a descriptor serial shows none: a text made from the
  // interface path would be the same for every disk.
  if (!view || !view->Disk || !IsNtFamily()) return std::string();
  std::string serial = static_cast<clNtDisk*>(view->Disk)->GetSerialNumberText();
  size_t first = 0, last = serial.size();
  while (first < last && static_cast<unsigned char>(serial[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(serial[last - 1]) <= 32) --last;
  return serial.substr(first, last - first);
}

std::string DriveMaskToText(uint32_t mask) {
  std::string text;
  // Only letters A to Z count; a mask of 0x30 (bits 4 and 5) gives "E:, F:", and higher bits are
  // ignored.
  for (int bit = 0; bit < 26; ++bit) {
    if (!(mask & (1u << bit))) continue;
    if (!text.empty()) text += ", ";
    text += static_cast<char>('A' + bit);
    text += ':';
  }
  return text;
}

std::string FormatIntText(int32_t value) {
  return FormatAnsiString(
      "%i \xB0"
      "C",
      value);
}

std::string FormatAnsiString(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // A negative result means an encoding error; a longer result is cut at the buffer, as vsnprintf
  // always terminates.
  return n < 0 ? std::string() : std::string(buffer);
}

std::string GetAnsiSubString(const std::string& text, int start, int count) {
  if (start < 1) start = 1;
  // GetAnsiSubString("ABCDE", 2, 3) gives "BCD"; a start of 6 gives empty, and a count past the
  // end is cut by substr.
  if (count < 1 || static_cast<size_t>(start) > text.size()) return std::string();
  return text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}
