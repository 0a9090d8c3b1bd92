#include "platform/xml.hpp"

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <new>

#include <fmt/format.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include "base/utf8.hpp"

namespace vorn::platform::xml {

namespace {

// libxml2 2.12 made the error record handed to structured handlers const.
#if LIBXML_VERSION >= 21200
using ErrorRecord = const xmlError*;
#else
using ErrorRecord = xmlErrorPtr;
#endif

constexpr std::uint32_t kNone = UINT32_MAX;
// Namespace declarations count as attributes here. libxml2 2.9 spends time quadratic in the
// attributes of one element and, for each name with a prefix, time linear in the declarations
// in scope; attributes are not nodes but cost about as much as one (1 to 4 us, 0.4 KB). With
// libxml2 2.9.14 the slowest documents these bounds admit (100000 attributes in elements of
// 1024, or resolved through 256 declarations) parse in about 0.4 s, while packets with hundreds
// of properties in attribute form still pass.
constexpr std::size_t kMaxAttributesPerElement = 1024;
constexpr std::size_t kMaxNamespacesInScope = 256;
constexpr std::size_t kMaxAttributesPerDocument = 100000;

void initialise_libxml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

std::string_view as_view(const xmlChar* text) {
  return text == nullptr ? std::string_view{}
                         : std::string_view(reinterpret_cast<const char*>(text));
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// ---------------------------------------------------------------------------------------------
// Parse-time bounds and error capture, kept per parser context.

struct ParseState {
  ParseOptions options;
  std::size_t nodes = 1;  // the root
  std::size_t depth = 0;
  bool in_text = false;
  std::vector<std::uint16_t> declared;  // namespace declarations of each open element
  std::size_t namespaces_in_scope = 0;
  std::size_t attributes = 0;       // attributes and namespace declarations read so far
  std::optional<XmlError> refusal;  // this layer's own reason to stop the parser
  std::string first_error;          // the parser's first error message
  bool out_of_memory = false;       // an allocation of a handler failed
};

ParseState& state_of(void* context) {
  return *static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

XmlError attributes_per_element_error() {
  return XmlError::beyond(
      "attributes of one XML element", kMaxAttributesPerElement,
      fmt::format("XML element has more than {} attributes", kMaxAttributesPerElement));
}

void refuse(void* context, XmlError error) {
  auto& state = state_of(context);
  if (!state.refusal) state.refusal = std::move(error);
  xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

// Runs a handler's own work: no exception may cross libxml2's frames, so an allocation of ours
// that fails stops the parser, and the parse then ends with `std::bad_alloc`.
template <typename Work>
void within_handler(void* context, Work&& work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    state_of(context).out_of_memory = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
  }
}

bool admit_node(void* context) {
  auto& state = state_of(context);
  if (++state.nodes > state.options.max_nodes) {
    refuse(context,
           XmlError::beyond("XML nodes", state.options.max_nodes,
                            fmt::format("XML document has more than {} nodes",
                                        state.options.max_nodes)));
    return false;
  }
  return true;
}

void start_element(void* context, const xmlChar* local_name, const xmlChar* prefix,
                   const xmlChar* uri, int namespace_count, const xmlChar** namespaces,
                   int attribute_count, int defaulted_count, const xmlChar** attributes) {
  auto& state = state_of(context);
  state.in_text = false;
  if (++state.depth > state.options.max_depth) {
    refuse(context, XmlError::beyond("XML nesting levels", state.options.max_depth,
                                     fmt::format("XML nesting depth exceeds {}",
                                                 state.options.max_depth)));
    return;
  }
  // libxml2 2.9 appends each attribute to the end of its list and resolves each prefix through
  // the declarations in scope, both by linear search: bound both before it builds the element.
  const auto declarations = static_cast<std::size_t>(namespace_count);
  if (static_cast<std::size_t>(attribute_count) + declarations > kMaxAttributesPerElement) {
    refuse(context, attributes_per_element_error());
    return;
  }
  state.attributes += static_cast<std::size_t>(attribute_count) + declarations;
  if (state.attributes > kMaxAttributesPerDocument) {
    refuse(context, XmlError::beyond("XML attributes", kMaxAttributesPerDocument,
                                     fmt::format("XML document has more than {} attributes",
                                                 kMaxAttributesPerDocument)));
    return;
  }
  if (state.namespaces_in_scope + declarations > kMaxNamespacesInScope) {
    refuse(context,
           XmlError::beyond("XML namespace declarations in scope", kMaxNamespacesInScope,
                            fmt::format("XML document has more than {} namespace declarations "
                                        "in scope",
                                        kMaxNamespacesInScope)));
    return;
  }
  if (!admit_node(context)) return;
  state.declared.push_back(static_cast<std::uint16_t>(declarations));
  state.namespaces_in_scope += declarations;
  xmlSAX2StartElementNs(context, local_name, prefix, uri, namespace_count, namespaces,
                        attribute_count, defaulted_count, attributes);
}

void on_start_element(void* context, const xmlChar* local_name, const xmlChar* prefix,
                      const xmlChar* uri, int namespace_count, const xmlChar** namespaces,
                      int attribute_count, int defaulted_count, const xmlChar** attributes) {
  within_handler(context, [&] {
    start_element(context, local_name, prefix, uri, namespace_count, namespaces, attribute_count,
                  defaulted_count, attributes);
  });
}

void on_end_element(void* context, const xmlChar* local_name, const xmlChar* prefix,
                    const xmlChar* uri) {
  auto& state = state_of(context);
  state.in_text = false;
  if (state.depth > 0) --state.depth;
  if (!state.declared.empty()) {
    state.namespaces_in_scope -= state.declared.back();
    state.declared.pop_back();
  }
  xmlSAX2EndElementNs(context, local_name, prefix, uri);
}

void on_characters(void* context, const xmlChar* text, int length) {
  within_handler(context, [&] {
    auto& state = state_of(context);
    if (!state.in_text) {
      if (!admit_node(context)) return;
      state.in_text = true;
    }
    xmlSAX2Characters(context, text, length);
  });
}

void on_comment(void* context, const xmlChar* value) {
  within_handler(context, [&] {
    state_of(context).in_text = false;
    if (!admit_node(context)) return;
    xmlSAX2Comment(context, value);
  });
}

void on_processing_instruction(void* context, const xmlChar* target, const xmlChar* data) {
  within_handler(context, [&] {
    state_of(context).in_text = false;
    if (!admit_node(context)) return;
    xmlSAX2ProcessingInstruction(context, target, data);
  });
}

void on_internal_subset(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  within_handler(context, [&] {
    refuse(context,
           XmlError{XmlErrorKind::DocumentType, "document type declarations are not allowed"});
  });
}

void on_parser_error(void* context, ErrorRecord error) {
  if (context == nullptr || error == nullptr || error->level < XML_ERR_ERROR) return;
  // Validity findings (an xml:id value that is not a name, or used twice) judge nothing about
  // well-formedness: the document stands and its first real error must not be hidden.
  if (error->level == XML_ERR_ERROR &&
      (error->domain == XML_FROM_VALID || error->domain == XML_FROM_DTD))
    return;
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  if (parser->_private == nullptr) return;
  auto& state = *static_cast<ParseState*>(parser->_private);
  // libxml2 reports an allocation of its own that fails as an error of the document, with the
  // code it also gives its size limit of a text node: it is read as the document's error.
  if (state.out_of_memory || !state.first_error.empty()) return;
  std::string_view message =
      error->message == nullptr ? std::string_view{} : std::string_view(error->message);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.remove_suffix(1);
  within_handler(context, [&] {
    state.first_error = message.empty() ? std::string("XML parse error") : valid_utf8(message);
  });
}

void ignore_error(void*, ErrorRecord) {}

struct ContextDeleter {
  void operator()(xmlParserCtxtPtr context) const {
    if (context->myDoc != nullptr) {
      xmlFreeDoc(context->myDoc);
      context->myDoc = nullptr;
    }
    context->_private = nullptr;
    xmlFreeParserCtxt(context);
  }
};

// ---------------------------------------------------------------------------------------------
// Source scanner: walks well-formed text without a document type declaration and yields its
// markup in document order, so that the k-th start tag is the k-th element of the tree.

enum class EventKind { StartTag, EndTag, Comment, ProcessingInstruction, TextRun, End };

struct Event {
  EventKind kind = EventKind::End;
  ByteRange range;
  bool self_closing = false;
};

class SourceScanner {
 public:
  explicit SourceScanner(std::string_view text) : text_(text) {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    document_start_ = pos_;
  }

  // Attribute names of the last start tag, namespace declarations left out.
  const std::vector<ByteRange>& attribute_names() const { return attribute_names_; }

  Event next() {
    std::size_t run_start = std::string_view::npos;
    while (true) {
      const std::size_t lt = text_.find('<', pos_);
      if (lt == std::string_view::npos) return {};
      if (depth_ > 0 && lt > pos_ && run_start == std::string_view::npos) run_start = pos_;
      const std::string_view rest = text_.substr(lt);
      if (rest.starts_with("<![CDATA[")) {
        const std::size_t close = text_.find("]]>", lt + 9);
        if (close == std::string_view::npos) return {};
        if (run_start == std::string_view::npos) run_start = lt;
        pos_ = close + 3;
        continue;
      }
      if (run_start != std::string_view::npos) {
        pos_ = lt;
        return {EventKind::TextRun, {run_start, lt}, false};
      }
      if (rest.starts_with("<!--")) {
        const std::size_t close = text_.find("-->", lt + 4);
        if (close == std::string_view::npos) return {};
        pos_ = close + 3;
        return {EventKind::Comment, {lt, pos_}, false};
      }
      if (rest.starts_with("<?")) {
        const std::size_t close = text_.find("?>", lt + 2);
        if (close == std::string_view::npos) return {};
        pos_ = close + 2;
        const bool declaration = lt == document_start_ && rest.size() > 5 &&
                                 rest.starts_with("<?xml") && is_xml_space(rest[5]);
        if (declaration) continue;
        return {EventKind::ProcessingInstruction, {lt, pos_}, false};
      }
      if (rest.starts_with("</")) {
        const std::size_t close = text_.find('>', lt + 2);
        if (close == std::string_view::npos) return {};
        pos_ = close + 1;
        if (depth_ > 0) --depth_;
        return {EventKind::EndTag, {lt, pos_}, false};
      }
      if (rest.starts_with("<!")) return {};
      return start_tag(lt);
    }
  }

  // The next event that is not a text run (a run the tree has no text node for).
  Event next_markup() {
    Event event = next();
    while (event.kind == EventKind::TextRun) event = next();
    return event;
  }

 private:
  Event start_tag(std::size_t lt) {
    attribute_names_.clear();
    std::size_t i = lt + 1;
    const std::size_t n = text_.size();
    auto name_end = [&](std::size_t from) {
      while (from < n && !is_xml_space(text_[from]) && text_[from] != '/' && text_[from] != '>' &&
             text_[from] != '=')
        ++from;
      return from;
    };
    i = name_end(i);
    while (true) {
      while (i < n && is_xml_space(text_[i])) ++i;
      if (i >= n) return {};
      if (text_[i] == '>') {
        pos_ = i + 1;
        ++depth_;
        return {EventKind::StartTag, {lt, pos_}, false};
      }
      if (text_[i] == '/') {
        if (i + 1 >= n || text_[i + 1] != '>') return {};
        pos_ = i + 2;
        return {EventKind::StartTag, {lt, pos_}, true};
      }
      const std::size_t name_start = i;
      i = name_end(i);
      if (i == name_start) return {};
      const std::string_view name = text_.substr(name_start, i - name_start);
      while (i < n && is_xml_space(text_[i])) ++i;
      if (i >= n || text_[i] != '=') return {};
      ++i;
      while (i < n && is_xml_space(text_[i])) ++i;
      if (i >= n || (text_[i] != '"' && text_[i] != '\'')) return {};
      const std::size_t close = text_.find(text_[i], i + 1);
      if (close == std::string_view::npos) return {};
      i = close + 1;
      if (name != "xmlns" && !name.starts_with("xmlns:"))
        attribute_names_.push_back({name_start, name_start + name.size()});
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t document_start_ = 0;
  std::size_t depth_ = 0;
  std::vector<ByteRange> attribute_names_;
};

// libxml2 2.9 compares each attribute of a start tag with the ones before it, whether or not it
// builds a tree (after a first error it reads on without callbacks): 200000 attributes on one
// element cost two minutes. This pass bounds the attributes of every place a start tag could be
// read from, before libxml2 sees the text. A tag libxml2 reads starts at a "<", and its
// attributes ("name = quoted value") end at the first "<", ">" or stray quote, so counting up to
// there gives an upper bound whatever libxml2 made of the text before.
std::optional<XmlError> prescan_attribute_bounds(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t lt = text.find('<');
  while (lt != std::string_view::npos) {
    std::size_t i = lt + 1;
    std::size_t attributes = 0;
    // Where this tag's attributes end at the latest; found once per tag, so that a tag with
    // long values costs its length and not its length times its attribute count.
    const std::size_t next_lt = text.find('<', i);
    while (i < n) {
      const char c = text[i];
      if (c == '<' || c == '>' || c == '"' || c == '\'') break;
      if (c != '=') {
        ++i;
        continue;
      }
      if (++attributes > kMaxAttributesPerElement) return attributes_per_element_error();
      std::size_t j = i + 1;
      while (j < n && is_xml_space(text[j])) ++j;
      if (j >= n || (text[j] != '"' && text[j] != '\'')) {
        i = j;
        continue;
      }
      const std::size_t close = text.find(text[j], j + 1);
      if (close == std::string_view::npos ||
          (next_lt != std::string_view::npos && next_lt < close)) {
        i = next_lt == std::string_view::npos ? n : next_lt;
        break;
      }
      i = close + 1;
    }
    if (i >= n) return std::nullopt;
    lt = text.find('<', text[i] == '<' ? i : i + 1);
  }
  return std::nullopt;
}

}  // namespace

// Copies libxml2's tree into an XmlTree, taking byte ranges from the source scanner.
struct TreeBuilder {
  XmlTree& tree;
  std::string_view text;
  xmlDocPtr document;
  SourceScanner scanner;

  static XmlError mismatch() {
    return {XmlErrorKind::TreeMismatch, "XML source text and parsed tree disagree"};
  }

  std::uint32_t add(XmlTree::NodeRecord record, std::uint32_t parent) {
    const auto index = static_cast<std::uint32_t>(tree.nodes_.size());
    record.parent = parent;
    tree.nodes_.push_back(std::move(record));
    auto& parent_record = tree.nodes_[parent];
    if (parent_record.last_child == kNone) {
      parent_record.first_child = index;
    } else {
      tree.nodes_[parent_record.last_child].next_sibling = index;
    }
    parent_record.last_child = index;
    return index;
  }

  std::expected<void, XmlError> add_element(xmlNodePtr node, std::uint32_t parent, const Event& tag,
                                            std::uint32_t& index) {
    XmlTree::NodeRecord record;
    record.kind = NodeKind::Element;
    record.name = valid_utf8(as_view(node->name));
    if (node->ns != nullptr && node->ns->href != nullptr) {
      record.has_namespace = true;
      record.namespace_uri = valid_utf8(as_view(node->ns->href));
    }
    record.range = tag.range;
    record.attributes_begin = static_cast<std::uint32_t>(tree.attributes_.size());
    const auto& names = scanner.attribute_names();
    std::size_t k = 0;
    for (xmlAttrPtr attribute = node->properties; attribute != nullptr;
         attribute = attribute->next, ++k) {
      if (k >= names.size()) return std::unexpected(mismatch());
      XmlAttribute out;
      out.local_name = valid_utf8(as_view(attribute->name));
      if (attribute->ns != nullptr && attribute->ns->href != nullptr)
        out.namespace_uri = valid_utf8(as_view(attribute->ns->href));
      xmlChar* value = xmlNodeListGetString(document, attribute->children, 1);
      out.value = valid_utf8(as_view(value));
      if (value != nullptr) xmlFree(value);
      out.name_range = names[k];
      tree.attributes_.push_back(std::move(out));
    }
    if (k != names.size()) return std::unexpected(mismatch());
    record.attributes_end = static_cast<std::uint32_t>(tree.attributes_.size());
    index = add(std::move(record), parent);
    return {};
  }

  std::expected<void, XmlError> build() {
    XmlTree::NodeRecord root;
    root.kind = NodeKind::Root;
    root.range = {0, text.size()};
    tree.nodes_.push_back(std::move(root));

    struct Frame {
      xmlNodePtr next;
      std::uint32_t index;
      bool self_closing;
    };
    std::vector<Frame> stack{{document->children, 0, false}};
    while (!stack.empty()) {
      Frame& frame = stack.back();
      xmlNodePtr node = frame.next;
      if (node == nullptr) {
        const Frame done = frame;
        stack.pop_back();
        if (done.index != 0 && !done.self_closing) {
          const Event end = scanner.next_markup();
          if (end.kind != EventKind::EndTag) return std::unexpected(mismatch());
          tree.nodes_[done.index].range.end = end.range.end;
        }
        continue;
      }
      switch (node->type) {
        case XML_ELEMENT_NODE: {
          frame.next = node->next;
          const Event tag = scanner.next_markup();
          if (tag.kind != EventKind::StartTag) return std::unexpected(mismatch());
          std::uint32_t index = 0;
          if (auto added = add_element(node, stack.back().index, tag, index); !added) return added;
          if (tag.self_closing && node->children != nullptr) return std::unexpected(mismatch());
          stack.push_back({node->children, index, tag.self_closing});
          break;
        }
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: {
          std::string content;
          xmlNodePtr cursor = node;
          while (cursor != nullptr &&
                 (cursor->type == XML_TEXT_NODE || cursor->type == XML_CDATA_SECTION_NODE)) {
            content += as_view(cursor->content);
            cursor = cursor->next;
          }
          frame.next = cursor;
          const std::uint32_t parent = frame.index;
          if (parent == 0) break;  // libxml2 keeps no text outside the root element
          const Event run = scanner.next();
          if (run.kind != EventKind::TextRun) return std::unexpected(mismatch());
          if (content.empty()) break;
          XmlTree::NodeRecord record;
          record.kind = NodeKind::Text;
          record.content = is_valid_utf8(content) ? std::move(content) : valid_utf8(content);
          record.range = run.range;
          add(std::move(record), parent);
          break;
        }
        case XML_COMMENT_NODE: {
          frame.next = node->next;
          const std::uint32_t parent = frame.index;
          const Event comment = scanner.next_markup();
          if (comment.kind != EventKind::Comment) return std::unexpected(mismatch());
          XmlTree::NodeRecord record;
          record.kind = NodeKind::Comment;
          record.content = valid_utf8(as_view(node->content));
          record.range = comment.range;
          add(std::move(record), parent);
          break;
        }
        case XML_PI_NODE: {
          frame.next = node->next;
          const std::uint32_t parent = frame.index;
          const Event instruction = scanner.next_markup();
          if (instruction.kind != EventKind::ProcessingInstruction)
            return std::unexpected(mismatch());
          XmlTree::NodeRecord record;
          record.kind = NodeKind::ProcessingInstruction;
          record.name = valid_utf8(as_view(node->name));
          record.has_value = node->content != nullptr;
          record.content = valid_utf8(as_view(node->content));
          record.range = instruction.range;
          add(std::move(record), parent);
          break;
        }
        default: frame.next = node->next; break;
      }
    }
    // The tree must cover the whole text: markup left over means libxml2 stopped early.
    if (scanner.next_markup().kind != EventKind::End) return std::unexpected(mismatch());
    return {};
  }
};

std::expected<XmlTree, XmlError> XmlTree::parse(std::string_view text,
                                                const ParseOptions& options) {
  initialise_libxml();
  if (text.size() > static_cast<std::size_t>(INT_MAX))
    return std::unexpected(
        XmlError::beyond("bytes of XML text", INT_MAX, "XML document is too large"));
  if (auto refused = prescan_attribute_bounds(text)) return std::unexpected(std::move(*refused));

  std::unique_ptr<xmlParserCtxt, ContextDeleter> context(
      xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr));
  // libxml2 fails to create a parser only for want of memory.
  if (!context || context->sax == nullptr) throw std::bad_alloc();

  ParseState state;
  state.options = options;
  context->_private = &state;
  // Errors go to this context's handler only; nothing is printed.
  context->sax->serror = on_parser_error;
  context->sax->initialized = XML_SAX2_MAGIC;
  // Never substitute entities, load a DTD or touch the network. CDATA arrives as text.
  xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_IGNORE_ENC);
  xmlSwitchEncoding(context.get(), XML_CHAR_ENCODING_UTF8);
  // Counting hooks chained to the tree builder, installed after the options (which may reset
  // some of them).
  context->sax->startElementNs = on_start_element;
  context->sax->endElementNs = on_end_element;
  context->sax->characters = on_characters;
  context->sax->ignorableWhitespace = on_characters;
  context->sax->cdataBlock = nullptr;
  context->sax->comment = on_comment;
  context->sax->processingInstruction = on_processing_instruction;
  context->sax->internalSubset = on_internal_subset;
  context->sax->externalSubset = nullptr;
  context->sax->serror = on_parser_error;

  // The text is fed in slices and reading stops at the first error: libxml2 would otherwise
  // read on to the end with its callbacks off, where none of the bounds kept by the hooks hold.
  // A byte order mark is not fed (the source scanner passes over it too).
  const std::string_view body = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
  if (body.empty()) return std::unexpected(XmlError{XmlErrorKind::Malformed, "Document is empty"});
  constexpr std::size_t kSlice = 64 * 1024;
  for (std::size_t offset = 0; offset < body.size(); offset += kSlice) {
    const std::size_t length = std::min(kSlice, body.size() - offset);
    const bool last = offset + length == body.size();
    xmlParseChunk(context.get(), body.data() + offset, static_cast<int>(length), last ? 1 : 0);
    if (state.refusal || !state.first_error.empty()) break;
  }

  if (state.out_of_memory) throw std::bad_alloc();
  if (state.refusal) return std::unexpected(std::move(*state.refusal));
  // Some errors stop libxml2 without clearing wellFormed (a text node beyond its size limit):
  // what it built so far is only part of the document.
  if (!state.first_error.empty() || !context->wellFormed || !context->nsWellFormed ||
      context->myDoc == nullptr) {
    if (state.first_error.empty())
      return std::unexpected(XmlError{XmlErrorKind::Malformed, "XML document is not well-formed"});
    return std::unexpected(XmlError{XmlErrorKind::Malformed, std::move(state.first_error)});
  }

  XmlTree tree;
  TreeBuilder builder{tree, text, context->myDoc, SourceScanner(text)};
  if (auto built = builder.build(); !built) return std::unexpected(std::move(built.error()));
  return tree;
}

// ---------------------------------------------------------------------------------------------

NodeKind XmlNode::kind() const { return tree_->nodes_[index_].kind; }

std::optional<std::string_view> XmlNode::namespace_uri() const {
  const auto& record = tree_->nodes_[index_];
  if (!record.has_namespace) return std::nullopt;
  return std::string_view(record.namespace_uri);
}

std::string_view XmlNode::local_name() const {
  const auto& record = tree_->nodes_[index_];
  return record.kind == NodeKind::Element ? std::string_view(record.name) : std::string_view{};
}

bool XmlNode::has_name(std::string_view namespace_uri, std::string_view local_name) const {
  const auto& record = tree_->nodes_[index_];
  return record.kind == NodeKind::Element && record.has_namespace &&
         record.namespace_uri == namespace_uri && record.name == local_name;
}

std::span<const XmlAttribute> XmlNode::attributes() const {
  const auto& record = tree_->nodes_[index_];
  return std::span<const XmlAttribute>(tree_->attributes_)
      .subspan(record.attributes_begin, record.attributes_end - record.attributes_begin);
}

const XmlAttribute* XmlNode::attribute(std::string_view namespace_uri,
                                       std::string_view local_name) const {
  for (const auto& attribute : attributes()) {
    if (attribute.local_name != local_name) continue;
    if (namespace_uri.empty()
            ? !attribute.namespace_uri.has_value()
            : attribute.namespace_uri.has_value() && *attribute.namespace_uri == namespace_uri)
      return &attribute;
  }
  return nullptr;
}

std::string_view XmlNode::text() const {
  const auto& record = tree_->nodes_[index_];
  return record.kind == NodeKind::Text || record.kind == NodeKind::Comment
             ? std::string_view(record.content)
             : std::string_view{};
}

std::string_view XmlNode::pi_target() const {
  const auto& record = tree_->nodes_[index_];
  return record.kind == NodeKind::ProcessingInstruction ? std::string_view(record.name)
                                                        : std::string_view{};
}

std::optional<std::string_view> XmlNode::pi_value() const {
  const auto& record = tree_->nodes_[index_];
  if (record.kind != NodeKind::ProcessingInstruction || !record.has_value) return std::nullopt;
  return std::string_view(record.content);
}

ByteRange XmlNode::range() const { return tree_->nodes_[index_].range; }

std::optional<XmlNode> XmlNode::parent() const {
  const auto index = tree_->nodes_[index_].parent;
  if (index == kNone) return std::nullopt;
  return XmlNode(tree_, index);
}

std::optional<XmlNode> XmlNode::first_child() const {
  const auto index = tree_->nodes_[index_].first_child;
  if (index == kNone) return std::nullopt;
  return XmlNode(tree_, index);
}

std::optional<XmlNode> XmlNode::next_sibling() const {
  const auto index = tree_->nodes_[index_].next_sibling;
  if (index == kNone) return std::nullopt;
  return XmlNode(tree_, index);
}

XmlNode::ChildIterator& XmlNode::ChildIterator::operator++() {
  index_ = tree_->nodes_[index_].next_sibling;
  return *this;
}

XmlNode::Children XmlNode::children() const {
  return Children{ChildIterator(tree_, tree_->nodes_[index_].first_child)};
}

// ---------------------------------------------------------------------------------------------

bool xpath_compiles(std::string_view expression) {
  if (expression.size() > kMaxXPathLength) return false;
  initialise_libxml();
  if (expression.find('\0') != std::string_view::npos) return false;
  const std::string terminated(expression);
  xmlXPathContextPtr context = xmlXPathNewContext(nullptr);
  if (context == nullptr) return false;
  context->error = ignore_error;
  context->userData = nullptr;
  xmlXPathCompExprPtr compiled =
      xmlXPathCtxtCompile(context, reinterpret_cast<const xmlChar*>(terminated.c_str()));
  const bool ok = compiled != nullptr;
  if (compiled != nullptr) xmlXPathFreeCompExpr(compiled);
  xmlXPathFreeContext(context);
  return ok;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const char32_t code_point = utf8::next_code_point(text, pos);
    // U+FFFD is also what an ill-formed sequence reads as: only its own three bytes are valid.
    if (code_point == 0xFFFD && text.substr(start, pos - start) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

std::string valid_utf8(std::string_view text) {
  // Fast path: ASCII and well-formed sequences are copied as they are.
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    utf8::append_utf8(out, utf8::next_code_point(text, pos));
  }
  return out;
}

}  // namespace vorn::platform::xml
