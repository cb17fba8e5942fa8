/*
 * Feeds the whole text to expat in one call and builds the flat list from its callbacks. A start
 * tag appends an element and pushes its index on a stack, text goes to the element on top, and the
 * end tag pops it. A handler that refuses records a reason and stops the parser; a failed parse
 * empties the list, so callers get a complete document or none.
 */
#include "platform/xml_elements.h"

#include <expat.h>

#include <climits>
#include <memory>

namespace platform {
namespace {

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// What the handlers build; expat calls them on the thread that parses.
struct Reading {
  XML_Parser parser = nullptr;
  const XmlLimits* limits = nullptr;
  std::vector<XmlElement>* elements = nullptr;
  std::vector<int> open;  // the indices of the elements not yet closed
  std::string reason;
};

// Expat may still deliver some callbacks after a stop, so the first reason is kept and later ones
// are ignored.
void Refuse(Reading& reading, const char* reason) {
  if (reading.reason.empty()) reading.reason = reason;
  XML_StopParser(reading.parser, XML_FALSE);
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& reading = *static_cast<Reading*>(data);
  if (reading.elements->size() >= reading.limits->maxElements) return Refuse(reading, "too many elements");
  // The stack holds only the ancestors here: with maxDepth 16, an element with fifteen open
  // ancestors is taken and one with sixteen is refused.
  if (static_cast<int>(reading.open.size()) >= reading.limits->maxDepth)
    return Refuse(reading, "nested too deep");
  XmlElement element;
  element.name = name;
  element.parent = reading.open.empty() ? -1 : reading.open.back();
  for (const XML_Char** attribute = attributes; attribute[0] != nullptr; attribute += 2) {
    const std::string key = attribute[0];
    // Attributes of other vocabularies say nothing to the reader.
    if (key.find(' ') == std::string::npos) element.attributes[key] = attribute[1];
  }
  // Taken before the push, so the size is the new element's own index. Indices stay valid when the
  // vector grows, pointers would not.
  reading.open.push_back(static_cast<int>(reading.elements->size()));
  reading.elements->push_back(std::move(element));
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
  auto& reading = *static_cast<Reading*>(data);
  if (!reading.open.empty()) reading.open.pop_back();
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  auto& reading = *static_cast<Reading*>(data);
  if (reading.open.empty()) return;
  std::string& kept = (*reading.elements)[static_cast<std::size_t>(reading.open.back())].text;
  // Expat may split one run of text over several calls, so the limit applies to the sum so far.
  if (kept.size() + static_cast<std::size_t>(length) > reading.limits->maxTextBytes) {
    return Refuse(reading, "an element's text is too long");
  }
  kept.append(text, static_cast<std::size_t>(length));
}

// A document type may declare entities that expand without bound or reach
// outside the document: none is accepted.
void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  Refuse(*static_cast<Reading*>(data), "a document type is declared");
}

}  // namespace

bool ReadXmlElements(const std::string& text, const XmlLimits& limits, std::vector<XmlElement>& elements,
                     std::string& reason) {
  elements.clear();
  reason.clear();
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    reason = "the document is too long";
    return false;
  }
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS(nullptr, ' '));
  if (!parser) {
    reason = "no memory for the XML reader";
    return false;
  }
  Reading reading;
  reading.parser = parser.get();
  reading.limits = &limits;
  reading.elements = &elements;
  XML_SetUserData(parser.get(), &reading);
  XML_SetElementHandler(parser.get(), &OnStart, &OnEnd);
  XML_SetCharacterDataHandler(parser.get(), &OnText);
  XML_SetStartDoctypeDeclHandler(parser.get(), &OnDoctype);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // XML_TRUE marks this as the last piece, so elements left open count as an error.
  const XML_Status status = XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE);
  if (status == XML_STATUS_OK && reading.reason.empty()) return true;
  // After a stop, expat itself reports only that parsing was aborted, so the handler's reason goes
  // first.
  reason = !reading.reason.empty() ? reading.reason : XML_ErrorString(XML_GetErrorCode(parser.get()));
  elements.clear();
  return false;
}

}  // namespace platform
