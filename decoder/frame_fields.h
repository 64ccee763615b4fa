// SPDX-License-Identifier: GPL-3.0-or-later
// The 43 values of a telemetry frame, read from its own bytes (position n at own[n - 1]): the one
// reading the decoder and the record table share, so that a value read back from a kept frame is
// the value decoded from it, to the bit.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "decoder/field_catalogue.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora4 {

// Every field lies within the telemetry frame's own bytes, which a decoded frame always has.
static_assert([] {
  for (const FieldDescriptor& f : FieldCatalogue) {
    const int width = f.reading == FieldReading::UInt16 ? 2 : f.reading == FieldReading::Single ? 4 : 1;
    if (f.position < 1 || f.position + width - 1 > kTelemetryFrameLength) return false;
  }
  return true;
}());

// Fields are read from `own`, the frame's own bytes (position n at own[n - 1]): the frame buffer,
// or the read block itself when the frame lies there whole.
template <std::size_t I>
inline void decodeField(const std::uint8_t* own, double* values) {
  constexpr FieldDescriptor f = FieldCatalogue[I];
  const std::uint8_t* b = own + f.position - 1;
  if constexpr (f.reading == FieldReading::UInt16) {
    values[I] = scaledValue(f, static_cast<double>(b[0] | b[1] << 8));
  } else if constexpr (f.reading == FieldReading::Single) {
    std::uint32_t bits = 0;  // little-endian bytes into a float's storage, whatever the host's order
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&bits, b, sizeof bits);
    } else {
      for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(b[i]) << (8 * i);
    }
    values[I] = scaledValue(f, static_cast<double>(std::bit_cast<float>(bits)));
  } else {
    // (byte AND mask) / mask, without a division
    values[I] = (*b & f.mask) != 0 ? 1.0 : 0.0;
  }
}

#if defined(__SSE2__)
// Two neighbouring rows of one reading go through one vector conversion and scaling; each lane
// computes what decodeField computes for its row (x * 1 and x / 1 are exact, NaN stays NaN).
template <std::size_t I>
constexpr bool decodedAsPair() {
  if constexpr (I + 1 >= kFieldCount) {
    return false;
  } else {
    constexpr FieldDescriptor a = FieldCatalogue[I];
    constexpr FieldDescriptor b = FieldCatalogue[I + 1];
    if (a.reading != b.reading) return false;
    if (a.reading == FieldReading::Bit) return b.position >= a.position && b.position - a.position <= 3;
    return b.position == a.position + (a.reading == FieldReading::UInt16 ? 2 : 4);
  }
}

template <std::size_t I>
inline void decodePair(const std::uint8_t* own, double* values) {
  constexpr FieldDescriptor a = FieldCatalogue[I];
  constexpr FieldDescriptor b = FieldCatalogue[I + 1];
  __m128d v;
  if constexpr (a.reading == FieldReading::UInt16) {
    std::uint32_t words;
    std::memcpy(&words, own + a.position - 1, sizeof words);
    v = _mm_cvtepi32_pd(_mm_unpacklo_epi16(_mm_cvtsi32_si128(static_cast<int>(words)), _mm_setzero_si128()));
  } else if constexpr (a.reading == FieldReading::Single) {
    v = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(own + a.position - 1))));
  } else {
    // Both bits from the four bytes that end at the later one's, none of them past the layout.
    constexpr int first = b.position - 3;
    constexpr auto maskAt = [](const FieldDescriptor& d) {
      return static_cast<std::uint32_t>(d.mask) << (8 * (d.position - first));
    };
    static_assert(first >= 1 && a.position >= first && maskAt(a) < 0x80000000u && maskAt(b) < 0x80000000u);
    std::uint32_t window;
    std::memcpy(&window, own + first - 1, sizeof window);
    const __m128i masked = _mm_and_si128(_mm_set1_epi32(static_cast<int>(window)),
                                         _mm_set_epi32(0, 0, static_cast<int>(maskAt(b)), static_cast<int>(maskAt(a))));
    v = _mm_min_pd(_mm_cvtepi32_pd(masked), _mm_set1_pd(1.0));  // the masked bit, as 0 or 1
  }
  if constexpr (a.reading != FieldReading::Bit) {
    if constexpr (a.factor != 1 || b.factor != 1) v = _mm_mul_pd(v, _mm_set_pd(b.factor, a.factor));
    if constexpr (a.divisor != 1 || b.divisor != 1) v = _mm_div_pd(v, _mm_set_pd(b.divisor, a.divisor));
  }
  _mm_storeu_pd(values + I, v);
}
#endif

template <std::size_t I = 0>
inline void decodeFields(const std::uint8_t* own, double* values) {
  if constexpr (I < kFieldCount) {
#if defined(__SSE2__)
    if constexpr (decodedAsPair<I>()) {
      decodePair<I>(own, values);
      decodeFields<I + 2>(own, values);
      return;
    }
#endif
    decodeField<I>(own, values);
    decodeFields<I + 1>(own, values);
  }
}

// One field's reading as a float: the word (exact in a float), the single, or the bit as 0 or 1.
// scaledValue() of it, in double precision, is the field's value.
[[nodiscard]] inline float fieldReading(const std::uint8_t* own, const FieldDescriptor& f) {
  const std::uint8_t* b = own + f.position - 1;
  switch (f.reading) {
    case FieldReading::UInt16:
      return static_cast<float>(b[0] | b[1] << 8);
    case FieldReading::Single: {
      std::uint32_t bits = 0;
      for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(b[i]) << (8 * i);
      return std::bit_cast<float>(bits);
    }
    case FieldReading::Bit:
      break;
  }
  return (*b & f.mask) != 0 ? 1.0f : 0.0f;
}

// One field's value, as decodeFields() computes it.
[[nodiscard]] inline double fieldValue(const std::uint8_t* own, const FieldDescriptor& f) {
  return scaledValue(f, static_cast<double>(fieldReading(own, f)));
}

}  // namespace velmora4
