// A simulated phone for trying the phone link by hand: scripts/run starts it
// beside the application, which then finds it in a phone search, can pair
// with it (it always says yes) and back it up. Every backup command gets an
// upload of a few pictures and documents into a version named by the time.
// Like a phone, it remembers its pairing when it is started again.
//   simphone <port base> [pairing file]
// The port base is the one the application was given in
// BB_PHONE_LINK_SANDBOX. The pairing file holds the id of the PC that paired
// the phone; by default it is "Pairing.txt" in a folder "Simulated Pixel" of
// the local application-data folder, so it goes with the Wine prefix as the
// application's own pairing record does. It runs until it is ended.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/Simphonepeer.h"

namespace {

std::string Digits(int value, int width) {
  char text[16];
  snprintf(text, sizeof(text), "%0*d", width, value);
  return text;
}

// Bytes that look like the start of a JPEG picture, then filler.
std::string PictureBytes(int number, size_t size) {
  std::string bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
  bytes.reserve(size);
  while (bytes.size() < size) bytes.push_back(static_cast<char>((bytes.size() * 31 + number) & 0xFF));
  return bytes;
}

SIM_UPLOAD_FILE Entry(const std::string& path, const std::string& content, bool folder) {
  SIM_UPLOAD_FILE f;
  f.Path = path;
  f.Content = content;
  if (folder) f.Attributes = "16";
  return f;
}

// The phone's files; the version is named by the local time, as the phone's
// clock names it.
SIM_UPLOAD_SCRIPT PhoneFiles(const std::string& phoneName) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  SIM_UPLOAD_SCRIPT script;
  script.First = phoneName;
  script.Second = Digits(now.wYear, 4) + Digits(now.wMonth, 2) + Digits(now.wDay, 2) + "_" + Digits(now.wHour, 2) +
                  Digits(now.wMinute, 2) + Digits(now.wSecond, 2);
  script.Files = {Entry("DCIM", "", true),
                  Entry("DCIM/Camera", "", true),
                  Entry("DCIM/Camera/IMG_0001.jpg", PictureBytes(1, 180000), false),
                  Entry("DCIM/Camera/IMG_0002.jpg", PictureBytes(2, 240000), false),
                  Entry("Documents", "", true),
                  Entry("Documents/Shopping list.txt", "Bread\r\nMilk\r\nApples\r\n", false),
                  Entry("Documents/Caf\xC3\xA9 receipts.txt", "2 x espresso\r\n", false)};
  return script;
}

// The default pairing file; empty when there is no local data folder.
std::wstring DefaultPairingStore() {
  wchar_t folder[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::wstring();
  const std::wstring phone = std::wstring(folder) + L"\\Simulated Pixel";
  CreateDirectoryW(phone.c_str(), nullptr);
  return phone + L"\\Pairing.txt";
}

}  // namespace

int main(int argc, char** argv) {
  const int base = argc > 1 ? atoi(argv[1]) : 0;
  if (base < 1024 || base > 65532) {
    fprintf(stderr, "usage: simphone <port base, 1024 to 65532>\n");
    return 2;
  }
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
  PHONE_LINK_PORTS pc;
  pc.DiscoveryPort = static_cast<USHORT>(base);
  pc.PeerDiscoveryPort = static_cast<USHORT>(base + 1);
  pc.ServerPort = static_cast<USHORT>(base + 2);
  pc.PhonePort = static_cast<USHORT>(base + 3);
  clSimPhonePeer phone(PeerPortsFor(pc));
  SIM_PHONE_PROFILE profile;
  profile.Name = "Simulated Pixel";
  profile.Id = "51a0b0c0";
  phone.SetProfile(profile);
  phone.SetPairingReply("Yes");
  std::wstring store = DefaultPairingStore();
  if (argc > 2) {
    const std::string given = argv[2];
    store.assign(given.begin(), given.end());
  }
  if (!store.empty()) phone.SetPairingStore(store);
  phone.SetUploadScriptSource([name = profile.Name] { return PhoneFiles(name); });
  if (!phone.Start()) {
    fprintf(stderr, "simphone: ports %d to %d are taken\n", base, base + 3);
    return 1;
  }
  printf("simphone: \"%s\" waits for searches on port %d\n", profile.Name.c_str(), base + 1);
  fflush(stdout);
  size_t seen = 0;
  for (;;) {
    Sleep(500);
    std::vector<std::string> commands = phone.Commands();
    for (; seen < commands.size(); ++seen) {
      const std::string& c = commands[seen];
      printf("simphone: command %s\n", c.substr(0, c.find(';')).c_str());
      fflush(stdout);
    }
  }
}
