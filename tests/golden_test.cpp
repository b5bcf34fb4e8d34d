// Whole screens against reference images under tests/data/expected. On a mismatch the
// actual screen is written beside the expected one as NAME.actual.png. Set
// VGAMIX_UPDATE_GOLDEN=1 to write the references anew after a deliberate change.
#include "test_support.h"

#include "platform/homes/headless/png_image.h"

#include <cstdlib>

namespace {

// Each case's name is used three times: as the stem of its PNG file, in the failure message and as
// the suffix of the GoogleTest name. It therefore has to be unique and made of letters, digits and
// underscores. The keys are handed to run() as they stand.
struct GoldenCase {
    const char *name;
    const char *keys;
};

const GoldenCase GOLDEN_CASES[] = {
    {"startup", ""},
    {"green_down", "Right Down Down Down"},
    {"red_wrapped", "Left Up Up Right Right Up"},
    {"after_home", "Up Up Right Down Home"},
    {"prompt_typing", "Up Insert type:Sunset,_\"orange\""},
    {"after_save", "Up Up Insert type:Sky Return Right"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// GoldenCase. Without it a case would be printed as raw bytes.
void PrintTo(const GoldenCase &c, std::ostream *out)
{
    *out << c.name;
}

std::string firstDifference(const IndexedImage &actual, const IndexedImage &expected)
{
    // This has to come first: the loop below is bounded by the actual image alone and reads the
    // expected one at the same index.
    if (actual.width != expected.width || actual.height != expected.height)
        return "size differs";
    if (actual.palette != expected.palette)
        return "palette differs";
    // Indices run row by row, so with 640 columns index 1290 is reported as pixel 10,2.
    for (std::size_t i = 0; i < actual.indices.size(); ++i)
        if (actual.indices[i] != expected.indices[i])
            return "pixel " + std::to_string(i % SCREEN_WIDTH) + "," + std::to_string(i / SCREEN_WIDTH) +
                   " is " + std::to_string(actual.indices[i]) + ", expected " +
                   std::to_string(expected.indices[i]);
    return "";
}

} // namespace

class GoldenTest : public MixerTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenTest, ScreenMatchesTheReference)
{
    const GoldenCase &c = GetParam();
    run(c.keys);
    const IndexedImage actual = imageOfSurface(screen());
    const std::string expectedPath = std::string(VGAMIX_EXPECTED_DIR) + "/" + c.name + ".png";
    const std::string actualPath = std::string(VGAMIX_EXPECTED_DIR) + "/" + c.name + ".actual.png";
    std::string error;
    const char *update = std::getenv("VGAMIX_UPDATE_GOLDEN");
    // Only the exact value 1 switches to writing. The test then returns before any comparison, so
    // it passes whenever the file can be written.
    if (update != nullptr && std::string(update) == "1") {
        ASSERT_TRUE(writeIndexedPng(expectedPath, actual, error)) << error;
        return;
    }
    IndexedImage expected;
    ASSERT_TRUE(readIndexedPng(expectedPath, expected, error)) << error;
    const std::string difference = firstDifference(actual, expected);
    if (!difference.empty()) {
        writeIndexedPng(actualPath, actual, error);
        FAIL() << c.name << ": " << difference << "; the actual screen is in " << actualPath;
    }
    // Clears away the image an earlier failure left behind. If there is none, remove() fails and
    // its result is ignored.
    std::remove(actualPath.c_str());
}

INSTANTIATE_TEST_SUITE_P(Screens, GoldenTest, ::testing::ValuesIn(GOLDEN_CASES),
                         [](const ::testing::TestParamInfo<GoldenCase> &param) { return param.param.name; });
