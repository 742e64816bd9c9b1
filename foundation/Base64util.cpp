/*
 * Turns bytes into Base64 text one three-byte group at a time: Base64Encode sizes one buffer for
 * all groups, Base64EncodeGroup fills four characters per group, and the URL-safe form then has
 * its reported length cut back past the short group's unused positions.
 */
#include "foundation/Base64util.h"

#include <cstdlib>

namespace {
const char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}  // namespace

void Base64EncodeGroup(const unsigned char* data, size_t available, bool urlSafe, char* out) {
  unsigned char g[3] = {0, 0, 0};
  const size_t n = available >= 3 ? 3 : available;
  for (size_t i = 0; i < n; ++i) g[i] = data[i];
  const char* alphabet = urlSafe ? kUrlSafe : kStandard;
  out[0] = alphabet[g[0] >> 2];
  // The shift and the 0x3F mask keep the first byte's low two bits as the top of the second
  // six-bit index; in a short group the zeroed g[1] and g[2] add nothing.
  out[1] = alphabet[((g[0] << 4) & 0x3F) | (g[1] >> 4)];
  out[2] = alphabet[((g[1] << 2) & 0x3F) | (g[2] >> 6)];
  out[3] = alphabet[g[2] & 0x3F];
  const char pad = urlSafe ? '\0' : '=';
  if (n < 2) out[2] = pad;
  if (n < 3) out[3] = pad;
}

char* Base64Encode(const void* data, size_t length, bool urlSafe, size_t* outLength) {
  if (outLength) *outLength = 0;
  if (data == nullptr && length != 0) return nullptr;
  const size_t groups = length == 0 ? 0 : (length - 1) / 3 + 1;
  // Keeps 4 * groups + 1 from wrapping size_t before the allocation.
  if (groups > (static_cast<size_t>(-1) - 1) / 4) return nullptr;
  char* text = static_cast<char*>(std::malloc(4 * groups + 1));
  if (text == nullptr) return nullptr;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < groups; ++i) Base64EncodeGroup(bytes + 3 * i, length - 3 * i, urlSafe, text + 4 * i);
  size_t produced = 4 * groups;
  if (urlSafe) {
    // The URL-safe text ends where the padding would stand.
    const size_t rest = length % 3;
    // Example: 4 bytes make 2 groups and 8 characters; rest 1 takes off 2, giving 6, while the
    // NULs the group wrote stay behind them.
    if (rest != 0) produced -= 3 - rest;
  }
  text[4 * groups] = '\0';
  if (outLength) *outLength = produced;
  return text;
}
