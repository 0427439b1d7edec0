// The pictures of the IP setter, drawn at start rather than shipped as files:
// the computer of a configured server, the one of a server still on its
// factory address, and the three toolbar buttons.
#pragma once

#include <QPixmap>

namespace nimbrel::ipsetter {

inline constexpr int kComputerPictureSize = 64;
inline constexpr int kToolbarPictureSize = 32;

QPixmap ComputerWithAddressPicture();
QPixmap ComputerWithoutAddressPicture();
QPixmap FindServersPicture();
QPixmap PropertiesPicture();
QPixmap RebootPicture();

}  // namespace nimbrel::ipsetter
