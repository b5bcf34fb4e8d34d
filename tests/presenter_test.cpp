// The presenter: where the picture lies, when it is due, and that presenting only the
// changes keeps what a home shows exactly the surface's picture.
#include "platform/shared/presenter/presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks that a window which is given only the planned changes ends up identical to one drawn
// whole. Screen plays the window: it paints the borders and areas of a plan into its own pixels,
// and its difference method compares them with a picture worked out from the surface alone. The
// sequence and random tests change one surface step by step and present before they compare,
// because a plan also uses up the changes recorded so far. The other tests look directly at
// layouts, packed colours, due times, plans and the rectangles that a PixelRegion keeps.
constexpr DisplayFormat XRGB = {16, 8, 0};

// A home's screen that takes only what the presenter plans, as a window does.
struct Screen {
    int width;
    int height;
    std::vector<std::uint32_t> pixels;
    Presenter presenter;

    // The fill has a non-zero top byte, whereas colours packed with XRGB leave that byte zero and
    // borders are 0. A pixel that no plan has covered therefore always counts as a difference.
    Screen(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), 0xDEADBEEF) {}

    // The plan is made before anything is drawn, and making it takes the pending changes, so it
    // must be drawn in full: a plan thrown away would leave its changes missing from the screen.
    // The presenter's due is not asked here, so no present is held back by the frame interval.
    void present(Mode12Surface &surface) { draw(surface, presenter.plan(surface, width, height, 0)); }

    // A repaint that the host clips to `clip`, as Windows clips a WM_PAINT's context:
    // only the pixels inside it take what is drawn.
    void repaintClipped(const Mode12Surface &surface, const PixelRect &clip)
    {
        // The copy must come before the drawing, which covers the whole window. The loop then puts
        // back each pixel outside the clip, and as it visits only the window's own pixels, a clip
        // may reach beyond the edges.
        const std::vector<std::uint32_t> before = pixels;
        draw(surface, presenter.planClippedRepaint(width, height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!contains(clip, {x, y, 1, 1}))
                    pixels[static_cast<std::size_t>(y * width + x)] =
                        before[static_cast<std::size_t>(y * width + x)];
    }

    // What a host does to a picture it loses: a cleared canvas, a new window surface.
    void lose() { std::fill(pixels.begin(), pixels.end(), 0xDEADBEEF); }

    // Works for both kinds of plan, as neither the presenter nor the surface is changed by
    // drawing.
    void draw(const Mode12Surface &surface, const PresentPlan &plan)
    {
        for (int i = 0; i < plan.borderCount; ++i) {
            const PixelRect &border = plan.borders[i];
            for (int y = border.y; y < border.bottom(); ++y)
                for (int x = border.x; x < border.right(); ++x)
                    pixels[static_cast<std::size_t>(y * width + x)] = 0;
        }
        // The colours come from the palette as it is now, while pixels outside the planned areas
        // keep those of an earlier palette. That is how a palette change missing from a plan
        // becomes visible as a difference.
        const DisplayColours colours = displayColours(surface.palette(), XRGB);
        // Areas are given in picture pixels and enlarged by the layout's scale. The last two
        // arguments are the bytes in a row of the window and in one pixel.
        for (int i = 0; i < plan.areaCount; ++i)
            convertArea(surface, colours, plan.areas[i], plan.layout.scale,
                        reinterpret_cast<std::uint8_t *>(pixels.data()), width * 4, 4);
    }

    // The first pixel that differs from the whole surface presented afresh, or "".
    std::string difference(const Mode12Surface &surface) const
    {
        // The layout and colours are worked out anew from the window's size and the surface, not
        // taken from a plan, so an area the presenter forgot cannot be missing from the expected
        // picture too.
        const PictureLayout layout = layoutPicture(width, height);
        const DisplayColours colours = displayColours(surface.palette(), XRGB);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int column = (x - layout.left) / layout.scale;
                const int row = (y - layout.top) / layout.scale;
                // The tests against left and top are needed because integer division rounds
                // towards zero. At 1920x1080 the scale is 2 and left is 320, so x = 319 gives -1 /
                // 2 = 0, which would pass for column 0. The surface is read only for pixels that
                // are inside.
                const bool inside =
                    x >= layout.left && y >= layout.top && column < layout.columns && row < layout.rows;
                const std::uint32_t expected = inside ? colours[surface.pixel(column, row)] : 0;
                if (pixels[static_cast<std::size_t>(y * width + x)] != expected)
                    return "pixel " + std::to_string(x) + "," + std::to_string(y);
            }
        return "";
    }
};

using Step = std::function<void(Mode12Surface &)>;

// The screen is presented and compared after each step, so a step is the smallest change that a
// plan must carry by itself. The name appears in the failure message.
struct Sequence {
    const char *name;
    std::vector<Step> steps;
};

std::vector<Sequence> sequences()
{
    // The helpers capture by value, since the steps run after this function has returned.
    auto box = [](int x1, int y1, int x2, int y2, int attribute, bool filled) {
        return [=](Mode12Surface &s) { s.drawBox(x1, y1, x2, y2, attribute, filled); };
    };
    // The value holds three components of 0 to 63, one in each of its low three bytes, so 0x3F is
    // the highest a byte takes.
    auto palette = [](int attribute, std::int32_t value) {
        return [=](Mode12Surface &s) { s.setPaletteEntry(attribute, value); };
    };
    // Only the pointer to the characters is captured, so they must outlive the steps, as string
    // literals do. The colour and the cursor are set first because printing uses both.
    auto text = [](int row, int column, int attribute, const char *characters) {
        return [=](Mode12Surface &s) {
            s.setTextColour(attribute);
            s.locateCursor(row, column);
            s.printText(characters);
        };
    };
    return {
        {"a palette change recolours what was drawn before",
         {box(10, 10, 50, 50, 13, true), palette(13, 0x3F0000), palette(13, 0x00003F)}},
        {"a palette change recolours an outline's four edges",
         {box(100, 100, 300, 200, 13, false), palette(13, 0x151515)}},
        {"text in an attribute takes its palette change",
         {text(5, 10, 13, "levels 63 23 63"), palette(13, 0x3F3F00)}},
        {"the cells around the text take a change of attribute 0",
         {text(1, 1, 14, "top"), palette(0, 0x2A2A2A)}},
        {"an attribute drawn over elsewhere keeps its other places",
         {box(0, 0, 20, 20, 13, true), box(600, 400, 639, 479, 13, true), box(0, 0, 20, 20, 2, true),
          palette(13, 0x3F), palette(2, 0x3F00)}},
        {"scrolling moves text of an attribute within the window",
         {[](Mode12Surface &s) { s.setTextWindow(28, 30); }, text(30, 75, 13, "wraps past the end"),
          text(30, 75, 12, "and again"), palette(13, 0x003F00), palette(12, 0x3F3F3F)}},
        {"restoring the default palette recolours every changed attribute",
         {box(0, 0, 639, 479, 5, true), box(30, 30, 60, 60, 13, true), palette(5, 0x3F3F3F), palette(13, 0x0),
          [](Mode12Surface &s) { s.restoreDefaultPalette(); }}},
        {"a clear after a palette change",
         {box(5, 5, 600, 400, 9, true), palette(9, 0), [](Mode12Surface &s) { s.clear(); },
          palette(9, 0x3F3F3F), box(7, 7, 8, 8, 9, true)}},
        {"a mode set reloads the palette",
         {box(5, 5, 600, 400, 9, true), palette(9, 0x3F),
          [](Mode12Surface &s) { s.setMode(GRAPHICS_MODE); }}},
        {"many small boxes of one attribute, then its palette change",
         {box(1, 1, 2, 2, 13, true), box(100, 300, 101, 301, 13, true), box(630, 10, 631, 11, 13, true),
          box(300, 470, 301, 471, 13, true), box(50, 200, 51, 201, 13, true),
          box(400, 100, 401, 101, 13, true), box(200, 50, 201, 51, 13, true),
          box(500, 450, 501, 451, 13, true), box(20, 460, 21, 461, 13, true),
          box(620, 240, 621, 241, 13, true), palette(13, 0x3F0000)}},
    };
}

} // namespace

TEST(Presenter, PictureIsTheLargestWholeMultipleCentredOrClipped)
{
    // The scale is the largest whole number that fits both ways, but at least 1. For 1920x1080,
    // 1920 / 640 = 3 and 1080 / 480 = 2, so it is 2, and the borders are (1920 - 1280) / 2 = 320
    // and (1080 - 960) / 2 = 60. At 1279x959 one missing pixel each way brings it down to 1. A
    // window smaller than the picture gets offset 0 and fewer columns or rows, as in 700x300.
    struct Case {
        int width, height;
        PictureLayout expected;
    };
    const Case cases[] = {
        {640, 480, {1, 0, 0, 640, 480}},      {1280, 960, {2, 0, 0, 640, 480}},
        {1920, 1080, {2, 320, 60, 640, 480}}, {1279, 959, {1, 319, 239, 640, 480}},
        {2000, 960, {2, 360, 0, 640, 480}},   {600, 400, {1, 0, 0, 600, 400}},
        {700, 300, {1, 30, 0, 640, 300}},
    };
    for (const Case &c : cases) {
        const PictureLayout layout = layoutPicture(c.width, c.height);
        EXPECT_EQ(layout.scale, c.expected.scale) << c.width << "x" << c.height;
        EXPECT_EQ(layout.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_EQ(layout.top, c.expected.top) << c.width << "x" << c.height;
        EXPECT_EQ(layout.columns, c.expected.columns) << c.width << "x" << c.height;
        EXPECT_EQ(layout.rows, c.expected.rows) << c.width << "x" << c.height;
    }
}

// Components of 0 to 63 are widened to 0 to 255 before packing: 63 becomes 0xFF and 21 becomes
// 0x55. For 5-6-5 the low bits are then dropped: 0xFF >> 3 = 31 and 0x55 >> 2 = 21, and 31 << 11 |
// 21 << 5 = 0xFAA0. The second format also sets a fixed top byte in the colour.
TEST(Presenter, ColoursArePackedInTheDisplaysOrder)
{
    Palette palette = DEFAULT_PALETTE;
    palette[1] = {63, 21, 0}; // red, green, blue
    EXPECT_EQ(displayColours(palette, XRGB)[1], 0xFF5500u);
    EXPECT_EQ(displayColours(palette, {0, 8, 16, 0, 0, 0, 0xFF000000u})[1], 0xFF0055FFu);
    // 16-bit 5-6-5.
    EXPECT_EQ(displayColours(palette, {11, 5, 0, 3, 2, 3})[1], 0xFAA0u);
}

// The last argument of due decides whether the frame interval counts: with false a change is due
// at once, with true only when FRAME_MILLISECONDS have passed since the last plan. Without a
// change, or a lost picture, no amount of waiting makes a frame due.
TEST(Presenter, PresentsOnceSomethingChangedAndAFrameIsDue)
{
    auto surface = std::make_unique<Mode12Surface>();
    Presenter presenter;
    EXPECT_TRUE(presenter.due(*surface, 0, false)); // the first picture
    presenter.plan(*surface, 640, 480, 1000);
    EXPECT_FALSE(presenter.due(*surface, 5000, false));
    surface->drawBox(0, 0, 1, 1, 3, true);
    EXPECT_TRUE(presenter.due(*surface, 1001, false));
    EXPECT_FALSE(presenter.due(*surface, 1001, true));
    EXPECT_FALSE(presenter.due(*surface, 1000 + FRAME_MILLISECONDS - 1, true));
    EXPECT_TRUE(presenter.due(*surface, 1000 + FRAME_MILLISECONDS, true));
    // This time is 8 short of the 32-bit limit, so adding the interval gives a small number. The
    // elapsed time has to come from an unsigned subtraction; comparing the two times directly
    // would hold the frame back.
    presenter.plan(*surface, 640, 480, 0xFFFFFFF8u);
    surface->drawBox(0, 0, 1, 1, 4, true);
    EXPECT_TRUE(presenter.due(*surface, 0xFFFFFFF8u + FRAME_MILLISECONDS, true)); // past the wrap
    presenter.plan(*surface, 640, 480, 0);
    // The plan just made has used up the changes, so only the loss can make the next frame due,
    // and that frame must be full.
    presenter.pictureLost();
    EXPECT_TRUE(presenter.due(*surface, 0, false));
    EXPECT_TRUE(presenter.plan(*surface, 640, 480, 0).full);
    // A resized target is drawn anew, borders and all.
    surface->drawBox(0, 0, 1, 1, 5, true);
    const PresentPlan resized = presenter.plan(*surface, 1920, 1080, 0);
    EXPECT_TRUE(resized.full);
    EXPECT_EQ(resized.borderCount, 4);
}

// After every step the home's screen, given only the planned parts, must equal the
// whole picture presented afresh.
TEST(Presenter, OnlyTheChangesKeepTheScreenExact)
{
    for (const Sequence &sequence : sequences())
        for (const auto &[width, height] : {std::pair{640, 480}, {1920, 1080}, {700, 300}}) {
            auto surface = std::make_unique<Mode12Surface>();
            surface->setMode(GRAPHICS_MODE);
            auto screen = std::make_unique<Screen>(width, height);
            // The first present brings the whole picture, so that from here on the screen can stay
            // right only through the changes of each step.
            screen->present(*surface);
            for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
                sequence.steps[i](*surface);
                screen->present(*surface);
                const std::string difference = screen->difference(*surface);
                ASSERT_EQ(difference, "")
                    << sequence.name << ", " << width << "x" << height << ", after step " << i + 1;
            }
        }
}

TEST(Presenter, OnlyTheChangesKeepTheScreenExactThroughManyRandomSteps)
{
    // The fixed seed makes a failure repeatable with the same build. The order in which a call's
    // arguments are evaluated is open, so another compiler may draw other boxes from the same
    // seed.
    std::mt19937 random(18);
    auto surface = std::make_unique<Mode12Surface>();
    surface->setMode(GRAPHICS_MODE);
    auto screen = std::make_unique<Screen>(1280, 960);
    screen->present(*surface);
    auto number = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int step = 0; step < 600; ++step) {
        std::string what;
        switch (number(0, 9)) {
        case 0:
        case 1:
        case 2:
            // The corners may lie up to six pixels outside the screen and come in either order, so
            // clipping and reversed boxes are covered too.
            surface->drawBox(number(-5, 645), number(-5, 485), number(-5, 645), number(-5, 485),
                             number(0, 15), number(0, 1) == 1);
            what = "box";
            break;
        case 3:
        case 4:
            surface->setTextColour(number(0, 15));
            // Up to 90 characters may start at any column, so many texts run past the end of a
            // row. The cursor's row is chosen without regard to the text window.
            surface->locateCursor(number(1, 30), number(1, 80));
            surface->printText(
                std::string(static_cast<std::size_t>(number(1, 90)), static_cast<char>(number(32, 255))));
            what = "text";
            break;
        case 5:
            surface->setTextWindow(number(1, 30), number(1, 30));
            what = "window";
            break;
        case 6:
        case 7:
        case 8:
            surface->setPaletteEntry(number(0, 15), number(0, 63) << 16 | number(0, 63) << 8 | number(0, 63));
            what = "palette";
            break;
        default:
            // Restoring happens in one of six of these steps and clearing in one of six of the
            // rest. Being rare, they let drawings pile up, so that palette changes find their
            // attribute in many places.
            if (number(0, 5) == 0)
                surface->restoreDefaultPalette();
            else if (number(0, 5) == 0)
                surface->clear();
            what = "restore or clear";
            break;
        }
        // Sometimes several steps go out as one frame, as in a burst of keys.
        if (number(0, 2) == 0)
            continue;
        screen->present(*surface);
        const std::string difference = screen->difference(*surface);
        // The step named is only the last one before the present. When steps before it were
        // skipped, any of those may be the cause.
        ASSERT_EQ(difference, "") << "after step " << step << " (" << what << ")";
    }
}

// Whatever the host loses or repaints in part between presents, the next present
// leaves the screen exact: a lost picture is presented whole, and a repaint clipped to
// a part (the corner another window keeps uncovering) shows the picture there and takes
// none of the changes, which the next present brings everywhere.
TEST(Presenter, TheScreenStaysExactThroughLostPicturesAndClippedRepaints)
{
    std::mt19937 random(21);
    auto surface = std::make_unique<Mode12Surface>();
    surface->setMode(GRAPHICS_MODE);
    auto screen = std::make_unique<Screen>(1280, 960);
    screen->present(*surface);
    auto number = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const PixelRect corner = {0, 0, 16, 16};
    for (int step = 0; step < 300; ++step) {
        // The drawing comes before the disturbance, so there may be changes pending when a clipped
        // repaint arrives. If the repaint took them, everything outside the clip would stay out of
        // date after the present below.
        surface->drawBox(number(0, 639), number(0, 479), number(0, 639), number(0, 479), number(0, 15),
                         number(0, 1) == 1);
        if (number(0, 3) == 0)
            surface->setPaletteEntry(number(0, 15), number(0, 63) << 16 | number(0, 63) << 8 | number(0, 63));
        std::string what;
        switch (number(0, 3)) {
        case 0: {
            const PixelRect clip = number(0, 1) == 0 ? corner
                                                     : PixelRect{number(0, 1200), number(0, 900),
                                                                 number(1, 400), number(1, 300)};
            screen->repaintClipped(*surface, clip);
            what = "a clipped repaint";
            break;
        }
        case 1:
            screen->lose();
            // The presenter cannot see that the pixels are gone and has to be told. Without this
            // call the next plan would hold only the changes, and the rest of the screen would
            // keep the fill value.
            screen->presenter.pictureLost();
            what = "a lost picture";
            break;
        case 2:
            screen->lose();
            screen->presenter.pictureLost();
            // The partial repaint restores only the corner, so it must not count as making good
            // the loss: the present that follows still has to be full.
            screen->repaintClipped(*surface, corner);
            what = "a lost picture, repainted in part";
            break;
        default:
            what = "nothing";
            break;
        }
        screen->present(*surface);
        ASSERT_EQ(screen->difference(*surface), "") << "after step " << step << " with " << what;
    }
}

TEST(Presenter, AClippedRepaintDrawsTheWholePictureAndTakesNothing)
{
    auto surface = std::make_unique<Mode12Surface>();
    surface->setMode(GRAPHICS_MODE);
    Presenter presenter;
    presenter.plan(*surface, 1920, 1080, 0);
    surface->drawBox(10, 10, 20, 20, 4, true);
    const PresentPlan repaint = presenter.planClippedRepaint(1920, 1080);
    EXPECT_TRUE(repaint.full);
    EXPECT_EQ(repaint.borderCount, 4);
    ASSERT_EQ(repaint.areaCount, 1);
    // The area is counted in picture pixels, so it is the same at scale 2 as at scale 1.
    EXPECT_EQ(repaint.areas[0].picture.area(), SCREEN_WIDTH * SCREEN_HEIGHT);
    EXPECT_TRUE(presenter.due(*surface, 0, false)); // the box is still to be presented
    const PresentPlan next = presenter.plan(*surface, 1920, 1080, 0);
    EXPECT_FALSE(next.full);
    ASSERT_EQ(next.areaCount, 1);
    // Box corners are inclusive, so 10 to 20 is 11 pixels each way. The planned area may be larger
    // than the box, but must hold all of it.
    EXPECT_TRUE(contains(next.areas[0].picture, {10, 10, 11, 11}));
}

// Everything is drawn before the first plan, so the second has only the palette change to carry.
// Attribute 7 fills the rest of the screen and must not be presented again.
TEST(Presenter, APaletteChangePresentsOnlyWhereThatAttributeIsShown)
{
    auto surface = std::make_unique<Mode12Surface>();
    surface->setMode(GRAPHICS_MODE);
    surface->drawBox(0, 0, 639, 479, 7, true);
    surface->drawBox(125, 225, 275, 275, 13, true);
    surface->drawBox(365, 225, 515, 275, 13, true);
    Presenter presenter;
    presenter.plan(*surface, 1280, 960, 0);
    surface->setPaletteEntry(13, 0x3F3F3F);
    const PresentPlan plan = presenter.plan(*surface, 1280, 960, 0);
    EXPECT_FALSE(plan.full);
    EXPECT_EQ(plan.borderCount, 0);
    long presented = 0;
    for (int i = 0; i < plan.areaCount; ++i) {
        presented += plan.areas[i].picture.area();
        // The rectangle spans both boxes, from column 125 to 515 and row 225 to 275, which is 391
        // by 51. The areas may include the gap of 89 columns between the boxes, but nothing
        // beyond.
        EXPECT_TRUE(contains({125, 225, 391, 51}, plan.areas[i].picture)) << i;
    }
    EXPECT_GE(presented, 2 * 151 * 51);
    // Unchanged since: nothing more to present.
    EXPECT_EQ(presenter.plan(*surface, 1280, 960, 0).areaCount, 0);
}

// Up to 20 rectangles go into a region with room for four, so it has to merge them, and merging
// may add pixels but never drop one. Only coverage is checked here; a region that grew to the
// whole screen would pass.
TEST(PixelRegion, CoversEveryRectangleAddedEvenWhenFull)
{
    std::mt19937 random(14);
    for (int round = 0; round < 200; ++round) {
        PixelRegion<4> region;
        std::vector<PixelRect> added;
        const int count = std::uniform_int_distribution<int>(1, 20)(random);
        for (int i = 0; i < count; ++i) {
            const int x = std::uniform_int_distribution<int>(-20, 650)(random);
            const int y = std::uniform_int_distribution<int>(-20, 490)(random);
            const PixelRect rectangle = {x, y, std::uniform_int_distribution<int>(0, 80)(random),
                                         std::uniform_int_distribution<int>(0, 80)(random)};
            region.add(rectangle);
            // Rectangles may hang over the edges, lie wholly outside or be empty, and only their
            // part on the screen has to be covered. Where nothing is left, the loops below have no
            // pixel to check.
            added.push_back(intersect(rectangle, WHOLE_SCREEN));
        }
        ASSERT_LE(region.count(), 4);
        for (const PixelRect &rectangle : added)
            for (int y = rectangle.y; y < rectangle.bottom(); ++y)
                for (int x = rectangle.x; x < rectangle.right(); ++x) {
                    // Each pixel is looked up by itself because a rectangle may be covered by
                    // several parts together without lying within one.
                    bool covered = false;
                    for (const PixelRect &part : region)
                        covered = covered || contains(part, {x, y, 1, 1});
                    ASSERT_TRUE(covered) << "round " << round << ": pixel " << x << "," << y;
                }
    }
}

// Neighbouring cells must join without waste: there are far more columns than the four places. One
// part that contains the whole line and has exactly its area can only be the line itself.
TEST(PixelRegion, ALineOfCellsIsOneRectangle)
{
    PixelRegion<4> region;
    for (int column = 0; column < TEXT_COLUMNS; ++column)
        region.add({column * CELL_WIDTH, 464, CELL_WIDTH, CELL_HEIGHT});
    ASSERT_EQ(region.count(), 1);
    EXPECT_TRUE(contains(region[0], {0, 464, SCREEN_WIDTH, CELL_HEIGHT}));
    EXPECT_EQ(region[0].area(), SCREEN_WIDTH * CELL_HEIGHT);
}
