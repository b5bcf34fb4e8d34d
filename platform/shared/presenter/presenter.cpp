/*
 * Turns a surface's pending changes into a plan of rectangles for a target of a given size, and
 * the surface's pixels into packed target pixels. The path is due, then plan, then convertArea for
 * the planned areas, with colours from displayColours. Borders and areas derive from one layout,
 * so convertArea needs that layout's scale. Presenter remembers the last present's time and target
 * size; plan updates them, while due and planClippedRepaint change nothing.
 */
#include "platform/shared/presenter/presenter.h"

#include <algorithm>
#include <cstring>

int wholeScale(int width, int height)
{
    return std::max(1, std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT));
}

PictureLayout layoutPicture(int targetWidth, int targetHeight)
{
    // With a 640 x 480 picture, a 1920 x 1080 target gives scale 2, left 320, top 60 and the whole
    // picture; a 500 x 300 target gives scale 1, no offset, 500 columns and 300 rows.
    PictureLayout layout;
    layout.scale = wholeScale(targetWidth, targetHeight);
    layout.left = std::max(0, (targetWidth - SCREEN_WIDTH * layout.scale) / 2);
    layout.top = std::max(0, (targetHeight - SCREEN_HEIGHT * layout.scale) / 2);
    layout.columns = std::max(0, std::min(SCREEN_WIDTH, (targetWidth - layout.left) / layout.scale));
    layout.rows = std::max(0, std::min(SCREEN_HEIGHT, (targetHeight - layout.top) / layout.scale));
    return layout;
}

DisplayColours displayColours(const Palette &palette, const DisplayFormat &format)
{
    DisplayColours colours{};
    for (std::size_t i = 0; i < PALETTE_SIZE; ++i) {
        const PaletteLevels &levels = palette[i];
        // Shifts bind tighter than the or: a full 255 with loss 3 and shift 11 becomes 31, then
        // 0xF800.
        colours[i] = format.opaque |
                     std::uint32_t{LEVEL_8BIT[levels.red]} >> format.redLoss << format.redShift |
                     std::uint32_t{LEVEL_8BIT[levels.green]} >> format.greenLoss << format.greenShift |
                     std::uint32_t{LEVEL_8BIT[levels.blue]} >> format.blueLoss << format.blueShift;
    }
    return colours;
}

void convertArea(const Mode12Surface &surface, const DisplayColours &colours, const PresentArea &area,
                 int scale, std::uint8_t *target, int pitch, int bytesPerPixel)
{
    // Nothing is clipped here: the area must already lie within both surface and target, as
    // addArea ensures. The pitch counts bytes, not pixels.
    const PixelRect &from = area.picture;
    const std::size_t rowBytes = static_cast<std::size_t>(area.target.width * bytesPerPixel);
    for (int y = from.y; y < from.bottom(); ++y) {
        const std::uint8_t *source = surface.pixels() + y * SCREEN_WIDTH + from.x;
        std::uint8_t *const first =
            target + static_cast<std::ptrdiff_t>(area.target.y + (y - from.y) * scale) * pitch +
            area.target.x * bytesPerPixel;
        // Whole 32-bit stores need a target aligned for them; narrower pixels are copied bytewise.
        if (bytesPerPixel == 4) {
            auto *out = reinterpret_cast<std::uint32_t *>(first);
            for (int x = 0; x < from.width; ++x) {
                const std::uint32_t colour = colours[*source++ & 15];
                for (int i = 0; i < scale; ++i)
                    *out++ = colour;
            }
        } else {
            std::uint8_t *out = first;
            for (int x = 0; x < from.width; ++x) {
                const std::uint32_t colour = colours[*source++ & 15];
                for (int i = 0; i < scale; ++i, out += bytesPerPixel)
                    std::memcpy(out, &colour, static_cast<std::size_t>(bytesPerPixel));
            }
        }
        // Each source row is converted once; its other scale - 1 target rows are copies.
        for (int i = 1; i < scale; ++i)
            std::memcpy(first + i * pitch, first, rowBytes);
    }
}

bool Presenter::due(const Mode12Surface &surface, std::uint32_t nowMilliseconds, bool onlyIfDue) const
{
    if (!repaintAll_ && surface.changes().empty())
        return false;
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFF8 to 10 is 18 milliseconds, so
    // a frame has passed.
    return !onlyIfDue || nowMilliseconds - lastPresent_ >= FRAME_MILLISECONDS;
}

namespace {

void addBorder(PresentPlan &plan, int x, int y, int width, int height)
{
    const PixelRect border = {x, y, width, height};
    // An absent margin has no width or height and is dropped, so at most the four slots are used.
    if (!border.empty())
        plan.borders[plan.borderCount++] = border;
}

// A changed part of the picture, as far as it shows, and where it lands.
void addArea(PresentPlan &plan, const PixelRect &changed)
{
    const PictureLayout &layout = plan.layout;
    const PixelRect picture = intersect(changed, {0, 0, layout.columns, layout.rows});
    if (picture.empty())
        return;
    plan.areas[plan.areaCount++] = {picture,
                                    {layout.left + picture.x * layout.scale,
                                     layout.top + picture.y * layout.scale, picture.width * layout.scale,
                                     picture.height * layout.scale}};
}

// The whole target: the picture and the black borders around it.
void addWholeTarget(PresentPlan &plan, int targetWidth, int targetHeight)
{
    const PictureLayout &layout = plan.layout;
    const int width = layout.columns * layout.scale;
    const int height = layout.rows * layout.scale;
    plan.full = true;
    // Top and bottom span the full width, the sides only the picture's height, so no borders
    // overlap. An odd leftover pixel goes right or bottom.
    addBorder(plan, 0, 0, targetWidth, layout.top);
    addBorder(plan, 0, layout.top + height, targetWidth, targetHeight - layout.top - height);
    addBorder(plan, 0, layout.top, layout.left, height);
    addBorder(plan, layout.left + width, layout.top, targetWidth - layout.left - width, height);
    addArea(plan, WHOLE_SCREEN);
}

} // namespace

PresentPlan Presenter::plan(Mode12Surface &surface, int targetWidth, int targetHeight,
                            std::uint32_t nowMilliseconds)
{
    PresentPlan plan;
    plan.layout = layoutPicture(targetWidth, targetHeight);
    // Taken even when all is repainted, since the whole picture includes them. The caller must
    // then put the plan on the screen, or these changes are lost.
    const Mode12Surface::Changes changes = surface.takeChanges();
    // A target of another size holds nothing of what was shown.
    if (repaintAll_ || presentWhole_ || targetWidth != shownWidth_ || targetHeight != shownHeight_) {
        addWholeTarget(plan, targetWidth, targetHeight);
    } else {
        for (const PixelRect &changed : changes)
            addArea(plan, changed);
    }
    shownWidth_ = targetWidth;
    shownHeight_ = targetHeight;
    repaintAll_ = false;
    lastPresent_ = nowMilliseconds;
    return plan;
}

PresentPlan Presenter::planClippedRepaint(int targetWidth, int targetHeight) const
{
    PresentPlan plan;
    plan.layout = layoutPicture(targetWidth, targetHeight);
    // The shown size stays as it was, so after a resize the next plan still covers the whole
    // target.
    addWholeTarget(plan, targetWidth, targetHeight);
    return plan;
}
