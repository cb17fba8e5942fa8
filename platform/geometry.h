// Pixel positions and rectangles of the window toolkit.
#pragma once

namespace platform {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point& other) const { return x == other.x && y == other.y; }
  bool operator!=(const Point& other) const { return !(*this == other); }
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // The right and bottom edges lie outside: with x 10 and width 5, positions 10 to 14 are inside
  // and 15 is not. A width or height of 0 contains nothing.
  bool Contains(Point point) const {
    return point.x >= x && point.y >= y && point.x < x + width && point.y < y + height;
  }
  bool operator==(const Rect& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};

}  // namespace platform
