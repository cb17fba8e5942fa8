#include "platform/xml_elements.h"

namespace platform {

// Windows offers XML only through COM (MSXML, XmlLite), and the program's
// static build carries no XML library: documents are refused here, so that a
// download that names one fails as clearly as a manifest this system cannot read.
bool ReadXmlElements(const std::string&, const XmlLimits&, std::vector<XmlElement>& elements,
                     std::string& reason) {
  elements.clear();
  reason = "XML documents are not read on Windows";
  return false;
}

}  // namespace platform
