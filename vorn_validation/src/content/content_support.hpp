#pragma once

// What content execution shares with the other inspectors. The page's inherited resource
// dictionary, `content_support::inherited_page_resources`, lives beside the page tree.

#include "document/page_tree.hpp"
