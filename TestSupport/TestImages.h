#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

namespace PellorinTest {

// The image encoded as a file of the format ("PNG", "JPEG", ...), as a copy or a file on disk carries it.
QByteArray encodedImage(const QImage& image, const char* format = "PNG");

// A plain picture of one colour, encoded.
QByteArray plainImage(int width, int height, const QColor& fill, const char* format = "PNG",
                      QImage::Format pixels = QImage::Format_RGB32);

} // namespace PellorinTest
