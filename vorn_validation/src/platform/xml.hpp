#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Read-only, namespace-aware XML trees over libxml2. The parser judges well-formedness; the
// tree is then copied into plain records, so nothing of libxml2 outlives a parse. Every text
// that leaves this layer (names, values, messages) is valid UTF-8.
namespace vorn::platform::xml {

// A half-open byte range [start, end) of the parsed text.
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

enum class NodeKind { Root, Element, Text, Comment, ProcessingInstruction };

struct XmlAttribute {
  std::optional<std::string> namespace_uri;  // absent for an unprefixed attribute
  std::string local_name;
  std::string value;     // entity and character references resolved, normalised
  ByteRange name_range;  // the qualified name as written, e.g. "rdf:about"
};

// How a parse is bounded. A document type declaration is always refused and no external
// entity, DTD or network resource is ever loaded: there is no option to allow them.
struct ParseOptions {
  std::size_t max_nodes = 100000;  // every node of the tree, the root included
  std::size_t max_depth = 128;     // element nesting; the outermost element has depth 1
};

// Why a text was not read as XML. Callers branch on the kind; the message is for people.
enum class XmlErrorKind : std::uint8_t {
  Malformed,     // not well-formed: the parser's own message (an undeclared prefix included),
                 // an empty document, unterminated markup
  DocumentType,  // a document type declaration or another refused declaration
  Bound,         // beyond a node, depth, attribute or namespace-declaration bound, or too large
  TreeMismatch,  // the source text and the parsed tree disagree: a fault of this layer
};

// The bound a document passed: what it counts, in the plural ("XML nodes"), and the most it
// allows.
struct XmlBound {
  std::string quantity;
  std::uint64_t limit = 0;
};

struct XmlError {
  XmlErrorKind kind = XmlErrorKind::Malformed;
  std::string message;
  std::optional<XmlBound> bound = std::nullopt;  // the bound passed, for `Bound`

  // The error of a document beyond a bound: kind `Bound`, `message` for people.
  static XmlError beyond(std::string quantity, std::uint64_t limit, std::string message) {
    return XmlError{XmlErrorKind::Bound, std::move(message), XmlBound{std::move(quantity), limit}};
  }
};

class XmlTree;

class XmlNode {
 public:
  XmlNode() = default;

  NodeKind kind() const;
  bool is_element() const { return kind() == NodeKind::Element; }
  bool is_text() const { return kind() == NodeKind::Text; }

  // Elements: the namespace URI (absent without one) and the local name.
  std::optional<std::string_view> namespace_uri() const;
  std::string_view local_name() const;
  bool has_name(std::string_view namespace_uri, std::string_view local_name) const;

  // Elements: the attributes in source order (namespace declarations are not attributes).
  std::span<const XmlAttribute> attributes() const;
  // The attribute with this namespace (empty: no namespace) and local name, if any.
  const XmlAttribute* attribute(std::string_view namespace_uri, std::string_view local_name) const;

  // Text and comment nodes: their content (CDATA sections merged into the text around them).
  std::string_view text() const;
  // Processing instructions: the target and the value (absent when nothing follows the target).
  std::string_view pi_target() const;
  std::optional<std::string_view> pi_value() const;

  // The node as written in the source text: from its "<" (an element up to the end of its end
  // tag), a text run from its first character; the root spans the whole text.
  ByteRange range() const;

  std::optional<XmlNode> parent() const;
  std::optional<XmlNode> first_child() const;
  std::optional<XmlNode> next_sibling() const;

  class ChildIterator {
   public:
    using value_type = XmlNode;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;
    ChildIterator() = default;
    ChildIterator(const XmlTree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
    XmlNode operator*() const { return XmlNode(tree_, index_); }
    ChildIterator& operator++();
    ChildIterator operator++(int) {
      auto copy = *this;
      ++*this;
      return copy;
    }
    friend bool operator==(const ChildIterator& a, const ChildIterator& b) {
      return a.index_ == b.index_;
    }

   private:
    const XmlTree* tree_ = nullptr;
    std::uint32_t index_ = UINT32_MAX;
  };
  struct Children {
    ChildIterator first;
    ChildIterator begin() const { return first; }
    ChildIterator end() const { return {}; }
  };
  // The children in document order.
  Children children() const;

  friend bool operator==(const XmlNode& a, const XmlNode& b) {
    return a.tree_ == b.tree_ && a.index_ == b.index_;
  }

 private:
  friend class XmlTree;
  XmlNode(const XmlTree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
  const XmlTree* tree_ = nullptr;
  std::uint32_t index_ = 0;
};

class XmlTree {
 public:
  // Parses UTF-8 text (a leading byte order mark is allowed). The error message is the
  // parser's own (an undeclared prefix included, kind `Malformed`), or this layer's for a
  // refused document type declaration (`DocumentType`) and for the bounds (`Bound`): the node
  // and depth bounds of `options`, at most 1024 attributes on one element and 100000 in the
  // document (namespace declarations included), and at most 256 namespace declarations in scope.
  // Memory that runs out in this layer (its handlers, the tree) or when libxml2 creates its parser
  // is no error of the text: the parse ends with `std::bad_alloc`.
  static std::expected<XmlTree, XmlError> parse(std::string_view text, const ParseOptions& options);

  XmlNode root() const { return XmlNode(this, 0); }
  std::size_t node_count() const { return nodes_.size(); }

  XmlTree(XmlTree&&) = default;
  XmlTree& operator=(XmlTree&&) = default;
  XmlTree(const XmlTree&) = delete;
  XmlTree& operator=(const XmlTree&) = delete;

  struct NodeRecord {
    NodeKind kind = NodeKind::Root;
    std::uint32_t parent = UINT32_MAX;
    std::uint32_t first_child = UINT32_MAX;
    std::uint32_t last_child = UINT32_MAX;
    std::uint32_t next_sibling = UINT32_MAX;
    std::uint32_t attributes_begin = 0;
    std::uint32_t attributes_end = 0;
    bool has_namespace = false;
    bool has_value = false;     // processing instructions
    std::string namespace_uri;  // elements
    std::string name;           // element local name or processing-instruction target
    std::string content;        // text, comment or processing-instruction value
    ByteRange range;
  };

 private:
  friend class XmlNode;
  friend struct TreeBuilder;
  XmlTree() = default;
  std::vector<NodeRecord> nodes_;
  std::vector<XmlAttribute> attributes_;
};

// The longest expression `xpath_compiles` hands to libxml2. Its compiler spends memory far out
// of proportion to the text on some expressions (libxml2 2.9 took 2.2 GB for 8 MB of "a|a|..."),
// while XPath values in metadata are short.
inline constexpr std::size_t kMaxXPathLength = 4096;

// Whether `expression` compiles as an XPath 1.0 expression. Nothing is evaluated; unknown
// functions, prefixes and variables are not errors. A text longer than `kMaxXPathLength` does
// not compile.
bool xpath_compiles(std::string_view expression);

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);

}  // namespace vorn::platform::xml
