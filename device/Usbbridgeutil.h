#pragma once
// Identification of a USB disk's bridge chip from its INQUIRY data and the
// choice of the bridge object that speaks its dialect.

#include <cstdint>

#include "device/Cldevice.h"
#include "device/Clata.h"
#include "device/Clnvme.h"
#include "device/Clscsi.h"

// The 16-bit bridge id of the INQUIRY tag rules; 0 when none matches.
uint16_t IdentifyUsbBridge(clScsi* scsi);
// The JMicron (with its port found) or ASMedia object for the disk's
// BridgeId, taking scsi; null for any other id (scsi stays the caller's).
clAta* CreateUsbBridgeAta(clDisk* disk, clScsi* scsi);
// The ASMedia, then the JMicron NVMe bridge whose identify succeeds, taking
// scsi; null when neither does (scsi stays the caller's).
clNvme* ProbeUsbNvmeBridge(clScsi* scsi);
