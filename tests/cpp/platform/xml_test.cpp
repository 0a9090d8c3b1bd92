/*
 * Exercises the XML layer through XmlTree::parse and xpath_compiles. Several tests parse fixed
 * documents and check node kinds, byte ranges, attributes and namespace resolution on the
 * resulting tree. Others check that refused documents give exact messages and error kinds, and
 * that the node, attribute, namespace, depth and XPath length bounds hold exactly at their limits.
 * The rest redirect standard error into a temporary file to see that nothing is printed, parse
 * from four threads at once, and check that error text is valid UTF-8. for_each_node gives a
 * non-recursive pre-order walk, and nested and expect_outcome come from the shared test_xml
 * helpers.
 */
#include "platform/xml.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/xml_text.hpp"

namespace vorn::platform::xml {
namespace {

// The URI that both element and attribute lookups in the first test compare against; the document
// binds the rdf prefix to it.
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Lets calls omit options. NodeBound and DepthBound rely on the default ParseOptions refusing
// documents past 100000 nodes and past depth 128.
std::expected<XmlTree, XmlError> parse(std::string_view text, ParseOptions options = {}) {
  return XmlTree::parse(text, options);
}

using test_xml::nested;

// Visits every node in document order without recursion.
template <typename F>
void for_each_node(const XmlTree& tree, F&& visit) {
  // A stack seeded with the root replaces recursion, so deep trees cannot overflow the call stack.
  std::vector<XmlNode> stack{tree.root()};
  while (!stack.empty()) {
    // Copy the node before pop_back, because the reference returned by back() dies with the pop.
    const XmlNode node = stack.back();
    stack.pop_back();
    visit(node);
    // Children are copied into a vector and pushed last to first, so the first child is popped
    // next. For children [a, b], b is pushed before a, and a and its subtree are visited before b.
    std::vector<XmlNode> children(node.children().begin(), node.children().end());
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

// The XML declaration gives no node, and neither does the newline between the root element and the
// trailing PI. That leaves exactly four top-level nodes: PI, comment, element and PI.
TEST(XmlTree, NamespacesAttributesAndKinds) {
  const std::string text =
      "<?xml version='1.0'?>\n<?xpacket begin='x'?><!-- c -->"
      "<x:xmpmeta xmlns:x='adobe:ns:meta/' xmlns:rdf='" +
      std::string(kRdf) +
      "'>"
      "<rdf:RDF><rdf:Description rdf:about='' xml:lang=\"en\" plain = 'a &amp; &lt;b&#65;' >"
      "text<![CDATA[<raw>]]>more<?pi?><?pi2 v "
      "?></rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
  auto tree = parse(text);
  ASSERT_TRUE(tree) << tree.error().message;
  const XmlNode root = tree->root();
  EXPECT_EQ(root.kind(), NodeKind::Root);
  // The root's range spans the whole input, including the prolog and the trailing PI.
  EXPECT_EQ(root.range(), (ByteRange{0, text.size()}));
  std::vector<XmlNode> top(root.children().begin(), root.children().end());
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[0].kind(), NodeKind::ProcessingInstruction);
  EXPECT_EQ(top[0].pi_target(), "xpacket");
  // pi_value holds the data after the target and its separating space.
  EXPECT_EQ(top[0].pi_value(), "begin='x'");
  EXPECT_EQ(top[1].kind(), NodeKind::Comment);
  EXPECT_EQ(top[1].text(), " c ");
  EXPECT_TRUE(top[2].has_name("adobe:ns:meta/", "xmpmeta"));
  EXPECT_EQ(top[3].pi_value(), "end='w'");

  // Description is the grandchild of xmpmeta, reached through rdf:RDF. The dereferences assume
  // both first children exist.
  const XmlNode description = *top[2].first_child()->first_child();
  EXPECT_TRUE(description.has_name(kRdf, "Description"));
  const auto attributes = description.attributes();
  // Attributes come back in source order, so the indexes below match the order rdf:about,
  // xml:lang, plain.
  ASSERT_EQ(attributes.size(), 3u);
  EXPECT_EQ(attributes[0].namespace_uri, std::string(kRdf));
  EXPECT_EQ(attributes[0].local_name, "about");
  // The xml prefix resolves to its fixed namespace without any declaration in the document.
  EXPECT_EQ(attributes[1].namespace_uri, "http://www.w3.org/XML/1998/namespace");
  EXPECT_EQ(attributes[1].value, "en");
  // An unprefixed attribute gets no namespace at all: nullopt rather than an empty string.
  EXPECT_FALSE(attributes[2].namespace_uri.has_value());
  // Entity and character references are expanded in the value: &amp; becomes &, &lt; becomes <,
  // and &#65; becomes A.
  EXPECT_EQ(attributes[2].value, "a & <bA");
  const std::string_view names[] = {"rdf:about", "xml:lang", "plain"};
  for (std::size_t i = 0; i < 3; ++i) {
    // name_range covers the qualified name as written, prefix included. The spaces around "="
    // after plain fall outside it.
    const auto range = attributes[i].name_range;
    EXPECT_EQ(std::string_view(text).substr(range.start, range.end - range.start), names[i]);
  }
  // Pointer equality holds only if attributes() gives a view of the node's own attribute storage.
  // Lookup with an empty namespace matches the no-namespace attribute.
  EXPECT_EQ(description.attribute("", "plain"), &attributes[2]);
  EXPECT_EQ(description.attribute(kRdf, "plain"), nullptr);

  std::vector<XmlNode> children(description.children().begin(), description.children().end());
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0].kind(), NodeKind::Text);
  // The CDATA content merges with the text on either side into one Text node. Its text is decoded,
  // but its range still starts at the raw "text" bytes in the source.
  EXPECT_EQ(children[0].text(), "text<raw>more");
  EXPECT_EQ(std::string_view(text).substr(children[0].range().start, 24),
            "text<![CDATA[<raw>]]>mor");
  EXPECT_EQ(children[1].pi_target(), "pi");
  // A PI without data reports no value at all, which is distinct from an empty one.
  EXPECT_FALSE(children[1].pi_value().has_value());
  EXPECT_EQ(children[2].pi_value(), "v ");
  // parent() of a child yields a node that compares equal to the element it was reached from.
  EXPECT_EQ(*children[0].parent(), description);
}

// The document starts with extra leading bytes and an encoding declaration that names another
// encoding, and it must still parse. The quoted ">" and "/>" inside attribute values must not end
// an element's range early.
TEST(XmlTree, EveryRangeStartsAtItsMarkup) {
  const std::string text =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?><r xmlns='u'>\r\n <a b='>' "
      "c=\"/>\"/><a></a>"
      "t&amp;<!-- x --><![CDATA[]]><p:q xmlns:p='v'>z</p:q><?k?></r><!--e-->";
  auto tree = parse(text);
  ASSERT_TRUE(tree) << tree.error().message;
  std::size_t count = 0;
  for_each_node(*tree, [&](XmlNode node) {
    ++count;
    const auto range = node.range();
    ASSERT_LE(range.start, range.end);
    ASSERT_LE(range.end, text.size());
    const std::string_view source =
        std::string_view(text).substr(range.start, range.end - range.start);
    switch (node.kind()) {
      case NodeKind::Root: break;
      // The whitespace after the r start tag and "t&amp;" each start at their first text byte,
      // never at a "<".
      case NodeKind::Text: EXPECT_NE(source.front(), '<') << source; break;
      case NodeKind::Element:
        EXPECT_TRUE(source.starts_with("<") && source.ends_with(">")) << source;
        // The slice between "<" and the first space, slash or ">" is the qualified name, so a
        // prefix is allowed. For example "<p:q xmlns:p='v'>" gives "p:q", which ends with "q".
        EXPECT_TRUE(source.substr(1, source.find_first_of(" />") - 1).ends_with(node.local_name()))
            << source;
        break;
      case NodeKind::Comment:
        EXPECT_TRUE(source.starts_with("<!--") && source.ends_with("-->")) << source;
        break;
      // The only PI inside the tree is <?k?>, because the XML declaration produces no node.
      case NodeKind::ProcessingInstruction: EXPECT_TRUE(source.starts_with("<?k")) << source; break;
    }
  });
  EXPECT_EQ(count, 11u);  // root, r, text, a, a, text, comment, q, text, pi, comment; no node for
                          // the empty CDATA
}

// Any DOCTYPE, whether it has an internal subset or only an external identifier, gives the
// DocumentType kind. Every other refusal here is Malformed, and each message must match exactly.
TEST(XmlTree, RefusedDocuments) {
  struct Case {
    std::string text;
    std::string message;
    XmlErrorKind kind;
  };
  const Case cases[] = {
      {"<a><p:b/></a>", "Namespace prefix p on b is not defined", XmlErrorKind::Malformed},
      {"<a p:x='1'/>", "Namespace prefix p for x on a is not defined", XmlErrorKind::Malformed},
      {"<a xmlns:p=''/>", "xmlns:p: Empty XML namespace is not allowed", XmlErrorKind::Malformed},
      {"<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", "document type declarations are not allowed",
       XmlErrorKind::DocumentType},
      {"<!DOCTYPE a SYSTEM 'http://example.com/a.dtd'><a/>",
       "document type declarations are not allowed", XmlErrorKind::DocumentType},
      {"<a>&unknown;</a>", "Entity 'unknown' not defined", XmlErrorKind::Malformed},
      {"<a></b>", "Opening and ending tag mismatch: a line 1 and b", XmlErrorKind::Malformed},
      {"", "Document is empty", XmlErrorKind::Malformed},
      {"<a/><b/>", "Extra content at the end of the document", XmlErrorKind::Malformed},
  };
  for (const auto& [text, message, kind] : cases) {
    auto tree = parse(text);
    ASSERT_FALSE(tree) << text;
    EXPECT_EQ(tree.error().message, message) << text;
    EXPECT_EQ(tree.error().kind, kind) << text;
  }
}

// Duplicate or non-NCName xml:id values still yield a full tree. In the first case that is root,
// r, a, b and c, five nodes. In the second the padding adds one whitespace text node, for six.
TEST(XmlTree, ErrorsThatLeaveTheDocumentWellFormed) {
  const std::string padding(100000, ' ');  // past the first slice handed to libxml2
  const std::string huge_text(10'000'001, 'v');
  struct Case {
    std::string text, error;
    // nodes is read only for cases that expect success. Failing cases leave it at 0.
    std::size_t nodes = 0;
  };
  const Case cases[] = {
      // xml:id findings are validity, not well-formedness: the document stands, whole.
      {"<r><a xml:id='1'/><b xml:id='x'/><c xml:id='x'/></r>", "", 5},
      {"<r><a xml:id='1'/>" + padding + "<b/><c/></r>", "", 6},
      // ... and they do not hide the real error that follows.
      {"<r><a xml:id='1'/><p:b/></r>", "Namespace prefix p on b is not defined"},
      // A text node beyond libxml2's size limit stops it without clearing wellFormed: refused,
      // never a tree cut short.
      {"<r>" + huge_text + "</r>", "xmlSAX2Characters: huge text node"},
      {"<r><a>" + huge_text + "</a><b/></r>", "xmlSAX2Characters: huge text node"},
  };
  for (const auto& [text, error, nodes] : cases) {
    auto tree = parse(text);
    if (error.empty()) {
      // gtest evaluates the streamed message only when the assertion fails, so error() is read
      // only on a failed parse.
      ASSERT_TRUE(tree) << text.substr(0, 40) << ": " << tree.error().message;
      EXPECT_EQ(tree->node_count(), nodes) << text.substr(0, 40);
    } else {
      ASSERT_FALSE(tree) << text.substr(0, 40);
      EXPECT_EQ(tree.error().message, error) << text.substr(0, 40);
    }
  }
}

// The base is 99996 <e/> plus the root and r, 99998 nodes. Two more e reach 100000, and a third is
// refused.
TEST(XmlTree, NodeBound) {
  // Every node counts, the root included: 100000 nodes pass, node 100001 is refused.
  std::string children;
  for (int i = 0; i < 99996; ++i) children += "<e/>";
  const std::string refused = "XML document has more than 100000 nodes";
  // "t&amp;", CDATA "u" and "v" make a single text node, so base + text + e = 100000. "t", a
  // comment and "v" are three nodes, so that case reaches 100001. A comment after the root element
  // counts too.
  const std::pair<std::string, std::string> cases[] = {
      {"<r>" + children + "<e/><e/></r>", ""},  // root, r and 99998 elements
      {"<r>" + children + "<e/><e/><e/></r>", refused},
      {"<r>" + children + "t&amp;<![CDATA[u]]>v<e/></r>",
       ""},                                                 // one text node, however it is written
      {"<r>" + children + "t<!---->v</r>", refused},        // a comment splits the text in two
      {"<r>" + children + "<e/><![CDATA[]]><e/></r>", ""},  // an empty CDATA section is no node
      {"<r>" + children + "<e/><e/></r><!--c-->", refused},
  };
  for (const auto& [text, error] : cases) {
    auto tree = parse(text);
    if (error.empty()) {
      // The cases differ only at their ends, so failures show the last 40 bytes.
      ASSERT_TRUE(tree) << text.substr(text.size() - 40) << ": " << tree.error().message;
      EXPECT_EQ(tree->node_count(), 100000u) << text.substr(text.size() - 40);
    } else {
      ASSERT_FALSE(tree) << text.substr(text.size() - 40);
      EXPECT_EQ(tree.error().message, error) << text.substr(text.size() - 40);
    }
  }
}

// Builds count attributes named with the given prefix plus an index, each with value 'u'. For
// example, attributes(2) is " a0='u' a1='u'", and the name "xmlns:p" gives declarations of
// prefixes p0, p1 and so on.
std::string attributes(std::size_t count, std::string_view name = "a") {
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text += " " + std::string(name) + std::to_string(i) + "='u'";
  return text;
}

TEST(XmlTree, AttributeAndNamespaceBounds) {
  const std::string too_many = "XML element has more than 1024 attributes";
  const std::string too_deep = "XML document has more than 256 namespace declarations in scope";
  const std::string too_many_in_all = "XML document has more than 100000 attributes";
  std::string hundred_thousand = "<r>";
  // Builds "<r>" followed by 100 elements of 1000 attributes each, exactly 100000 attributes in
  // all. It is left unclosed so each case can append its own ending.
  for (int i = 0; i < 100; ++i) hundred_thousand += "<e" + attributes(1000) + "/>";
  // 1000 attributes plus 25 declarations make 1025, so declarations count against the per-element
  // limit. On the scope cases, 200 + 56 = 256 passes and 200 + 57 = 257 is refused. substr(3)
  // drops the "<r>" so the declaration on r adds the 100001st attribute.
  const std::pair<std::string, std::string> cases[] = {
      {"<e" + attributes(1024) + "/>", ""},
      {"<e" + attributes(1025) + "/>", too_many},
      {"<e" + attributes(1000) + attributes(25, "xmlns:p") + "/>", too_many},
      // Counted wherever a tag could be read, even where the text is already broken.
      {"<r><a></b><e" + attributes(1100) + "/></r>", too_many},
      {"<r x='<e" + attributes(1100) + "/>'/>", too_many},
      {"<r><!-- <e" + attributes(1100) + "> --></r>", too_many},
      // Declarations in scope add up along the ancestors, not across siblings.
      {"<r" + attributes(200, "xmlns:p") + "><e" + attributes(56, "xmlns:q") + "/><e" +
           attributes(56, "xmlns:q") + "/></r>",
       ""},
      {"<r" + attributes(200, "xmlns:p") + "><e" + attributes(57, "xmlns:q") + "/></r>", too_deep},
      // Attributes add up over the whole document, namespace declarations included.
      {hundred_thousand + "</r>", ""},
      {hundred_thousand + "<e a=''/></r>", too_many_in_all},
      {"<r xmlns:p='u'>" + hundred_thousand.substr(3) + "</r>", too_many_in_all},
      {"\xEF\xBB\xBF", "Document is empty"},
  };
  for (const auto& [text, error] : cases) {
    // Failures show only the first 40 bytes, because the inputs run to hundreds of kilobytes.
    test_xml::expect_outcome(parse(text), text, error, 40);
  }
}

// nested(128, "text") is 128 <a> levels around a text node and passes. nested(129) is refused with
// the Bound kind.
TEST(XmlTree, DepthBound) {
  EXPECT_TRUE(parse(nested(128, "text")));
  auto refused = parse(nested(129));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "XML nesting depth exceeds 128");
  EXPECT_EQ(refused.error().kind, XmlErrorKind::Bound);
  // Raising max_depth to 200 in the options lets 200 levels through.
  EXPECT_TRUE(parse(nested(200), ParseOptions{.max_nodes = 100000, .max_depth = 200}));
}

// Standard error is redirected to a temporary file around every refused parse and failed XPath
// compile. The file must stay empty.
TEST(XmlTree, NothingIsWrittenToStandardError) {
  // Flush first so output buffered earlier is not counted in the capture.
  std::fflush(stderr);
  char path[] = "/tmp/vorn-xml-stderr-XXXXXX";
  // mkstemp fills in the XXXXXX, creates and opens the file, and returns -1 on failure.
  const int capture = mkstemp(path);
  ASSERT_GE(capture, 0);
  const int saved = dup(2);
  // dup saved the real descriptor 2; dup2 now points descriptor 2 at the capture file.
  dup2(capture, 2);
  const char* bad[] = {"<a><p:b/></a>",
                       "<a",
                       "<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>&e;</a>",
                       "<a>\xFF</a>",
                       "<a x='1' x='2'/>",
                       "<a xmlns:p=''/>",
                       "<a xml:id='1'><b xml:id='1'/><p:c/></a>"};
  for (const char* text : bad) EXPECT_FALSE(parse(text));
  EXPECT_FALSE(xpath_compiles("//a["));
  EXPECT_FALSE(
      xpath_compiles(std::string(100000, '(') + "1" + std::string(100000, ')')));  // nesting bound
  EXPECT_FALSE(xpath_compiles("a)|(b"));
  // Flush again before restoring, so any stdio-buffered output lands in the capture and not on the
  // real stderr.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  // Seeking to the end returns the number of bytes written to the capture file.
  const off_t size = lseek(capture, 0, SEEK_END);
  close(capture);
  unlink(path);
  EXPECT_EQ(size, 0);
}

// Four threads each run 200 rounds of a good parse, a refused parse and two XPath compiles.
// Results must match the single-threaded answers exactly.
TEST(XmlTree, ParsesOnSeveralThreadsAtOnce) {
  const std::string good = nested(100, "x");
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value so each thread keeps its own index. Each thread writes only
    // failures[t], so no locking is needed, and join finishes every write before the checks below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        auto tree = parse(good);
        // nested(100, "x") holds the root, 100 <a> elements and one text node: 102 nodes.
        if (!tree || tree->node_count() != 102) ++failures[t];
        auto bad = parse("<a><p:b/></a>");
        if (bad || bad.error().message != "Namespace prefix p on b is not defined") ++failures[t];
        if (!xpath_compiles("/a/b[@c='d'] | //e") || xpath_compiles("//a[")) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << t;
}

TEST(XmlTree, InvalidUtf8NeverLeavesTheLayer) {
  // The lone invalid byte is replaced by the three bytes shown, while the valid two-byte sequence
  // after "b" is kept as it is.
  EXPECT_EQ(valid_utf8("a\xFF"
                       "b\xC3\xA9"),
            "a\xEF\xBF\xBD"
            "b\xC3\xA9");
  EXPECT_TRUE(is_valid_utf8("a\xEF\xBF\xBD\xC3\xA9"));
  // A truncated lead byte fails here too. valid_utf8's output is expected to pass this check.
  EXPECT_FALSE(is_valid_utf8("a\xED\xA0\x80"));  // an encoded surrogate
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  auto tree = parse("<a>\xC3</a>");
  ASSERT_FALSE(tree);
  const std::string& message = tree.error().message;
  // The error message from a parse of invalid UTF-8 must come back unchanged from valid_utf8, so
  // it holds no invalid bytes.
  EXPECT_EQ(valid_utf8(message), message);
}

// An unknown prefixed function and an unbound variable compile because nothing is evaluated.
// Syntax errors, the empty expression and two bare adjacent steps do not.
TEST(XmlXPath, CompilesWithoutEvaluating) {
  const std::pair<std::string_view, bool> cases[] = {
      {"/a/b[@c='d']", true}, {"count(//x) > 2", true}, {"p:unknown-function(1)", true},
      {"$v + 1", true},       {"//a[", false},          {"", false},
      {"a b", false},
  };
  for (const auto& [expression, ok] : cases)
    EXPECT_EQ(xpath_compiles(expression), ok) << expression;
  // The explicit length keeps the embedded NUL in the view, and the expression is refused.
  EXPECT_FALSE(xpath_compiles(std::string_view("a\0b", 3)));
}

// With a bound of 10, for example, the loop stops at "a|a|a|a|a" (9 bytes), and resize adds one
// space to reach exactly 10.
TEST(XmlXPath, LengthBound) {
  // "a|a|...|a " of exactly the bound compiles; one byte more does not.
  std::string unions = "a";
  while (unions.size() + 2 < kMaxXPathLength) unions += "|a";
  // Padding with spaces keeps the expression valid while bringing its length exactly to the bound.
  unions.resize(kMaxXPathLength, ' ');
  EXPECT_TRUE(xpath_compiles(unions));
  EXPECT_FALSE(xpath_compiles(unions + " "));
  // An 8 MiB expression, far past the bound, is refused.
  EXPECT_FALSE(xpath_compiles(std::string(8 << 20, 'a')));
}

}  // namespace
}  // namespace vorn::platform::xml
