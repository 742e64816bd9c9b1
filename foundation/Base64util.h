#pragma once
// Base64 text of bytes: the standard alphabet with "=" padding, or the
// URL-safe alphabet ("-" and "_") without padding (base64url). The cloud
// sign-in uses the URL-safe form for its state, verifier and challenge texts.

#include <cstddef>

// Encodes one group of up to three bytes (available = bytes left at data; 3
// or more is a full group) into four characters. In a short group the
// missing positions are "=" in the standard form and NUL in the URL-safe form.
void Base64EncodeGroup(const unsigned char* data, size_t available, bool urlSafe, char* out);

// New NUL-terminated text (free with free()); null when memory runs out or
// the length is too large to encode. outLength (may be null) receives the
// number of characters produced: 4 per started group in the standard form,
// the unpadded length in the URL-safe form.
char* Base64Encode(const void* data, size_t length, bool urlSafe, size_t* outLength);
