// Where the cloud services are reached and how this application names itself
// to them. The production values are compiled in; only a test changes them,
// through the C++ call below, so nothing in the environment, a file or the
// registry can send bearer tokens elsewhere.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

struct CLOUD_ENDPOINT {
  const wchar_t* Host;
  INTERNET_PORT Port;
  bool Secure;  // TLS; decided here, never by the port number
};

struct CLOUD_ENDPOINTS {
  CLOUD_ENDPOINT DropboxWeb;
  CLOUD_ENDPOINT DropboxApi;
  CLOUD_ENDPOINT DropboxContent;
  CLOUD_ENDPOINT GoogleSignIn;
  CLOUD_ENDPOINT GoogleApi;
  CLOUD_ENDPOINT GoogleToken;
  const char* DropboxAppKey;     // client_id of the sign-in
  const char* DropboxAppSecret;  // client_secret of the token request
  const char* GoogleClientId;    // client_id of the sign-in, the token request and the refresh
  const char* GoogleClientSecret;
};

const CLOUD_ENDPOINTS& GetCloudEndpoints();
const CLOUD_ENDPOINTS& GetProductionCloudEndpoints();

// Test hook: replaces the record (the texts must outlive their use);
// ResetCloudEndpointsForTest brings back the production values.
void SetCloudEndpointsForTest(const CLOUD_ENDPOINTS& endpoints);
void ResetCloudEndpointsForTest();
