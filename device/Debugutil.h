#pragma once
// Diagnostic output of the device layer and its neighbours.

// Formats like printf and shows the text in a box captioned "Debug" (no
// owner window); modal on the calling thread.
void DebugMessageBox(const char* format, ...);
// Formats like printf and passes the text to OutputDebugStringA.
void DebugOutput(const char* format, ...);
