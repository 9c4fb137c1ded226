/*
 * Holds the application name and version as compile-time string constants.
 */
#pragma once

namespace dj {
inline constexpr const char* kApplicationName = "KELVRA";
inline constexpr const char* kApplicationVersion = "1.0.104 build 4739";
}
