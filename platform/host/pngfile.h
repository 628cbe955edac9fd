// PNG files of 8-bit RGB pixels (screenshots, and the tests' golden frames).
// Internal to platform/host/ (and the test harness).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes width x height pixels, 3 bytes (R, G, B) each, row by row.
bool PngWrite(const std::string& path, int width, int height, const uint8_t* rgb);
// Reads any PNG into 8-bit RGB; false (and nothing changed) when it cannot.
bool PngRead(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb);
