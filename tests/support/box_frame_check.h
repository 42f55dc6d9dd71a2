#pragma once
// Reads a box's frame (platform/box_frame.h) off a picture of the box: the
// pixels of its edge band that are not the frame's colour.
#include <QImage>

#include "platform/box_frame.h"

inline int BoxFramePixelsMissing(const QImage& box) {
    const QImage picture = box.convertToFormat(QImage::Format_RGB32);
    const QRgb frame = platform::BoxFrameColor().rgb();
    const int edge = platform::kBoxFrameWidth;
    int missing = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (x < edge || y < edge || x >= picture.width() - edge || y >= picture.height() - edge)
                missing += picture.pixel(x, y) != frame;
    return missing;
}

// The box's area inside its frame, in its own coordinates.
inline QRect InsideBoxFrame(const QRect& box) {
    const int edge = platform::kBoxFrameWidth;
    return box.adjusted(edge, edge, -edge, -edge);
}
