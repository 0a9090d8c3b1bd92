#include "platform/reader_values.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "base/decimal.hpp"
#include "base/pdf_bytes.hpp"
#include "base/pdf_tokens.hpp"
#include "base/saturating.hpp"

namespace vorn::platform::values {
namespace {

using pdf_bytes::is_digit;
using pdf_bytes::is_pdf_boundary;
using pdf_bytes::is_pdf_regular;

// The open-container stack and value stack outgrow this many entries only for an object of
// millions of values; the parser then gives their memory back once the object is done.
constexpr std::size_t kRetainedValues = std::size_t{1} << 16;

constexpr std::uint64_t kMaxReferencedNumber = std::numeric_limits<std::int32_t>::max();
// The references the reader keeps through every qpdf version (see reader_references.hpp) have a
// generation below 65535 and numbers of at most ten digits; the others are left to qpdf.
constexpr std::uint64_t kMaxGeneration = 65534;
constexpr std::size_t kMaxReferenceDigits = 10;

}  // namespace

// A read position in the input (declared in the header for `PlainObjectParser::read_value`).
class Cursor {
 public:
  Cursor(std::string_view input, std::size_t position) : input_(input), pos_(position) {}

  bool at_end() const { return pos_ >= input_.size(); }
  unsigned char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < input_.size() ? static_cast<unsigned char>(input_[pos_ + ahead]) : 0;
  }
  std::size_t position() const { return pos_; }
  std::string_view input() const { return input_; }
  void seek(std::size_t position) { pos_ = position; }
  void advance(std::size_t count = 1) { pos_ += count; }

  // Skips white space and comments. False at a NUL or vertical tab between tokens, where qpdf's
  // notion of white space may differ from the PDF one.
  bool skip_space() {
    while (pos_ < input_.size()) {
      const auto byte = static_cast<unsigned char>(input_[pos_]);
      if (byte == 0 || byte == 0x0b) return false;
      if (pdf_bytes::is_pdf_whitespace_except_nul(byte)) {
        ++pos_;
      } else if (byte == '%') {
        pos_ = pdf_bytes::comment_end(input_, pos_);
      } else {
        break;
      }
    }
    return true;
  }

  // A run of decimal digits (no sign) that ends at a token boundary, as its text.
  std::optional<std::string_view> unsigned_digits() {
    if (at_end()) return std::nullopt;
    const std::size_t end = decimal::digits_end(input_, pos_);
    if (end == pos_ || !is_pdf_boundary(input_, end)) return std::nullopt;
    const std::size_t start = std::exchange(pos_, end);
    return input_.substr(start, end - start);
  }

  // Whether `word` stands here as a whole token; consumes it when it does.
  bool keyword(std::string_view word) {
    if (!pdf_bytes::keyword_at(input_, pos_, word)) return false;
    pos_ += word.size();
    return true;
  }

  std::string_view rest() const { return input_.substr(std::min(pos_, input_.size())); }

 private:
  std::string_view input_;
  std::size_t pos_;
};

namespace {

// A number token: an optional sign, digits and at most one point, at least one digit, ending at
// a token boundary. An unsigned integer followed by another unsigned integer and "R" is a
// reference. A value beyond 64 bits, or beyond the range of a double, is left to qpdf.
std::optional<PdfObject> read_number(Cursor& cursor) {
  const std::string_view text = cursor.rest();
  const auto token = pdf_tokens::number_token(text);
  if (!token.digits || !is_pdf_boundary(text, token.length)) return std::nullopt;
  const std::string_view body = text.substr(0, token.length);
  cursor.advance(token.length);
  if (token.real) {
    const auto value = decimal::real_value(body, decimal::OutOfRange::Refused);
    if (!value) return std::nullopt;
    return PdfObject::real(*value);
  }
  const auto value = decimal::signed_value(body, decimal::Signs::PlusOrMinus);
  if (!value) return std::nullopt;
  if (body.front() == '+' || body.front() == '-') return PdfObject::integer(*value);

  // An unsigned integer: look for "g R" after it.
  const std::size_t after = cursor.position();
  if (!cursor.skip_space()) {
    cursor.seek(after);
    return PdfObject::integer(*value);
  }
  const auto generation = cursor.unsigned_digits();
  if (!generation || !cursor.skip_space() || !cursor.keyword("R")) {
    cursor.seek(after);
    return PdfObject::integer(*value);
  }
  const auto number = decimal::unsigned_value(body);
  const auto gen = decimal::unsigned_value(*generation);
  // qpdf reads object number 0, or a generation beyond 65535, as null, and clamps object numbers
  // beyond its integer range: such references are left to it.
  if (!number || !gen || *number == 0 || *number > kMaxReferencedNumber || *gen > kMaxGeneration ||
      body.size() > kMaxReferenceDigits || generation->size() > kMaxReferenceDigits)
    return std::nullopt;
  return PdfObject::reference(
      PdfObjectId{static_cast<std::uint32_t>(*number), static_cast<std::uint16_t>(*gen)});
}

// A name token after its slash, with its #xx escapes decoded: a view of the input, or of
// `scratch` when it has escapes. A byte below 0x21 other than white space, or DEL, is left to
// qpdf, as are escapes qpdf reads its own way.
std::optional<std::string_view> read_name(Cursor& cursor, std::string& scratch) {
  cursor.advance();  // the slash
  const std::size_t start = cursor.position();
  while (!cursor.at_end() && is_pdf_regular(cursor.peek())) {
    if (cursor.peek() < 0x21 || cursor.peek() == 0x7f) return std::nullopt;
    cursor.advance();
  }
  return pdf_tokens::decode_name(cursor.input().substr(start, cursor.position() - start),
                                 pdf_tokens::NameEscapes::Refused, scratch);
}

// A literal string after its opening parenthesis (pdf_tokens::read_literal_string), read with
// what `open_strings` remembers of the cursor's input. The cursor moves past the string; one left
// open to the end leaves it at the parenthesis (such a string is read once for all readings
// that cross it, so a read of the object it is in has not gone through it again). Without
// `open_strings` every string is read whole, and one left open moves the cursor to the end.
std::optional<std::string> read_literal_string(Cursor& cursor,
                                               pdf_tokens::OpenStrings* open_strings) {
  std::size_t position = cursor.position() + 1;  // after the parenthesis
  if (open_strings == nullptr) {
    auto bytes = pdf_tokens::read_literal_string(cursor.input(), position);
    cursor.seek(bytes ? position : cursor.input().size());
    return bytes;
  }
  auto bytes = pdf_tokens::read_literal_string(*open_strings, position);
  if (bytes) cursor.seek(position);
  return bytes;
}

// A hexadecimal string after its "<": white space other than NUL skipped, an odd last digit read
// as followed by 0; a string holding any other byte is left to qpdf.
std::optional<std::string> read_hex_string(Cursor& cursor) {
  std::size_t position = cursor.position() + 1;  // after the angle bracket
  auto string = pdf_tokens::read_hex_string(cursor.input(), position,
                                            ascii_hex::Spacing::WithoutNul,
                                            pdf_tokens::OtherBytes::Refused);
  cursor.seek(position);
  if (!string) return std::nullopt;
  return std::move(string->bytes);
}

// Empties a list kept from value to value, dropping its block when it grew large.
template <typename List>
void empty(List& list) {
  if (list.capacity() > kRetainedValues) {
    List().swap(list);
  } else {
    list.clear();
  }
}

// The position after the header "n g obj" naming `id` at `offset`; nothing without that header.
std::optional<std::size_t> after_header(std::string_view input, std::uint64_t offset,
                                        PdfObjectId id) {
  if (offset >= input.size()) return std::nullopt;
  Cursor cursor(input, static_cast<std::size_t>(offset));
  const auto number = cursor.unsigned_digits();
  if (!number || decimal::unsigned_value(*number) != id.object_number) return std::nullopt;
  if (!cursor.skip_space()) return std::nullopt;
  const auto generation = cursor.unsigned_digits();
  if (!generation || decimal::unsigned_value(*generation) != id.generation) return std::nullopt;
  if (!cursor.skip_space() || !cursor.keyword("obj")) return std::nullopt;
  return cursor.position();
}

}  // namespace

bool PlainObjectParser::names_object_at(std::uint64_t offset, PdfObjectId id) const {
  return after_header(input_, offset, id).has_value();
}

// The keyword's end of line (LF or CR LF), then exactly /Length bytes (a direct integer)
// followed by "endstream"; any other layout is declined, or read as qpdf recovers it (see
// `recover_lengths`). With `view_streams_`, the data is viewed in the input instead of copied.
std::optional<PdfObject> PlainObjectParser::read_stream_data(Cursor& cursor,
                                                             const PdfDictionary& dictionary,
                                                             std::uint64_t header, PdfObjectId id) {
  if (cursor.peek() == '\r' && cursor.peek(1) == '\n') {
    cursor.advance(2);
  } else if (cursor.peek() == '\n' && !cursor.at_end()) {
    cursor.advance(1);
  } else {
    return std::nullopt;
  }
  const std::size_t start = cursor.position();
  const PdfObject* length_entry = dictionary.find("Length");
  std::optional<std::int64_t> length;
  // Whether only a parser that recovers lengths reads these data (see `recovered_streams`).
  bool recovered = false;
  if (const auto target = length_entry != nullptr ? length_entry->as_reference() : std::nullopt) {
    const auto& length_of = recovery_ ? recovery_->length_of : indirect_lengths_;
    if (!length_of) return std::nullopt;
    recovered = true;
    const IndirectLength indirect = length_of(*target, id);
    if (indirect.kind == IndirectLength::Kind::Unknown) return std::nullopt;
    if (indirect.kind == IndirectLength::Kind::Integer) length = indirect.value;
  } else if (length_entry != nullptr) {
    length = length_entry->as_integer();
  }
  std::optional<std::size_t> end;
  if (length && (*length >= 0 || recovery_)) {
    recovered = recovered || *length < 0;
    const auto count = static_cast<std::uint64_t>(std::max<std::int64_t>(*length, 0));
    if (count <= input_.size() - start) {
      cursor.seek(start + static_cast<std::size_t>(count));
      if (!cursor.skip_space()) return std::nullopt;
      if (cursor.keyword("endstream")) end = start + static_cast<std::size_t>(count);
    }
    // qpdf moves to the data's end in its integer range, or fails the object.
    constexpr auto kMaxPosition =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!end && count > kMaxPosition - start) return std::nullopt;
  }
  if (!end) {
    if (!recovery_) return std::nullopt;
    end = recovered_end(cursor, start);
    if (!end) return std::nullopt;
    recovered = true;
    if (*end > start && recovery_->reads_empty && recovery_->reads_empty(id, header, *end))
      end = start;
  }
  const std::string_view data = input_.substr(start, *end - start);
  PdfStream stream;
  stream.dictionary = dictionary;
  if (view_streams_) {
    stream.viewed_data = data;
  } else {
    stream.stored_data = std::make_shared<const std::string>(data);
  }
  stream.data_offset = start;
  if (recovered) ++recovered_streams_;
  return PdfObject::stream(std::move(stream));
}

std::optional<std::size_t> PlainObjectParser::recovered_end(Cursor& cursor, std::size_t start) {
  const auto found = end_keywords_->next(start);
  if (!found || found->at_end) return std::nullopt;
  // After "endstream" qpdf reads on; it reads "endobj" again as the object's end.
  cursor.seek(found->position + (found->endobj ? 0 : std::string_view("endstream").size()));
  return found->position;
}

void PlainObjectParser::count_read(std::uint64_t offset, const Cursor& cursor) {
  if (read_total_ != nullptr && cursor.position() > offset)
    *read_total_ = saturating_add(*read_total_, cursor.position() - offset);
}

std::optional<PdfObject> PlainObjectParser::parse(std::uint64_t offset, PdfObjectId id) {
  const auto start = after_header(input_, offset, id);
  if (!start) return std::nullopt;
  Cursor cursor(input_, *start);
  auto object = read_object(cursor, offset, id);
  if (!object && read_total_ != nullptr) {
    if (declined_after_value_) {
      skim_token(cursor);
    } else {
      skim_declined(cursor);
    }
  }
  count_read(offset, cursor);
  return object;
}

namespace {

// The bytes that end a word for qpdf's tokenizer: the PDF white space and delimiters, and the
// vertical tab.
constexpr bool ends_qpdf_word(unsigned char byte) {
  return pdf_bytes::is_pdf_delimiter_or_whitespace(byte) || byte == 0x0b;
}

// How many words qpdf reads as strings (each with a warning) that the skim of a declined object
// reads past: qpdf gives up on an object only after more faults than this.
constexpr int kSkimmedUnknownWords = 5;

// Whether `word` is a number as qpdf reads one: an optional sign, digits and at most one point.
bool is_number_word(std::string_view word) {
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) word.remove_prefix(1);
  bool digit = false;
  bool point = false;
  for (const char c : word) {
    if (c == '.' && !point) {
      point = true;
    } else if (pdf_bytes::is_digit(static_cast<unsigned char>(c))) {
      digit = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

void PlainObjectParser::skim_token(Cursor& cursor) {
  if (!cursor.skip_space() || cursor.at_end()) return;
  std::string scratch;
  switch (cursor.peek()) {
    case '(': (void)read_literal_string(cursor, open_strings()); return;
    case '/': (void)read_name(cursor, scratch); return;
    case '<':
      if (cursor.peek(1) != '<') (void)read_hex_string(cursor);
      return;
    default: {
      std::size_t end = cursor.position();
      while (end < input_.size() && !ends_qpdf_word(static_cast<unsigned char>(input_[end])))
        ++end;
      cursor.seek(end);
    }
  }
}

void PlainObjectParser::skim_declined(Cursor& cursor) {
  std::vector<bool>& open = declined_open_;  // each open container: whether a dictionary
  int unknown = 0;
  std::string scratch;
  while (!open.empty()) {
    if (!cursor.skip_space() || cursor.at_end()) return;
    const unsigned char byte = cursor.peek();
    if (byte == '[' || (byte == '<' && cursor.peek(1) == '<')) {
      open.push_back(byte == '<');
      cursor.advance(byte == '<' ? 2 : 1);
    } else if (byte == ']' || byte == '>') {
      const bool dictionary = byte == '>';
      if (open.back() != dictionary || (dictionary && cursor.peek(1) != '>')) return;
      open.pop_back();
      cursor.advance(dictionary ? 2 : 1);
    } else if (byte == '<') {
      if (!read_hex_string(cursor)) return;
    } else if (byte == '(') {
      if (!read_literal_string(cursor, open_strings())) return;
    } else if (byte == '/') {
      if (!read_name(cursor, scratch)) return;
    } else {
      std::size_t end = cursor.position();
      while (end < input_.size() && !ends_qpdf_word(static_cast<unsigned char>(input_[end])))
        ++end;
      const std::string_view word = input_.substr(cursor.position(), end - cursor.position());
      if (word.empty()) return;  // ")", "{" or "}": a fault of another kind
      const bool known = is_number_word(word) || word == "true" || word == "false" ||
                         word == "null" || word == "R";
      if (!known && ++unknown > kSkimmedUnknownWords) return;
      cursor.seek(end);
    }
  }
}

std::optional<PdfObject> PlainObjectParser::read_object(Cursor& cursor, std::uint64_t offset,
                                                        PdfObjectId id) {
  declined_after_value_ = false;
  auto top = read_value(cursor);
  if (!top) return std::nullopt;  // `declined_open_` holds the containers open there
  auto object = read_after_value(cursor, std::move(*top), offset, id);
  // Declined after its value, the object leaves nothing open (an indirect length read meanwhile
  // may have noted containers of its own).
  if (!object) declined_open_.clear();
  return object;
}

std::optional<PdfObject> PlainObjectParser::read_after_value(Cursor& cursor, PdfObject top,
                                                             std::uint64_t offset, PdfObjectId id) {
  if (!cursor.skip_space()) return std::nullopt;
  if (top.as_dictionary() != nullptr && cursor.keyword("stream")) {
    auto stream = read_stream_data(cursor, *top.as_dictionary(), offset, id);
    if (!stream) return std::nullopt;
    top = std::move(*stream);
    if (!cursor.skip_space()) return std::nullopt;
  }
  if (!cursor.keyword("endobj")) {
    declined_after_value_ = true;
    return std::nullopt;
  }
  return top;
}

IndirectLength PlainObjectParser::length_at(std::uint64_t offset, PdfObjectId id) {
  const auto start = after_header(input_, offset, id);
  if (!start) return {};
  Cursor cursor(input_, *start);
  const IndirectLength length = read_length(cursor);
  count_read(offset, cursor);
  return length;
}

IndirectLength PlainObjectParser::read_length(Cursor& cursor) {
  const auto top = read_value(cursor);
  if (!top || !cursor.skip_space()) return {};
  const PdfDictionary* dictionary = top->as_dictionary();
  if (dictionary != nullptr && cursor.keyword("stream")) {
    const PdfObject* length = dictionary->find("Length");
    if (length != nullptr && length->as_reference()) return {};
    return {IndirectLength::Kind::NotInteger};
  }
  if (!cursor.keyword("endobj")) return {};
  if (const auto integer = top->as_integer()) return {IndirectLength::Kind::Integer, *integer};
  return {IndirectLength::Kind::NotInteger};
}

std::optional<PdfObject> PlainObjectParser::parse_stream_member(std::uint64_t offset) {
  if (offset >= input_.size()) return std::nullopt;
  Cursor cursor(input_, static_cast<std::size_t>(offset));
  auto top = read_value(cursor);
  if (!top && read_total_ != nullptr) skim_declined(cursor);
  count_read(offset, cursor);
  if (!top || top->is_null() || top->as_reference()) return std::nullopt;
  return top;
}

std::optional<PdfObject> PlainObjectParser::parse_trailer(std::uint64_t offset) {
  if (offset >= input_.size()) return std::nullopt;
  Cursor cursor(input_, static_cast<std::size_t>(offset));
  auto top = read_value(cursor);
  if (!top || top->as_dictionary() == nullptr || !cursor.skip_space() ||
      !cursor.keyword("startxref"))
    return std::nullopt;
  return top;
}

std::optional<PdfObject> PlainObjectParser::read_value(Cursor& cursor) {
  // The lists are emptied after each value, and dropped when they grew large; the containers
  // open when the parser declined the value are noted first (`skim_declined`).
  struct Reset {
    std::vector<PdfObject>& values;
    std::vector<OpenContainer>& open;
    std::vector<PdfDictionary::Entry>& entries;
    std::vector<bool>& declined_open;
    ~Reset() {
      declined_open.clear();
      for (const OpenContainer& container : open) declined_open.push_back(container.dictionary);
      empty(values);
      empty(open);
      empty(entries);
    }
  } reset{values_, open_, entries_, declined_open_};
  values_.clear();
  open_.clear();
  auto& open = open_;
  std::optional<PdfObject> top;
  std::string name_bytes;  // the decoded bytes of a name with escapes

  while (!top) {
    if (!cursor.skip_space() || cursor.at_end()) return std::nullopt;
    const unsigned char byte = cursor.peek();
    const bool in_dictionary = !open.empty() && open.back().dictionary;
    const bool at_key = in_dictionary && (values_.size() - open.back().first) % 2 == 0;
    std::optional<PdfObject> value;

    if (at_key && !(byte == '>' && cursor.peek(1) == '>')) {
      if (byte != '/') return std::nullopt;  // a key that is not a name
      const auto key = read_name(cursor, name_bytes);
      if (!key) return std::nullopt;
      values_.push_back(names_.name(*key));
      continue;
    }
    switch (byte) {
      case '[':
      case '<':
        if (byte == '<' && cursor.peek(1) != '<') {
          auto bytes = read_hex_string(cursor);
          if (!bytes) return std::nullopt;
          value = PdfObject::string(std::move(*bytes));
          break;
        }
        if (open.size() == kMaxPlainDepth) return std::nullopt;
        open.push_back({byte == '<', values_.size()});
        cursor.advance(byte == '<' ? 2 : 1);
        continue;
      case ']': {
        if (open.empty() || open.back().dictionary) return std::nullopt;
        const std::size_t first = open.back().first;
        open.pop_back();
        value = PdfObject::array_moved_from(std::span(values_).subspan(first));
        values_.resize(first);
        cursor.advance();
        break;
      }
      case '>': {
        // Only a key position reaches here with ">>": a value position would leave a key alone.
        if (!at_key || cursor.peek(1) != '>') return std::nullopt;
        const std::size_t first = open.back().first;
        open.pop_back();
        entries_.clear();
        for (std::size_t i = first; i + 1 < values_.size(); i += 2) {
          entries_.push_back({PdfName(values_[i]), std::move(values_[i + 1])});
        }
        values_.resize(first);
        cursor.advance(2);
        value = PdfObject::dictionary(PdfDictionary::from_entries(std::span(entries_)));
        entries_.clear();
        break;
      }
      case '(': {
        auto bytes = read_literal_string(cursor, open_strings());
        if (!bytes) return std::nullopt;
        value = PdfObject::string(std::move(*bytes));
        break;
      }
      case '/': {
        const auto name = read_name(cursor, name_bytes);
        if (!name) return std::nullopt;
        value = names_.name(*name);
        break;
      }
      default:
        if (pdf_bytes::starts_number(byte)) {
          value = read_number(cursor);
          if (!value) return std::nullopt;
        } else if (cursor.keyword("true")) {
          value = PdfObject::boolean(true);
        } else if (cursor.keyword("false")) {
          value = PdfObject::boolean(false);
        } else if (cursor.keyword("null")) {
          value = PdfObject::null();
        } else {
          return std::nullopt;  // ) { } or a keyword qpdf would read as a string
        }
    }
    if (open.empty()) {
      top = std::move(value);
    } else {
      values_.push_back(std::move(*value));
    }
  }
  return top;
}

std::optional<EndKeywords::Found> EndKeywords::keyword_at(std::string_view input,
                                                          std::size_t position) {
  for (const std::string_view word : {std::string_view("endstream"), std::string_view("endobj")}) {
    if (!pdf_bytes::bytes_at(input, position, word)) continue;
    const std::size_t after = position + word.size();
    if (after == input.size()) return Found{position, word.size() == 6, true};
    if (ends_qpdf_word(static_cast<unsigned char>(input[after])))
      return Found{position, word.size() == 6, false};
  }
  return std::nullopt;
}

std::size_t EndKeywords::scan(std::size_t from, std::size_t limit) const {
  for (std::size_t at = from; at < limit; ++at) {
    const void* hit = std::memchr(input_.data() + at, 'e', limit - at);
    if (hit == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(hit) - input_.data());
    if (keyword_at(input_, at)) return at;
  }
  return std::string_view::npos;
}

std::optional<EndKeywords::Found> EndKeywords::next(std::size_t from) {
  constexpr std::size_t kNone = std::string_view::npos;
  auto after = searched_.upper_bound(from);
  std::size_t found = kNone;
  if (after != searched_.begin() &&
      (std::prev(after)->second == kNone || from <= std::prev(after)->second)) {
    found = std::prev(after)->second;
  } else {
    // Search up to the next stretch searched before, and join it when nothing comes first.
    const std::size_t limit = after != searched_.end() ? after->first : input_.size();
    found = scan(from, limit);
    if (found == kNone && after != searched_.end()) {
      found = after->second;
      searched_.erase(after);
    }
    searched_.emplace(from, found);
  }
  if (found == kNone) return std::nullopt;
  return keyword_at(input_, found);
}

namespace {

// The next number of an object stream's header at `position` (separators before it skipped).
std::optional<std::uint32_t> header_number(std::string_view data, std::size_t& position) {
  while (position < data.size() &&
         pdf_bytes::is_pdf_whitespace_except_nul(static_cast<unsigned char>(data[position])))
    ++position;
  const std::size_t start = position;
  while (position < data.size() && is_digit(static_cast<unsigned char>(data[position])) &&
         position - start < 10)
    ++position;
  const std::size_t digits = position - start;
  if (digits == 0 || digits > 9 || !is_pdf_boundary(data, position)) return std::nullopt;
  return static_cast<std::uint32_t>(*decimal::unsigned_value(data.substr(start, digits)));
}

}  // namespace

std::optional<std::vector<StreamMember>> parse_object_stream(std::string_view data,
                                                             std::uint64_t first,
                                                             std::uint64_t count,
                                                             std::uint32_t stream_number,
                                                             PdfNamePool& names,
                                                             MemberReads reads) {
  if (first > data.size() || count > data.size()) return std::nullopt;
  // Whether the header is plain and every member taken: the members are returned.
  bool plain = true;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> places;  // (number, position)
  places.reserve(static_cast<std::size_t>(count));
  std::size_t position = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto number = header_number(data, position);
    const auto offset = number ? header_number(data, position) : std::nullopt;
    if (!offset) return std::nullopt;
    if (*number == 0 || *number == stream_number || first + *offset >= data.size()) {
      if (reads.total == nullptr) return std::nullopt;
      plain = false;
      if (first + *offset >= data.size()) continue;
    }
    places.emplace_back(*number, first + *offset);
  }
  std::stable_sort(places.begin(), places.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto same_number = [](const auto& a, const auto& b) { return a.first == b.first; };
  if (std::adjacent_find(places.begin(), places.end(), same_number) != places.end()) {
    if (reads.total == nullptr) return std::nullopt;
    plain = false;
    places.erase(std::unique(places.begin(), places.end(), same_number), places.end());
  }
  PlainObjectParser parser(data, names);
  if (reads.total != nullptr) {
    parser.count_reads(*reads.total);
    parser.read_open_strings_again();
  }
  std::vector<StreamMember> members;
  if (plain) members.reserve(places.size());
  for (const auto& [number, place] : places) {
    auto value = parser.parse_stream_member(place);
    if (reads.total != nullptr && *reads.total > reads.ceiling) return std::nullopt;
    if (!value && reads.total == nullptr) return std::nullopt;
    if (!value && plain) {
      plain = false;
      members = {};
    }
    if (plain) members.push_back({number, std::move(*value)});
  }
  if (!plain) return std::nullopt;
  return members;
}

std::optional<std::vector<std::uint32_t>> object_stream_numbers(std::string_view data,
                                                                std::uint64_t count) {
  if (count > data.size()) return std::nullopt;
  std::vector<std::uint32_t> numbers;
  numbers.reserve(static_cast<std::size_t>(count));
  std::size_t position = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto number = header_number(data, position);
    if (!number || !header_number(data, position)) return std::nullopt;
    numbers.push_back(*number);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

}  // namespace vorn::platform::values
