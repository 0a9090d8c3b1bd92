#pragma once

// The implementation limits of PDF/A on values (ISO 19005-1 and ISO 19005-2, after the limits of
// ISO 32000-1 Annex C) and the tests of one value against them: the one definition that the
// syntax inspection's object walks (document/) and the content scan and operand checks
// (content/) judge by.

#include <cmath>
#include <cstdint>

namespace vorn::object_limits {

inline constexpr std::int64_t kMinInteger = -2147483648LL;
inline constexpr std::int64_t kMaxInteger = 2147483647LL;
// Largest magnitude of a real under PDF/A-1.
inline constexpr double kMaxRealPdfa1 = 32767.0;
// Largest magnitude of a real under PDF/A-2/3: above the largest finite 32-bit float (about
// 3.4028235e38), hence `judge_real` in double precision.
inline constexpr double kMaxRealPdfa2 = 3.403e38;
// Smallest magnitude of a non-zero real under PDF/A-2/3.
inline constexpr double kMinRealPdfa2 = 1.175e-38;
inline constexpr std::uint64_t kMaxStringLengthPdfa1 = 65535;
inline constexpr std::uint64_t kMaxStringLengthPdfa2 = 32767;
inline constexpr std::uint64_t kMaxNameLength = 127;
inline constexpr std::uint64_t kMaxArrayLength = 8191;
inline constexpr std::uint64_t kMaxDictionaryEntries = 4095;
inline constexpr std::uint64_t kMaxIndirectObjects = 8388607;

// An integer outside the signed 32-bit range (`Integer` may be wider than 64 bits).
template <typename Integer>
constexpr bool integer_out_of_range(Integer value) {
  return value < Integer{kMinInteger} || value > Integer{kMaxInteger};
}

// A name longer than the limit, by the bytes of its decoded form.
constexpr bool name_too_long(std::uint64_t length) { return length > kMaxNameLength; }

// Which of the three real-number tests a value fails, judged in double precision (a value read as
// a 32-bit float would overflow to infinity before the PDF/A-2/3 test could see it). Both object
// walks (the raw one and the reader's, which also sees objects inside object streams) judge every
// real so: a real such as 1e39 counts as out of range for PDF/A-2/3 wherever it is stored.
struct RealVerdict {
  bool out_of_range = false;
  bool out_of_range_pdfa_2 = false;
  bool underflow_pdfa_2 = false;
};
inline RealVerdict judge_real(double value) {
  const double magnitude = std::fabs(value);
  const bool finite = std::isfinite(value);
  return {!finite || magnitude > kMaxRealPdfa1, !finite || magnitude > kMaxRealPdfa2,
          finite && value != 0.0 && magnitude < kMinRealPdfa2};
}

// The PDF/A-1 range test of a real content operand, which is judged as a 32-bit float: the value
// is first rounded to single precision, so 32767.0005 passes here (it rounds to 32767) where
// `judge_real` lists it; NaN and the infinities fail.
inline bool out_of_range_in_single_precision(double value) {
  const auto single = static_cast<float>(value);
  return !(std::fabs(single) <= static_cast<float>(kMaxRealPdfa1));
}

// The two string-length tests, over the string's byte length.
struct StringLengthVerdict {
  bool overlong = false;
  bool overlong_pdfa_2 = false;
};
constexpr StringLengthVerdict judge_string_length(std::uint64_t length) {
  return {length > kMaxStringLengthPdfa1, length > kMaxStringLengthPdfa2};
}

}  // namespace vorn::object_limits
