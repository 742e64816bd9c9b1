/*
 * Identifies a USB disk's bridge chip and picks the object that speaks to it. IdentifyUsbBridge
 * turns INQUIRY tags into a 16-bit id; CreateUsbBridgeAta maps that id to an ASMedia or JMicron
 * object, locating the JMicron port; OpenUsbAta tries SAT first and then that object, each
 * confirmed by IDENTIFY; ProbeUsbNvmeBridge tries ASMedia NVMe, then JMicron NVMe. Every candidate
 * is built on the same clScsi, so a rejected one hands it back before deletion and the next
 * candidate can reuse it.
 */
#include "device/Usbbridgeutil.h"

#include <cstring>
#include <memory>

#include "device/Ataidentifyutil.h"
#include "device/Clusbata.h"
#include "device/Clusbnvme.h"

namespace {

// Only the first four tag characters are compared, against INQUIRY bytes 36 to 39; Tag has a fifth
// byte for the NUL.
const struct {
  char Tag[5];
  uint16_t Id;
} JmTags[] = {{"j335", 0x2335}, {"j336", 0x2336}, {"j337", 0x2337}, {"j338", 0x2338}, {"j339", 0x2339},
              {"j329", 0x2329}, {"j352", 0x2352}, {"j353", 0x2353}, {"j355", 0x2355}, {"j356", 0x2356},
              {"j509", 0x2509}, {"j519", 0x2519}, {"j539", 0x0539}, {"j551", 0x2551}, {"j566", 0x0566},
              {"j567", 0x0567}, {"j568", 0x0568}, {"j569", 0x0569}, {"0576", 0x0576}};

// The ids CreateUsbBridgeAta accepts as JMicron; some ids in JmTags are missing here, so those
// bridges are identified but get no ATA object.
const uint16_t JmBridgeIds[] = {0x0539, 0x2329, 0x2335, 0x2337, 0x2338, 0x2339, 0x2352,
                                0x2353, 0x2355, 0x2356, 0x2509, 0x2519, 0x2551};
const uint16_t AsmBridgeId = 0x2105;

// True only when the whole text fits inside the n bytes from at; "VU3A" at 36 needs n of at least
// 40.
bool Has(const uint8_t* data, uint32_t n, uint32_t at, const char* text) {
  uint32_t length = static_cast<uint32_t>(strlen(text));
  return n >= at + length && memcmp(data + at, text, length) == 0;
}

// The JMicron tags are checked first, then the other rules in order, and the first match wins.
uint16_t MatchInquiryTags(const uint8_t* d, uint32_t n) {
  if (n >= 40)
    for (const auto& tag : JmTags)
      if (memcmp(d + 36, tag.Tag, 4) == 0) return tag.Id;
  if (n >= 40 && Has(d, n, 36, "VU3A")) return n >= 56 && Has(d, n, 54, "TD") ? 0x0750 : 0x0700;
  if (n >= 36 && Has(d, n, 8, "SYMWAVE ")) return 0x1CA1;
  if (n >= 40 && Has(d, n, 36, "PLX")) return 0x0525;
  if (n >= 42 && Has(d, n, 36, "SkyOTB")) return 0x1516;
  return 0;
}

bool IsJmBridge(uint16_t id) {
  for (uint16_t jm : JmBridgeIds)
    if (jm == id) return true;
  return false;
}

// The port of a new JMicron object (0x00 or 0x10); false when no device is found.
bool FindJmPort(clJmUsbAta* jm, uint16_t id, uint8_t* port) {
  *port = 0x00;
  // For 0x2335, bit 0x04 of register 0x720F keeps port 0x00; otherwise port 0x10 is used, and a
  // device counts as found only if bit 0x40 is set.
  if (id == 0x2335) {
    uint8_t reg[2] = {};
    if (!jm->ReadBridgeRegister(0x720F, reg, sizeof reg)) return false;
    if (reg[0] & 0x04) return true;
    *port = 0x10;
    return (reg[0] & 0x40) != 0;
  }
  // Port 0x10 only when both probes answer and Probe2 gives 1; every id other than 0x2335 returns
  // true.
  if ((id == 0x2352 || id == 0x2551) && jm->Probe1() && jm->Probe2() == 1) *port = 0x10;
  return true;
}

// Gives the shared SCSI object back before a candidate is deleted.
template <typename T>
void DropCandidate(std::unique_ptr<T>& candidate) {
  if (candidate) candidate->Scsi = nullptr;
  candidate.reset();
}

}  // namespace

uint16_t IdentifyUsbBridge(clScsi* scsi) {
  uint8_t data[64] = {};
  uint32_t n = sizeof data;
  // n goes in as the buffer size and comes back as the reply length, which can exceed the buffer
  // and is clamped.
  if (ScsiInquiry(scsi, data, n)) {
    if (n > sizeof data) n = sizeof data;
    if (uint16_t id = MatchInquiryTags(data, n)) return id;
  }
  uint8_t again[38] = {};
  n = sizeof again;
  // A second INQUIRY of exactly 38 bytes: bytes 36 and 37 holding 0x05 and 0x21 mark the ASMedia
  // bridge.
  if (ScsiInquiry(scsi, again, n) && n >= 38 && again[36] == 0x05 && again[37] == 0x21) return AsmBridgeId;
  return 0;
}

clAta* CreateUsbBridgeAta(clDisk* disk, clScsi* scsi) {
  if (!disk || !scsi) return nullptr;
  uint16_t id = disk->BridgeId;
  if (id == AsmBridgeId) return new clAsmUsbAta(scsi);
  if (!IsJmBridge(id)) return nullptr;
  std::unique_ptr<clJmUsbAta> jm(new clJmUsbAta(scsi));
  uint8_t port = 0;
  if (!FindJmPort(jm.get(), id, &port)) {
    DropCandidate(jm);
    return nullptr;
  }
  // PortDevice becomes 0xA0 for port 0x00 or 0xB0 for port 0x10.
  jm->PortDevice = static_cast<uint8_t>(0xA0 | port);
  return jm.release();
}

clAta* clDisk::OpenUsbAta() {
  clScsi* scsi = OpenScsi();
  if (!scsi) return nullptr;
  // The id is only worked out while it is still 0, so a found id is reused on later calls.
  if (BridgeId == 0) BridgeId = IdentifyUsbBridge(scsi);
  uint8_t scratch[ATA_IDENTIFY_SIZE];
  std::unique_ptr<clSatUsbAta> sat(new clSatUsbAta(scsi));
  // A bridge that answers standard ATA PASS-THROUGH wins over any dialect; the IDENTIFY data only
  // serves as a test.
  if (sat->Identify(scratch)) return sat.release();
  DropCandidate(sat);
  std::unique_ptr<clUsbAta> bridge(static_cast<clUsbAta*>(CreateUsbBridgeAta(this, scsi)));
  if (bridge && bridge->Identify(scratch)) return bridge.release();
  DropCandidate(bridge);
  // No candidate took scsi, so it is freed here.
  delete scsi;
  return nullptr;
}

clNvme* ProbeUsbNvmeBridge(clScsi* scsi) {
  if (!scsi) return nullptr;
  // One zeroed buffer serves both tries and moves into the winning object's IdentifyData.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[NVME_IDENTIFY_SIZE]());
  std::unique_ptr<clAsmUsbNvme> asmNvme(new clAsmUsbNvme(scsi));
  // The ASMedia object must pass its chip check before identify; the JMicron one is tried on
  // identify alone.
  if (asmNvme->IsAsmNvmeChip() && asmNvme->Identify(0, NVME_CNS_CONTROLLER, buffer.get())) {
    asmNvme->IdentifyData = std::move(buffer);
    return asmNvme.release();
  }
  DropCandidate(asmNvme);
  std::unique_ptr<clJmUsbNvme> jmNvme(new clJmUsbNvme(scsi));
  if (jmNvme->Identify(0, NVME_CNS_CONTROLLER, buffer.get())) {
    jmNvme->IdentifyData = std::move(buffer);
    return jmNvme.release();
  }
  DropCandidate(jmNvme);
  return nullptr;
}
