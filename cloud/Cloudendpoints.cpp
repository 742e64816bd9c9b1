/*
 * Keeps the compiled-in production endpoint record as a constant and a changeable copy that every
 * reader is handed; the test hooks overwrite that copy and restore it from the constant.
 */
#include "cloud/Cloudendpoints.h"

namespace {

constexpr CLOUD_ENDPOINTS kProduction = {
    {L"www.dropbox.com", INTERNET_DEFAULT_HTTPS_PORT, true},
    {L"api.dropboxapi.com", INTERNET_DEFAULT_HTTPS_PORT, true},
    {L"content.dropboxapi.com", INTERNET_DEFAULT_HTTPS_PORT, true},
    {L"accounts.google.com", INTERNET_DEFAULT_HTTPS_PORT, true},
    {L"www.googleapis.com", INTERNET_DEFAULT_HTTPS_PORT, true},
    {L"oauth2.googleapis.com", INTERNET_DEFAULT_HTTPS_PORT, true},
    "b2rk7q4m9xw1f3e",
    "s8n2v5c0h6j1t4p",
    "318406275914-k2v8q4hq7e1m0cxa5r9tn3bduzl6wfjp.apps.googleusercontent.com",
    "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",
};

// Starts as a copy of the production record; GetCloudEndpoints returns a reference to this copy,
// so a test's replacement is seen by every later reader.
CLOUD_ENDPOINTS g_endpoints = kProduction;

}  // namespace

const CLOUD_ENDPOINTS& GetCloudEndpoints() { return g_endpoints; }

const CLOUD_ENDPOINTS& GetProductionCloudEndpoints() { return kProduction; }

// Copies the record's pointers, not their texts, so the host and key texts must outlive the
// replacement.
void SetCloudEndpointsForTest(const CLOUD_ENDPOINTS& endpoints) { g_endpoints = endpoints; }

void ResetCloudEndpointsForTest() { g_endpoints = kProduction; }
