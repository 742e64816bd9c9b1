#pragma once
// Command objects that answer from 512-byte pages held in memory: an ATA
// drive (IDENTIFY, SMART READ THRESHOLDS, SMART READ DATA) and an NVMe
// controller (the health log), for the SMART reader tests.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/Clata.h"
#include "device/Clnvme.h"
#include "device/Lebytesutil.h"
#include "device/Simdrivemodels.h"

struct FakeAtaPages {
  std::vector<uint8_t> Identify;
  std::vector<uint8_t> Thresholds;  // empty: the command fails
  std::vector<uint8_t> Data;        // empty: the command fails
  int Closes = 0;

  // Pages of a simulated drive: its model, rotation and attributes.
  static std::shared_ptr<FakeAtaPages> From(const SimAtaDrive& drive) {
    auto pages = std::make_shared<FakeAtaPages>();
    pages->Identify = drive.IdentifyBytes();
    pages->Thresholds = drive.ThresholdBytes();
    pages->Data = drive.SmartDataBytes();
    return pages;
  }
  // The raw bytes of the data page's entry of an attribute; re-signs the page.
  void SetRaw(uint8_t id, const std::vector<uint8_t>& raw) {
    for (int i = 0; i < 30; ++i) {
      uint8_t* e = &Data[2 + 12 * i];
      if (e[0] != id) continue;
      memset(e + 5, 0, 6);
      memcpy(e + 5, raw.data(), raw.size());
    }
    Sign();
  }
  void Sign() {
    uint8_t sum = 0;
    for (int i = 0; i < 511; ++i) sum = static_cast<uint8_t>(sum + Data[i]);
    Data[511] = static_cast<uint8_t>(0x100 - sum);
  }
};

class FakeAta : public clAta {
 public:
  explicit FakeAta(std::shared_ptr<FakeAtaPages> pages) : Pages(std::move(pages)) {}
  void Close() override { ++Pages->Closes; }
  bool Identify(uint8_t* buffer) override { return Copy(Pages->Identify, buffer); }
  bool SmartReadThresholds(uint8_t* buffer) override { return Copy(Pages->Thresholds, buffer); }
  bool SmartReadData(uint8_t* buffer) override { return Copy(Pages->Data, buffer); }

  std::shared_ptr<FakeAtaPages> Pages;

 private:
  static bool Copy(const std::vector<uint8_t>& page, uint8_t* buffer) {
    if (page.size() != 512 || !buffer) return false;
    memcpy(buffer, page.data(), 512);
    return true;
  }
};

class FakeNvme : public clNvme {
 public:
  explicit FakeNvme(std::shared_ptr<std::vector<uint8_t>> log) : Log(std::move(log)) {}
  bool GetLogPage(uint8_t logId, uint32_t, void* buffer, uint32_t length) override {
    if (logId != 2 || Log->empty() || length < Log->size()) return false;
    memcpy(buffer, Log->data(), Log->size());
    return true;
  }
  std::shared_ptr<std::vector<uint8_t>> Log;  // empty: the read fails
};

// A health log: temperature in kelvin, available spare and its threshold.
inline std::shared_ptr<std::vector<uint8_t>> MakeHealthLog(uint16_t kelvin, uint8_t spare, uint8_t threshold) {
  auto log = std::make_shared<std::vector<uint8_t>>(512, 0);
  PutLe16(&(*log)[1], kelvin);
  (*log)[3] = spare;
  (*log)[4] = threshold;
  (*log)[5] = 7;
  PutLe64(&(*log)[128], 4321);  // power-on hours
  return log;
}
