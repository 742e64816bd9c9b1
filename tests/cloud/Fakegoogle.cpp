/*
 * Builds JSON control bodies for the fake server's Google Drive and reads its items back. Every
 * string goes through a local escaper before it is spliced into hand-built JSON, which is posted
 * with fakecloud::Control. Items and ContentOf send raw GET exchanges and strip the head
 * themselves. IdOf searches the Items text for a name and pulls a member out of the object that
 * holds it. AimEndpoints redirects the three Google endpoints, so it has to run before the drive
 * sends anything.
 */
#include "tests/cloud/Fakegoogle.h"

#include "cloud/Cloudendpoints.h"
#include "tests/cloud/Fakecloud.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fakegoogle {

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);  // the fake reads each unit as one byte
      out += escaped;
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Content is sent for folders too, as an empty string.
std::string AddItem(const std::string& parent, const std::string& name, bool folder, const std::string& content) {
  return fakecloud::Control("/__fake/google/item", "{\"parent\": " + Quoted(parent) + ", \"name\": " + Quoted(name) +
                                                       ", \"folder\": " + (folder ? "true" : "false") +
                                                       ", \"content\": " + Quoted(content) + "}");
}

// The value of a string member of the item whose name matches.
std::string MemberOfNamed(const std::string& name, const std::string& member) {
  std::string items = Items();
  // The search uses the exact spacing of the fake's JSON, `"name": "x"`, and the first match wins.
  size_t at = items.find("\"name\": " + Quoted(name));
  if (at == std::string::npos) return "";
  // The member is looked for from the opening brace of the object holding the name, so a member
  // written before the name in that object is still found.
  size_t start = items.rfind('{', at);
  size_t key = items.find("\"" + member + "\": \"", start);
  if (key == std::string::npos) return "";
  // This skips quote, member, quote, colon, space and quote: for "id", `"id": "` is 2 + 5 = 7
  // characters.
  key += member.size() + 5;
  std::string value;
  for (size_t i = key; i < items.size() && items[i] != '"'; ++i) {
    // A backslash makes the next character literal, so \" gives a quote inside the value.
    if (items[i] == '\\' && i + 1 < items.size()) ++i;
    value += items[i];
  }
  return value;
}

}  // namespace

void AimEndpoints() {
  CLOUD_ENDPOINTS endpoints = GetProductionCloudEndpoints();
  // Only the sign-in, API and token endpoints change.
  endpoints.GoogleSignIn = endpoints.GoogleApi = endpoints.GoogleToken = fakecloud::Endpoint();
  SetCloudEndpointsForTest(endpoints);
}

void AddTokens(const std::string& access, const std::string& refresh) {
  fakecloud::Control("/__fake/google/tokens",
                     "{\"access\": " + Quoted(access) + ", \"refresh\": " + Quoted(refresh) + "}");
}

void Expire(const std::string& access) {
  fakecloud::Control("/__fake/google/expire", "{\"access\": " + Quoted(access) + "}");
}

std::string AddFolder(const std::string& parent, const std::string& name) { return AddItem(parent, name, true, ""); }

std::string AddFile(const std::string& parent, const std::string& name, const std::string& content) {
  return AddItem(parent, name, false, content);
}

std::string AddFolderAs(const std::string& id, const std::vector<std::string>& parents, const std::string& name) {
  std::string list;
  // The parents become a comma-separated quoted list; an empty vector gives [].
  for (const std::string& parent : parents) list += (list.empty() ? "" : ", ") + Quoted(parent);
  return fakecloud::Control("/__fake/google/item", "{\"id\": " + Quoted(id) + ", \"parents\": [" + list +
                                                       "], \"name\": " + Quoted(name) + ", \"folder\": true}");
}

void Config(const std::string& json) { fakecloud::Control("/__fake/google/config", json); }

std::string Items() {
  std::string reply = fakecloud::Exchange("GET", "/__fake/google/items");
  size_t end = reply.find("\r\n\r\n");
  return end == std::string::npos ? "" : reply.substr(end + 4);
}

std::string ContentOf(const std::string& name) {
  std::string reply = fakecloud::Exchange("GET", "/__fake/google/content?name=" + name);
  size_t end = reply.find("\r\n\r\n");
  // A reply without " 200 " anywhere, such as an error status, yields "".
  return end == std::string::npos || reply.find(" 200 ") == std::string::npos ? "" : reply.substr(end + 4);
}

std::string IdOf(const std::string& name) { return MemberOfNamed(name, "id"); }

// The caller owns the malloc'd text and frees it with free. The arguments are spliced in without
// escaping.
char* TokenText(const char* access, const char* refresh) {
  std::string text = std::string("{\"access_token\": \"") + access + "\", \"refresh_token\": \"" + refresh + "\"}";
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

std::string Header(const std::string& request, const std::string& name) {
  // The leading CRLF makes only a header line match, never the request line. The name is matched
  // case-sensitively, and 4 skips CRLF plus ": ".
  size_t at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  at += name.size() + 4;
  return request.substr(at, request.find("\r\n", at) - at);
}

}  // namespace fakegoogle
