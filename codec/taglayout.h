#pragma once
// The content of an ID tag as the box reads and writes it: up to 30 bytes, a two-character
// prefix ("N:", "P:", "B:") and the text, or the fixed base station layout.
#include <QtGlobal>

namespace vek {

constexpr int kTagPayloadSize = 30;  // what 'R' returns and 'W' takes at most
constexpr int kTagPrefixSize = 2;
constexpr int kTagTextMaxLength = kTagPayloadSize - kTagPrefixSize;

// Base station payload: "B:", the low byte, a space, the Base-ID high byte first, spaces.
constexpr int kTagOffsetBaseIdCopy = 2;  // the low byte once more
constexpr int kTagOffsetBaseIdSpace = 3;
constexpr int kTagOffsetBaseId = 4;  // three bytes, most significant first
constexpr int kTagSizeBaseId = 3;
constexpr quint32 kTagBaseIdMax = 0xFFFFFF;

}  // namespace vek
