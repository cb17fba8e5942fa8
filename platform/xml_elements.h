// A small XML document as a flat list of its elements, for the documents the
// downloader reads (the Metalink of a download), read with expat on every
// system. Any thread.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct XmlElement {
  // The namespace and the local name, joined by one space ("urn:x file"); the
  // local name alone for an element outside any namespace.
  std::string name;
  std::map<std::string, std::string> attributes;  // by local name; namespaced ones skipped
  std::string text;                               // the character data directly inside, whitespace kept
  int parent = -1;                                // the index of the enclosing element; -1 for the root
};

// The bounds a document must keep; a document past them is refused, not cut.
struct XmlLimits {
  std::size_t maxElements = 1 << 20;
  int maxDepth = 16;
  std::size_t maxTextBytes = 64 * 1024;  // of one element's character data
};

// The elements of `text` in document order (the root first) into
// `elements`. False with a short English `reason` when it is not well formed,
// passes the limits, or declares a document type: entities and external
// references are never expanded.
bool ReadXmlElements(const std::string& text, const XmlLimits& limits, std::vector<XmlElement>& elements,
                     std::string& reason);

}  // namespace platform
