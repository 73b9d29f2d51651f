#pragma once

// What the scan and trend readers of Extorr's MassSpecData CSV read from a
// block's configuration XML.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace molvane::reading {

// Configuration XML beyond this is no instrument's; the rest is not kept.
inline constexpr std::size_t kMaxBlockXml = std::size_t{1} << 20;

// The value of the attribute `name` (as a whole word) in xml, or none.
std::optional<std::string_view> XmlAttribute(std::string_view xml, std::string_view name);

// The unit the configuration names: the text of the first element whose
// name holds "unit", else the value of the first such attribute.
std::string ExtorrUnit(std::string_view xml);

// What a block's operating parameters say it holds: Mode="Trend", or
// another mode ("Mass sweep"); ScanMode="Sweep" stands in both and tells
// nothing. Unsaid where the block has no Mode.
enum class ExtorrBlockMode { Unsaid, Trend, Sweep };
ExtorrBlockMode ExtorrModeOf(std::string_view xml);

}  // namespace molvane::reading
