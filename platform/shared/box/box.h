// A box as the rectangles that fill it: the whole of it, or the four one-pixel edges of
// its outline. Corners may come in any order; both are included. Freestanding, for
// every home that fills rectangles its own way.
#pragma once

// No default values: on DOS, clearing four rectangles for every box is measurable.
struct BoxRectangle {
    int x1;
    int y1;
    int x2;
    int y2;
};

struct BoxRectangles {
    BoxRectangle rectangles[4];
    int count;
};

// The corners as the top left and the bottom right one.
inline void orderCorners(int &x1, int &y1, int &x2, int &y2)
{
    if (x1 > x2) {
        const int x = x1;
        x1 = x2;
        x2 = x;
    }
    if (y1 > y2) {
        const int y = y1;
        y1 = y2;
        y2 = y;
    }
}

inline BoxRectangles boxRectangles(int x1, int y1, int x2, int y2, bool filled)
{
    orderCorners(x1, y1, x2, y2);
    BoxRectangles box;
    box.count = 0;
    if (filled) {
        box.rectangles[box.count++] = {x1, y1, x2, y2};
    } else {
        box.rectangles[box.count++] = {x1, y1, x2, y1};
        box.rectangles[box.count++] = {x1, y2, x2, y2};
        box.rectangles[box.count++] = {x1, y1, x1, y2};
        box.rectangles[box.count++] = {x2, y1, x2, y2};
    }
    return box;
}
