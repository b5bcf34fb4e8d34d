// Screens as indexed PNG files: each pixel's index is its attribute and the palette
// holds the 8-bit colours the display shows.
#pragma once

#include "platform/shared/surface/surface.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;
    std::vector<std::array<std::uint8_t, 3>> palette; // red, green, blue
};

IndexedImage imageOfSurface(const Mode12Surface &surface);

// Both return false on any failure; `error` says why.
bool writeIndexedPng(const std::string &path, const IndexedImage &image, std::string &error);
bool readIndexedPng(const std::string &path, IndexedImage &image, std::string &error);
