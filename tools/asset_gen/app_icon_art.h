#pragma once

#include <QByteArray>
#include <QImage>
#include <array>

namespace mix {

// The application's icon: a dark tile with three mixer faders, one of them
// lit. One description of flat shapes gives both the scalable picture and
// the pixel ones, so they cannot drift apart.
class AppIconArt {
public:
  // The sizes desktops look for under hicolor/<n>x<n>/apps.
  static constexpr std::array<int, 9> pixelSizes{16, 22, 24, 32, 48, 64, 128, 256, 512};

  // Drawn at pixels × pixels on a transparent ground.
  static QImage render(int pixels);
  // The same drawing as SVG text.
  static QByteArray svg();
};

}  // namespace mix
