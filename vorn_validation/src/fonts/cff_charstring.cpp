/*
 * Runs a Type 2 charstring only as far as its first stack-clearing operator, to recover the width
 * operand that may sit below that operator's own arguments. cff_charstring_width keeps an operand
 * stack and a stack of frames, each the unread rest of a charstring. Numbers are pushed, callsubr
 * and callgsubr push a subroutine's bytes as a new frame, and return or an exhausted subroutine
 * pops it. Escaped operators go through escaped_arithmetic. When a stack-clearing operator is
 * reached, stack_clearing and carries_width decide from the operand count whether the bottom
 * operand is a width, and the run ends there.
 */
#include "fonts/cff_charstring.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "fonts/font_streams.hpp"

namespace vorn::font_embedding {
namespace {

// Frames include the glyph's own charstring, and a call is refused once frames.size() exceeds
// this, so at most 11 frames exist: the glyph plus ten nested subroutines.
constexpr std::size_t kMaxCallDepth = 10;
// A number is pushed only while fewer than this many operands are on the stack; the 49th ends the
// run with no width.
constexpr std::size_t kMaxOperands = 48;

// Charstring operators that clear the stack, with what decides whether a width precedes them.
enum class Arguments { Pairs, Two, One, EndChar };

std::optional<Arguments> stack_clearing(std::uint8_t op) {
  switch (op) {
    case 1:   // hstem
    case 3:   // vstem
    case 18:  // hstemhm
    case 23:  // vstemhm
    case 19:  // hintmask
    case 20:  // cntrmask
      return Arguments::Pairs;
    case 21: return Arguments::Two;  // rmoveto
    case 4:                          // vmoveto
    case 22:                         // hmoveto
      return Arguments::One;
    case 14: return Arguments::EndChar;
    default: return std::nullopt;
  }
}

// A width is present exactly when there is one operand more than the operator takes. For example,
// hstem with 3 operands (3 % 2 == 1), rmoveto with 3, hmoveto with 2, and endchar with 1 or 5.
bool carries_width(Arguments arguments, std::size_t count) {
  switch (arguments) {
    case Arguments::Pairs: return count % 2 == 1;
    case Arguments::Two: return count == 3;
    case Arguments::One: return count == 2;
    case Arguments::EndChar: return count == 1 || count == 5;
  }
  return false;
}

// For example, with 100 subroutines the bias is 107, so the operand -107 calls subroutine 0. With
// 2000 subroutines it is 1131.
std::size_t subroutine_bias(std::size_t count) {
  return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

// One escaped operator (12 x) on the operand stack; false for any other than the arithmetic.
bool escaped_arithmetic(std::uint8_t op, std::vector<double>& stack) {
  const auto unary = [&](auto f) {
    if (stack.empty()) return false;
    stack.back() = f(stack.back());
    return true;
  };
  // Pops b and combines it with the new top. A non-finite result, such as from division by zero,
  // fails the run instead of leaving inf or NaN on the stack.
  const auto binary = [&](auto f) {
    if (stack.size() < 2) return false;
    const double b = stack.back();
    stack.pop_back();
    stack.back() = f(stack.back(), b);
    return std::isfinite(stack.back());
  };
  // Only arithmetic and stack operators are accepted; any other escaped operator returns false,
  // and the caller then gives no width.
  switch (op) {
    case 9: return unary([](double a) { return std::fabs(a); });
    case 10: return binary([](double a, double b) { return a + b; });
    case 11: return binary([](double a, double b) { return a - b; });
    case 12: return binary([](double a, double b) { return a / b; });
    case 14: return unary([](double a) { return -a; });
    case 24: return binary([](double a, double b) { return a * b; });
    case 18:  // drop
      if (stack.empty()) return false;
      stack.pop_back();
      return true;
    case 27:  // dup
      if (stack.empty()) return false;
      stack.push_back(stack.back());
      return true;
    case 28:  // exch
      if (stack.size() < 2) return false;
      std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
      return true;
    default: return false;
  }
}

}  // namespace

std::optional<double> cff_charstring_width(std::string_view charstring, double nominal_width,
                                           double default_width,
                                           const CffSubroutines& subroutines) {
  std::vector<double> stack;
  // The charstrings being run: the glyph's own, then each called subroutine's rest.
  std::vector<std::string_view> frames{charstring};
  for (std::size_t steps = 0; steps < kMaxCharstringWidthSteps; ++steps) {
    std::string_view& code = frames.back();
    if (code.empty()) {
      // A subroutine may end without return; the glyph's own charstring may not.
      if (frames.size() == 1) return std::nullopt;
      frames.pop_back();
      continue;
    }
    // A byte of 28 or of 32 and above begins an operand; cff_number gives its value and its
    // encoded length.
    const auto b0 = static_cast<std::uint8_t>(code.front());
    if (b0 == 28 || b0 >= 32) {
      const auto number = cff_number(code);
      if (!number || stack.size() >= kMaxOperands) return std::nullopt;
      stack.push_back(number->first);
      code.remove_prefix(number->second);
      continue;
    }
    // The operator byte is consumed before dispatch, so a call resumes after it when the
    // subroutine's frame is popped.
    code.remove_prefix(1);
    if (const auto arguments = stack_clearing(b0)) {
      // The width is the bottom operand because it precedes the arguments. For example, stack [50,
      // 10, 20] at rmoveto has 3 operands, giving nominal_width + 50.
      if (!carries_width(*arguments, stack.size())) return default_width;
      return nominal_width + stack.front();
    }
    if (b0 == 10 || b0 == 29) {  // callsubr, callgsubr
      const CffIndex* subrs = b0 == 10 ? subroutines.local : subroutines.global;
      if (subrs == nullptr || stack.empty() || frames.size() > kMaxCallDepth) return std::nullopt;
      const double index = stack.back() + static_cast<double>(subroutine_bias(subrs->size()));
      stack.pop_back();
      // !(index >= 0) also rejects NaN. A fractional index is truncated by the cast, so 3.5 calls
      // subroutine 3.
      if (!(index >= 0) || index >= static_cast<double>(subrs->size())) return std::nullopt;
      frames.push_back(subrs->object(subroutines.program, static_cast<std::size_t>(index)));
      continue;
    }
    if (b0 == 11) {  // return
      // A return in the glyph's own charstring ends it before any stack-clearing operator.
      if (frames.size() == 1) return std::nullopt;
      frames.pop_back();
      continue;
    }
    if (b0 == 12) {
      if (code.empty()) return std::nullopt;
      const auto op = static_cast<std::uint8_t>(code.front());
      code.remove_prefix(1);
      if (!escaped_arithmetic(op, stack)) return std::nullopt;
      continue;
    }
    // Any other operator, such as a drawing operator appearing before any stem or moveto, means
    // the width cannot be read.
    return std::nullopt;
  }
  // The step budget ran out: each number, operator and frame pop counts as one step.
  return std::nullopt;
}

}  // namespace vorn::font_embedding
