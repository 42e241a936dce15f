#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace kestrova::testing {

// The smallest rectangle holding every pixel more opaque than `alpha`: where a drawing has visible ink.
inline QRect inkBounds(const QImage &image, int alpha = 64) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() > alpha)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The colour of the most opaque pixel (the first one found); transparent for an empty image.
inline QColor strongestInk(const QImage &image) {
    QColor strongest(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            if (color.alpha() > strongest.alpha())
                strongest = color;
        }
    }
    return strongest;
}

// The contrast of two colours as readability guidelines measure it, from 1 (the same) to 21 (black on white).
inline double contrastRatio(const QColor &first, const QColor &second) {
    const auto luminance = [](const QColor &color) {
        const auto linear = [](double channel) {
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
               0.0722 * linear(color.blueF());
    };
    const double a = luminance(first), b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// How far the ink of a drawing stands out from what it is drawn on: the background is the picture's most
// common colour, the ink the pixel that differs from it most.
inline double inkContrast(const QImage &picture) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    }
    if (counts.isEmpty())
        return 1;
    const QRgb background = std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(),
                                             [](const auto &a, const auto &b) { return a.second < b.second; })
                                ->first;
    double strongest = 1;
    for (auto it = counts.constKeyValueBegin(); it != counts.constKeyValueEnd(); ++it)
        strongest = std::max(strongest, contrastRatio(QColor(it->first), QColor(background)));
    return strongest;
}

} // namespace kestrova::testing
