// A part of the screen as a few rectangles: what changed since the picture was last
// shown, or where an attribute may have been drawn. It may say more than is true, never
// less. When a rectangle more than it holds comes, that one joins the rectangle whose
// union with it wastes the least area.
// Freestanding, fixed size.
#pragma once

#include "platform/pc.h"

#include <algorithm>

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    constexpr bool empty() const { return width <= 0 || height <= 0; }
    constexpr int right() const { return x + width; }
    constexpr int bottom() const { return y + height; }
    constexpr long area() const { return empty() ? 0 : static_cast<long>(width) * height; }
};

constexpr PixelRect WHOLE_SCREEN = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};

constexpr PixelRect unite(const PixelRect &a, const PixelRect &b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const int x = std::min(a.x, b.x);
    const int y = std::min(a.y, b.y);
    return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

constexpr PixelRect intersect(const PixelRect &a, const PixelRect &b)
{
    const int x = std::max(a.x, b.x);
    const int y = std::max(a.y, b.y);
    const int right = std::min(a.right(), b.right());
    const int bottom = std::min(a.bottom(), b.bottom());
    if (right <= x || bottom <= y)
        return {};
    return {x, y, right - x, bottom - y};
}

constexpr bool contains(const PixelRect &outer, const PixelRect &inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

template <int SIZE> class PixelRegion {
  public:
    static constexpr int CAPACITY = SIZE;

    bool empty() const { return count_ == 0; }
    int count() const { return count_; }
    const PixelRect &operator[](int i) const { return rectangles_[i]; }
    const PixelRect *begin() const { return rectangles_; }
    const PixelRect *end() const { return rectangles_ + count_; }

    void clear() { count_ = 0; }

    bool intersects(const PixelRect &area) const
    {
        for (const PixelRect &rectangle : *this)
            if (!intersect(rectangle, area).empty())
                return true;
        return false;
    }

    void add(PixelRect area)
    {
        area = intersect(area, WHOLE_SCREEN);
        if (area.empty())
            return;
        // Taken into the new area: what it covers, and a rectangle whose union with it
        // wastes nothing (the next cell of a line of text). The larger area may then
        // cover or touch others, so the search starts over.
        int i = 0;
        while (i < count_) {
            const PixelRect rectangle = rectangles_[i];
            if (contains(rectangle, area))
                return;
            if (waste(rectangle, area) == 0) {
                area = unite(rectangle, area);
                rectangles_[i] = rectangles_[--count_];
                i = 0;
            } else {
                ++i;
            }
        }
        if (count_ < CAPACITY) {
            rectangles_[count_++] = area;
            return;
        }
        // Full: the new area joins the rectangle it wastes least with, and the result is
        // added anew, as it may now cover others.
        int best = 0;
        for (int j = 1; j < count_; ++j)
            if (waste(rectangles_[j], area) < waste(rectangles_[best], area))
                best = j;
        const PixelRect joined = unite(rectangles_[best], area);
        rectangles_[best] = rectangles_[--count_];
        add(joined);
    }

    template <int OTHER> void add(const PixelRegion<OTHER> &other)
    {
        for (const PixelRect &rectangle : other)
            add(rectangle);
    }

  private:
    // The area the union of two rectangles covers beyond them.
    static long waste(const PixelRect &a, const PixelRect &b)
    {
        return unite(a, b).area() - a.area() - b.area() + intersect(a, b).area();
    }

    PixelRect rectangles_[CAPACITY];
    int count_ = 0;
};
