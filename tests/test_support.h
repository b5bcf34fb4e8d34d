// Runs the mixer on the headless machine in a scratch directory of its own.
#pragma once

#include "platform/homes/headless/headless.h"

#include <gtest/gtest.h>

#include <string>

class MixerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Queues the key words and runs the program; true if it terminated.
    bool run(const std::string &words);

    const Mode12Surface &screen() const { return *headlessMachine().surface; }
    int pixel(int x, int y) const { return screen().pixel(x, y); }
    PaletteLevels colourOf(int attribute) const
    {
        return screen().palette()[static_cast<std::size_t>(attribute)];
    }

    // The attributes of one text cell's pixels, row by row.
    std::string cellPixels(int row, int column) const;
    // The cell as the surface would draw `character` in `attribute`.
    static std::string expectedCell(unsigned char character, int attribute);

    std::string directory;

  private:
    std::string previous;
};

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &contents);
bool fileExists(const std::string &path);
