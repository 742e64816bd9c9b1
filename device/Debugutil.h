#pragma once
// Diagnostic output of the device layer and its neighbours.

#include <cstdarg>
#include <string>

// The whole printf-formatted text, however long (a fixed buffer would cut it
// silently); empty for a null or failing format.
std::string FormatDebugText(const char* format, va_list args);

// Formats like printf and shows the text in a box captioned "Debug" (no
// owner window); modal on the calling thread.
void DebugMessageBox(const char* format, ...);
// Formats like printf and passes the text to OutputDebugStringA.
void DebugOutput(const char* format, ...);
